// A request as a JSON object, the form of a batch line: its keys are the
// options' names without the dashes ("spot", "vol", "reps", "greeks", ...;
// "basis-dim" or "basis_dim"),
// with "method" and an "id" that the result echoes. Values are what the
// option takes: a number, a text ("100,90" for a list), an array of numbers
// for a list, true or false for a flag; null leaves the default.
#ifndef VUDEVIVA_CLI_REQUEST_OBJECT_HPP
#define VUDEVIVA_CLI_REQUEST_OBJECT_HPP

#include <string>

#include <nlohmann/json.hpp>

#include "options.hpp"

namespace vudeviva::cli {

struct Object_Request {
  nlohmann::ordered_json id;  // null when the object has none
  std::string method;         // empty when the object has none
  Request request;            // built only when there is no error
  std::string error;          // the object's fault; empty when it has none
};

// The request of one JSON text (a line of a batch). Where the object is
// silent, the options given on `command` apply, then the method's defaults,
// then the table's: the request is the one the command line with the
// object's options would price. Never throws but std::bad_alloc.
Object_Request Request_From_Text(const std::string &text, const Command_Line &command);

// The keys a request object may not hold: the command's own options.
bool Command_Only(const std::string &option);

}  // namespace vudeviva::cli

#endif
