// RaQ: quantization of the Brownian motion on a random grid. The K points of
// date t are the positions at time t*h of K simulated Brownian paths; the
// transitions between the cells of consecutive dates come from M bridge
// paths, and the option is valued on the cells backwards in time.
#include <cmath>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "frame/frame.hpp"
#include "mesh/quantization.hpp"
#include "mesh/tesselation.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using namespace vudeviva::frame;

namespace {

Array<double> Q;                // K*L*d grid in Brownian coordinates
Array<double> BSQ;              // the same grid in prices
Array<double> Brownian_Bridge;  // M*d bridge points at the current date
Array<int> Number_Cell;         // M: cell of each bridge point at the date above
Array<double> Trans;            // K*K transition frequencies
Array<double> Weights;          // K populations
Array<double> Price;            // L*K cell values
Array<double> Aux_B;            // d: the current forward path

// The searches compare with the grid points of date t.
int NearestCellD1(const double *x, int t, int K, std::size_t stride, int d) {
  return mesh::Nearest_D1(x, {Q.data + static_cast<std::size_t>(t) * static_cast<std::size_t>(d),
                              stride, K, d},
                          0);
}

int NearestCell(const double *x, int t, int K, std::size_t stride, int d) {
  return mesh::Nearest(x, {Q.data + static_cast<std::size_t>(t) * static_cast<std::size_t>(d),
                           stride, K, d},
                       0);
}

mesh::Search_Routine Search_Method = nullptr;

void CheckParameterAL(char *Error, int Number_Paths, int Number_Cells, int Number_Dates) {
  mesh::Check_Quantization(Error, Number_Paths, Number_Cells, Number_Dates);
}

void Close() {
  RaQ_Liberation();
  End_BS();
  Cholesky_Liberation();
  KillFormulae();
}

void InitTesselation(int d, int K, int L, double h, const double *x0, double Sqrt_h) {
  mesh::Random_Grid(Q.data, BSQ.data, d, K, L, h, x0, Sqrt_h);
}

}  // namespace

extern "C" {

void RaQ_Allocation(char *Error, int K, int d, int L, int M) {
  const std::size_t grid = mesh::Elements(K, L, d);
  if (!Reserve(Error, Q, grid, "(Q,RaQ_Allocation)")) return;
  if (!Reserve(Error, BSQ, grid, "(BSQ,RaQ_Allocation)")) return;
  // These two failures still let the rest be tried.
  Reserve(Error, Brownian_Bridge, mesh::Elements(M, d), "(Brownian_Bridge,RaQ_Allocation)");
  Reserve(Error, Number_Cell, mesh::Elements(M), "(Number_Cell,RaQ_Allocation)");
  if (!Reserve(Error, Trans, mesh::Elements(K, K), "(Trans,RaQ_Allocation)")) return;
  if (!Reserve(Error, Weights, mesh::Elements(K), "(Weights,RaQ_Allocation)")) return;
  if (!Reserve(Error, Price, mesh::Elements(L, K), "(Price,RaQ_Allocation)")) return;
  Reserve(Error, Aux_B, mesh::Elements(d), "(Aux_B,RaQ_Allocation)");
}

void RaQ_Liberation(void) {
  Release(Q);
  Release(BSQ);
  Release(Brownian_Bridge);
  Release(Number_Cell);
  Release(Trans);
  Release(Weights);
  Release(Price);
  Release(Aux_B);
}

void RaQ(double *BPrice, double *FPrice, int Number_Paths, int Number_Cells,
         VUDEVIVA_METHOD_TAIL) {
  const Tail q = VUDEVIVA_TAIL;
  const int M = Number_Paths, K = Number_Cells, d = BS_Dimension, L = Number_Dates;
  PayoffFunction Option = nullptr;
  *BPrice = 0.0;
  *FPrice = 0.0;
  Clear(Error);

  if (!Check(q, &Option, Close, [&] { CheckParameterAL(Error, M, K, L); })) return;

  const double h = q.h(), Sqrt_h = std::sqrt(h), disc = q.Disc();
  if (!Set_Up(q, Close, Cholesky_Step(q, d), Model_Step(q),
              [&] { RaQ_Allocation(Error, K, d, L, M); }))
    return;

  Search_Method = d == 1 ? NearestCellD1 : NearestCell;
  InitTesselation(d, K, L, h, Spot, Sqrt_h);
  const mesh::Tree tree{.M = M, .K = K, .L = L, .d = d,
                        .Maturity = Maturity, .Rate = Rate, .h = h, .Sqrt_h = Sqrt_h, .Disc = disc,
                        .Spot = Spot, .Option = Option, .Search = Search_Method,
                        .BSQ = BSQ.data, .Brownian_Bridge = Brownian_Bridge.data,
                        .Number_Cell = Number_Cell.data, .Trans = Trans.data,
                        .Weights = Weights.data, .Price = Price.data, .Aux_B = Aux_B.data,
                        .Aux_BN = nullptr, .Scale = nullptr};
  mesh::Price_Tree(tree, BPrice, FPrice);

  Finish(q, Close);
}

}  // extern "C"
