// What the regression methods need to know of a basis beyond its functions.
#ifndef VUDEVIVA_BASIS_BASIS_HPP
#define VUDEVIVA_BASIS_BASIS_HPP

namespace vudeviva {

// Number of coordinates the named basis reads, or 0 for an unknown name.
int Basis_Coordinates(const char *Name);

}  // namespace vudeviva

#endif
