#include "command.hpp"

#include <chrono>
#include <exception>
#include <string>

#include "options.hpp"
#include "report.hpp"

namespace vudeviva::cli {

namespace {

// The progress of the run, to the stream given as the context.
void Progress(void *Context, const char *Text) {
  std::ostream &stream = *static_cast<std::ostream *>(Context);
  stream << Text;
  stream.flush();
}

const PricingMethod *Find(Method_Table methods, const std::string &name) {
  for (int n = 1; methods != nullptr && n <= VUDEVIVA_NUMBER_OF_METHODS; ++n) {
    const PricingMethod *m = methods(n);
    if (m != nullptr && m->Name != nullptr && name == m->Name) return m;
  }
  return nullptr;
}

// The names of the table, in the host's order.
std::string Available(Method_Table methods) {
  std::string names;
  for (int n = 1; methods != nullptr && n <= VUDEVIVA_NUMBER_OF_METHODS; ++n) {
    const PricingMethod *m = methods(n);
    if (m != nullptr && m->Name != nullptr)
      names += (names.empty() ? "" : ", ") + std::string(m->Name);
  }
  return names.empty() ? "none yet" : names;
}

// Frees the price vectors whatever happens to the report.
struct Result_Guard {
  PricingResult result;
  ~Result_Guard() { Free_PricingResult(&result); }
};

int Usage(std::ostream &err, const std::string &text) {
  err << "vudeviva-price: " << text << " (see --help)\n";
  return Exit_Usage;
}

}  // namespace

int Run_Command(int argc, const char *const *argv, Method_Table methods, std::ostream &out,
                std::ostream &err) {
  try {
    Parse_Outcome parsed = Parse_Arguments(argc, argv);
    if (parsed.kind == Parse_Outcome::Help) {
      out << parsed.text;
      return Exit_Success;
    }
    if (parsed.kind == Parse_Outcome::Error) return Usage(err, parsed.text);

    const Request &request = parsed.request;
    const PricingMethod *method = Find(methods, request.method);
    if (method == nullptr || method->Run == nullptr)
      return Usage(err, "unknown or unavailable method '" + request.method +
                            "' (available: " + Available(methods) + ")");

    const Records records = Make_Records(request);
    const auto start = std::chrono::steady_clock::now();
    Result_Guard run{Run_Repetitions(method, &records.method, &records.model, &records.option,
                                     request.quiet ? nullptr : Progress, &err)};
    const auto stop = std::chrono::steady_clock::now();

    const Run_Report report{&request, method, &run.result,
                            std::chrono::duration<double>(stop - start).count()};
    out << (request.format == Output_Format::Json ? Json_Report(report) : Text_Report(report));
    out.flush();
    return Has_Error(run.result) ? Exit_Run_Error : Exit_Success;
  } catch (const std::exception &e) {
    err << "vudeviva-price: " << e.what() << "\n";
  } catch (...) {
    err << "vudeviva-price: unexpected failure\n";
  }
  return Exit_Run_Error;
}

}  // namespace vudeviva::cli
