// The entry points of the eight host functions: each reads the method,
// Black-Scholes and option lists from the host stack, expands the
// correlation, prices through the repetition loop and leaves the result
// list on the stack.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gateway/host.hpp"
#include "payoff/option.hpp"
#include "vudeviva.h"

extern "C" {
// Host calls take their integers by address.
const int one = 1;
const int two = 2;
const int three = 3;
const int four = 4;
}

namespace {

using vudeviva::host::Characters;
using vudeviva::host::Doubles;
using vudeviva::host::Element_Error;
using vudeviva::host::Integers;

// Arguments of the next host call: a stack position and a list element.
int c_local = 0;
int c1_local = 0;

constexpr int Method_Position = 1;
constexpr int Model_Position = 2;
constexpr int Option_Position = 3;
constexpr int Correlation_Position = 4;
constexpr int Message_Position = 5;
constexpr int Price_Position = 6;
constexpr int Max_Method_Elements = 8;
constexpr int Max_Elements = vudeviva::host::Max_Elements;

// What an element must be beyond its type code.
enum class Shape { Text, Scalar, Values };

// One element of a method list and the field it fills.
struct Method_Element {
  char Code;
  const char *Name;
  int MethodParameters::*Number;
  const char *MethodParameters::*Text;
};

// A host function: its method (whose table row gives the result's type name
// and prices) and the method list it reads.
struct Function_Row {
  const char *Name;  // host name, also the pricing method's
  int Count;         // method list elements read
  Method_Element Elements[Max_Method_Elements];
};

constexpr Method_Element Header = {'c', "type name", nullptr, nullptr};
constexpr Method_Element Repetitions = {'i', "Number_Repetitions",
                                        &MethodParameters::Number_Repetitions, nullptr};
constexpr Method_Element Paths = {'i', "Number_Paths", &MethodParameters::Number_Paths, nullptr};
constexpr Method_Element Generator_Name = {'c', "Generator_Name", nullptr,
                                           &MethodParameters::Generator_Name};
constexpr Method_Element Cells = {'i', "Number_Cells", &MethodParameters::Number_Cells, nullptr};
constexpr Method_Element Batches = {'i', "Number_Batches", &MethodParameters::Number_Batches,
                                    nullptr};
constexpr Method_Element Mesh_Points = {'i', "Number_Mesh_Points",
                                        &MethodParameters::Number_Mesh_Points, nullptr};
constexpr Method_Element Basis_Name = {'c', "Basis_Name", nullptr, &MethodParameters::Basis_Name};
constexpr Method_Element Basis_Dimension = {'i', "Basis_Dimension",
                                            &MethodParameters::Basis_Dimension, nullptr};
constexpr Method_Element Regressor_Start = {'i', "PayOff_Regressor_Start",
                                            &MethodParameters::PayOff_Regressor_Start, nullptr};
constexpr Method_Element Antithetic = {'i', "Antithetic", &MethodParameters::Antithetic, nullptr};
constexpr Method_Element Tesselation_Directory = {'c', "Tesselation_Directory", nullptr,
                                                  &MethodParameters::Tesselation_Directory};
constexpr Method_Element Tesselation_Name = {'c', "Tesselation_Name", nullptr,
                                             &MethodParameters::Tesselation_Name};

const Function_Row Bama = {"bama", 6,
                           {Header, Repetitions, Paths, Generator_Name, Cells, Batches}};
const Function_Row Brgl = {"brgl", 5,
                           {Header, Repetitions, Paths, Generator_Name, Mesh_Points}};
const Function_Row Loscb = {"loscb", 8,
                            {Header, Repetitions, Paths, Generator_Name, Basis_Name,
                             Basis_Dimension, Regressor_Start, Antithetic}};
const Function_Row Loscbn = {"loscbn", 8,
                             {Header, Repetitions, Paths, Generator_Name, Basis_Name,
                              Basis_Dimension, Regressor_Start, Antithetic}};
const Function_Row Loscbh = {"loscbh", 6,
                             {Header, Repetitions, Paths, Generator_Name, Basis_Dimension,
                              Antithetic}};
const Function_Row Raq = {"raq", 5,
                          {Header, Repetitions, Paths, Generator_Name, Cells}};
const Function_Row Tsrob = {"tsrob", 7,
                            {Header, Repetitions, Paths, Generator_Name, Basis_Name,
                             Basis_Dimension, Regressor_Start}};
const Function_Row Qopt = {"qopt", 7,
                           {Header, Repetitions, Paths, Generator_Name, Cells,
                            Tesselation_Directory, Tesselation_Name}};

const char *const Model_Names[] = {"type name", "BS_Dimension", "Spot",     "Rate",
                                   "Dividend",  "Volatility",   "Correlation"};
const char *const Option_Names[] = {"type name", "PayOff", "Maturity", "Number_Dates",
                                    "Basket",    "Strike"};

// Dimensions of the elements read in this call, by position and element,
// for the size checks that need d.
struct Size {
  int m, n;
};
Size Sizes[Option_Position + 1][Max_Elements + 1];

// Where the fields of each list are: Element[k] is the element of field k
// (0: the first after the type name). A list whose first element names
// every field read is read by name, any other by position; Names then
// holds its own names, by element, for the errors.
struct Layout {
  int Element[Max_Method_Elements];
  const char *Names[Max_Elements];
};
Layout Layouts[Option_Position + 1];
vudeviva::host::Argument_Names Argument_Names[3];

// Reads element c1_local of the list at c_local: scalars must be 1 x 1,
// vectors and matrices must hold values.
bool Read_Element(const char *code, Shape shape, int *l, int *m = nullptr, int *n = nullptr) {
  int rows = 0, columns = 0;
  if (!getlistrhsvar_(&c_local, &c1_local, code, &rows, &columns, l, 1)) return false;
  Sizes[c_local][c1_local] = {rows, columns};
  if (shape == Shape::Scalar && (rows != 1 || columns != 1)) {
    Element_Error(c_local, c1_local, "a 1 x 1 matrix is expected, not %d x %d.", rows, columns);
    return false;
  }
  if (shape == Shape::Values && static_cast<long long>(rows) * columns == 0) {
    Element_Error(c_local, c1_local, "an empty matrix is not accepted.");
    return false;
  }
  if (m != nullptr) *m = rows;
  if (n != nullptr) *n = columns;
  return true;
}

// The header of the list at a position and its first element: the type
// name alone, or the type name and the field names, which decide where
// each of the `count` fields is read.
bool Read_Header(int position, const char *const *fields, int count) {
  int m = 0, n = 0, l = 0;
  c_local = position;
  if (!getrhsvar_(&c_local, "tl", &m, &n, &l, 1)) return false;
  Layout &layout = Layouts[position];
  for (int k = 0; k < count; ++k) layout.Element[k] = k + 2;
  c1_local = 1;
  if (vudeviva::host::Element_Type(position, 1) != 'S') return Read_Element("c", Shape::Text, &l);
  if (!Read_Element("S", Shape::Values, &l, &m, &n)) return false;
  const char *names[Max_Elements];
  int named = 0;
  const char *name = Characters(l);
  for (long long k = 0; k < static_cast<long long>(m) * n && named < Max_Elements; ++k) {
    names[named++] = name;
    name += std::strlen(name) + 1;
  }
  int element[Max_Method_Elements];
  for (int k = 0; k < count; ++k) {
    element[k] = 0;
    for (int e = 2; e <= named && element[k] == 0; ++e)
      if (std::strcmp(names[e - 1], fields[k]) == 0) element[k] = e;
    if (element[k] == 0) return true;  // a field without its name: by position
  }
  for (int k = 0; k < count; ++k) layout.Element[k] = element[k];
  layout.Names[0] = "type name";
  for (int e = 2; e <= named; ++e) layout.Names[e - 1] = names[e - 1];
  Argument_Names[position - 1].Elements = layout.Names;
  Argument_Names[position - 1].Count = named;
  return true;
}

// One element to read and where its index (and dimensions) go.
struct Read_Step {
  const char *Code;
  Shape What;
  int *l;
  int *m = nullptr;
  int *n = nullptr;
};

// The list at a position: its header and first element, then its fields,
// by name or by position.
bool Read_List(int position, const char *const *fields, const Read_Step *steps, int count) {
  if (!Read_Header(position, fields, count)) return false;
  for (int k = 0; k < count; ++k) {
    c1_local = Layouts[position].Element[k];
    if (!Read_Element(steps[k].Code, steps[k].What, steps[k].l, steps[k].m, steps[k].n))
      return false;
  }
  return true;
}

// Indexes of BS_Dimension, Spot, Rate, Dividend, Volatility and
// Correlation, and the correlation's dimensions.
int Read_BlackScholes_List(int *ld, int *lspot, int *lrate, int *ldiv, int *lvol, int *lcorr,
                           int *mcorr, int *ncorr) {
  const Read_Step steps[] = {{"i", Shape::Scalar, ld},   {"d", Shape::Values, lspot},
                             {"d", Shape::Scalar, lrate}, {"d", Shape::Values, ldiv},
                             {"d", Shape::Values, lvol},  {"d", Shape::Values, lcorr, mcorr, ncorr}};
  return Read_List(Model_Position, Model_Names + 1, steps, 6) ? 1 : 0;
}

// Indexes of PayOff, Number_Dates, Maturity, Basket and Strike (the list
// holds them in the order PayOff, Maturity, Number_Dates, Basket, Strike).
int Read_Option_List(int *lpay, int *ldates, int *lmat, int *lbasket, int *lstrike) {
  const Read_Step steps[] = {{"c", Shape::Text, lpay},
                             {"d", Shape::Scalar, lmat},
                             {"i", Shape::Scalar, ldates},
                             {"d", Shape::Values, lbasket},
                             {"d", Shape::Values, lstrike}};
  return Read_List(Option_Position, Option_Names + 1, steps, 5) ? 1 : 0;
}

// The shortest text that reads back as the value.
struct Number_Text {
  char text[32];
  explicit Number_Text(double v) {
    auto end = std::to_chars(text, text + sizeof text - 1, v).ptr;
    *end = '\0';
  }
};

// Expands the correlation input into the d*d output variable; 1 (and the
// host error) when its shape is none of the three accepted, or when a
// d x d matrix is not symmetric (the other front ends store it by rows, so
// only a symmetric one means the same everywhere).
int Init_BS_Correlation(int ld, int lcorr, int m, int n, int lout) {
  int d = *Integers(ld);
  const double *input = Doubles(lcorr);
  if (d > 1 && m == d && n == d) {
    for (long long j = 0; j < d; ++j)
      for (long long k = j + 1; k < d; ++k) {
        const double lower = input[j * d + k], upper = input[k * d + j];
        if (lower == upper || (std::isnan(lower) && std::isnan(upper))) continue;
        Element_Error(Model_Position, Layouts[Model_Position].Element[5],
                      "the %d x %d matrix is not symmetric: row %lld, column %lld holds %s and "
                      "row %lld, column %lld holds %s.",
                      d, d, k + 1, j + 1, Number_Text(lower).text, j + 1, k + 1,
                      Number_Text(upper).text);
        return 1;
      }
  }
  // The host stores matrices by columns, so the d x d shape's flat index
  // j*d + k is row k+1, column j+1: the lower triangle of the user's matrix.
  if (Expand_Correlation(d > 0 ? d : 0, input, m, n, Doubles(lout)) != 0) {
    cerro("Bad correlation format.");
    return 1;
  }
  return 0;
}

// A vector field must hold exactly `needed` values, or one when `single`
// is set: a shorter one would be read past its end, and a longer one
// would leave values unread that its author meant.
bool Check_Length(int position, int field, long long needed, bool single, const char *what) {
  const int element = Layouts[position].Element[field];
  const Size size = Sizes[position][element];
  const long long count = static_cast<long long>(size.m) * size.n;
  if (count == needed || (single && count == 1)) return true;
  if (single && needed > 1)
    Element_Error(position, element, "%lld values, 1 or %lld expected (%s).", count, needed, what);
  else if (count < needed)
    Element_Error(position, element, "%lld value%s, at least %lld expected (%s).", count,
                  count == 1 ? "" : "s", needed, what);
  else
    Element_Error(position, element, "%lld values, at most %lld expected (%s).", count, needed,
                  what);
  return false;
}

void Progress(void *, const char *Text) { sciprint("%s", Text); }

// Clears the argument names when the entry point returns.
struct Named_Arguments {
  Named_Arguments(const vudeviva::host::Argument_Names *names) {
    vudeviva::host::Name_Arguments(names, 3);
  }
  ~Named_Arguments() { vudeviva::host::Name_Arguments(nullptr, 0); }
};

int Price(const char *fname, const Function_Row &row) {
  const long name_length = static_cast<long>(std::strlen(fname));
  if (!checkrhs_(fname, &three, &three, name_length)) return 0;
  if (!checklhs_(fname, &one, &one, name_length)) return 0;
  const PricingMethod *pricing = Find_Pricing_Method(row.Name);
  if (pricing == nullptr) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: this library has no such pricing method.", fname);
    cerro(text);
    return 0;
  }

  const char *method_names[Max_Method_Elements];
  for (int e = 0; e < row.Count; ++e) method_names[e] = row.Elements[e].Name;
  Argument_Names[0] = {"method list", method_names, row.Count};
  Argument_Names[1] = {"Black-Scholes list", Model_Names, 7};
  Argument_Names[2] = {"option list", Option_Names, 6};
  Named_Arguments named(Argument_Names);
  std::memset(Sizes, 0, sizeof Sizes);

  // The method list.
  int method_index[Max_Method_Elements] = {};
  Read_Step method_steps[Max_Method_Elements];
  for (int e = 2; e <= row.Count; ++e) {
    const bool number = row.Elements[e - 1].Code == 'i';
    method_steps[e - 2] = {number ? "i" : "c", number ? Shape::Scalar : Shape::Text,
                           &method_index[e - 1]};
  }
  if (!Read_List(Method_Position, method_names + 1, method_steps, row.Count - 1)) return 0;
  const int repetitions = *Integers(method_index[1]);
  if (repetitions < 1) {
    Element_Error(Method_Position, Layouts[Method_Position].Element[0],
                  "at least 1 is expected, not %d.", repetitions);
    return 0;
  }

  int ld, lspot, lrate, ldiv, lvol, lcorr, mcorr, ncorr;
  if (!Read_BlackScholes_List(&ld, &lspot, &lrate, &ldiv, &lvol, &lcorr, &mcorr, &ncorr))
    return 0;
  int lpay, ldates, lmat, lbasket, lstrike;
  if (!Read_Option_List(&lpay, &ldates, &lmat, &lbasket, &lstrike)) return 0;

  const int d = *Integers(ld);
  const long long assets = d > 0 ? d : 0;
  const char *payoff = Characters(lpay);
  // With no asset the library reports the dimension; the vectors are not
  // read.
  const bool per_asset_strike = vudeviva::Strikes_Needed(payoff, d) > 1;
  if (assets > 0 &&
      (!Check_Length(Model_Position, 1, assets, false, "one per asset") ||
       !Check_Length(Model_Position, 3, assets, false, "one per asset") ||
       !Check_Length(Model_Position, 4, assets, false, "one per asset") ||
       !Check_Length(Option_Position, 3, assets, false, "one per asset") ||
       !Check_Length(Option_Position, 4, assets, !per_asset_strike,
                     per_asset_strike ? "one strike per asset for this payoff"
                     : assets > 1     ? "the strike, or one per asset"
                                      : "the strike")))
    return 0;

  // The expanded correlation, d*d x 1.
  const long long pairs = assets * assets;
  if (pairs > INT_MAX) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: stack size exceeded: position %d needs %lld cells.",
                  fname, Correlation_Position, pairs);
    cerro(text);
    return 0;
  }
  int dd = static_cast<int>(pairs), lout = 0;
  c_local = Correlation_Position;
  if (!createvar_(&c_local, "d", &dd, &one, &lout, 1)) return 0;
  if (Init_BS_Correlation(ld, lcorr, mcorr, ncorr, lout) != 0) return 0;

  // The message buffer.
  int lmsg = 0;
  c_local = Message_Position;
  if (!createvar_(&c_local, "c", &Length_Max, &one, &lmsg, 1)) return 0;

  // The price vectors.
  int rows = repetitions;
  const int prices = (pricing->Has_BPrice ? 1 : 0) + (pricing->Has_FPrice ? 1 : 0);
  int lprice[2] = {0, 0};
  for (int k = 0; k < prices; ++k) {
    c_local = Price_Position + k;
    if (!createvar_(&c_local, "d", &rows, &one, &lprice[k], 1)) return 0;
  }

  // The result list: names, prices, message.
  const int result = Price_Position + prices;
  const int elements = prices + 2;
  const char *fields[4] = {pricing->Type_Name};
  int f = 1;
  if (pricing->Has_BPrice) fields[f++] = "BPrice";
  if (pricing->Has_FPrice) fields[f++] = "FPrice";
  fields[f] = "Message";
  int lresult = 0;
  c_local = result;
  if (!createvar_(&c_local, "tl", &elements, &one, &lresult, 1)) return 0;
  c1_local = 1;
  if (!createlistvarfromptr_(&c_local, &c1_local, "S", &one, &elements, fields, 1)) return 0;
  double *price_values[2] = {nullptr, nullptr};
  for (int k = 0; k < prices; ++k) {
    int lr = 0, la = lprice[k];
    c1_local = 2 + k;
    if (!createlistvarfrom_(&c_local, &c1_local, "d", &rows, &one, &lr, &la, 1)) return 0;
    price_values[k] = Doubles(la);
  }

  // The repetitions.
  MethodParameters method{};
  for (int e = 2; e <= row.Count; ++e) {
    const Method_Element &m = row.Elements[e - 1];
    if (m.Number != nullptr) method.*m.Number = *Integers(method_index[e - 1]);
    if (m.Text != nullptr) method.*m.Text = Characters(method_index[e - 1]);
  }
  const BlackScholesParameters model = {d, Doubles(lspot), *Doubles(lrate), Doubles(ldiv),
                                        Doubles(lvol), Doubles(lout)};
  const OptionParameters option = {payoff, *Doubles(lmat), *Integers(ldates), Doubles(lbasket),
                                   Doubles(lstrike)};
  PricingResult priced = Run_Repetitions(pricing, &method, &model, &option, Progress, nullptr);
  const double *computed[2] = {pricing->Has_BPrice ? priced.BPrice : priced.FPrice,
                               priced.FPrice};
  const int count = priced.Number_Prices < rows ? priced.Number_Prices : rows;
  for (int k = 0; k < prices; ++k)
    if (computed[k] != nullptr)
      for (int i = 0; i < count; ++i) price_values[k][i] = computed[k][i];
  char *buffer = Characters(lmsg);
  const std::size_t text = strnlen(priced.Message, VUDEVIVA_LENGTH_MAX - 1);
  std::memcpy(buffer, priced.Message, text);
  buffer[text] = '\0';
  Free_PricingResult(&priced);

  int length = static_cast<int>(std::strlen(buffer)), lr = 0, la = lmsg;
  c1_local = elements;
  if (!createlistvarfrom_(&c_local, &c1_local, "c", &length, &one, &lr, &la, 1)) return 0;

  intersci_[vudeviva::host::Intersci_Output] = result;
  return 0;
}

}  // namespace

extern "C" {

int vured_bama(const char *fname) { return Price(fname, Bama); }
int vured_brgl(const char *fname) { return Price(fname, Brgl); }
int vured_loscb(const char *fname) { return Price(fname, Loscb); }
int vured_loscbn(const char *fname) { return Price(fname, Loscbn); }
int vured_loscbh(const char *fname) { return Price(fname, Loscbh); }
int vured_raq(const char *fname) { return Price(fname, Raq); }
int vured_tsrob(const char *fname) { return Price(fname, Tsrob); }
int vured_qopt(const char *fname) { return Price(fname, Qopt); }

}  // extern "C"
