// QOpt: quantization of the Brownian motion on an optimal grid. One
// quantizer of the d-dimensional standard normal law, read from a
// tesselation file, is scaled by sqrt(t*h) to every date t; every point
// searched for is scaled back by 1/sqrt(t*h), so the searches compare with
// the file's points. In dimension 2 and more the search is pruned by the
// distances to d landmarks.
#include <cmath>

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

Array<double> Tesselation;           // K*d points of the file, at time 1
Array<double> Radius;                // K radii of the file
Array<double> Dist_To_LandMark;      // d: squared distances of the searched point
Array<double> Cells_To_LandMark_Up;  // d*K: (D + radius)^2
Array<double> Cells_To_LandMark_Do;  // d*K: (D - radius)^2
mesh::Tree_Arrays Arrays;            // Q, BSQ, Brownian_Bridge, ..., Aux_B
Array<double> Aux_BN;                // d: the forward path scaled to time 1
Array<double> Sqrt_Inv_Time;         // L: 1/sqrt(t*h), entry 0 unused

// The searches compare normalised points with the file's points: they use
// neither the date nor the grid's stride.
mesh::Cells Normalised_Cells(int K, int d) { return {Tesselation.data, Count(d), K, d}; }

mesh::Nearest_Index Index;  // the file's points, indexed

int NearestCellD1(const double *x, int, int K, std::size_t, int d, double *) {
  return mesh::Indexed_Nearest_D1(Index, 0, x, Normalised_Cells(K, d), 0);
}

int FastNearestCell(const double *x, int, int K, std::size_t, int d, double *Scratch) {
  return mesh::Indexed_Pruned_Nearest(Index, 0, x, Normalised_Cells(K, d),
                                      Cells_To_LandMark_Up.data, Cells_To_LandMark_Do.data,
                                      Scratch, 0);
}

mesh::Search_Routine Search_Method = nullptr;

void CheckParameterAL(char *Error, int Number_Paths, int Number_Cells, int Number_Dates) {
  mesh::Check_Quantization(Error, Number_Paths, Number_Cells, Number_Dates);
}

void Close() { mesh::Close_Tree(QOpt_Liberation); }

void InitTesselation(char *Error, const char *Tesselation_Directory,
                     const char *Tesselation_Name, int d, int K) {
  mesh::Read_Tesselation(Error, Tesselation_Directory, Tesselation_Name, d, K, Tesselation.data,
                         Radius.data);
}

void InitLandMark(int d, int K) {
  mesh::Landmark_Bounds(Normalised_Cells(K, d), Radius.data, Cells_To_LandMark_Up.data,
                        Cells_To_LandMark_Do.data);
}

void Tesselations_Scale(int K, int L, int d, double h, const double *x0) {
  mesh::Scale_Grid(Arrays.Q.data, Arrays.BSQ.data, Tesselation.data, K, L, d, h, x0);
}

// The index of the points just read; without room for it the searches go
// the long way.
void Index_Tesselation(int d, int K) {
  if (Index.Reserve(1, K, d, d == 1)) Index.Build(0, Normalised_Cells(K, d));
}

}  // namespace

extern "C" {

void QOpt_Allocation(char *Error, int K, int d, int L, int M) {
  const std::size_t bounds = mesh::Elements(d, K);
  if (!Reserve(Error, Tesselation, mesh::Elements(K, d), "(Tesselation,QOpt_Allocation)") ||
      !Reserve(Error, Radius, mesh::Elements(K), "(Radius,QOpt_Allocation)") ||
      !Reserve(Error, Dist_To_LandMark, mesh::Elements(d), "(Dist_To_LandMark,QOpt_Allocation)") ||
      !Reserve(Error, Cells_To_LandMark_Up, bounds, "(Cells_To_LandMark_Up,QOpt_Allocation)") ||
      !Reserve(Error, Cells_To_LandMark_Do, bounds, "(Cells_To_LandMark_Do,QOpt_Allocation)") ||
      !mesh::Reserve_Tree(Error, Arrays, K, d, L, M, "QOpt_Allocation") ||
      !Reserve(Error, Aux_BN, mesh::Elements(d), "(Aux_BN,QOpt_Allocation)"))
    return;
  Reserve(Error, Sqrt_Inv_Time, mesh::Elements(L), "(Sqrt_Inv_Time,QOpt_Allocation)");
}

void QOpt_Liberation(void) {
  Release(Tesselation);
  Release(Radius);
  Release(Dist_To_LandMark);
  Release(Cells_To_LandMark_Up);
  Release(Cells_To_LandMark_Do);
  mesh::Release_Tree(Arrays);
  Release(Aux_BN);
  Release(Sqrt_Inv_Time);
  Index.Release();
}

void QOpt(double *BPrice, double *FPrice, int Number_Paths, int Number_Cells,
          const char *Tesselation_Directory, const char *Tesselation_Name,
          VUDEVIVA_METHOD_TAIL) {
  const Tail q = VUDEVIVA_TAIL;
  const int M = Number_Paths, K = Number_Cells, d = BS_Dimension, L = Number_Dates;
  PayoffFunction Option = nullptr;
  *BPrice = 0.0;
  *FPrice = 0.0;
  Clear(Error);

  if (!Check(q, &Option, Close, [&] { CheckParameterAL(Error, M, K, L); })) return;
  // The file is read again at every repetition.
  if (!Set_Up(q, Close, Cholesky_Step(q, d), Model_Step(q),
              [&] { QOpt_Allocation(Error, K, d, L, M); },
              [&] { InitTesselation(Error, Tesselation_Directory, Tesselation_Name, d, K); }))
    return;

  Search_Method = d == 1 ? NearestCellD1 : FastNearestCell;
  const double h = q.h();
  for (int t = 1; t < L; ++t) Sqrt_Inv_Time[t] = 1.0 / std::sqrt(static_cast<double>(t) * h);
  if (d > 1) InitLandMark(d, K);
  Tesselations_Scale(K, L, d, h, Spot);
  Index_Tesselation(d, K);
  mesh::Tree tree = mesh::Make_Tree(q, M, K, Arrays, Option, Search_Method, Aux_BN.data,
                                    Sqrt_Inv_Time.data, Dist_To_LandMark.data);
  mesh::Grid_Policy *kept =
      Keeping_Policy(q)
          ? mesh::Grid_Policy::Make(tree, Tesselation.data, mesh::Elements(K, d),
                                    Sqrt_Inv_Time.data, d > 1 ? Cells_To_LandMark_Up.data : nullptr,
                                    Cells_To_LandMark_Do.data)
          : nullptr;
  if (kept != nullptr) tree.Continuation = kept->Continuations();
  mesh::Price_Tree(tree, BPrice, FPrice);
  Keep_Policy(kept, *BPrice);

  Finish(q, Close);
}

}  // extern "C"
