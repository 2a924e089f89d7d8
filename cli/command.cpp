#include "command.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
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

// Writes the whole text to out; a write that fails (a full disk, a closed
// output) is a failure of the command, whatever the run gave.
bool Write(std::ostream &out, std::ostream &err, const std::string &text) {
  errno = 0;
  out << text;
  out.flush();
  if (out) return true;
  const int cause = errno;
  err << "vudeviva-price: the output could not be written";
  if (cause != 0) err << " (" << std::strerror(cause) << ")";
  err << "\n";
  return false;
}

std::string Available(const Method_List &methods) {
  std::string names;
  for (const PricingMethod *m : methods) names += (names.empty() ? "" : ", ") + std::string(m->Name);
  return names.empty() ? "none yet" : names;
}

const PricingMethod *Find(const Method_List &methods, const std::string &name) {
  for (const PricingMethod *m : methods)
    if (m != nullptr && m->Run != nullptr && name == m->Name) return m;
  return nullptr;
}

const PricingMethod *Known(const Method_List &methods, const std::string &name,
                           const char *option) {
  const PricingMethod *method = Find(methods, name);
  if (method == nullptr)
    throw Usage_Error(option + std::string("unknown or unavailable method '") + name +
                      "' (available: " + Available(methods) + ")");
  return method;
}

// Frees the price vectors whatever happens to the report.
struct Result_Guard {
  PricingResult result{};
  ~Result_Guard() { Free_PricingResult(&result); }
};

// One request through the repetition loop, timed, with its interval when
// asked for.
struct Run {
  std::unique_ptr<Result_Guard> guard = std::make_unique<Result_Guard>();
  double seconds = 0;
  std::unique_ptr<PriceInterval> interval;

  Run_Report Report(const Request &request, const PricingMethod *method) const {
    return {&request, method, &guard->result, seconds, interval.get()};
  }
};

Run Price(const PricingMethod *method, const Request &request, std::ostream &err) {
  const Records records = Make_Records(request);
  Set_Number_Threads(request.threads);
  Run run;
  const ProgressSink progress = request.quiet ? nullptr : Progress;
  const auto start = std::chrono::steady_clock::now();
  if (request.interval) {
    run.interval = std::make_unique<PriceInterval>();
    const IntervalSettings settings{request.lower_paths, request.outer, request.inner, 0};
    run.guard->result = Run_Interval(method, &records.method, &records.model, &records.option,
                                     &settings, run.interval.get(), progress, &err);
  } else {
    run.guard->result =
        Run_Repetitions(method, &records.method, &records.model, &records.option, progress, &err);
  }
  const auto stop = std::chrono::steady_clock::now();
  // The pricing's time: the interval's parts are timed on their own.
  run.seconds = std::chrono::duration<double>(stop - start).count() -
                (run.interval ? run.interval->Seconds : 0.0);
  return run;
}

// The methods of --methods, or every method of the table.
Method_List Chosen(const Method_List &methods, const Command_Line &line, const Request &request) {
  if (!line.Given("--methods")) {
    Method_List all;
    for (const PricingMethod *m : methods)
      if (m != nullptr && m->Run != nullptr) all.push_back(m);
    if (all.empty()) throw Usage_Error("compare: no method available");
    return all;
  }
  Method_List chosen;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = request.methods.find(',', start);
    std::string name = request.methods.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t b = name.find_first_not_of(" \t"), e = name.find_last_not_of(" \t");
    name = b == std::string::npos ? "" : name.substr(b, e - b + 1);
    if (name.empty()) throw Usage_Error("--methods: empty name in '" + request.methods + "'");
    chosen.push_back(Known(methods, name, "--methods: "));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return chosen;
}

int Compare(const Parse_Outcome &parsed, const Method_List &methods, std::ostream &out,
            std::ostream &err) {
  const Method_List chosen = Chosen(methods, parsed.line, parsed.request);
  // Every request is built, and so checked, before anything is priced.
  std::vector<Request> requests;
  for (const PricingMethod *m : chosen) requests.push_back(Build_Request(parsed.line, m->Name));

  std::vector<Run> runs;
  std::vector<Run_Report> reports;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (!requests[i].quiet) err << chosen[i]->Name << ": ";
    runs.push_back(Price(chosen[i], requests[i], err));
  }
  bool failed = false;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    reports.push_back(runs[i].Report(requests[i], chosen[i]));
    failed = failed || Failed(reports.back());
  }
  if (!Write(out, err,
             parsed.request.format == Output_Format::Json ? Compare_Json_Report(reports)
                                                          : Compare_Text_Report(reports)))
    return Exit_Run_Error;
  return failed ? Exit_Run_Error : Exit_Success;
}

int Usage(std::ostream &err, const std::string &text) {
  err << "vudeviva-price: " << text << " (see --help)\n";
  return Exit_Usage;
}

}  // namespace

Method_List Methods_Of(Method_Table table) {
  Method_List methods;
  for (int n = 1; table != nullptr && n <= VUDEVIVA_NUMBER_OF_METHODS; ++n)
    if (const PricingMethod *m = table(n); m != nullptr && m->Name != nullptr && m->Run != nullptr)
      methods.push_back(m);
  return methods;
}

int Run_Command(int argc, const char *const *argv, const Method_List &methods, std::ostream &out,
                std::ostream &err) {
  try {
    Parse_Outcome parsed = Parse_Arguments(argc, argv, methods);
    if (parsed.kind == Parse_Outcome::Help)
      return Write(out, err, parsed.text) ? Exit_Success : Exit_Run_Error;
    if (parsed.kind == Parse_Outcome::Error) return Usage(err, parsed.text);
    if (parsed.line.method == Compare_Command) return Compare(parsed, methods, out, err);

    const Request &request = parsed.request;
    const PricingMethod *method = Known(methods, request.method, "");
    Run run = Price(method, request, err);
    const Run_Report report = run.Report(request, method);
    if (!Write(out, err,
               request.format == Output_Format::Json ? Json_Report(report) : Text_Report(report)))
      return Exit_Run_Error;
    return Failed(report) ? Exit_Run_Error : Exit_Success;
  } catch (const Usage_Error &e) {
    return Usage(err, e.what());
  } catch (const std::bad_alloc &) {
    err << "vudeviva-price: out of memory\n";
  } catch (const std::exception &e) {
    err << "vudeviva-price: " << e.what() << "\n";
  } catch (...) {
    err << "vudeviva-price: unexpected failure\n";
  }
  return Exit_Run_Error;
}

}  // namespace vudeviva::cli
