// Broadie-Glasserman stochastic mesh: b nodes per date after today, each
// drawn one step from a uniformly chosen node of the date before. The value
// of a node is the larger of its payoff and its continuation, the discounted
// mean of the next date's values weighted by likelihood ratios: the
// transition density from the node over the mesh density of the next node.
// The mesh estimate is biased high; paths stopped by the mesh's rule give a
// path estimate biased low.
#include <cmath>
#include <new>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "base/threads.hpp"
#include "frame/frame.hpp"
#include "frame/policy.hpp"
#include "mesh/ahead.hpp"
#include "model/black.hpp"
#include "numerics/elementary.hpp"
#include "numerics/random.hpp"
#include "payoff/payoff.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using namespace vudeviva::frame;
using namespace vudeviva::mesh;

namespace {

Array<double> Mesh;                // node i of date t at (i*L + t)*d; date 0 is x0
Array<double> Price;               // value of node i of date t at i*L + t
Array<double> Path;                // the current path, date t at t*d
Array<double> VectInvMeshDensity;  // 1/g(t+1, node j of date t+1) at t*b + j, t = 1 ... L-2
// The nodes again, by date and asset, as the densities to a date's nodes
// read them: coordinate k of node j of date t at (t*d + k)*b + j.
Array<double> Targets;
Array<double> Payoffs;  // payoff of node i of date t at i*L + t
// The densities from every node of a date to a band of the next date's
// nodes (from node i to node first + j at i*band + j), and the sum of each
// node's continuation over the bands so far.
Array<double> Band, Sums;
// The mesh valued again in log space (Log_Space_Estimate): its values, its
// inverse densities and the peaks of its columns, laid out as Price and
// VectInvMeshDensity.
Array<double> Log_Price, Log_Inverse, Log_Peak;
// A path looked ahead (Looked_Ahead_Path): every term of its continuations,
// its draws and its prices.
Array<double> Terms, Draws, Ahead_Path;
// The paths looked ahead a round at a time (Chain_Sum).
Array<double> Chain_Draws, Chain_Value;
Array<int> Chain_Length;
std::size_t Chain_Steps = 0;
// Path starts a piece of that work, in path lengths.
constexpr std::size_t Chain_Steps_Per_Piece = 24;
// Targets a row of densities takes at a time on the stack; a path looked
// ahead shares out its rows in pieces of Ahead_Piece targets.
constexpr std::size_t Row_Piece = 256, Ahead_Piece = 64;
// A band holds about this many densities, and at least Least_Band a row.
constexpr std::size_t Band_Densities = std::size_t(1) << 20, Least_Band = 64;

// The nodes of the next date a band takes: all of them while the b x b
// densities of a date stay within Band_Densities.
std::size_t Band_Width(int b) {
  const std::size_t n = Count(b);
  std::size_t w = n > 0 ? Band_Densities / n : 0;
  if (w < Least_Band) w = Least_Band;
  return w < n ? w : n;
}

struct Sizes {
  std::size_t mesh, price, path, band;
  Sizes(int b, int L, int d) {
    const std::size_t nodes = Product(Count(b), Count(L));
    mesh = Product(nodes, Count(d));
    price = nodes;
    path = Product(Count(L), Count(d));
    band = Product(Count(b), Band_Width(b));
  }
};

// The steps read the arrays with the strides of b, L and d: they run only
// on arrays allocated for at least that much.
bool Ready(int b, int L, int d) {
  if (b < 1 || L < 1 || d < 1) return false;
  const Sizes s(b, L, d);
  return Mesh && Mesh.size >= s.mesh && Price && Price.size >= s.price && Path &&
         Path.size >= s.path && VectInvMeshDensity && VectInvMeshDensity.size >= s.price;
}

// The grid of one request: b nodes, L dates, d assets, step h; the values
// and inverse densities it works on, and in log space the peaks of its
// columns (Log_Space_Estimate).
struct Grid {
  int b, L, d;
  double h;
  double *price = Price.data, *inverse = VectInvMeshDensity.data, *peak = nullptr;

  const double *Node(int i, int t) const {
    return Mesh.data + (static_cast<std::size_t>(i) * Count(L) + Count(t)) * Count(d);
  }
  double *Node(int i, int t) {
    return Mesh.data + (static_cast<std::size_t>(i) * Count(L) + Count(t)) * Count(d);
  }
  double &Value(int i, int t) const {
    return price[static_cast<std::size_t>(i) * Count(L) + Count(t)];
  }
  double Payoff(int i, int t) const {
    return Payoffs[static_cast<std::size_t>(i) * Count(L) + Count(t)];
  }
  double Inverse_Density(int t, int j) const {
    return inverse[static_cast<std::size_t>(t) * Count(b) + Count(j)];
  }
  // Coordinate k of node j of date t at Targets_Of(t)[k*b + j].
  const double *Targets_Of(int t) const {
    return Targets.data + static_cast<std::size_t>(t) * Count(d) * Count(b);
  }
};

// The transition density, reentrant when the dimension allows: the
// densities of one sum are then shared out among the threads.
bool Shared_Densities(int d) { return d <= Max_Reentrant_Dimension; }
inline double Density_Of(const double *x, const double *y, int d, double h) {
  return d <= Max_Reentrant_Dimension ? BS_TD_Reentrant(x, y, d, h) : BS_TD(x, y, d, h);
}

// g(t, y): the density of a node of date t at y, t >= 1.
double Density(const Grid &g, int t, const double *y, const double *x0) {
  if (t == 1) return Density_Of(x0, y, g.d, g.h);
  double s = 0.0;
  for (int k = 0; k < g.b; ++k) s += Density_Of(g.Node(k, t - 1), y, g.d, g.h);
  return s / g.b;
}

double Likelihood_Ratio(const Grid &g, int t, const double *x, const double *y, int j) {
  return Density_Of(x, y, g.d, g.h) * g.Inverse_Density(t, j);
}

// An exponent less its column's peak, where exp(0) stands for a column
// whose every exponent is -inf; NaN counts as -inf.
inline double Above_Peak(double a, double peak) {
  if (std::isnan(a)) a = -HUGE_VAL;
  return a == peak ? 0.0 : a - peak;
}

// f[j] for nodes first ... first+c-1 of date t+1 from prices x: their
// densities, or in log space exp(exponent - column peak), the density over
// the column's peak density; the likelihood ratio is f[j] times the node's
// inverse density either way.
void Row(const Grid &g, int t, const double *x, std::size_t first, std::size_t c, double *f) {
  const double *Y = g.Targets_Of(t + 1) + first;
  if (g.peak == nullptr) {
    BS_TD_Row(x, Y, Count(g.b), c, g.d, g.h, f);
    return;
  }
  BS_TD_Exponent_Row(x, Y, Count(g.b), c, g.d, g.h, f);
  const double *peak = g.peak + static_cast<std::size_t>(t) * Count(g.b) + first;
  for (std::size_t j = 0; j < c; ++j) f[j] = Above_Peak(f[j], peak[j]);
  Exp_Block(f, c, f);
}

// Continuation at date t (1 ... L-2) of prices x: the weighted mean of the
// node values of date t+1, discounted one date; the terms in node order.
double Continuation(const Grid &g, int t, const double *x, double disc) {
  double C = 0.0, f[Row_Piece];
  for (std::size_t first = 0; first < Count(g.b); first += Row_Piece) {
    const std::size_t c = Count(g.b) - first < Row_Piece ? Count(g.b) - first : Row_Piece;
    Row(g, t, x, first, c, f);
    for (std::size_t j = 0; j < c; ++j)
      C += (f[j] * g.Inverse_Density(t, int(first + j))) * g.Value(int(first + j), t + 1);
  }
  return (disc / g.b) * C;
}

// The mesh's policy: at date t the path estimator's continuation of the
// state, the weighted sum over the next date's nodes, on copies of the
// mesh (by date and asset, as the rows of densities read it), its values
// and inverse densities (and the peaks of its columns when the mesh was
// valued in log space), and the density's constants.
class Mesh_Policy final : public frame::Policy {
 public:
  static Mesh_Policy *Make(const Grid &g, double disc) {
    auto *p = new (std::nothrow) Mesh_Policy;
    if (p == nullptr) return nullptr;
    char quiet[VUDEVIVA_LENGTH_MAX] = "";
    const Sizes s(g.b, g.L, g.d);
    const std::size_t n = Count(g.d);
    bool ok = Reserve(quiet, p->Nodes, s.mesh, "") && Reserve(quiet, p->Values, s.price, "") &&
              Reserve(quiet, p->Inverse, s.price, "") &&
              Reserve(quiet, p->Constants, n * n + n, "") &&
              (g.peak == nullptr || Reserve(quiet, p->Peaks, s.price, ""));
    if (ok) {
      p->Density.Inv_Sigma = p->Constants.data;
      p->Density.Drift = p->Constants.data + n * n;
      ok = Copy_Density(g.d, g.h, p->Density);
    }
    if (!ok) {
      delete p;
      return nullptr;
    }
    // Coordinate k of node j of date t at (t*d + k)*b + j.
    const std::size_t b = Count(g.b), l = Count(g.L);
    for (std::size_t t = 0; t < l; ++t)
      for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < b; ++j)
          p->Nodes[(t * n + k) * b + j] = Mesh[(j * l + t) * n + k];
    for (std::size_t i = 0; i < s.price; ++i) p->Values[i] = g.price[i];
    for (std::size_t i = 0; i < s.price; ++i) p->Inverse[i] = g.inverse[i];
    if (g.peak != nullptr)
      for (std::size_t i = 0; i < s.price; ++i) p->Peaks[i] = g.peak[i];
    p->b = g.b;
    p->L = g.L;
    p->d = g.d;
    p->disc = disc;
    return p;
  }
  ~Mesh_Policy() override {
    Release(Nodes);
    Release(Values);
    Release(Inverse);
    Release(Constants);
    Release(Peaks);
  }
  // As Continuation of the grid: its rows of densities, its terms in node
  // order.
  double Continuation(int t, const double *x, const double *, double) const override {
    if (t < 1 || t + 1 >= L) return 0.0;
    const std::size_t n = Count(b), l = Count(L);
    const double *Y = Nodes.data + Count(t + 1) * Count(d) * n;
    double C = 0.0, f[Row_Piece];
    for (std::size_t first = 0; first < n; first += Row_Piece) {
      const std::size_t c = n - first < Row_Piece ? n - first : Row_Piece;
      const std::size_t column = Count(t) * n + first;
      Density_Row(Density, x, Y + first, n, c, f, Peaks.data != nullptr);
      if (Peaks) {
        for (std::size_t j = 0; j < c; ++j) f[j] = Above_Peak(f[j], Peaks[column + j]);
        Exp_Block(f, c, f);
      }
      for (std::size_t j = 0; j < c; ++j)
        C += f[j] * Inverse[column + j] * Values[(first + j) * l + Count(t + 1)];
    }
    return (disc / b) * C;
  }

 private:
  Mesh_Policy() = default;
  int b = 0, L = 0, d = 0;
  double disc = 0.0;
  Array<double> Nodes, Values, Inverse, Constants, Peaks;  // Nodes by date and asset
  Density_Constants Density;
};

// Date 1 from x0; then each node draws its parent before its step.
void Draw_Mesh(Grid &g, const double *x0, double sqrt_h) {
  for (int i = 0; i < g.b; ++i) BS_Forward_Step(g.Node(i, 1), x0, g.d, g.h, sqrt_h);
  for (int t = 2; t < g.L; ++t)
    for (int i = 0; i < g.b; ++i) {
      const int e = Uniform(g.b);
      BS_Forward_Step(g.Node(i, t), g.Node(e, t - 1), g.d, g.h, sqrt_h);
    }
}

// The nodes by date and asset, for the densities.
void Copy_Targets(const Grid &g) {
  const std::size_t b = Count(g.b), n = Count(g.d);
  for (int t = 1; t < g.L; ++t) {
    double *y = Targets.data + std::size_t(t) * n * b;
    for (std::size_t i = 0; i < b; ++i)
      for (std::size_t k = 0; k < n; ++k) y[k * b + i] = g.Node(int(i), t)[k];
  }
}

// The payoffs of the nodes, maturity first and each date's nodes in their
// order (on any thread when the payoff allows it).
void Node_Payoffs(const Grid &g, PayoffFunction Option) {
  const PayoffFunction concurrent = Concurrent_Payoff(Option);
  for (int t = g.L - 1; t >= 1; --t) {
    auto one = [&](std::size_t i) {
      const PayoffFunction payoff = concurrent != nullptr ? concurrent : Option;
      Payoffs[i * Count(g.L) + Count(t)] = payoff(g.Node(int(i), t));
    };
    if (concurrent == nullptr || !Shared_Densities(g.d)) {
      for (std::size_t i = 0; i < Count(g.b); ++i) one(i);
      continue;
    }
    Parallel_For(Count(g.b), 16, [&](std::size_t first, std::size_t end) {
      for (std::size_t i = first; i < end; ++i) one(i);
    });
  }
}

// body(first, end) over the nodes of a date, on the threads when the
// densities allow it.
template <class Body>
void Over_Nodes(const Grid &g, std::size_t grain, const Body &body) {
  if (Shared_Densities(g.d))
    Parallel_For(Count(g.b), grain, body);
  else
    body(0, Count(g.b));
}

// The values of date t from those of date t+1, a band of date t+1's nodes
// at a time: the densities from every node of date t to the band, their
// sums over the nodes of date t (the band's inverse densities), then the
// band's terms of every node's continuation. In log space the band holds
// exponents first, then their exponentials less the column's peak.
void Date_Values(const Grid &g, int t, double disc) {
  const std::size_t b = Count(g.b), w = Band_Width(g.b);
  double *inverse = g.inverse + std::size_t(t) * b;
  for (std::size_t first = 0; first < b; first += w) {
    const std::size_t c = b - first < w ? b - first : w;
    Over_Nodes(g, 2, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        double *f = Band.data + i * w;
        const double *x = g.Node(int(i), t);
        const double *Y = g.Targets_Of(t + 1) + first;
        if (g.peak == nullptr)
          BS_TD_Row(x, Y, b, c, g.d, g.h, f);
        else
          BS_TD_Exponent_Row(x, Y, b, c, g.d, g.h, f);
      }
    });
    if (g.peak != nullptr) {
      double *peak = g.peak + std::size_t(t) * b + first;
      for (std::size_t j = 0; j < c; ++j) peak[j] = -HUGE_VAL;
      for (std::size_t i = 0; i < b; ++i)
        for (std::size_t j = 0; j < c; ++j)
          if (Band[i * w + j] > peak[j]) peak[j] = Band[i * w + j];
      Over_Nodes(g, 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          double *f = Band.data + i * w;
          for (std::size_t j = 0; j < c; ++j) f[j] = Above_Peak(f[j], peak[j]);
          Exp_Block(f, c, f);
        }
      });
    }
    // Each column summed in node order, as the mesh density sums them.
    double *s = inverse + first;
    for (std::size_t j = 0; j < c; ++j) s[j] = 0.0;
    for (std::size_t i = 0; i < b; ++i)
      for (std::size_t j = 0; j < c; ++j) s[j] += Band[i * w + j];
    for (std::size_t j = 0; j < c; ++j) s[j] = 1.0 / (s[j] / g.b);
    Over_Nodes(g, 4, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const double *f = Band.data + i * w;
        double C = first == 0 ? 0.0 : Sums[i];
        for (std::size_t j = 0; j < c; ++j) C += (f[j] * s[j]) * g.Value(int(first + j), t + 1);
        Sums[i] = C;
      }
    });
  }
  Over_Nodes(g, 16, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      g.Value(int(i), t) = Max(g.Payoff(int(i), t), (disc / g.b) * Sums[i]);
  });
}

// The mesh estimate from the nodes' payoffs and the payoff at x0.
double Mesh_Estimate(const Grid &g, double payoff_x0, double disc) {
  for (int i = 0; i < g.b; ++i) g.Value(i, g.L - 1) = g.Payoff(i, g.L - 1);
  for (int t = g.L - 2; t >= 1; --t) Date_Values(g, t, disc);
  double S = 0.0;
  for (int i = 0; i < g.b; ++i) S += g.Value(i, 1);
  // The date-1 nodes are drawn from x0 itself: their weights are all 1.
  return Max(payoff_x0, disc * S / g.b);
}

// Where densities over- or underflow (spots near the smallest doubles, a
// step near 0) the mesh estimate is not a number. In log space the factors
// that depend on a node of date t+1 alone cancel out of its likelihood
// ratios, and each column's exponents are taken less their largest: every
// ratio is then finite. The grid of that valuation, when it gives a finite
// estimate; `g` and its arrays are left as they are otherwise.
bool Log_Space_Estimate(Grid &g, double payoff_x0, double disc, double &mesh) {
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  const std::size_t nodes = Sizes(g.b, g.L, g.d).price;
  if (!Reserve(unused, Log_Price, nodes, "") || !Reserve(unused, Log_Inverse, nodes, "") ||
      !Reserve(unused, Log_Peak, nodes, ""))
    return false;
  Grid log_space = g;
  log_space.price = Log_Price.data;
  log_space.inverse = Log_Inverse.data;
  log_space.peak = Log_Peak.data;
  const double estimate = Mesh_Estimate(log_space, payoff_x0, disc);
  if (!std::isfinite(estimate)) return false;
  mesh = estimate;
  g = log_space;
  return true;
}

// The discounted payoff of one path from x0 stopped by the mesh's rule:
// at maturity, or at the first date whose payoff is not below continuation.
double Stopped_Path(const Grid &g, PayoffFunction Option, const double *x0, double Rate,
                    double disc, double sqrt_h) {
  const std::size_t n = Count(g.d);
  double *x = Path.data;  // the prices of date t
  for (std::size_t k = 0; k < n; ++k) x[k] = x0[k];
  int t = 0;
  for (;;) {
    ++t;
    x += n;
    BS_Forward_Step(x, x - n, g.d, g.h, sqrt_h);
    if (t == g.L - 1 || !(Option(x) < Continuation(g, t, x, disc))) break;
  }
  return Discount(static_cast<double>(t) * g.h, Rate) * Option(x);
}

// Stopped_Path with the path looked ahead: its normal draws to maturity
// (given back afterwards, but for those the path takes), its prices at every
// date, and every term of its continuations shared out among the threads;
// then the stopping rule date after date, the payoffs in their order. The
// draws, the payoffs and the sums are those of Stopped_Path.
double Looked_Ahead_Path(const Grid &g, PayoffFunction Option, const double *x0, double Rate,
                         double disc, double sqrt_h) {
  const std::size_t n = Count(g.d), b = Count(g.b), L = Count(g.L);
  Generator_Snapshot snapshot;
  Save_Generators(snapshot);
  for (std::size_t i = 0; i < n * (L - 1); ++i) Draws[i] = Gauss();
  double *x = Ahead_Path.data;
  Forward_Path_Drawn(x, x0, g.L, g.d, g.h, sqrt_h, Draws.data);
  const std::size_t pieces = (b + Ahead_Piece - 1) / Ahead_Piece;
  Parallel_For(pieces * (L - 2), 1, [&](std::size_t begin, std::size_t end) {
    double f[Ahead_Piece];
    for (std::size_t e = begin; e < end; ++e) {
      const int t = int(e / pieces) + 1;
      const std::size_t first = e % pieces * Ahead_Piece;
      const std::size_t c = b - first < Ahead_Piece ? b - first : Ahead_Piece;
      Row(g, t, x + std::size_t(t) * n, first, c, f);
      double *terms = Terms.data + std::size_t(t - 1) * b + first;
      for (std::size_t j = 0; j < c; ++j)
        terms[j] = (f[j] * g.Inverse_Density(t, int(first + j))) * g.Value(int(first + j), t + 1);
    }
  });
  int t = 0;
  for (;;) {
    ++t;
    if (t == g.L - 1) break;
    const double p = Option(x + std::size_t(t) * n);
    double C = 0.0;
    for (std::size_t j = 0; j < b; ++j) C += Terms[std::size_t(t - 1) * b + j];
    if (!(p < (disc / g.b) * C)) break;
  }
  Restore_Generators(snapshot);
  for (std::size_t i = 0; i < n * std::size_t(t); ++i) Gauss();
  return Discount(static_cast<double>(t) * g.h, Rate) * Option(x + std::size_t(t) * n);
}

// Stopped_Path of the path whose draws start at z, on any thread, with a
// payoff that may be evaluated there: its dates, its value in `value`.
int Drawn_Stopped_Path(const Grid &g, PayoffFunction payoff, const double *x0, double Rate,
                       double disc, double sqrt_h, const double *z, double &value) {
  const std::size_t n = Count(g.d);
  // The prices of date t-1, then of date t at step + n.
  double step[2 * Max_Reentrant_Dimension];
  double *x = step + n;
  for (std::size_t k = 0; k < n; ++k) x[k] = x0[k];
  int t = 0;
  for (;;) {
    ++t;
    Forward_Path_Drawn(step, x, 2, g.d, g.h, sqrt_h, z + Count(t - 1) * n);
    if (t == g.L - 1 || !(payoff(x) < Continuation(g, t, x, disc))) break;
  }
  value = Discount(static_cast<double>(t) * g.h, Rate) * payoff(x);
  return t;
}

double Path_Estimate(const Grid &g, PayoffFunction Option, const double *x0, double Rate,
                     double disc, double sqrt_h, int Number_Paths) {
  // The paths looked ahead a round at a time, when the payoff allows it and
  // there was room (reserved only with threads and d within the step buffer).
  const PayoffFunction concurrent = Concurrent_Payoff(Option);
  double sum = 0.0;
  const std::size_t span = Count(g.L - 1);
  if (concurrent != nullptr &&
      Chain_Sum({Chain_Steps, Chain_Draws.data, Chain_Length.data, Chain_Value.data},
                Count(Number_Paths), span, Count(g.d), Chain_Steps_Per_Piece * span,
                [&](const double *z, double &value) {
                  return Drawn_Stopped_Path(g, concurrent, x0, Rate, disc, sqrt_h, z, value);
                },
                sum))
    return sum / Number_Paths;
  // Each path looked ahead, when there are threads and room to look ahead.
  const bool ahead = Shared_Densities(g.d) && Thread_Count() > 1 && Terms && Draws && Ahead_Path;
  for (int p = 0; p < Number_Paths; ++p)
    sum += ahead ? Looked_Ahead_Path(g, Option, x0, Rate, disc, sqrt_h)
                 : Stopped_Path(g, Option, x0, Rate, disc, sqrt_h);
  return sum / Number_Paths;
}

// Room to look the paths ahead; without it they are not looked ahead.
void Reserve_Look_Ahead(int b, int L, int d, int Number_Paths) {
  char unused[VUDEVIVA_LENGTH_MAX] = "";
  const std::size_t span = L > 1 ? Count(L - 1) : 1;
  Chain_Steps = Steps_Ahead(Count(Number_Paths), span, Count(d));
  if (Thread_Count() < 2 || d > Max_Reentrant_Dimension ||
      !Reserve(unused, Chain_Draws, Product(Chain_Steps + span - 1, Count(d)), "") ||
      !Reserve(unused, Chain_Length, Chain_Steps, "") ||
      !Reserve(unused, Chain_Value, Chain_Steps, "")) {
    Release(Chain_Draws);
    Release(Chain_Length);
    Release(Chain_Value);
    Chain_Steps = 0;
  }
  if (!Reserve(unused, Terms, Product(Count(b), L > 2 ? Count(L - 2) : 1), "") ||
      !Reserve(unused, Draws, Product(Count(d), Count(L)), "") ||
      !Reserve(unused, Ahead_Path, Sizes(b, L, d).path, "")) {
    Release(Terms);
    Release(Draws);
    Release(Ahead_Path);
  }
}

void CheckParameterAL(char *Error, int Number_Paths, int Number_Mesh_Points, int Number_Dates) {
  Check_Grid(Error, Number_Dates, Number_Paths);
  if (Number_Mesh_Points < 1) Append(Error, "#Error : Number of mesh points must be >0.");
}

void Close() {
  Brod_Liberation();
  BS_Transition_Liberation();
  End_BS();
  Cholesky_Liberation();
  KillFormulae();
}

}  // namespace

extern "C" {

// The first array that cannot be had stops the allocation.
void BrGl_Allocation(char *Error, int b, int L, int d) {
  const Sizes s(b, L, d);
  if (!Reserve(Error, Mesh, s.mesh, "(Mesh,BrGl_Allocation)")) return;
  if (!Reserve(Error, Price, s.price, "(Price,BrGl_Allocation)")) return;
  if (!Reserve(Error, Path, s.path, "(Path,BrGl_Allocation)")) return;
  if (!Reserve(Error, VectInvMeshDensity, s.price, "(VectInvMeshDensity,BrGl_Allocation)")) return;
  if (!Reserve(Error, Targets, s.mesh, "(Targets,BrGl_Allocation)")) return;
  if (!Reserve(Error, Payoffs, s.price, "(Payoffs,BrGl_Allocation)")) return;
  if (!Reserve(Error, Band, s.band, "(Band,BrGl_Allocation)")) return;
  Reserve(Error, Sums, Count(b), "(Sums,BrGl_Allocation)");
}

void Brod_Liberation(void) {
  Release(Mesh);
  Release(Price);
  Release(Path);
  Release(VectInvMeshDensity);
  Release(Targets);
  Release(Payoffs);
  Release(Band);
  Release(Sums);
  Release(Log_Price);
  Release(Log_Inverse);
  Release(Log_Peak);
  Release(Terms);
  Release(Draws);
  Release(Ahead_Path);
  Release(Chain_Draws);
  Release(Chain_Length);
  Release(Chain_Value);
  Chain_Steps = 0;
}

void InitMesh(int b, int d, const double *Spot, int L, double h, double Sqrt_h) {
  if (!Ready(b, L, d)) return;
  Grid g{b, L, d, h};
  Draw_Mesh(g, Spot, Sqrt_h);
}

double MeshDensity(int t, const double *y, int L, int b, int d, const double *Spot, double h) {
  if (!Ready(b, L, d) || t < 1 || t >= L) return 0.0;
  return Density(Grid{b, L, d, h}, t, y, Spot);
}

double Weight(int t, const double *x, const double *y, int j, int d, double h, int b) {
  if (b < 1 || t < 1 || j < 0 || j >= b || !VectInvMeshDensity ||
      Product(static_cast<std::size_t>(t) + 1, Count(b)) > VectInvMeshDensity.size)
    return 0.0;
  return Likelihood_Ratio(Grid{b, 0, d, h}, t, x, y, j);
}

void BrGl(double *BPrice, double *FPrice, int Number_Paths, int Number_Mesh_Points,
          VUDEVIVA_METHOD_TAIL) {
  const Tail q = VUDEVIVA_TAIL;
  const int b = Number_Mesh_Points, L = Number_Dates, d = BS_Dimension;
  PayoffFunction Option = nullptr;
  *BPrice = 0.0;
  *FPrice = 0.0;
  Clear(Error);
  if (!Check(q, &Option, Close, [&] { CheckParameterAL(Error, Number_Paths, b, L); })) return;

  const double h = q.h(), sqrt_h = std::sqrt(h), disc = q.Disc();
  // The model first: the density set-up inverts its factor.
  if (!Set_Up(q, Close, Model_Step(q), Cholesky_Step(q, d), Transition_Step(q),
              [&] { BrGl_Allocation(Error, b, L, d); }))
    return;

  Reserve_Look_Ahead(b, L, d, Number_Paths);
  Grid g{b, L, d, h};
  Draw_Mesh(g, Spot, sqrt_h);
  Copy_Targets(g);
  Node_Payoffs(g, Option);
  const double payoff_x0 = Option(Spot);
  double mesh = Mesh_Estimate(g, payoff_x0, disc);
  if (!std::isfinite(mesh)) Log_Space_Estimate(g, payoff_x0, disc, mesh);
  *BPrice = mesh;
  // Immediate exercise is optimal on the mesh: no path to simulate.
  *FPrice = mesh == Option(Spot) ? mesh
                                 : Path_Estimate(g, Option, Spot, Rate, disc, sqrt_h, Number_Paths);
  if (Keeping_Policy(q))
    Keep_Policy(Mesh_Policy::Make(g, disc), mesh);

  Finish(q, Close);
}

}  // extern "C"
