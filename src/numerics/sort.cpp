// Ascending in-place sort of arr[1] .. arr[n] (one-based: arr[0] is a spare
// slot never touched). Iterative quicksort with median-of-three pivot,
// straight insertion for short partitions and a fixed stack of pending
// partitions, so nothing is allocated.
#include "numerics/sort.hpp"

#include "base/message.hpp"
#include "vudeviva.h"

namespace {

constexpr unsigned long Insertion_Limit = 7;  // partitions with r - l < 7
constexpr int Stack_Pairs = 25;

inline void Swap(double &a, double &b) {
  double t = a;
  a = b;
  b = t;
}

}  // namespace

bool vudeviva::Sort_Values(unsigned long n, double *arr) {
  if (n == 0) return true;
  // Pending partitions as (left, right) pairs.
  unsigned long istack[2 * Stack_Pairs];
  unsigned long l = 1, r = n;
  int pairs = 0;
  for (;;) {
    if (r - l < Insertion_Limit) {
      for (unsigned long j = l + 1; j <= r; ++j) {
        double a = arr[j];
        unsigned long i = j - 1;
        for (; i >= 1; --i) {
          if (arr[i] <= a) break;
          arr[i + 1] = arr[i];
        }
        arr[i + 1] = a;
      }
      if (pairs == 0) return true;
      --pairs;
      l = istack[2 * pairs];
      r = istack[2 * pairs + 1];
      continue;
    }

    // Median of three: smallest to l+1, median (the pivot) to l, largest to
    // r; arr[l+1] and arr[r] then stop the scans inside the partition.
    unsigned long k = (l + r) / 2;
    Swap(arr[k], arr[l + 1]);
    if (arr[l + 1] > arr[r]) Swap(arr[l + 1], arr[r]);
    if (arr[l] > arr[r]) Swap(arr[l], arr[r]);
    if (arr[l + 1] > arr[l]) Swap(arr[l + 1], arr[l]);
    const double a = arr[l];
    unsigned long i = l + 1, j = r;
    for (;;) {
      do ++i; while (arr[i] < a);
      do --j; while (arr[j] > a);
      if (j < i) break;
      Swap(arr[i], arr[j]);
    }
    arr[l] = arr[j];
    arr[j] = a;

    if (pairs == Stack_Pairs) return false;
    // The larger part waits, the smaller is sorted first: depth ~ log2(n/7).
    if (r - i + 1 >= j - l) {
      istack[2 * pairs] = i;
      istack[2 * pairs + 1] = r;
      r = j - 1;
    } else {
      istack[2 * pairs] = l;
      istack[2 * pairs + 1] = j - 1;
      l = i;
    }
    ++pairs;
  }
}

extern "C" {

void Sort(char *Error, unsigned long n, double *arr) {
  if (!vudeviva::Sort_Values(n, arr)) vudeviva::Append(Error, Sort_Error);
}

}  // extern "C"
