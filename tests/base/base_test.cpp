// The message buffer helpers and the allocation helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "vudeviva.h"

namespace {

// The 16 bytes beyond the capacity hold X as a guard, so a write past the end shows up as a
// changed byte.
TEST(Message, AppendCutsAtTheCapacity) {
  std::vector<char> buffer(VUDEVIVA_LENGTH_MAX + 16, 'X');
  buffer[0] = '\0';
  std::string piece(997, 'a');
  // Twenty pieces of 997 characters make 19940, which must exceed the capacity for the cut to
  // happen.
  for (int i = 0; i < 20; ++i) vudeviva::Append(buffer.data(), piece.c_str());
  EXPECT_EQ(std::strlen(buffer.data()), std::size_t(VUDEVIVA_LENGTH_MAX - 1));
  for (std::size_t i = VUDEVIVA_LENGTH_MAX; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'X');
  // On a full buffer the other two helpers must also add nothing and leave the guard intact.
  vudeviva::Append_Format(buffer.data(), "%d", 12345);
  vudeviva::Append_Named(buffer.data(), Basis_Error, "HerD11");
  EXPECT_EQ(std::strlen(buffer.data()), std::size_t(VUDEVIVA_LENGTH_MAX - 1));
  EXPECT_EQ(buffer[VUDEVIVA_LENGTH_MAX], 'X');
}

TEST(Message, FormattedAndNamedPieces) {
  char buffer[VUDEVIVA_LENGTH_MAX] = "";
  vudeviva::Append_Format(buffer, "%s%d (%ld out of %ld)", FewInTheMonney_Warning, 5, 2L, 10L);
  vudeviva::Append_Named(buffer, Generator_Error, "X");
  // Pieces are joined with no separator, in call order.
  EXPECT_STREQ(buffer,
               "#Warning : Few in-the-monney paths at time 5 (2 out of 10)"
               "#Error : Unknown pseudo-random generator (X)");
}

TEST(Memory, ReserveKeepsAndGrows) {
  char error[VUDEVIVA_LENGTH_MAX] = "";
  vudeviva::Array<double> a;
  ASSERT_TRUE(vudeviva::Reserve(error, a, 10, "(A,Test)"));
  double *first = a.data;
  ASSERT_TRUE(vudeviva::Reserve(error, a, 10, "(A,Test)"));
  EXPECT_EQ(a.data, first);
  // A smaller request must keep the same block, as an equal one does. After growth only the size
  // is checked, since the block may move.
  ASSERT_TRUE(vudeviva::Reserve(error, a, 4, "(A,Test)"));
  EXPECT_EQ(a.data, first);
  ASSERT_TRUE(vudeviva::Reserve(error, a, 1000, "(A,Test)"));
  EXPECT_EQ(a.size, 1000u);
  vudeviva::Release(a);
  EXPECT_EQ(a.data, nullptr);
  // The array was released just before, so even 3 elements need a new allocation, which is made to
  // fail.
  vudeviva::testing::Fail_Allocations_After(0);
  EXPECT_FALSE(vudeviva::Reserve(error, a, 3, "(A,Test)"));
  vudeviva::testing::Fail_Allocations_After(-1);
  // The exact match also proves that the earlier successful calls wrote nothing to error.
  EXPECT_STREQ(error, "#Error : Memory allocation failure (A,Test)");
  EXPECT_EQ(a.data, nullptr);
}

}  // namespace
