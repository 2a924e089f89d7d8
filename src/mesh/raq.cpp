// RaQ: quantization of the Brownian motion on a random grid. The K points of
// date t are the positions at time t*h of K simulated Brownian paths; the
// transitions between the cells of consecutive dates come from M bridge
// paths, and the option is valued on the cells backwards in time.
#include <cmath>

#include "gateway/memory.hpp"
#include "gateway/message.hpp"
#include "mesh/quantization.hpp"
#include "mesh/tesselation.hpp"
#include "regression/shared.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using vudeviva::regression::Tail;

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
  if (Number_Dates < 2) Append(Error, "#Error : Number of dates must be >1.");
  if (Number_Cells < 1) Append(Error, "#Error : Number of cells must be >0.");
  if (Number_Paths < 1) Append(Error, "#Error : Number of paths must be >0.");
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

void RaQ(double *BPrice, double *FPrice, int Number_Paths, int Number_Cells, char *Error,
         int Last_Repetition, const char *PayOff, const double *Basket, const double *Strike,
         double Maturity, int Number_Dates, const double *Spot, double Rate,
         const double *Dividend, int BS_Dimension, const double *Volatility,
         const double *Correlation) {
  const Tail q{Error,        Last_Repetition, PayOff,     Basket, Strike,
               Maturity,     Number_Dates,    Spot,       Rate,   Dividend,
               BS_Dimension, Volatility,      Correlation};
  const int M = Number_Paths, K = Number_Cells, d = BS_Dimension, L = Number_Dates;
  PayoffFunction Option = nullptr;
  *BPrice = 0.0;
  *FPrice = 0.0;
  Clear(Error);

  regression::Check_Model(q);
  CheckParameterAL(Error, M, K, L);
  regression::Check_Payoff(q, &Option);
  if (Failed(Error)) return Close();

  const double h = q.h(), Sqrt_h = std::sqrt(h), disc = q.Disc();
  Cholesky_Allocation(Error, d);
  if (!Failed(Error)) Init_BS(Error, d, Volatility, Correlation, Rate, Dividend);
  if (!Failed(Error)) RaQ_Allocation(Error, K, d, L, M);
  if (Failed(Error)) return Close();

  Search_Method = d == 1 ? NearestCellD1 : NearestCell;
  InitTesselation(d, K, L, h, Spot, Sqrt_h);
  const mesh::Tree tree{M,           K,
                        L,           d,
                        Maturity,    Rate,
                        h,           Sqrt_h,
                        disc,        Spot,
                        Option,      Search_Method,
                        BSQ.data,    Brownian_Bridge.data,
                        Number_Cell.data, Trans.data,
                        Weights.data, Price.data,
                        Aux_B.data,  nullptr,
                        nullptr};
  mesh::Price_Tree(tree, BPrice, FPrice);

  regression::Finish(Error, Last_Repetition, Close);
}

}  // extern "C"
