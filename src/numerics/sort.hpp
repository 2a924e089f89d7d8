// Sort without its message: false, with the values left part sorted, where
// Sort appends Sort_Error. Reentrant, and the very order Sort leaves.
#ifndef VUDEVIVA_NUMERICS_SORT_HPP
#define VUDEVIVA_NUMERICS_SORT_HPP

namespace vudeviva {

bool Sort_Values(unsigned long n, double *arr);

}  // namespace vudeviva

#endif
