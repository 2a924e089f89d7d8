// The whole command: options, method lookup, the run and its report.
#ifndef VUDEVIVA_CLI_COMMAND_HPP
#define VUDEVIVA_CLI_COMMAND_HPP

#include <ostream>

#include "options.hpp"
#include "vudeviva.h"

namespace vudeviva::cli {

// The methods by host function number, 1 ... VUDEVIVA_NUMBER_OF_METHODS:
// Pricing_Method_Number in the tool.
using Method_Table = const PricingMethod *(*)(int Function_Number);

// The methods a table holds, in the order of their numbers.
Method_List Methods_Of(Method_Table table);

enum Exit_Status { Exit_Success = 0, Exit_Run_Error = 1, Exit_Usage = 2 };

// Runs vudeviva-price with argv (argv[0] the program name) on `methods` (the
// library's method table in the tool, stand-ins in the tests): progress on
// err unless quiet, the report on out, one-line errors on err. Never throws.
int Run_Command(int argc, const char *const *argv, const Method_List &methods, std::ostream &out,
                std::ostream &err);

}  // namespace vudeviva::cli

#endif
