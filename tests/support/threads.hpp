// Thread settings of a test: the pricings of a scope run on a given number
// of threads, every parallel loop cut into pieces of at most `grain`
// indices (so that small cases are split too) and shared by all the threads
// of a run (none comes too late to take part); back to the defaults at the
// end of the scope.
#ifndef VUDEVIVA_TESTS_SUPPORT_THREADS_HPP
#define VUDEVIVA_TESTS_SUPPORT_THREADS_HPP

#include <cstddef>

#include "base/threads.hpp"
#include "vudeviva.h"

namespace support {

class Threads {
 public:
  explicit Threads(int n, std::size_t grain = 0) {
    Set_Number_Threads(n);
    vudeviva::testing::Set_Grain(grain);
    vudeviva::testing::Full_Crew(true);
  }
  ~Threads() {
    vudeviva::testing::Full_Crew(false);
    vudeviva::testing::Set_Grain(0);
    Set_Number_Threads(0);
  }
  Threads(const Threads &) = delete;
  Threads &operator=(const Threads &) = delete;
};

}  // namespace support

#endif
