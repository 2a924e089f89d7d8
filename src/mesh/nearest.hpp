// An index over the cells of a grid that answers the nearest-cell searches
// in logarithmic time instead of one distance per cell: the points sorted
// along the line in dimension 1, a k-d tree of them in more. It returns
// exactly the cell the exhaustive searches return (tesselation.hpp): the
// same doubles are compared, ties go to the lowest index, and a point that
// is strictly closer than Largest_Distance to no cell gets `None`.
//
// An index holds the grids of several dates (RaQ draws one grid per date,
// QOpt has one for all). A grid with a point that is not a finite number is
// not indexed: Ready() is false and the caller searches the long way.
#ifndef VUDEVIVA_MESH_NEAREST_HPP
#define VUDEVIVA_MESH_NEAREST_HPP

#include <cstddef>
#include <cstdint>

#include "base/memory.hpp"
#include "mesh/tesselation.hpp"

namespace vudeviva::mesh {

class Nearest_Index {
 public:
  // Deepest dimension indexed by a tree; beyond it the trees prune too
  // little to pay.
  static constexpr int Max_Dimension = 16;

  // Room for the grids of `dates` dates of K points of dimension d, along
  // the first coordinate only when `line`. False when it cannot be had
  // (memory, or d beyond Max_Dimension for a tree): nothing is then ready.
  // Every date is left unready until built.
  bool Reserve(int dates, int K, int d, bool line);
  // Indexes the K points of `c` as the grid of date t (0 <= t < dates).
  void Build(int t, const Cells &c);
  // Indexes the grids of dates first ... end-1 of the grid Q laid out by
  // date (Date_Cells with `stride`), on the threads; the same indexes as
  // one Build each.
  void Build(int first, int end, const double *Q, std::size_t stride);
  bool Ready(int t) const {
    return t >= 0 && t < dates_ && ready_.data != nullptr && ready_[static_cast<std::size_t>(t)];
  }
  bool Line() const { return line_; }
  // What Nearest(x, c, None) for a tree and Nearest_D1(x, c, None) for a
  // line return on the cells built for date t, which must be ready.
  int Nearest(const double *x, int t, int None) const;
  int Nearest_D1(const double *x, int t, int None) const;
  void Release();

 private:
  struct Query;
  template <int D>
  void Visit(Query &q, std::size_t node, int level) const;
  template <int D>
  int Tree_Nearest(const double *x, int t, int None) const;
  void Split(const Cells &c, int *order, double *split, unsigned char *dim, std::size_t node,
             int lo, int hi, int level) const;
  // The tree or line of date t, and the set-up of its plane; true when
  // the plane's buckets are then to be built.
  bool Build_Grid(int t, const Cells &c);
  bool Plane_Setup(int t, const Cells &c);
  void Plane_Rows(int t, int row0, int row1) const;
  static int Undominated(const double *points, const double *a, const double *b, int *cells,
                         int m);
  void Build_Planes(const int *dates, std::size_t n);
  void Release_Plane();
  static int Bin(const double *plane, const int *side, double v, int k);
  static constexpr int Plane_Doubles = 6;
  static constexpr std::size_t Max_Planned = 64;
  int Plane_Nearest(const double *x, std::size_t t) const;

  int dates_ = 0, K_ = 0, d_ = 0;
  bool line_ = false;
  // A tree: `depth_` levels of splits, then 2^depth_ leaves of at most
  // Leaf points each, a leaf's coordinates stored coordinate by coordinate.
  int depth_ = 0;
  std::size_t nodes_ = 0;        // splits of one tree, 2^depth_ - 1
  Array<double> points_;         // by date: the leaves' points, or the line's values
  Array<int> index_;             // by date: the cell of each of them
  Array<double> split_;          // by date and node: the split value
  Array<unsigned char> dim_;     // by date and node: the coordinate split
  Array<int> count_;             // by date: distinct values of the line
  Array<unsigned char> ready_;   // by date
  // In dimension 2 also a plane of buckets, each with the cells that can be
  // nearest to a point in it: Columns x Rows buckets of Bucket numbers, the
  // number of cells (0: ask the tree) then the cells in increasing order.
  int columns_ = 0, rows_ = 0;
  Array<double> plane_;          // by date: lowest corner, buckets per unit, highest corner
  Array<double> cells_;          // by date: the K points, in cell order
  Array<std::int16_t> buckets_;  // by date and bucket
  Array<unsigned char> planed_;  // by date: the plane is built
  Array<int> bin_start_, bin_order_;  // by date: the points by bucket
};

// The searches of tesselation.hpp on the cells `c`, through the index of
// date t when it is ready and of the kind the search needs (a line for
// Nearest_D1, a tree for the others; it must then hold those very cells),
// the long way otherwise; each returns what its namesake returns.
int Indexed_Nearest_D1(const Nearest_Index &index, int t, const double *x, const Cells &c,
                       int None);
int Indexed_Nearest(const Nearest_Index &index, int t, const double *x, const Cells &c, int None);
// The pruned search takes the nearest cell whenever that cell passes the
// landmark bounds (the nearest passing cell is then the nearest of all);
// only where it does not, which the radii make rare, does the whole pruned
// search settle the cell.
int Indexed_Pruned_Nearest(const Nearest_Index &index, int t, const double *x, const Cells &c,
                           const double *Up, const double *Do, double *Dist, int None);

}  // namespace vudeviva::mesh

#endif
