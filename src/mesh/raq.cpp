// RaQ: quantization of the Brownian motion on a random grid. The K points of
// date t are the positions at time t*h of K simulated Brownian paths; the
// transitions between the cells of consecutive dates come from M bridge
// paths, and the option is valued on the cells backwards in time.
#include "base/memory.hpp"
#include "base/message.hpp"
#include "frame/frame.hpp"
#include "frame/policy.hpp"
#include "mesh/nearest.hpp"
#include "mesh/quantization.hpp"
#include "mesh/tesselation.hpp"
#include "vudeviva.h"

using namespace vudeviva;
using namespace vudeviva::frame;

namespace {

mesh::Tree_Arrays Arrays;  // Q, BSQ, Brownian_Bridge, ..., Aux_B

mesh::Nearest_Index Index;  // the grid of every date, indexed

// The searches compare with the grid points of date t, through the index
// when it holds them.
int NearestCellD1(const double *x, int t, int K, std::size_t stride, int d, double *) {
  return mesh::Indexed_Nearest_D1(Index, t, x, mesh::Date_Cells(Arrays.Q.data, t, K, stride, d),
                                  0);
}

int NearestCell(const double *x, int t, int K, std::size_t stride, int d, double *) {
  return mesh::Indexed_Nearest(Index, t, x, mesh::Date_Cells(Arrays.Q.data, t, K, stride, d), 0);
}

mesh::Search_Routine Search_Method = nullptr;

void CheckParameterAL(char *Error, int Number_Paths, int Number_Cells, int Number_Dates) {
  mesh::Check_Quantization(Error, Number_Paths, Number_Cells, Number_Dates);
}

void Close() { mesh::Close_Tree(RaQ_Liberation); }

void InitTesselation(int d, int K, int L, double h, const double *x0, double Sqrt_h) {
  mesh::Random_Grid(Arrays.Q.data, Arrays.BSQ.data, d, K, L, h, x0, Sqrt_h);
  // Without room for the index the searches go the long way.
  if (!Index.Reserve(L, K, d, d == 1)) return;
  Index.Build(1, L, Arrays.Q.data, Count(L) * Count(d));
}

}  // namespace

extern "C" {

void RaQ_Allocation(char *Error, int K, int d, int L, int M) {
  mesh::Reserve_Tree(Error, Arrays, K, d, L, M, "RaQ_Allocation");
}

void RaQ_Liberation(void) {
  mesh::Release_Tree(Arrays);
  Index.Release();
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
  if (!Set_Up(q, Close, Cholesky_Step(q, d), Model_Step(q),
              [&] { RaQ_Allocation(Error, K, d, L, M); }))
    return;

  Search_Method = d == 1 ? NearestCellD1 : NearestCell;
  mesh::Tree tree =
      mesh::Make_Tree(q, M, K, Arrays, Option, Search_Method, nullptr, nullptr, nullptr);
  InitTesselation(d, K, L, tree.h, Spot, tree.Sqrt_h);
  mesh::Grid_Policy *kept =
      Keeping_Policy(q)
          ? mesh::Grid_Policy::Make(tree, Arrays.Q.data, mesh::Elements(K, L, d), nullptr, nullptr,
                                    nullptr)
          : nullptr;
  if (kept != nullptr) tree.Continuation = kept->Continuations();
  mesh::Price_Tree(tree, BPrice, FPrice);
  Keep_Policy(kept, *BPrice);

  Finish(q, Close);
}

}  // extern "C"
