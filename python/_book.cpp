// vudeviva._book: the command line's batch for vudeviva.price_many. Request
// objects go in as the lines of a batch, and the batch's own documents come
// out: the same code (request object, options, pricing in worker processes
// forked from this one, result document) as `vudeviva-price batch`, not a
// copy of it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "vudeviva.h"

namespace py = pybind11;

namespace {

// Runs `vudeviva-price batch - ARGS` on the lines; returns (exit status,
// the output lines, the error text). The progress bar, when asked for, goes
// to the process's stderr.
py::tuple Run_Batch(const std::vector<std::string> &lines, const std::vector<std::string> &args,
                    bool progress) {
  std::string input;
  for (const std::string &line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos)
      throw py::value_error("a request line holds a line break");
    input += line + "\n";
  }
  std::vector<std::string> words = {"vudeviva-price", "batch", "-", "--format", "json"};
  words.insert(words.end(), args.begin(), args.end());
  if (!progress) words.push_back("-q");
  std::vector<const char *> argv;
  for (const std::string &w : words) argv.push_back(w.c_str());

  std::istringstream in(input);
  std::ostringstream out, err;
  int status = 0;
  {
    py::gil_scoped_release released;
    const vudeviva::cli::Method_List methods = vudeviva::cli::Methods_Of(Pricing_Method_Number);
    status = vudeviva::cli::Run_Command(int(argv.size()), argv.data(), methods, in, out,
                                        progress ? std::cerr : err);
  }
  std::vector<std::string> results;
  std::istringstream text(out.str());
  for (std::string line; std::getline(text, line);) results.push_back(line);
  return py::make_tuple(status, results, err.str());
}

}  // namespace

PYBIND11_MODULE(_book, module) {
  module.doc() = "The command line's batch, as vudeviva.price_many runs it.";
  module.def("run_batch", &Run_Batch, py::arg("lines"), py::arg("args"),
             py::arg("progress") = false,
             "Prices JSON request lines as `vudeviva-price batch -`; returns (status, result "
             "lines, error text).");
}
