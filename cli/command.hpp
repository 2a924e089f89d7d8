// The whole command: options, method lookup, the run and its report.
#ifndef VUDEVIVA_CLI_COMMAND_HPP
#define VUDEVIVA_CLI_COMMAND_HPP

#include <istream>
#include <ostream>
#include <string>

#include "options.hpp"
#include "vudeviva.h"

namespace vudeviva::cli {

// The methods by host function number, 1 ... VUDEVIVA_NUMBER_OF_METHODS:
// Pricing_Method_Number in the tool.
using Method_Table = const PricingMethod *(*)(int Function_Number);

// The methods a table holds, in the order of their numbers.
Method_List Methods_Of(Method_Table table);

enum Exit_Status { Exit_Success = 0, Exit_Run_Error = 1, Exit_Usage = 2 };

// Writes the whole text to out; a write that fails (a full disk, a closed
// output) is said on err and is a failure of the command: false.
bool Write_Output(std::ostream &out, std::ostream &err, const std::string &text);

// The method of that name; throws Usage_Error (its text after `option`)
// listing the available ones.
const PricingMethod *Method_Named(const Method_List &methods, const std::string &name,
                                  const char *option);

// Runs vudeviva-price with argv (argv[0] the program name) on `methods` (the
// library's method table in the tool, stand-ins in the tests): progress on
// err unless quiet, the report on out, one-line errors on err; a batch reads
// the FILE "-" from `in`. Never throws.
int Run_Command(int argc, const char *const *argv, const Method_List &methods, std::istream &in,
                std::ostream &out, std::ostream &err);
int Run_Command(int argc, const char *const *argv, const Method_List &methods, std::ostream &out,
                std::ostream &err);

}  // namespace vudeviva::cli

#endif
