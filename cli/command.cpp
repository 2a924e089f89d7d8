#include "command.hpp"

#include <chrono>
#include <exception>
#include <string>

#include "options.hpp"
#include "report.hpp"

namespace vudeviva::cli {

namespace {

// The progress sink is a plain function pointer: it reaches its stream here.
std::ostream *Progress_Stream = nullptr;

void Progress(const char *Text) {
  if (Progress_Stream != nullptr) {
    *Progress_Stream << Text;
    Progress_Stream->flush();
  }
}

const char *const Known_Methods[] = {"bama", "brgl", "loscb", "loscbn",
                                     "loscbh", "raq", "tsrob", "qopt"};

std::string Available(Method_Lookup lookup) {
  std::string names;
  for (const char *name : Known_Methods)
    if (lookup(name) != nullptr) names += (names.empty() ? "" : ", ") + std::string(name);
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

int Run_Command(int argc, const char *const *argv, Method_Lookup lookup, std::ostream &out,
                std::ostream &err) {
  try {
    Parse_Outcome parsed = Parse_Arguments(argc, argv);
    if (parsed.kind == Parse_Outcome::Help) {
      out << parsed.text;
      return Exit_Success;
    }
    if (parsed.kind == Parse_Outcome::Error) return Usage(err, parsed.text);

    const Request &request = parsed.request;
    const PricingMethod *method = lookup != nullptr ? lookup(request.method.c_str()) : nullptr;
    if (method == nullptr || method->Run == nullptr)
      return Usage(err, "unknown or unavailable method '" + request.method +
                            "' (available: " + (lookup ? Available(lookup) : "none") + ")");

    const Records records = Make_Records(request);
    Progress_Stream = request.quiet ? nullptr : &err;
    const auto start = std::chrono::steady_clock::now();
    Result_Guard run{Run_Repetitions(method, &records.method, &records.model, &records.option,
                                     request.quiet ? nullptr : Progress)};
    const auto stop = std::chrono::steady_clock::now();
    Progress_Stream = nullptr;

    const Run_Report report{&request, method, &run.result,
                            std::chrono::duration<double>(stop - start).count()};
    out << (request.format == Output_Format::Json ? Json_Report(report) : Text_Report(report));
    out.flush();
    return Has_Error(run.result) ? Exit_Run_Error : Exit_Success;
  } catch (const std::exception &e) {
    Progress_Stream = nullptr;
    err << "vudeviva-price: " << e.what() << "\n";
  } catch (...) {
    Progress_Stream = nullptr;
    err << "vudeviva-price: unexpected failure\n";
  }
  return Exit_Run_Error;
}

}  // namespace vudeviva::cli
