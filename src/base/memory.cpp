#include "memory.hpp"

#include <cstdint>
#include <cstdlib>

#include "message.hpp"

namespace vudeviva {

namespace {
long Allocations_Left = -1;

void *Allocate(std::size_t count, std::size_t element) {
  if (Allocations_Left == 0) return nullptr;
  if (Allocations_Left > 0) --Allocations_Left;
  // More bytes than any object can hold: refused here rather than left to
  // the allocator, which may abort instead of failing under a sanitizer.
  if (element != 0 && count > PTRDIFF_MAX / element) return nullptr;
  // calloc checks count * element for overflow.
  return std::calloc(count == 0 ? 1 : count, element);
}
}  // namespace

bool Reserve_Bytes(char *Error, void *&data, std::size_t &size, std::size_t count,
                   std::size_t element, const char *Detail) {
  if (data != nullptr && size >= count) return true;
  Release_Bytes(data, size);
  data = Allocate(count, element);
  if (data == nullptr) {
    Append(Error, Memory_Error);
    Append(Error, Detail);
    return false;
  }
  size = count;
  return true;
}

void *Allocate_Raw(std::size_t bytes) { return Allocate(bytes, 1); }

void Release_Bytes(void *&data, std::size_t &size) {
  std::free(data);
  data = nullptr;
  size = 0;
}

namespace testing {
void Fail_Allocations_After(long count) { Allocations_Left = count < 0 ? -1 : count; }
}  // namespace testing

}  // namespace vudeviva
