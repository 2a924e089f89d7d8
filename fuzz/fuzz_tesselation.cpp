// Fuzzes the tesselation reader and the searches on what it reads. The
// first byte picks the dimension d (1 .. 10) and whether the default name
// or a named file is read, the second the number of records K (1 .. 64);
// the rest is the file's content. Besides the sanitizers, it checks that
//  - the reader either succeeds with an empty message or reports exactly
//    the format error with the name as passed,
//  - reading the same file again, every number one by one, gives the same
//    message and bit-identical records,
//  - a complete read holds only finite numbers, and never comes from a
//    file whose header words declare "d=<n>" with another dimension or
//    "K=<n>" with fewer records,
//  - on a complete read, every search returns a cell in 0 .. K-1, and the
//    pruned search agrees with the exhaustive one on points that lie well
//    inside their nearest cell's radius;
//  - the nearest-cell index returns the very cells of the searches it
//    stands in for, on those points and on points halfway between cells,
//    a rounding step off, in the far tails and not numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/nearest.hpp"
#include "mesh/tesselation.hpp"
#include "vudeviva.h"

namespace {

using namespace vudeviva::mesh;

std::string Directory;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every run removes its file; only the directory is left at the end.
void Remove_Directory() { rmdir(Directory.c_str()); }

struct Read {
  std::string message;
  std::vector<double> points, radius;
};

Read Read_File(const char *name, int d, int K) {
  Read r{"", std::vector<double>(std::size_t(K) * d, 0.0), std::vector<double>(K, 0.0)};
  std::vector<char> error(VUDEVIVA_LENGTH_MAX, '\0');
  Read_Tesselation(error.data(), Directory.c_str(), name, d, K, r.points.data(), r.radius.data());
  Check(strnlen(error.data(), VUDEVIVA_LENGTH_MAX) < VUDEVIVA_LENGTH_MAX);
  r.message = error.data();
  return r;
}

bool Same_Bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The index against the searches it stands in for, at x.
void Same_Cells(const Nearest_Index &index, const double *x, const Cells &cells,
                const double *up, const double *down, double *dist) {
  for (int none : {0, -1}) {
    Check(Indexed_Nearest(index, 0, x, cells, none) == Nearest(x, cells, none));
    if (cells.d == 1) Check(Indexed_Nearest_D1(index, 0, x, cells, none) == Nearest_D1(x, cells, none));
    Check(Indexed_Pruned_Nearest(index, 0, x, cells, up, down, dist, none) ==
          Pruned_Nearest(x, cells, up, down, dist, none));
  }
}

// Points halfway between cells i and j, a rounding step either side, far
// out along the line through them and not numbers.
void Index_On(const Nearest_Index &index, const Read &r, int d, int K, const Cells &cells,
              const double *up, const double *down, double *dist) {
  std::vector<double> x(d);
  for (int i = 0; i < K; ++i)
    for (int j : {i, (i + 1) % K, (i * 7 + 3) % K}) {
      const double *a = &r.points[std::size_t(i) * d], *b = &r.points[std::size_t(j) * d];
      for (double f : {0.5, -1.0, 1e3, 1e160, -1e300}) {
        for (int k = 0; k < d; ++k) x[k] = a[k] + f * (b[k] - a[k]);
        Same_Cells(index, x.data(), cells, up, down, dist);
        for (int k = 0; k < d; ++k) x[k] = std::nextafter(x[k], k % 2 ? HUGE_VAL : -HUGE_VAL);
        Same_Cells(index, x.data(), cells, up, down, dist);
      }
      x[i % d] = i % 2 ? NAN : -HUGE_VAL;
      Same_Cells(index, x.data(), cells, up, down, dist);
    }
}

// Searches on the records and on points made from them.
void Search_On(const Read &r, int d, int K) {
  const Cells cells{r.points.data(), std::size_t(d), K, d};
  std::vector<double> up(std::size_t(d) * K), down(up.size()), dist(d), x(d);
  Landmark_Bounds(cells, r.radius.data(), up.data(), down.data());
  Nearest_Index index;
  if (index.Reserve(1, K, d, d == 1)) index.Build(0, cells);
  Index_On(index, r, d, K, cells, up.data(), down.data(), dist.data());
  for (int i = 0; i < K; ++i) {
    // The point itself, and the point moved a little towards the origin.
    for (double f : {1.0, 0.999, 0.5}) {
      for (int k = 0; k < d; ++k) x[k] = f * r.points[std::size_t(i) * d + k];
      const int e = Nearest(x.data(), cells, 0);
      const int p = Pruned_Nearest(x.data(), cells, up.data(), down.data(), dist.data(), 0);
      const int one = Nearest_D1(x.data(), cells, 0);
      Check(e >= 0 && e < K && p >= 0 && p < K && one >= 0 && one < K);
      Same_Cells(index, x.data(), cells, up.data(), down.data(), dist.data());
      // Well inside the radius of its nearest cell (and away from the
      // rounding of the bounds): the pruned search finds that cell.
      const double *c = &r.points[std::size_t(e) * d];
      double s = 0, n = 0;
      bool finite = std::isfinite(r.radius[e]);
      for (int k = 0; k < d; ++k) {
        s += (x[k] - c[k]) * (x[k] - c[k]);
        n += c[k] * c[k];
        finite = finite && std::isfinite(c[k]) && std::fabs(c[k]) < 1e100;
      }
      const double R = r.radius[e];
      if (finite && R < 1e100 && std::sqrt(s) < R - 1e-6 * (std::sqrt(n) + R + 30)) Check(p == e);
    }
  }
  index.Release();
}

// Whether the four header words of the text (the first four runs of
// characters that are not white space) declare another dimension than d or
// fewer than K records: "d=<digits>", "K=<digits>".
bool Header_Refuses(const std::uint8_t *text, std::size_t size, int d, int K) {
  std::size_t at = 0;
  for (int w = 0; w < 4; ++w) {
    while (at < size && std::isspace(text[at])) ++at;
    std::string word;
    while (at < size && !std::isspace(text[at])) word += char(text[at++]);
    if (word.size() < 3 || word.size() > 11 || word[1] != '=' ||
        (word[0] != 'd' && word[0] != 'K'))
      continue;
    if (word.find_first_not_of("0123456789", 2) != std::string::npos) continue;
    const long v = std::stol(word.substr(2));
    if (word[0] == 'd' ? v != d : v < K) return true;
  }
  return false;
}

bool All_Finite(const std::vector<double> &v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Directory = "/tmp/vudeviva-fuzz-tesselation-" + std::to_string(getpid()) + "/";
  mkdir(Directory.c_str(), 0700);
  std::atexit(Remove_Directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const int d = data[0] % 10 + 1;
  const bool by_default = (data[0] / 10) % 2 == 0;
  const int K = data[1] % 64 + 1;
  const char *name = by_default ? "default" : "named.tes";
  const std::string file =
      Directory + (by_default ? "d" + std::to_string(d) + "n" + std::to_string(K) + ".tes" : name);
  std::FILE *f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 2, 1, size - 2, f);
  std::fclose(f);

  const Read first = Read_File(name, d, K);
  vudeviva::mesh::testing::Read_One_By_One(true);
  const Read second = Read_File(name, d, K);
  vudeviva::mesh::testing::Read_One_By_One(false);
  Check(first.message.empty() ||
        first.message == std::string("#Error : Bad tesselation format.") + name);
  Check(first.message == second.message);
  Check(Same_Bits(first.points, second.points) && Same_Bits(first.radius, second.radius));
  if (first.message.empty()) {
    Check(All_Finite(first.points) && All_Finite(first.radius));
    Check(!Header_Refuses(data + 2, size - 2, d, K));
    Search_On(first, d, K);
  }
  std::remove(file.c_str());
  return 0;
}
