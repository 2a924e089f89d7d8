// Grids of the quantization methods, the tesselation file reader and the
// nearest-cell searches. The searches are the inner loop of both methods:
// one per bridge point and date, and one per forward path and date.
#include "mesh/tesselation.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "vudeviva.h"

namespace vudeviva::mesh {

namespace {

// Squared distance from x to p, summed k = 0 ... d-1 and given up as soon as
// the partial sum is no longer below best; true (with the sum in s) when the
// whole sum is strictly below best. Giving up early never changes the
// outcome: the sum only grows.
inline bool Below(const double *x, const double *p, int d, double best, double &s) {
  s = 0.0;
  for (int k = 0; k < d; ++k) {
    if (!(s < best)) return false;
    const double e = x[k] - p[k];
    s += e * e;
  }
  return s < best;
}

// The point lies within the bounds of cell i for every landmark, tested in
// order and stopping at the first that fails.
inline bool Candidate(const double *Dist, const double *Up, const double *Do, int i, int K,
                      int d) {
  const std::size_t n = Count(K);
  for (int j = 0; j < d; ++j) {
    const std::size_t e = static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i);
    if (!(Do[e] <= Dist[j] && Dist[j] <= Up[e])) return false;
  }
  return true;
}

// Switches the calling thread to the "C" number format while a file is
// read, whatever locale the host process runs in: the files are written
// with a decimal point.
class C_Numbers {
 public:
  C_Numbers() : c_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0))) {
    if (c_ != static_cast<locale_t>(0)) old_ = uselocale(c_);
  }
  ~C_Numbers() {
    if (c_ == static_cast<locale_t>(0)) return;
    uselocale(old_);
    freelocale(c_);
  }
  C_Numbers(const C_Numbers &) = delete;
  C_Numbers &operator=(const C_Numbers &) = delete;

 private:
  locale_t c_;
  locale_t old_ = static_cast<locale_t>(0);
};

// The composed file name in a block of its own size (names of any length),
// or null when it cannot be formed.
char *File_Name(const char *Directory, const char *Name, bool Default, int d, int K) {
  const int n = Default ? std::snprintf(nullptr, 0, "%sd%dn%d.tes", Directory, d, K)
                        : std::snprintf(nullptr, 0, "%s%s", Directory, Name);
  if (n < 0) return nullptr;
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  char *name = static_cast<char *>(std::malloc(size));
  if (name == nullptr) return nullptr;
  if (Default)
    std::snprintf(name, size, "%sd%dn%d.tes", Directory, d, K);
  else
    std::snprintf(name, size, "%s%s", Directory, Name);
  return name;
}

// "... <name> unknown.", the name appended in its pieces so that it is
// reported whole (as far as the buffer holds) even when it could not be
// formed.
void Unknown_File(char *Error, const char *Directory, const char *Name, bool Default, int d,
                  int K) {
  Append(Error, Default ? "#Error : Default tesselation " : "#Error : Tesselation ");
  Append(Error, Directory);
  if (Default)
    Append_Format(Error, "d%dn%d.tes", d, K);
  else
    Append(Error, Name);
  Append(Error, " unknown.");
}

// Four header words of any length, then the records; false on the first
// read that gives no number.
bool Read_Records(std::FILE *file, int d, int K, double *Points, double *Radius) {
  for (int w = 0; w < 4; ++w)
    if (std::fscanf(file, "%*s") == EOF) break;
  const std::size_t n = Count(d);
  for (int i = 0; i < K; ++i) {
    double *point = Points + static_cast<std::size_t>(i) * n;
    for (int k = 0; k < d; ++k)
      if (std::fscanf(file, "%lf ", &point[k]) != 1) return false;
    if (std::fscanf(file, "%lf ", &Radius[i]) != 1) return false;
  }
  return true;
}

}  // namespace

int Nearest_D1(const double *x, const Cells &c, int None) {
  double best = Largest_Distance;
  int result = None;
  for (int i = 0; i < c.K; ++i) {
    const double e = std::fabs(x[0] - c.Point(i)[0]);
    if (e < best) {
      best = e;
      result = i;
    }
  }
  return result;
}

int Nearest(const double *x, const Cells &c, int None) {
  double best = Largest_Distance;
  int result = None;
  double s;
  for (int i = 0; i < c.K; ++i)
    if (Below(x, c.Point(i), c.d, best, s)) {
      best = s;
      result = i;
    }
  return result;
}

void Landmark_Bounds(const Cells &c, const double *Radius, double *Up, double *Do) {
  const std::size_t n = Count(c.K);
  for (int j = 0; j < c.d; ++j)
    for (int i = 0; i < c.K; ++i) {
      const double *p = c.Point(i);
      double s = 0.0;
      for (int k = 0; k < c.d; ++k) {
        const double e = k == j ? p[k] - LandMarkNorm : p[k];
        s += e * e;
      }
      const double D = std::sqrt(s), R = Radius[i];
      const std::size_t e = static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i);
      Up[e] = (D + R) * (D + R);
      // Within R of a point closer than R to the landmark, the distance to
      // the landmark can be anything down to 0.
      Do[e] = D < R ? 0.0 : (D - R) * (D - R);
    }
}

int Pruned_Nearest(const double *x, const Cells &c, const double *Up, const double *Do,
                   double *Dist, int None) {
  const int d = c.d;
  for (int j = 0; j < d; ++j) {
    double s = 0.0;
    for (int k = 0; k < d; ++k) {
      const double e = k == j ? x[k] - LandMarkNorm : x[k];
      s += e * e;
    }
    Dist[j] = s;
  }
  // A cell is taken when it is a candidate and strictly closer than the best
  // candidate so far. Both tests are pure, so either may come first with the
  // same result: the bounds reject most cells faster in dimension 2, the
  // early-stopped distance beyond (the cells' radii then span most bounds).
  double best = Largest_Distance, s;
  int result = -1;
  const double *up = Up, *down = Do;
  for (int i = 0; i < c.K; ++i) {
    const bool taken =
        d == 2 ? Candidate(Dist, up, down, i, c.K, d) && Below(x, c.Point(i), d, best, s)
               : Below(x, c.Point(i), d, best, s) && Candidate(Dist, up, down, i, c.K, d);
    if (taken) {
      best = s;
      result = i;
    }
  }
  return result >= 0 ? result : Nearest(x, c, None);
}

void Random_Grid(double *Q, double *BSQ, int d, int K, int L, double h, const double *x0,
                 double Sqrt_h) {
  const std::size_t n = Count(d), l = Count(L);
  for (std::size_t i = 0; i < Count(K); ++i)
    for (std::size_t k = 0; k < n; ++k) Q[i * l * n + k] = 0.0;
  for (int t = 1; t < L; ++t) {
    const double time = static_cast<double>(t) * h;
    for (std::size_t i = 0; i < Count(K); ++i) {
      const std::size_t at = (i * l + static_cast<std::size_t>(t)) * n;
      for (std::size_t k = 0; k < n; ++k) Q[at + k] = Q[at - n + k] + Sqrt_h * Gauss();
      BlackScholes_Transformation(time, BSQ + at, Q + at, d, x0);
    }
  }
}

void Scale_Grid(double *Q, double *BSQ, const double *Tesselation, int K, int L, int d,
                double h, const double *x0) {
  const std::size_t n = Count(d), l = Count(L);
  for (int t = 1; t < L; ++t) {
    const double time = static_cast<double>(t) * h, s = std::sqrt(time);
    for (std::size_t i = 0; i < Count(K); ++i) {
      const std::size_t at = (i * l + static_cast<std::size_t>(t)) * n;
      for (std::size_t k = 0; k < n; ++k) Q[at + k] = s * Tesselation[i * n + k];
      BlackScholes_Transformation(time, BSQ + at, Q + at, d, x0);
    }
  }
}

void Read_Tesselation(char *Error, const char *Directory, const char *Name, int d, int K,
                      double *Points, double *Radius) {
  if (Directory == nullptr) Directory = "";
  if (Name == nullptr) Name = "";
  const bool Default = Name[0] == 'd';
  char *file_name = File_Name(Directory, Name, Default, d, K);
  std::FILE *file = file_name != nullptr ? std::fopen(file_name, "r") : nullptr;
  std::free(file_name);
  if (file == nullptr) return Unknown_File(Error, Directory, Name, Default, d, K);

  bool complete;
  {
    C_Numbers numbers;
    complete = Read_Records(file, d, K, Points, Radius);
  }
  std::fclose(file);
  if (!complete) {
    Append(Error, "#Error : Bad tesselation format.");
    Append(Error, Name);
  }
}

}  // namespace vudeviva::mesh
