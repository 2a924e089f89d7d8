// vudeviva-price batch FILE: the requests of a file (JSON Lines, one
// request object per line) priced in worker processes, one result per line
// in the order of the input.
#ifndef VUDEVIVA_CLI_BATCH_HPP
#define VUDEVIVA_CLI_BATCH_HPP

#include <istream>
#include <ostream>

#include "options.hpp"

namespace vudeviva::cli {

// Exit status 130 when SIGINT stopped the batch (every finished line is
// written), 1 when a line failed, 0 else. `in` is read for the FILE "-".
int Run_Batch(const Parse_Outcome &parsed, const Method_List &methods, std::istream &in,
              std::ostream &out, std::ostream &err);

}  // namespace vudeviva::cli

#endif
