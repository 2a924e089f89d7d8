// One-based ascending sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "vudeviva.h"

namespace {

struct SortCase {
  std::string name;
  std::vector<double> values;
};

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

// n = 0 returns at once (the unsigned length test would otherwise see a
// huge partition).
TEST(Sort, EmptyReturnsAtOnce) {
  double arr[2] = {4.0, 3.0};
  char error[VUDEVIVA_LENGTH_MAX] = "";
  Sort(error, 0, arr);
  EXPECT_EQ(arr[0], 4.0);
  EXPECT_EQ(arr[1], 3.0);
  EXPECT_STREQ(error, "");
}

}  // namespace
