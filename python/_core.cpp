// vudeviva._core: the Python package's bridge to the library's public C
// interface (the method table, the correlation expansion, the thread count
// and the repetition loop). A pricing runs with the GIL released; the
// library takes one request at a time, so the package serialises the calls
// before they reach this module.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "vudeviva.h"

namespace py = pybind11;

namespace {

// The progress texts go to a Python callable; a failure in it is kept and
// raised once the library has returned (no exception may cross it).
struct Progress {
  py::object callback;
  std::optional<py::error_already_set> error;
};

void Progress_Sink(void *context, const char *text) {
  auto *progress = static_cast<Progress *>(context);
  py::gil_scoped_acquire gil;
  if (progress->error) return;
  try {
    progress->callback(py::bytes(text));
  } catch (py::error_already_set &e) {
    progress->error.emplace(std::move(e));
  } catch (...) {
    progress->error.emplace(py::error_already_set());
  }
}

// A text without NUL bytes: the library reads C strings.
std::string Text(const py::handle &request, const char *name) {
  py::object value = request.attr(name);
  std::string text = py::isinstance<py::bytes>(value) ? std::string(value.cast<py::bytes>())
                                                       : value.cast<std::string>();
  if (text.find('\0') != std::string::npos)
    throw py::value_error(std::string(name) + ": the text holds a NUL character");
  return text;
}

std::vector<double> Numbers(const py::handle &request, const char *name, std::size_t size) {
  std::vector<double> values = request.attr(name).cast<std::vector<double>>();
  if (values.size() != size)
    throw py::value_error(std::string(name) + ": " + std::to_string(values.size()) +
                          " values where " + std::to_string(size) + " are needed");
  return values;
}

// One request, read from the attributes of a checked vudeviva.Request, through
// the repetition loop, or, with Settings, through Run_Interval into
// *Interval. Returns (type name, BPrice or None, FPrice or None, message
// bytes, seconds).
py::tuple Price(const py::handle &request, const py::object &progress_callback,
                const IntervalSettings *Settings, PriceInterval *Interval) {
  const std::string method_name = Text(request, "method");
  const PricingMethod *method = Find_Pricing_Method(method_name.c_str());
  if (method == nullptr || method->Run == nullptr)
    throw py::value_error("method: unknown method '" + method_name + "'");

  // The storage the records point into.
  const std::vector<double> spot = request.attr("spot").cast<std::vector<double>>();
  if (spot.empty() || spot.size() > static_cast<std::size_t>(INT_MAX))
    throw py::value_error("spot: between 1 and INT_MAX values are needed");
  const std::size_t d = spot.size();
  const std::vector<double> dividend = Numbers(request, "dividend", d);
  const std::vector<double> vol = Numbers(request, "vol", d);
  const std::vector<double> correlation = Numbers(request, "correlation", d * d);
  const std::vector<double> basket = Numbers(request, "basket", d);
  const std::vector<double> strike = Numbers(request, "strike", d);
  const std::string payoff = Text(request, "payoff");
  const std::string generator = Text(request, "generator");
  const std::string basis = Text(request, "basis");
  const std::string tess_dir = Text(request, "tess_dir");
  const std::string tess_name = Text(request, "tess_name");

  MethodParameters m{};
  m.Number_Repetitions = request.attr("reps").cast<int>();
  m.Number_Paths = request.attr("paths").cast<int>();
  m.Generator_Name = generator.c_str();
  m.Number_Cells = request.attr("cells").cast<int>();
  m.Number_Batches = request.attr("batches").cast<int>();
  m.Number_Mesh_Points = request.attr("mesh_points").cast<int>();
  m.Basis_Name = basis.c_str();
  m.Basis_Dimension = request.attr("basis_dim").cast<int>();
  m.PayOff_Regressor_Start = request.attr("regressor_start").cast<int>();
  m.Antithetic = request.attr("antithetic").cast<int>();
  m.Tesselation_Directory = tess_dir.c_str();
  m.Tesselation_Name = tess_name.c_str();

  BlackScholesParameters bs{};
  bs.BS_Dimension = static_cast<int>(d);
  bs.Spot = spot.data();
  bs.Rate = request.attr("rate").cast<double>();
  bs.Dividend = dividend.data();
  bs.Volatility = vol.data();
  bs.Correlation = correlation.data();

  OptionParameters op{};
  op.PayOff = payoff.c_str();
  op.Maturity = request.attr("maturity").cast<double>();
  op.Number_Dates = request.attr("dates").cast<int>();
  op.Basket = basket.data();
  op.Strike = strike.data();

  Progress progress{progress_callback, std::nullopt};
  const bool report = !progress_callback.is_none();
  PricingResult result;
  double seconds = 0;
  {
    py::gil_scoped_release released;
    const auto start = std::chrono::steady_clock::now();
    const ProgressSink sink = report ? Progress_Sink : nullptr;
    result = Settings != nullptr
                 ? Run_Interval(method, &m, &bs, &op, Settings, Interval, sink, &progress)
                 : Run_Repetitions(method, &m, &bs, &op, sink, &progress);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  auto prices = [&](const double *p) -> py::object {
    if (p == nullptr) return py::none();
    return py::cast(std::vector<double>(p, p + (result.Number_Prices > 0 ? result.Number_Prices : 0)));
  };
  py::object bprice, fprice;
  try {
    bprice = method->Has_BPrice ? prices(result.BPrice) : py::none();
    fprice = method->Has_FPrice ? prices(result.FPrice) : py::none();
  } catch (...) {
    Free_PricingResult(&result);
    throw;
  }
  const std::size_t length = strnlen(result.Message, sizeof result.Message);
  py::bytes message(result.Message, length);
  py::str type_name(result.Type_Name != nullptr ? result.Type_Name : "");
  Free_PricingResult(&result);
  if (progress.error) throw std::move(*progress.error);
  return py::make_tuple(type_name, bprice, fprice, message, seconds);
}

py::tuple Run(const py::handle &request, const py::object &progress_callback) {
  return Price(request, progress_callback, nullptr, nullptr);
}

// The request with the price interval of its last repetition's policy:
// (type, BPrice, FPrice, message, seconds, interval as a dict).
py::tuple Run_With_Interval(const py::handle &request, int lower_paths, int outer, int inner,
                            unsigned long long seed, const py::object &progress_callback) {
  const IntervalSettings settings{lower_paths, outer, inner, seed};
  PriceInterval interval{};
  py::tuple priced = Price(request, progress_callback, &settings, &interval);
  py::dict i;
  i["lower"] = interval.Lower;
  i["lower_se"] = interval.Lower_SE;
  i["upper"] = interval.Upper;
  i["upper_se"] = interval.Upper_SE;
  i["ci95"] = py::make_tuple(interval.CI95[0], interval.CI95[1]);
  i["lower_paths"] = interval.Lower_Paths;
  i["outer"] = interval.Outer;
  i["inner"] = interval.Inner;
  i["seconds"] = interval.Seconds;
  i["lower_seconds"] = interval.Lower_Seconds;
  i["upper_seconds"] = interval.Upper_Seconds;
  i["inner_estimates"] = interval.Inner_Estimates;
  i["inner_skipped"] = interval.Inner_Skipped;
  i["message"] = py::str(std::string(interval.Message, strnlen(interval.Message, sizeof interval.Message)));
  return py::make_tuple(priced[0], priced[1], priced[2], priced[3], priced[4], i);
}

// The methods built into the library, in the order of their numbers:
// (name, type name, has BPrice, has FPrice).
py::list Methods() {
  py::list methods;
  for (int n = 1; n <= VUDEVIVA_NUMBER_OF_METHODS; ++n) {
    const PricingMethod *m = Pricing_Method_Number(n);
    if (m == nullptr || m->Name == nullptr || m->Run == nullptr) continue;
    methods.append(py::make_tuple(m->Name, m->Type_Name ? m->Type_Name : "",
                                  m->Has_BPrice != 0, m->Has_FPrice != 0));
  }
  return methods;
}

// The d*d correlation array of an m x n input, or None when the shape is
// none of the library's.
py::object Expand(int d, const std::vector<double> &input, int m, int n) {
  if (d < 1 || m < 1 || n < 1 ||
      static_cast<long long>(m) * n != static_cast<long long>(input.size()))
    return py::none();
  std::vector<double> out(static_cast<std::size_t>(d) * d, 0.0);
  if (Expand_Correlation(d, input.data(), m, n, out.data()) != 0) return py::none();
  return py::cast(out);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The library's C interface as the vudeviva package uses it.";
  module.def("run", &Run, py::arg("request"), py::arg("progress") = py::none(),
             "Prices a checked request; returns (type, BPrice, FPrice, message, seconds).");
  module.def("run_interval", &Run_With_Interval, py::arg("request"), py::arg("lower_paths"),
             py::arg("outer"), py::arg("inner"), py::arg("seed") = 0,
             py::arg("progress") = py::none(),
             "Prices a checked request and bounds it with its policy; returns (type, BPrice, "
             "FPrice, message, seconds, interval).");
  module.def("methods", &Methods, "The built-in methods: (name, type, has BPrice, has FPrice).");
  module.def("expand_correlation", &Expand, py::arg("d"), py::arg("input"), py::arg("m"),
             py::arg("n"), "The expanded d*d correlation array, or None for a bad shape.");
  module.def("set_threads", &Set_Number_Threads, py::arg("n"),
             "Sets the threads of the later pricings (0: the default); returns the count.");
  module.def("get_threads", &Get_Number_Threads, "The threads of a pricing now.");
  module.attr("LENGTH_MAX") = VUDEVIVA_LENGTH_MAX;
}
