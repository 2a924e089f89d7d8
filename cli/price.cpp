// vudeviva-price: prices one Bermudan basket option from the command line.
#include <malloc.h>

#include <iostream>

#include "command.hpp"

int main(int argc, char **argv) {
  // The process prices and ends: the pricings' large arrays stay in the
  // heap when freed instead of being unmapped page by page (and mapped and
  // faulted in again by the next pricing of a book).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return vudeviva::cli::Run_Command(argc, argv, vudeviva::cli::Methods_Of(Pricing_Method_Number),
                                    std::cout, std::cerr);
}
