/*
 * Parses the command line, runs what it asks for (help, a comparison, a batch or a single pricing)
 * and returns an exit status. Single and Compare fill Book_Items, price them in this process or
 * through Price_Book, collect Run_Reports and hand the formatted text to Write_Output. A report
 * holds pointers into the items and runs it came from, so both must stay in place until the text
 * is made. Bad input travels as Usage_Error up to Run_Command, which turns exceptions into one
 * line on err.
 */
#include "command.hpp"

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "batch.hpp"
#include "book.hpp"
#include "options.hpp"
#include "pricing.hpp"
#include "report.hpp"

namespace vudeviva::cli {

namespace {

// The progress of the run, to the stream given as the context.
void Progress(void *Context, const char *Text) {
  // The context is cast back without a check, so it must be a std::ostream, as the one Price_Here
  // passes.
  std::ostream &stream = *static_cast<std::ostream *>(Context);
  stream << Text;
  stream.flush();
}

std::string Available(const Method_List &methods) {
  std::string names;
  for (const PricingMethod *m : methods) names += (names.empty() ? "" : ", ") + std::string(m->Name);
  return names.empty() ? "none yet" : names;
}

// SIGINT stopped the worker processes: nothing is reported.
int Interrupted(std::ostream &err) {
  err << "vudeviva-price: interrupted\n";
  return 130;
}

// The prices of a run with its report: the result record points into them.
struct Run {
  Priced priced;
  PricingResult view{};

  // The report points into this Run and into request, so neither may be moved or destroyed while
  // the report is in use.
  Run_Report Report(const Request &request, const PricingMethod *method) const {
    return {&request, method, &view, priced.seconds,
            priced.interval ? &*priced.interval : nullptr,
            priced.greeks ? &*priced.greeks : nullptr};
  }
};

void Price_Here(Run &run, const PricingMethod *method, const Request &request, std::ostream &err) {
  run.priced = Price(method, request, request.quiet ? nullptr : Progress, &err);
  run.view = View_Of(run.priced, method);
}

// The methods of --methods, or every method of the table.
Method_List Chosen(const Method_List &methods, const Command_Line &line, const Request &request) {
  // Without --methods the runnable entries are taken in table order, and an empty list is a usage
  // error, so the callers get at least one method.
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
    // For "a, b" the first pass takes "a" and sets start to 2, the second takes " b", trims it to
    // "b" and stops as no comma follows. "a," leaves an empty second name and throws, and so does
    // an empty list. A name given twice is kept twice, in the order given.
    std::string name = request.methods.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t b = name.find_first_not_of(" \t"), e = name.find_last_not_of(" \t");
    name = b == std::string::npos ? "" : name.substr(b, e - b + 1);
    if (name.empty()) throw Usage_Error("--methods: empty name in '" + request.methods + "'");
    chosen.push_back(Method_Named(methods, name, "--methods: "));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return chosen;
}

// With --greeks every pricing, bumped or not (or each with its greeks under
// the policy), runs in the worker processes; without, one after the other in
// this process.
int Compare(const Parse_Outcome &parsed, const Method_List &methods, std::ostream &out,
            std::ostream &err) {
  const Method_List chosen = Chosen(methods, parsed.line, parsed.request);
  // Every request is built, and so checked, before anything is priced.
  std::vector<Book_Item> items(chosen.size());
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    items[i].method = chosen[i];
    items[i].request = Build_Request(parsed.line, chosen[i]->Name);
  }
  // Sized once, before any report is made, because each report keeps a pointer to the view of its
  // run. Growing this vector later would leave those pointers dangling.
  std::vector<Run> runs(chosen.size());
  std::vector<Run_Report> reports;
  if (parsed.request.greeks) {
    if (!Price_Book(items, parsed.request, parsed.request.quiet ? nullptr : &err,
                    [](std::size_t) {}))
      return Interrupted(err);
    for (std::size_t i = 0; i < items.size(); ++i)
      reports.push_back(Report_Of(items[i], runs[i].view));
  } else {
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (!items[i].request.quiet) err << chosen[i]->Name << ": ";
      Price_Here(runs[i], chosen[i], items[i].request, err);
      reports.push_back(runs[i].Report(items[i].request, chosen[i]));
    }
  }
  // One failed method does not hold back the others: all reports are written, and the failure
  // shows in the exit status.
  bool failed = false;
  for (const Run_Report &r : reports) failed = failed || Failed(r);
  if (!Write_Output(out, err,
                    parsed.request.format == Output_Format::Json ? Compare_Json_Report(reports)
                                                                 : Compare_Text_Report(reports)))
    return Exit_Run_Error;
  return failed ? Exit_Run_Error : Exit_Success;
}

// One method: in this process (with its greeks under the policy, when it
// asks), or with its greeks by repricings in worker processes.
int Single(const Parse_Outcome &parsed, const Method_List &methods, std::ostream &out,
           std::ostream &err) {
  const Request &request = parsed.request;
  std::vector<Book_Item> items(1);
  items[0].method = Method_Named(methods, request.method, "");
  items[0].request = request;
  Run run;
  Run_Report report{};
  // Only greeks by repricings need the pool. With one asset that is seven pricings: the base, two
  // for the spot, two for the volatility and two for the rate.
  if (request.greeks && !request.greeks_policy) {
    if (!Price_Book(items, request, request.quiet ? nullptr : &err, [](std::size_t) {}))
      return Interrupted(err);
    report = Report_Of(items[0], run.view);
  } else {
    Price_Here(run, items[0].method, request, err);
    report = run.Report(request, items[0].method);
  }
  if (!Write_Output(out, err,
                    request.format == Output_Format::Json ? Json_Report(report)
                                                          : Text_Report(report)))
    return Exit_Run_Error;
  return Failed(report) ? Exit_Run_Error : Exit_Success;
}

int Usage(std::ostream &err, const std::string &text) {
  err << "vudeviva-price: " << text << " (see --help)\n";
  return Exit_Usage;
}

}  // namespace

Method_List Methods_Of(Method_Table table) {
  Method_List methods;
  // Function numbers start at 1, and entries without a name or a Run are skipped. A position in
  // the result is therefore not the function number less one.
  for (int n = 1; table != nullptr && n <= VUDEVIVA_NUMBER_OF_METHODS; ++n)
    if (const PricingMethod *m = table(n); m != nullptr && m->Name != nullptr && m->Run != nullptr)
      methods.push_back(m);
  return methods;
}

// Writes the whole text to out; a write that fails (a full disk, a closed
// output) is a failure of the command, whatever the run gave.
bool Write_Output(std::ostream &out, std::ostream &err, const std::string &text) {
  // Cleared first, so that an errno left by some earlier call is not given as the reason of this
  // failure.
  errno = 0;
  out << text;
  // Buffered text may fail only when it reaches the device, so the stream is flushed before its
  // state is tested.
  out.flush();
  if (out) return true;
  // Saved before the message is written, since writing to err may itself change errno.
  const int cause = errno;
  err << "vudeviva-price: the output could not be written";
  if (cause != 0) err << " (" << std::strerror(cause) << ")";
  err << "\n";
  return false;
}

const PricingMethod *Method_Named(const Method_List &methods, const std::string &name,
                                  const char *option) {
  // The match is exact, letter case included, and the first entry of that name wins.
  for (const PricingMethod *m : methods)
    if (m != nullptr && m->Run != nullptr && name == m->Name) return m;
  throw Usage_Error(option + std::string("unknown or unavailable method '") + name +
                    "' (available: " + Available(methods) + ")");
}

int Run_Command(int argc, const char *const *argv, const Method_List &methods, std::ostream &out,
                std::ostream &err) {
  return Run_Command(argc, argv, methods, std::cin, out, err);
}

int Run_Command(int argc, const char *const *argv, const Method_List &methods, std::istream &in,
                std::ostream &out, std::ostream &err) {
  try {
    Parse_Outcome parsed = Parse_Arguments(argc, argv, methods);
    if (parsed.kind == Parse_Outcome::Help)
      return Write_Output(out, err, parsed.text) ? Exit_Success : Exit_Run_Error;
    if (parsed.kind == Parse_Outcome::Error) return Usage(err, parsed.text);
    // The words for a comparison and a batch stand where a method name would, so they are picked
    // out before Single looks the name up.
    if (parsed.line.method == Compare_Command) return Compare(parsed, methods, out, err);
    if (parsed.line.method == Batch_Command) return Run_Batch(parsed, methods, in, out, err);
    return Single(parsed, methods, out, err);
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
