// Forward paths that stop at a date their own draws decide, valued on the
// threads. A path takes d normal draws a step and at most Span steps; where
// the next path starts is known only once the one before has stopped. The
// draws are looked ahead a round at a time, the path that would start at
// every step of the round is valued on any thread, then the true chain of
// paths is followed from the round's first step and their values summed in
// path order; the generator is left where the paths' own draws leave it.
// RaQ, QOpt and BrGl value their paths so.
#ifndef VUDEVIVA_MESH_AHEAD_HPP
#define VUDEVIVA_MESH_AHEAD_HPP

#include <cstddef>
#include <cstring>

#include "base/threads.hpp"
#include "numerics/random.hpp"

namespace vudeviva::mesh {

// Room to look paths ahead: at most Steps path starts a round; Draws holds
// the draws of Steps + Span - 1 steps; by start, Length the steps of the
// path that starts there (0: not known) and Value its value.
struct Ahead {
  std::size_t Steps;  // 0: no room
  double *Draws;
  int *Length;
  double *Value;
};

// Path starts a round for M paths of at most `span` steps of d draws: about
// as many draws as this at most, at least one path's steps.
constexpr std::size_t Most_Draws_Ahead = std::size_t(1) << 19;
inline std::size_t Steps_Ahead(std::size_t M, std::size_t span, std::size_t d) {
  const std::size_t most = Most_Draws_Ahead / (d > 0 ? d : 1);
  std::size_t steps = span != 0 && M > most / span ? most : M * span;
  return steps < span ? span : steps;
}

namespace ahead {

constexpr std::size_t Pieces_Per_Thread = 8;
constexpr std::size_t Most_Pieces = 1024;

// The path that starts at step o, into its entries.
template <class Path>
inline std::size_t Path_At(const Ahead &a, std::size_t o, std::size_t d, const Path &path) {
  const int t = path(a.Draws + o * d, a.Value[o]);
  a.Length[o] = t;
  return std::size_t(t);
}

// Starts [0, n) cut into pieces of at least `least` starts (or what a test
// asks for). Each piece follows its own chain of paths, from a path guessed
// to start at its first step (a piece's chain soon falls in with the true
// one, wherever that enters the piece); then each piece follows the chain
// that leaves the piece before it until it meets its own. What is left
// unknown on the true chain the caller fills in.
template <class Path>
void Look_Ahead(const Ahead &a, std::size_t n, std::size_t d, std::size_t least,
                const Path &path) {
  std::size_t pieces = n / Grain(least);
  const std::size_t most = std::size_t(Thread_Count()) * Pieces_Per_Thread;
  if (pieces > most) pieces = most;
  if (pieces > Most_Pieces) pieces = Most_Pieces;
  if (pieces < 1) pieces = 1;
  std::size_t exits[Most_Pieces];
  auto edge = [&](std::size_t j) { return First(int(j), int(pieces), n); };
  Parallel_For(pieces, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t j = b; j < e; ++j) {
      const std::size_t lo = edge(j), hi = edge(j + 1);
      std::memset(a.Length + lo, 0, (hi - lo) * sizeof(int));
      std::size_t o = lo;
      while (o < hi) o += Path_At(a, o, d, path);
      exits[j] = o;
    }
  });
  if (pieces < 2) return;
  Parallel_For(pieces - 1, 1, [&](std::size_t b, std::size_t e) {
    for (std::size_t j = b + 1; j <= e; ++j) {
      const std::size_t hi = edge(j + 1);
      std::size_t o = exits[j - 1];
      while (o < hi && a.Length[o] == 0) o += Path_At(a, o, d, path);
    }
  });
}

}  // namespace ahead

// The sum of the values of M paths in their order: path(g, value) values
// the path whose draws start at g (into `value`) and returns its steps, 1
// ... span; it runs on any thread, several at once. `least`: path starts a
// piece of work. False, with nothing drawn, when there is no room.
template <class Path>
bool Chain_Sum(const Ahead &a, std::size_t M, std::size_t span, std::size_t d, std::size_t least,
               const Path &path, double &sum) {
  sum = 0.0;
  if (a.Steps == 0 || a.Steps < span || span == 0 || d == 0) return false;
  // Steps counted from the first path's start: `at` where the chain is,
  // `drawn` how far the generator has drawn; the draws of steps at ...
  // drawn-1 are at the head of Draws. The snapshots: the generator at the
  // first step drawn by this round and by the one before.
  std::size_t done = 0, at = 0, drawn = 0;
  Generator_Snapshot now{}, before{};
  std::size_t now_at = 0, before_at = 0;
  while (done < M) {
    // The remaining paths start within as many steps as they take, at least
    // one each: the first round looks that far, the later ones as far as
    // the steps per path so far predict, and a sixteenth beyond, so that a
    // prediction a little short seldom costs a round of its own.
    const std::size_t left = M - done;
    std::size_t starts =
        done == 0 ? left : std::size_t(double(left) * double(at) / double(done) * 1.0625 + 1.0);
    if (starts < span) starts = span;
    if (starts > a.Steps) starts = a.Steps;
    const std::size_t need = starts + span - 1, carried = drawn - at;
    before = now;
    before_at = now_at;
    Save_Generators(now);
    now_at = drawn;
    double *g = a.Draws + carried * d;
    Gauss_Blocks((need - carried) * d, [g](std::size_t first, std::size_t c, const double *v) {
      std::memcpy(g + first, v, c * sizeof(double));
    });
    drawn = at + need;
    ahead::Look_Ahead(a, starts, d, least, path);
    std::size_t o = 0;
    for (; o < starts && done < M; ++done) {
      if (a.Length[o] == 0) ahead::Path_At(a, o, d, path);
      sum += a.Value[o];
      o += std::size_t(a.Length[o]);
    }
    at += o;
    if (done < M) {
      std::memmove(a.Draws, a.Draws + o * d, (need - o) * d * sizeof(double));
      continue;
    }
    // Back to the last snapshot taken before the chain's end, then the
    // draws from there to the end.
    const bool last = at >= now_at;
    Restore_Generators(last ? now : before);
    Skip_Gauss((at - (last ? now_at : before_at)) * d);
  }
  return true;
}

}  // namespace vudeviva::mesh

#endif
