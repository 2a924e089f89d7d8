// Allocation of the module arrays. An array is allocated on the first call
// of a request and kept by the later ones; it is reallocated only when a
// later call asks for more elements than it holds, so a caller that changes
// sizes between calls can never run past the end of a kept array.
#ifndef VUDEVIVA_BASE_MEMORY_HPP
#define VUDEVIVA_BASE_MEMORY_HPP

#include <cstddef>
#include <cstdint>

namespace vudeviva {

// Non-negative int as an element count (negative sizes count as 0): sizes
// are products of these, computed in 64 bits.
inline std::size_t Count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// Row i of a path-major array of rows of d doubles.
inline const double *Row(const double *a, int i, int d) {
  return a + static_cast<std::size_t>(i) * Count(d);
}

template <class T>
struct Array {
  T *data = nullptr;
  std::size_t size = 0;

  T &operator[](std::size_t i) { return data[i]; }
  const T &operator[](std::size_t i) const { return data[i]; }
  explicit operator bool() const { return data != nullptr; }
};

// a*b as an element count, or SIZE_MAX when it does not fit in 64 bits: a
// count no allocation can satisfy, so it fails like any other.
constexpr std::size_t Product(std::size_t a, std::size_t b) {
  return a != 0 && b > SIZE_MAX / a ? SIZE_MAX : a * b;
}

bool Reserve_Bytes(char *Error, void *&data, std::size_t &size, std::size_t count,
                   std::size_t element, const char *Detail);
void Release_Bytes(void *&data, std::size_t &size);

// One zeroed block of `bytes` for structures that are not module arrays
// (the nodes of a formula tree); nullptr on failure. Free with std::free.
void *Allocate_Raw(std::size_t bytes);

// Makes `array` hold at least `count` elements. On failure appends
// Memory_Error and Detail (for example "(FP,Allocation)"), leaves the array
// empty and returns false.
template <class T>
bool Reserve(char *Error, Array<T> &array, std::size_t count, const char *Detail) {
  void *data = array.data;
  bool ok = Reserve_Bytes(Error, data, array.size, count, sizeof(T), Detail);
  array.data = static_cast<T *>(data);
  return ok;
}

template <class T>
void Release(Array<T> &array) {
  void *data = array.data;
  Release_Bytes(data, array.size);
  array.data = nullptr;
}

namespace testing {
// Makes every allocation after the next `count` ones fail; a negative count
// restores normal allocation. For tests of the failure paths.
void Fail_Allocations_After(long count);
}  // namespace testing

}  // namespace vudeviva

#endif
