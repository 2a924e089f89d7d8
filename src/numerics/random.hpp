// The state of the pseudo-random generators as the other modules see it,
// and test hooks that put a generator into a chosen state to reach cases a
// seeded stream meets only after billions of draws. Not exported from the
// library.
#ifndef VUDEVIVA_NUMERICS_RANDOM_HPP
#define VUDEVIVA_NUMERICS_RANDOM_HPP

namespace vudeviva {

// Has any InitGenerator of this process selected a generator? Until one
// has, a draw has no stream to come from.
bool Generator_Selected();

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
