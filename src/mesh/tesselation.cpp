// Grids of the quantization methods, the tesselation file reader and the
// nearest-cell searches. The searches are the inner loop of both methods:
// one per bridge point and date, and one per forward path and date.
#include "mesh/tesselation.hpp"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "base/threads.hpp"
#include "mesh/distance.hpp"
#include "numerics/random.hpp"
#include "vudeviva.h"

namespace vudeviva::mesh {

namespace {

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

// Longest header word read. The files need 199 characters; a word longer
// than this is no header word (an endless stream has no blank at all).
constexpr long Header_Word_Limit = 65536;
// Characters of a header word kept to read "d=<d>" and "K=<K>" in it.
constexpr int Kept_Characters = 24;

// The next header word, past white space, in `word` (zero-terminated; empty
// at the end of the file, and for a word too long to keep). False when the
// word is longer than the limit.
bool Header_Word(std::FILE *file, char (&word)[Kept_Characters + 1]) {
  int c;
  do c = std::getc(file);
  while (c != EOF && std::isspace(c));
  long length = 0;
  for (; c != EOF && !std::isspace(c); c = std::getc(file)) {
    if (length == Header_Word_Limit) return false;
    if (length < Kept_Characters) word[length] = static_cast<char>(c);
    ++length;
  }
  word[length <= Kept_Characters ? length : 0] = '\0';
  return true;
}

// The value of a header word "<key>=<digits>"; -1 when the word is not one.
long Declared(const char *word, char key) {
  if (word[0] != key || word[1] != '=' || word[2] == '\0') return -1;
  long v = 0;
  for (const char *p = word + 2; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || v > 1000000000L) return -1;
    v = v * 10 + (*p - '0');
  }
  return v;
}

// The file's bytes from here on that Plain_Records reads at once at most.
constexpr long Plain_Bytes_Limit = 64L << 20;
bool One_By_One = false;  // testing::Read_One_By_One

inline bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool Digit(char c) { return c >= '0' && c <= '9'; }

// The end of the plain decimal number at text[at] ([sign] digits [. digits]
// [e [sign] digits], a digit at least before the exponent), followed by an
// ASCII blank or the end; 0 when there is none.
std::size_t Plain_Number(const char *text, std::size_t at, std::size_t size) {
  std::size_t i = at, digits = 0;
  if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
  for (; i < size && Digit(text[i]); ++i) ++digits;
  if (i < size && text[i] == '.')
    for (++i; i < size && Digit(text[i]); ++i) ++digits;
  if (digits == 0) return 0;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    for (; i < size && Digit(text[i]); ++i) ++exponent;
    if (exponent == 0) return 0;
  }
  return i == size || Blank(text[i]) ? i : 0;
}

// The value of the plain number [first, last), as strtod gives it: both
// round correctly, from_chars much faster on the files' 17 digits; strtod
// has the cases it declines (a sign +, a value out of range).
bool Plain_Value(const char *first, const char *last, double &v) {
  const char *from = *first == '+' ? first + 1 : first;
  const auto [end, error] = std::from_chars(from, last, v);
  if (error == std::errc() && end == last) return true;
  char *stop = nullptr;
  v = std::strtod(first, &stop);
  return stop == last;
}

// The numbers from the file's position on that are plain decimal numbers,
// read at once: the first `n` numbers of the records at most, each record d
// coordinates into Points and a radius into Radius, the values Read_Records'
// fscanf calls would read (scanf converts what it reads as strtod does).
// The file is left at the first number not taken, for fscanf to go on
// with; returns how many were taken.
std::size_t Plain_Records(std::FILE *file, std::size_t n, int d, double *Points, double *Radius) {
  const long start = std::ftell(file);
  struct stat status;
  if (One_By_One || start < 0 || ::fstat(::fileno(file), &status) != 0 || status.st_size <= start ||
      status.st_size - start > Plain_Bytes_Limit)
    return 0;
  const std::size_t size = static_cast<std::size_t>(status.st_size - start);
  char *text = static_cast<char *>(std::malloc(size + 1));
  if (text == nullptr) return 0;
  const std::size_t got = std::fread(text, 1, size, file);
  text[got] = '\0';
  // `at`: the first byte not read, which the file is left at.
  std::size_t taken = 0, at = 0;
  const std::size_t per_record = static_cast<std::size_t>(d) + 1;
  while (taken < n) {
    while (at < got && Blank(text[at])) ++at;
    const std::size_t end = Plain_Number(text, at, got);
    if (end == 0) break;
    double v = 0.0;
    if (!Plain_Value(text + at, text + end, v) || !std::isfinite(v)) break;
    const std::size_t record = taken / per_record, k = taken % per_record;
    if (k < per_record - 1)
      Points[record * (per_record - 1) + k] = v;
    else
      Radius[record] = v;
    ++taken;
    at = end;
  }
  std::free(text);
  std::fseek(file, start + static_cast<long>(at), SEEK_SET);
  return taken;
}

// Four header words, then the records; false on a header word too long, a
// header that declares another dimension or fewer records than asked for,
// and on the first read that gives no finite number.
bool Read_Records(std::FILE *file, int d, int K, double *Points, double *Radius) {
  char word[Kept_Characters + 1];
  for (int w = 0; w < 4; ++w) {
    if (!Header_Word(file, word)) return false;
    const long declared_d = Declared(word, 'd'), declared_K = Declared(word, 'K');
    if (declared_d >= 0 && declared_d != d) return false;
    if (declared_K >= 0 && declared_K < K) return false;
  }
  const std::size_t n = Count(d);
  // The plain numbers at once, the rest one by one from where they stop.
  const std::size_t per_record = n + 1;
  const std::size_t plain = Plain_Records(file, Count(K) * per_record, d, Points, Radius);
  const int first = static_cast<int>(plain / per_record);
  for (int i = first; i < K; ++i) {
    double *point = Points + static_cast<std::size_t>(i) * n;
    const int from = i == first ? static_cast<int>(plain % per_record) : 0;
    for (int k = from; k < d; ++k)
      if (std::fscanf(file, "%lf ", &point[k]) != 1 || !std::isfinite(point[k])) return false;
    if (std::fscanf(file, "%lf ", &Radius[i]) != 1 || !std::isfinite(Radius[i])) return false;
  }
  return true;
}

// The file for reading when it is a regular file. Opened without waiting,
// so that a FIFO with no writer does not block; null with `exists` false
// when it cannot be opened at all.
std::FILE *Open_Regular(const char *name, bool &exists) {
  exists = false;
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  exists = true;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE *file = ::fdopen(fd, "r");
  if (file == nullptr) ::close(fd);
  return file;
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
  Landmark_Distances(x, d, Dist);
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
  const std::size_t n = Count(d), l = Count(L), cells = Count(K);
  if (n == 0 || cells == 0 || l == 0) return;
  // Draw ((t-1)*K + i)*d + k is coordinate k of cell i's step to date t;
  // its scaled value waits in the slot of point (i, t), then each cell's
  // steps are added up in date order, on the threads.
  Gauss_Blocks((l - 1) * cells * n, [=](std::size_t first, std::size_t count, const double *g) {
    for (std::size_t m = first; m < first + count; ++m) {
      const std::size_t k = m % n, i = m / n % cells, t = m / n / cells + 1;
      Q[(i * l + t) * n + k] = Sqrt_h * g[m - first];
    }
  });
  Parallel_For(cells, 16, [=](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      double *q = Q + i * l * n;
      for (std::size_t k = 0; k < n; ++k) q[k] = 0.0;
      for (std::size_t t = 1; t < l; ++t) {
        for (std::size_t k = 0; k < n; ++k) q[t * n + k] = q[(t - 1) * n + k] + q[t * n + k];
        BlackScholes_Transformation(static_cast<double>(t) * h, BSQ + (i * l + t) * n,
                                    q + t * n, d, x0);
      }
    }
  });
}

void Scale_Grid(double *Q, double *BSQ, const double *Tesselation, int K, int L, int d,
                double h, const double *x0) {
  const std::size_t n = Count(d), l = Count(L);
  // The cells on the threads, each scaled date by date.
  Parallel_For(Count(K), 16, [=](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i)
      for (int t = 1; t < L; ++t) {
        const double time = static_cast<double>(t) * h, s = std::sqrt(time);
        const std::size_t at = (i * l + static_cast<std::size_t>(t)) * n;
        for (std::size_t k = 0; k < n; ++k) Q[at + k] = s * Tesselation[i * n + k];
        BlackScholes_Transformation(time, BSQ + at, Q + at, d, x0);
      }
  });
}

void Read_Tesselation(char *Error, const char *Directory, const char *Name, int d, int K,
                      double *Points, double *Radius) {
  if (Directory == nullptr) Directory = "";
  if (Name == nullptr) Name = "";
  const bool Default = Name[0] == 'd';
  char *file_name = File_Name(Directory, Name, Default, d, K);
  bool exists = false;
  std::FILE *file = file_name != nullptr ? Open_Regular(file_name, exists) : nullptr;
  std::free(file_name);
  if (file == nullptr && !exists) return Unknown_File(Error, Directory, Name, Default, d, K);

  // Anything but a regular file (a directory, a device, a FIFO) is no
  // tesselation.
  bool complete = false;
  if (file != nullptr) {
    C_Numbers numbers;
    complete = Read_Records(file, d, K, Points, Radius);
    std::fclose(file);
  }
  if (!complete) {
    Append(Error, "#Error : Bad tesselation format.");
    Append(Error, Name);
  }
}

void testing::Read_One_By_One(bool on) { One_By_One = on; }

}  // namespace vudeviva::mesh
