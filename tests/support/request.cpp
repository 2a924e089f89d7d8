/*
 * Turns one Request into the argument lists of the method routines and into the records the
 * repetition loop takes. The direct wrappers return prices and pass q.error for the message, while
 * Through_The_Frame looks a method up by name, runs it and hands the result to Taken. Both routes
 * lend out pointers into the request, so it must stay alive and unchanged during a run.
 */
#include "support/request.hpp"

namespace support {

void Request::Assets(int dim, double s, double div, double v, double rho) {
  d = dim;
  spot.assign(d, s);
  dividend.assign(d, div);
  vol.assign(d, v);
  basket.assign(d, 1.0 / d);
  corr.assign(d * d, rho);
  for (int j = 0; j < d; ++j) corr[j * d + j] = 1.0;
  if (strike.size() < std::size_t(d)) strike.assign(d, strike[0]);
}

Request Built_In_Example() {
  Request q;
  // Set before Assets, which repeats the first strike when there are fewer strikes than assets; in
  // the other order the default 40 would be spread first.
  q.strike = {100};
  q.Assets(2, 100, 0.1, 0.2, 0.0);
  q.rate = 0.05;
  q.maturity = 3;
  q.dates = 10;
  q.payoff = "CallMax";
  q.paths = 100000;
  q.basis = "CanD2";
  q.basis_dim = 10;
  q.regressor_start = 0;
  return q;
}

// Reassigning a string of q or calling Assets afterwards can move the storage these pointers refer
// to, so build the records again after such a change.
Records Make_Records(const Request &q, int repetitions) {
  Records r;
  r.method = {.Number_Repetitions = repetitions,
              .Number_Paths = q.paths,
              .Generator_Name = q.generator.c_str(),
              .Number_Cells = q.cells,
              .Number_Batches = q.batches,
              .Number_Mesh_Points = q.mesh_points,
              .Basis_Name = q.basis.c_str(),
              .Basis_Dimension = q.basis_dim,
              .PayOff_Regressor_Start = q.regressor_start,
              .Antithetic = q.antithetic,
              .Tesselation_Directory = q.tesselation_directory.c_str(),
              .Tesselation_Name = q.tesselation_name.c_str()};
  r.model = {q.d, q.spot.data(), q.rate, q.dividend.data(), q.vol.data(), q.corr.data()};
  r.option = {q.payoff.c_str(), q.maturity, q.dates, q.basket.data(), q.strike.data()};
  return r;
}

// The common tail of the method routines, from a request.
#define REQUEST_TAIL                                                                       \
  q.error, last, q.payoff.c_str(), q.basket.data(), q.strike.data(), q.maturity, q.dates, \
      q.spot.data(), q.rate, q.dividend.data(), q.d, q.vol.data(), q.corr.data()

// REQUEST_TAIL expands to the names q and last, so every wrapper must keep those parameter names.
// The price starts at -1, which is what comes back if the routine writes none.
double BaMa_Price(Request &q, int last) {
  double price = -1;
  BaMa(&price, q.paths, q.cells, q.batches, REQUEST_TAIL);
  return price;
}

Prices BrGl_Prices(Request &q, int last) {
  Prices p{-1, -1};
  BrGl(&p.b, &p.f, q.paths, q.mesh_points, REQUEST_TAIL);
  return p;
}

double LoScB_Price(Request &q, int last) {
  double price = -1;
  LoScB(&price, q.paths, q.basis.c_str(), q.basis_dim, q.regressor_start, q.antithetic,
        REQUEST_TAIL);
  return price;
}

double LoScBN_Price(Request &q, int last) {
  double price = -1;
  LoScBN(&price, q.paths, q.basis.c_str(), q.basis_dim, q.regressor_start, q.antithetic,
         REQUEST_TAIL);
  return price;
}

// Passes only the basis dimension: q.basis and q.regressor_start have no effect here.
double LoScBH_Price(Request &q, int last) {
  double price = -1;
  LoScBH(&price, q.paths, q.basis_dim, q.antithetic, REQUEST_TAIL);
  return price;
}

// q.antithetic is not passed on, so setting it changes nothing for this method.
Prices TsRoB_Prices(Request &q, int last) {
  Prices p{-1, -1};
  TsRoB(&p.b, &p.f, q.paths, q.basis.c_str(), q.basis_dim, q.regressor_start, REQUEST_TAIL);
  return p;
}

Prices RaQ_Prices(Request &q, int last) {
  Prices p{-1, -1};
  RaQ(&p.b, &p.f, q.paths, q.cells, REQUEST_TAIL);
  return p;
}

Prices QOpt_Prices(Request &q, int last) {
  Prices p{-1, -1};
  QOpt(&p.b, &p.f, q.paths, q.cells, q.tesselation_directory.c_str(), q.tesselation_name.c_str(),
       REQUEST_TAIL);
  return p;
}

// Prints at the stream's precision, six digits by default, so two Prices that compare unequal can
// look the same.
std::ostream &operator<<(std::ostream &o, const Prices &p) {
  return o << "{" << p.b << ", " << p.f << "}";
}

Frame_Run Through_The_Frame(const char *name, const Request &q, int repetitions) {
  const PricingMethod *method = Find_Pricing_Method(name);
  // The complaint goes into the type field; message and both price vectors stay empty.
  if (method == nullptr) return {"no method " + std::string(name), "", {}, {}};
  const Records r = Make_Records(q, repetitions);
  PricingResult result = Run_Repetitions(method, &r.method, &r.model, &r.option, nullptr, nullptr);
  return Taken(result);
}

Frame_Run Taken(PricingResult &result) {
  Frame_Run run{result.Type_Name != nullptr ? result.Type_Name : "", result.Message, {}, {}};
  // The arrays are copied before the result is freed; a null array gives an empty vector, which
  // tells a missing price from a zero one.
  if (result.BPrice != nullptr) run.b.assign(result.BPrice, result.BPrice + result.Number_Prices);
  if (result.FPrice != nullptr) run.f.assign(result.FPrice, result.FPrice + result.Number_Prices);
  Free_PricingResult(&result);
  return run;
}

std::string Memory_Errors(const std::vector<std::string> &details) {
  std::string s;
  for (const std::string &d : details) s += Memory_Error + d;
  return s;
}

}  // namespace support
