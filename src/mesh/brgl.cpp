// Broadie-Glasserman stochastic mesh: b nodes per date after today, each
// drawn one step from a uniformly chosen node of the date before. The value
// of a node is the larger of its payoff and its continuation, the discounted
// mean of the next date's values weighted by likelihood ratios: the
// transition density from the node over the mesh density of the next node.
// The mesh estimate is biased high; paths stopped by the mesh's rule give a
// path estimate biased low.
#include <cmath>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "frame/frame.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using namespace vudeviva::frame;

namespace {

Array<double> Mesh;                // node i of date t at (i*L + t)*d; date 0 is x0
Array<double> Price;               // value of node i of date t at i*L + t
Array<double> Path;                // the current path, date t at t*d
Array<double> VectInvMeshDensity;  // 1/g(t+1, node j of date t+1) at t*b + j, t = 1 ... L-2

struct Sizes {
  std::size_t mesh, price, path;
  Sizes(int b, int L, int d) {
    const std::size_t nodes = Product(Count(b), Count(L));
    mesh = Product(nodes, Count(d));
    price = nodes;
    path = Product(Count(L), Count(d));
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

// The grid of one request: b nodes, L dates, d assets, step h.
struct Grid {
  int b, L, d;
  double h;

  const double *Node(int i, int t) const {
    return Mesh.data + (static_cast<std::size_t>(i) * Count(L) + Count(t)) * Count(d);
  }
  double *Node(int i, int t) {
    return Mesh.data + (static_cast<std::size_t>(i) * Count(L) + Count(t)) * Count(d);
  }
  double &Value(int i, int t) const {
    return Price[static_cast<std::size_t>(i) * Count(L) + Count(t)];
  }
  double Inverse_Density(int t, int j) const {
    return VectInvMeshDensity[static_cast<std::size_t>(t) * Count(b) + Count(j)];
  }
};

// g(t, y): the density of a node of date t at y, t >= 1.
double Density(const Grid &g, int t, const double *y, const double *x0) {
  if (t == 1) return BS_TD(x0, y, g.d, g.h);
  double s = 0.0;
  for (int k = 0; k < g.b; ++k) s += BS_TD(g.Node(k, t - 1), y, g.d, g.h);
  return s / g.b;
}

double Likelihood_Ratio(const Grid &g, int t, const double *x, const double *y, int j) {
  return BS_TD(x, y, g.d, g.h) * g.Inverse_Density(t, j);
}

// Continuation at date t (1 ... L-2) of prices x: the weighted mean of the
// node values of date t+1, discounted one date.
double Continuation(const Grid &g, int t, const double *x, double disc) {
  double C = 0.0;
  for (int j = 0; j < g.b; ++j)
    C += Likelihood_Ratio(g, t, x, g.Node(j, t + 1), j) * g.Value(j, t + 1);
  return (disc / g.b) * C;
}

// Date 1 from x0; then each node draws its parent before its step.
void Draw_Mesh(Grid &g, const double *x0, double sqrt_h) {
  for (int i = 0; i < g.b; ++i) BS_Forward_Step(g.Node(i, 1), x0, g.d, g.h, sqrt_h);
  for (int t = 2; t < g.L; ++t)
    for (int i = 0; i < g.b; ++i) {
      const int e = Uniform(g.b);
      BS_Forward_Step(g.Node(i, t), g.Node(e, t - 1), g.d, g.h, sqrt_h);
    }
}

void Inverse_Mesh_Densities(const Grid &g, const double *x0) {
  for (int t = g.L - 2; t >= 1; --t)
    for (int i = 0; i < g.b; ++i)
      VectInvMeshDensity[static_cast<std::size_t>(t) * Count(g.b) + Count(i)] =
          1.0 / Density(g, t + 1, g.Node(i, t + 1), x0);
}

double Mesh_Estimate(const Grid &g, PayoffFunction Option, const double *x0, double disc) {
  for (int i = 0; i < g.b; ++i) g.Value(i, g.L - 1) = Option(g.Node(i, g.L - 1));
  for (int t = g.L - 2; t >= 1; --t)
    for (int i = 0; i < g.b; ++i)
      g.Value(i, t) = Max(Option(g.Node(i, t)), Continuation(g, t, g.Node(i, t), disc));
  double S = 0.0;
  for (int i = 0; i < g.b; ++i) S += g.Value(i, 1);
  // The date-1 nodes are drawn from x0 itself: their weights are all 1.
  return Max(Option(x0), disc * S / g.b);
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

double Path_Estimate(const Grid &g, PayoffFunction Option, const double *x0, double Rate,
                     double disc, double sqrt_h, int Number_Paths) {
  double sum = 0.0;
  for (int p = 0; p < Number_Paths; ++p) sum += Stopped_Path(g, Option, x0, Rate, disc, sqrt_h);
  return sum / Number_Paths;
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
  Reserve(Error, VectInvMeshDensity, s.price, "(VectInvMeshDensity,BrGl_Allocation)");
}

void Brod_Liberation(void) {
  Release(Mesh);
  Release(Price);
  Release(Path);
  Release(VectInvMeshDensity);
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

  Grid g{b, L, d, h};
  Draw_Mesh(g, Spot, sqrt_h);
  Inverse_Mesh_Densities(g, Spot);
  const double mesh = Mesh_Estimate(g, Option, Spot, disc);
  *BPrice = mesh;
  // Immediate exercise is optimal on the mesh: no path to simulate.
  *FPrice = mesh == Option(Spot) ? mesh
                                 : Path_Estimate(g, Option, Spot, Rate, disc, sqrt_h, Number_Paths);

  Finish(q, Close);
}

}  // extern "C"
