// The widest vectors of doubles the processor offers, for the few loops
// compiled once per width and chosen when they first run. Each width gives
// the same bits: vector arithmetic rounds lane by lane as scalar arithmetic
// does, and nothing is fused.
#ifndef VUDEVIVA_BASE_CPU_HPP
#define VUDEVIVA_BASE_CPU_HPP

namespace vudeviva {

#if defined(__GNUC__) && defined(__x86_64__)
#define VUDEVIVA_VECTOR_VERSIONS 1
#endif

// 8 with AVX-512, 4 with AVX2, else 2 (SSE2).
inline int Vector_Width() {
#if defined(VUDEVIVA_VECTOR_VERSIONS)
  static const int width = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") ? 8 : __builtin_cpu_supports("avx2") ? 4 : 2;
  }();
  return width;
#else
  return 2;
#endif
}

}  // namespace vudeviva

#endif
