// One-based ascending sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "vudeviva.h"

namespace {

// Feeds named arrays to the library's one-based sort and checks the result in two ways: against
// std::sort for the values, and against a step-by-step quicksort for where equal keys end up. Each
// table entry carries a name, which becomes the test's suffix, and zero-based values that the test
// shifts up by one slot before the call.
struct SortCase {
  std::string name;
  std::vector<double> values;
};

// A positive distinct gives whole numbers from 0 to distinct - 1, so 3 yields many ties among 0, 1
// and 2; zero gives normal variates, where ties are rare. The fixed seed repeats the same array on
// each run.
std::vector<double> Random_Values(std::size_t n, unsigned seed, int distinct) {
  std::mt19937 engine(seed);
  std::vector<double> v(n);
  if (distinct > 0) {
    std::uniform_int_distribution<int> pick(0, distinct - 1);
    for (double &x : v) x = pick(engine);
  } else {
    std::normal_distribution<double> gauss;
    for (double &x : v) x = gauss(engine);
  }
  return v;
}

std::vector<SortCase> Cases() {
  // The short cases sit on both sides of the insertion threshold: seven values give r - l = 6 and
  // are only inserted, eight give 7 and go through one partition.
  std::vector<SortCase> cases = {
      {"one", {3.5}},
      {"two_reversed", {2.0, 1.0}},
      {"seven_short_partition", {5, -1, 4, 4, 0, 9, -3}},
      {"eight_one_partition_step", {8, 7, 6, 5, 4, 3, 2, 1}},
      {"equal_values", std::vector<double>(50, 1.25)},
      {"already_sorted", {}},
      {"descending", {}},
      {"random_1000", Random_Values(1000, 42, 0)},
      {"few_distinct_1000", Random_Values(1000, 43, 3)},
      {"random_large", Random_Values(100000, 44, 0)},
  };
  // Indices 5 and 6 are the positions of already_sorted and descending in the list above, so
  // inserting a case before them means changing these numbers. The first runs from -7 up to 142.5,
  // the second from 1000 down to 551.5.
  for (int i = 0; i < 300; ++i) cases[5].values.push_back(i * 0.5 - 7);
  for (int i = 0; i < 300; ++i) cases[6].values.push_back(1000 - i * 1.5);
  return cases;
}

class SortTable : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortTable, AscendingAndBoundsUntouched) {
  const std::vector<double> &values = GetParam().values;
  const std::size_t n = values.size();
  // Slot 0 and two slots past the end carry sentinels.
  std::vector<double> arr(n + 3);
  arr[0] = -12345.0;
  std::copy(values.begin(), values.end(), arr.begin() + 1);
  arr[n + 1] = -777.0;
  arr[n + 2] = 1e300;

  char error[VUDEVIVA_LENGTH_MAX] = "";
  Sort(error, n, arr.data());
  EXPECT_STREQ(error, "");

  std::vector<double> expected = values;
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), arr.begin() + 1));
  EXPECT_EQ(arr[0], -12345.0);
  EXPECT_EQ(arr[n + 1], -777.0);
  EXPECT_EQ(arr[n + 2], 1e300);
}

INSTANTIATE_TEST_SUITE_P(Cases, SortTable, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return info.param.name; });

// Where equal keys end up is the only trace the algorithm leaves in the
// result: -0.0 and +0.0 compare equal but keep their bits. The quicksort
// written out step by step (median of three with the pivot at l, insertion
// below 7, larger part pushed) must leave every bit where the library does.
void Reference_Sort(unsigned long n, double *arr) {
  if (n == 0) return;
  unsigned long l = 1, r = n, stack[50];
  int pairs = 0;
  for (;;) {
    // Inserting does not test against l: elements left of l are no greater than those in the
    // range, so they stop the shift, and at l = 1 the test i >= 1 keeps slot 0 out.
    if (r - l < 7) {
      for (unsigned long j = l + 1; j <= r; ++j) {
        const double a = arr[j];
        unsigned long i = j - 1;
        while (i >= 1 && arr[i] > a) arr[i + 1] = arr[i], --i;
        arr[i + 1] = a;
      }
      if (pairs == 0) return;
      --pairs;
      l = stack[2 * pairs], r = stack[2 * pairs + 1];
      continue;
    }
    // The three exchanges leave arr[l + 1] <= arr[l] <= arr[r]. The two ends then stop the scans
    // below, which have no bounds test of their own.
    std::swap(arr[(l + r) / 2], arr[l + 1]);
    if (arr[l + 1] > arr[r]) std::swap(arr[l + 1], arr[r]);
    if (arr[l] > arr[r]) std::swap(arr[l], arr[r]);
    if (arr[l + 1] > arr[l]) std::swap(arr[l + 1], arr[l]);
    const double a = arr[l];
    unsigned long i = l + 1, j = r;
    for (;;) {
      // Both scans stop on keys equal to the pivot and exchange them, which is what moves signed
      // zeros around; a strict and a non-strict comparison would give different bits.
      do ++i; while (arr[i] < a);
      do --j; while (arr[j] > a);
      if (j < i) break;
      std::swap(arr[i], arr[j]);
    }
    arr[l] = arr[j];
    arr[j] = a;
    // Work goes on with the shorter part, at most half the range, so few pairs are ever pending
    // and the 25 that fit are plenty for 2000 elements. On equal lengths the right part is pushed.
    if (r - i + 1 >= j - l)
      stack[2 * pairs] = i, stack[2 * pairs + 1] = r, r = j - 1;
    else
      stack[2 * pairs] = l, stack[2 * pairs + 1] = j - 1, l = i;
    ++pairs;
  }
}

TEST(Sort, EqualKeysLandWhereTheAlgorithmPutsThem) {
  std::mt19937 engine(8);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t n = 1 + engine() % 2000;
    std::vector<double> arr(n + 1, 0.0);
    for (std::size_t i = 1; i <= n; ++i) {
      const unsigned pick = engine() % 4;
      // Half the draws are zeros of either sign; the rest are -2 to 2, whose zero is positive.
      arr[i] = pick == 0 ? 0.0 : pick == 1 ? -0.0 : static_cast<double>(engine() % 5) - 2.0;
    }
    std::vector<double> expected = arr;
    Reference_Sort(n, expected.data());
    char error[VUDEVIVA_LENGTH_MAX] = "";
    Sort(error, n, arr.data());
    ASSERT_STREQ(error, "");
    // Vector equality takes -0.0 and +0.0 as equal, so the signs need their own comparison.
    for (std::size_t i = 1; i <= n; ++i)
      ASSERT_EQ(std::signbit(arr[i]), std::signbit(expected[i])) << "n=" << n << " at " << i;
    ASSERT_EQ(arr, expected);
  }
}

// n = 0 returns at once (the unsigned length test would otherwise see a
// huge partition).
TEST(Sort, EmptyReturnsAtOnce) {
  // The two values are in descending order, so a sort that touched them would show.
  double arr[2] = {4.0, 3.0};
  char error[VUDEVIVA_LENGTH_MAX] = "";
  Sort(error, 0, arr);
  EXPECT_EQ(arr[0], 4.0);
  EXPECT_EQ(arr[1], 3.0);
  EXPECT_STREQ(error, "");
}

}  // namespace
