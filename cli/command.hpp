// The whole command: options, method lookup, the run and its report.
#ifndef VUDEVIVA_CLI_COMMAND_HPP
#define VUDEVIVA_CLI_COMMAND_HPP

#include <ostream>

#include "vudeviva.h"

namespace vudeviva::cli {

// How a method name is turned into a method: Find_Pricing_Method in the
// tool, a stand-in in the tests.
using Method_Lookup = const PricingMethod *(*)(const char *Name);

enum Exit_Status { Exit_Success = 0, Exit_Run_Error = 1, Exit_Usage = 2 };

// Runs vudeviva-price with argv (argv[0] the program name): progress on
// err unless quiet, the report on out, one-line errors on err. Never throws.
int Run_Command(int argc, const char *const *argv, Method_Lookup lookup, std::ostream &out,
                std::ostream &err);

}  // namespace vudeviva::cli

#endif
