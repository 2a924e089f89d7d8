// vudeviva-price: prices one Bermudan basket option from the command line.
#include <iostream>

#include "command.hpp"

int main(int argc, char **argv) {
  return vudeviva::cli::Run_Command(argc, argv, vudeviva::cli::Methods_Of(Pricing_Method_Number),
                                    std::cout, std::cerr);
}
