// Message buffer helpers: the buffer is append-only and never written past
// Length_Max characters (terminating zero included); what does not fit is cut.
#ifndef VUDEVIVA_BASE_MESSAGE_HPP
#define VUDEVIVA_BASE_MESSAGE_HPP

#include "vudeviva.h"

namespace vudeviva {

void Append(char *Error, const char *Text);
// printf-style append, cut like Append.
void Append_Format(char *Error, const char *Format, ...) __attribute__((format(printf, 2, 3)));
// Text, then "(" Detail ")": the usual "unknown name" shape.
void Append_Named(char *Error, const char *Text, const char *Detail);

inline void Clear(char *Error) { Error[0] = '\0'; }
inline bool Failed(const char *Error) { return Error[0] != '\0'; }

}  // namespace vudeviva

#endif
