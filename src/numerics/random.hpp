// The state of the pseudo-random generators as the other modules see it,
// normal draws by blocks, and test hooks that put a generator into a chosen
// state to reach cases a seeded stream meets only after billions of draws.
// Not exported from the library.
#ifndef VUDEVIVA_NUMERICS_RANDOM_HPP
#define VUDEVIVA_NUMERICS_RANDOM_HPP

#include <cstddef>

namespace vudeviva {

// Has any InitGenerator of this process selected a generator? Until one
// has, a draw has no stream to come from.
bool Generator_Selected();

// The next n draws of Gauss(), exactly those n calls in a row would return,
// leaving the generator where they would leave it; n = 0 draws nothing.
// They are handed out in blocks: Consume(Context, First, Count, g) receives
// draws First ... First+Count-1 in g[0 ... Count-1]. The calls run on the
// threads of the pool, several at once and in no set order; each draw is in
// exactly one call.
using Gauss_Consumer = void (*)(void *Context, std::size_t First, std::size_t Count,
                                const double *g);
void Gauss_Blocks(std::size_t n, Gauss_Consumer Consume, void *Context);

template <class F>
void Gauss_Blocks(std::size_t n, const F &consume) {
  Gauss_Blocks(
      n,
      [](void *context, std::size_t first, std::size_t count, const double *g) {
        (*static_cast<const F *>(context))(first, count, g);
      },
      const_cast<F *>(&consume));
}

// Leaves the generator where n calls of Gauss() in a row would leave it, as
// Gauss_Blocks with a consumer that keeps nothing: by a jump for the
// generators that can jump, by drawing for the others.
void Skip_Gauss(std::size_t n);

// The whole state of the generators (the current one, FirstUse, every
// generator's state, the bit source): draws made after Save_Generators are
// undone by Restore_Generators, so that a caller can look ahead in the
// stream and then take exactly the draws it needs.
struct Generator_Snapshot {
  alignas(8) unsigned char data[1024];
};
void Save_Generators(Generator_Snapshot &Snapshot);
void Restore_Generators(const Generator_Snapshot &Snapshot);

// Every uniform variate of a generator is i * scale, computed so, for an
// integer i of [lowest, highest]: the arguments the normal draws can give
// cos() and log(), which a check can therefore go through one by one.
struct Generator_Outputs {
  const char *name;
  double scale;
  unsigned long long lowest, highest;
};
extern const Generator_Outputs Outputs_Of_Generators[6];

}  // namespace vudeviva

namespace vudeviva::testing {

// Back to the state of a freshly loaded library: no generator selected,
// FirstUse clear, bit source not yet started.
void Reset_Generators();

// Each of these overwrites one generator's state, makes it the current one
// and clears FirstUse, so the next draw continues from the given state.
void Set_KNUTH(const int t_alea[56], int inc1, int inc2);
void Set_MRGK3(const double x1[3], const double x2[3]);
void Set_MRGK5(const double x1[5], const double x2[5]);
void Set_SHUFL(const int t[32], int x, int y);
void Set_LECUYER(const int t[32], int x, int y, int z);

}  // namespace vudeviva::testing

#endif
