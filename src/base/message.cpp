/*
 * Defines the message texts that share C linkage and the helpers that append to a caller's message
 * buffer. Append and Append_Format find the end of what the buffer already holds and write behind
 * it, so successive calls build one message; Append_Named is four such calls. The buffer must
 * therefore hold a terminated string, if only an empty one, before the first append.
 */
#include "message.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
const int Length_Max = VUDEVIVA_LENGTH_MAX;

const char *const Memory_Error = "#Error : Memory allocation failure ";
const char *const Option_Error = "#Error : Unknown payoff or compilation payoff error ";
const char *const Basis_Error = "#Error : Unknown basis ";
// Ends inside an open parenthesis: TestBasisDimension adds the basis name, the limit and the
// closing one.
const char *const BasisDimensionError = "#Error : Too high basis dimension (max for ";
const char *const Generator_Error = "#Error : Unknown pseudo-random generator ";
const char *const Sort_Error = "#Error : sort stack overflow (sort) ";
const char *const Cholesky_Warning =
    "#Warning : Non-invertible regressor dispersion matrix at time ";
const char *const ZeroInTheMonney_Warning = "#Warning : No in-the-monney path at time ";
const char *const FewInTheMonney_Warning = "#Warning : Few in-the-monney paths at time ";
const char *const NonFinitePrice_Warning = "#Warning : Price is not a finite number.";
const char *const Dispersion_Error =
    "#Error : The black-Scholes dispersion matrix is not positive definite.";
}

namespace vudeviva {

namespace {
constexpr std::size_t Capacity = VUDEVIVA_LENGTH_MAX;
}

void Append(char *Error, const char *Text) {
  if (Error == nullptr || Text == nullptr) return;
  std::size_t used = strnlen(Error, Capacity);
  // Without a zero in the first Capacity characters, used equals Capacity; the last place then
  // becomes the terminator and nothing is added.
  if (used >= Capacity - 1) {
    Error[Capacity - 1] = '\0';
    return;
  }
  // One place stays reserved for the zero, and Text is read no further than the room left.
  std::size_t room = Capacity - 1 - used;
  std::size_t length = strnlen(Text, room);
  std::memcpy(Error + used, Text, length);
  Error[used + length] = '\0';
}

void Append_Format(char *Error, const char *Format, ...) {
  if (Error == nullptr) return;
  std::size_t used = strnlen(Error, Capacity);
  if (used >= Capacity - 1) {
    Error[Capacity - 1] = '\0';
    return;
  }
  va_list args;
  va_start(args, Format);
  // vsnprintf cuts at the room left and always terminates.
  std::vsnprintf(Error + used, Capacity - used, Format, args);
  va_end(args);
}

void Append_Named(char *Error, const char *Text, const char *Detail) {
  Append(Error, Text);
  Append(Error, "(");
  Append(Error, Detail);
  Append(Error, ")");
}

}  // namespace vudeviva
