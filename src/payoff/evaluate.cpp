// The evaluator of payoff formulas: the built-in functions and constants of
// the language, the power operator and the walk of the tree, once per
// simulated state. It runs millions of times per pricing and allocates
// nothing.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "payoff/formula.hpp"
#include "vudeviva.h"

namespace vudeviva::formula {
namespace {

// ---------------------------------------------------------------------------
// Built-in functions and constants
// ---------------------------------------------------------------------------

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Exp(double x) { return std::exp(x); }
double Log10(double x) { return std::log10(x); }
double Ln(double x) { return std::log(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Cosh(double x) { return std::cosh(x); }
double Sinh(double x) { return std::sinh(x); }
double Tanh(double x) { return std::tanh(x); }
double Abs(double x) { return std::fabs(x); }

double trc(double x) { return std::floor(x); }
double dec(double x) { return x - std::floor(x); }

// The inverse hyperbolic functions by their logarithmic formulas, in
// extended precision.
double acosh(double x) {
  long double y = x;
  return static_cast<double>(std::log(y + std::sqrt(y * y - 1.0L)));
}
double asinh(double x) {
  long double y = x;
  return static_cast<double>(std::log(y + std::sqrt(y * y + 1.0L)));
}
double atanh(double x) {
  long double y = x;
  return static_cast<double>(0.5L * std::log((1.0L + y) / (1.0L - y)));
}

// The first of equal extremes is kept; a NaN never replaces the running value.
double maximum(int n, const double *v) {
  double m = v[0];
  for (int i = 1; i < n; ++i)
    if (v[i] > m) m = v[i];
  return m;
}
double minimum(int n, const double *v) {
  double m = v[0];
  for (int i = 1; i < n; ++i)
    if (v[i] < m) m = v[i];
  return m;
}
// 1 when the arguments are strictly increasing; a single argument is.
double indicatrice(int n, const double *v) {
  for (int i = 0; i + 1 < n; ++i)
    if (!(v[i] < v[i + 1])) return 0.0;
  return 1.0;
}

double bidon() { return 0.0; }
double Bidon_Entry(double) { return bidon(); }

const Fonction _NomsFonctions[Function_Count] = {
    {"sin", 'f', 1, Sin, nullptr},
    {"cos", 'f', 1, Cos, nullptr},
    {"tan", 'f', 1, Tan, nullptr},
    {"tg", 'f', 1, Tan, nullptr},
    {"asin", 'f', 1, Asin, nullptr},
    {"arcsin", 'f', 1, Asin, nullptr},
    {"arccos", 'f', 1, Acos, nullptr},
    {"acos", 'f', 1, Acos, nullptr},
    {"atan", 'f', 1, Atan, nullptr},
    {"arctan", 'f', 1, Atan, nullptr},
    {"exp", 'f', 1, Exp, nullptr},
    {"log", 'f', 1, Log10, nullptr},
    {"ln", 'f', 1, Ln, nullptr},
    {"rac", 'f', 1, Sqrt, nullptr},
    {"sqrt", 'f', 1, Sqrt, nullptr},
    {"cosh", 'f', 1, Cosh, nullptr},
    {"ch", 'f', 1, Cosh, nullptr},
    {"acosh", 'f', 1, acosh, nullptr},
    {"argch", 'f', 1, acosh, nullptr},
    {"sinh", 'f', 1, Sinh, nullptr},
    {"sh", 'f', 1, Sinh, nullptr},
    {"asinh", 'f', 1, asinh, nullptr},
    {"argsh", 'f', 1, asinh, nullptr},
    {"tanh", 'f', 1, Tanh, nullptr},
    {"th", 'f', 1, Tanh, nullptr},
    {"atanh", 'f', 1, atanh, nullptr},
    {"argth", 'f', 1, atanh, nullptr},
    {"Abs", 'f', 1, Abs, nullptr},
    {"E", 'f', 1, trc, nullptr},
    {"trc", 'f', 1, trc, nullptr},
    {"dec", 'f', 1, dec, nullptr},
    {"max", 'l', -1, nullptr, maximum},
    {"min", 'l', -1, nullptr, minimum},
    {"ind", 'l', -1, nullptr, indicatrice},
    // Free entries: an empty name can never be written in a formula.
    {"", 'f', 1, Bidon_Entry, nullptr},
    {"", 'f', 1, Bidon_Entry, nullptr},
    {"", 'f', 1, Bidon_Entry, nullptr},
    {"", 'f', 1, Bidon_Entry, nullptr},
    {"", 'f', 1, Bidon_Entry, nullptr},
    {"", '\0', 0, nullptr, nullptr},
};

Constante _NomsConstantes[Constant_Count] = {
    {"pi", 3.141592}, {"e", 2.718281828}, {"", 0.0}, {"", 0.0}, {"", 0.0}};

// Variables of the evaluation: the d prices, then the declared values.
double _TbVAR[Variable_Capacity];

// ---------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------

bool Definie(const Node *node) { return node != nullptr && node->defined; }
double ValeurExp(const Node *node) { return Definie(node) ? node->value : 0.0; }

// x^y for x != 0: binary exponentiation for integral exponents, 2^(y log2 x)
// otherwise, all in long double.
double Puissance(double x, double y) {
  long double base = x;
  // 2^63: beyond it (and for a NaN) there is no 64-bit truncation. A NaN is
  // not integral; the larger exponents are, and the library power handles
  // them.
  constexpr double Int64_Bound = 9223372036854775808.0;
  if (std::isnan(y)) return static_cast<double>(std::exp2(y * std::log2(base)));
  if (!(std::fabs(y) < Int64_Bound)) return static_cast<double>(std::pow(base, y));
  std::int64_t p = static_cast<std::int64_t>(y);
  if (y != static_cast<double>(p)) return static_cast<double>(std::exp2(y * std::log2(base)));
  if (p == 0) return 1.0;
  if (p < 0) {
    base = 1.0L / base;
    p = -p;
  }
  long double r = 1.0L;
  for (;;) {
    if (p & 1) r *= base;
    p /= 2;
    if (p == 0) break;
    base *= base;
  }
  return static_cast<double>(r);
}

void _Evaluer(Node *node);

// A node whose operands are not all defined stays as it is (undefined on
// its first evaluation). The cases that keep the node's last value return
// without marking it defined.
void Evaluate_Binary(Node *node, Node *left, Node *right) {
  _Evaluer(left);
  _Evaluer(right);
  if (!Definie(left) || !Definie(right)) return;
  const double a = ValeurExp(left);
  const double b = ValeurExp(right);
  switch (node->kind) {
    case Addition_Node: node->value = a + b; break;
    case Subtraction_Node: node->value = a - b; break;
    case Multiplication_Node: node->value = a * b; break;
    case Division_Node:
      // A zero divisor keeps the last value.
      if (b == 0.0) return;
      node->value = a / b;
      break;
    default:
      // A negative base with a zero exponent keeps the last value.
      if (a < 0.0 && b == 0.0) return;
      node->value = a == 0.0 ? 0.0 : Puissance(a, b);
      break;
  }
  node->defined = true;
}

void Evaluate_Negation(Node *node, Node *operand) {
  _Evaluer(operand);
  if (!Definie(operand)) return;
  node->value = -operand->value;
  node->defined = true;
}

void Evaluate_Square(Node *node, Node *operand) {
  _Evaluer(operand);
  if (!Definie(operand)) return;
  const double x = ValeurExp(operand);
  node->value = x == 0.0 ? 0.0 : x * x;
  node->defined = true;
}

// Every argument is evaluated; the function runs only when all are defined.
void Evaluate_Function(Node *node, Node *first) {
  double arguments[Argument_Capacity] = {};
  int count = 0;
  bool defined = true;
  for (Node *argument = first; argument != nullptr; argument = argument->next) {
    _Evaluer(argument);
    if (count < Argument_Capacity) arguments[count++] = argument->value;
    if (!argument->defined) defined = false;
  }
  node->defined = defined;
  if (!defined) return;
  if (node->kind == Fixed_Function_Node) {
    if (node->fixed != nullptr) node->value = node->fixed(arguments[0]);
  } else if (node->variable != nullptr && count > 0) {
    node->value = node->variable(count, arguments);
  }
}

void _Evaluer(Node *node) {
  if (node == nullptr) return;
  Node *left = node->first;
  Node *right = left != nullptr ? left->next : nullptr;
  switch (node->kind) {
    case Variable_Node:
      node->value = _TbVAR[node->index];
      node->defined = true;
      break;
    case Number_Node: break;
    case Addition_Node:
    case Subtraction_Node:
    case Multiplication_Node:
    case Division_Node:
    case Power_Node: Evaluate_Binary(node, left, right); break;
    case Negation_Node: Evaluate_Negation(node, left); break;
    case Square_Node: Evaluate_Square(node, left); break;
    case Fixed_Function_Node:
    case Variable_Function_Node: Evaluate_Function(node, left); break;
    default: break;
  }
}

bool Nonzero_Number(const Node *node) {
  return node != nullptr && node->kind == Number_Node && node->defined && node->value != 0.0;
}

bool Number_Not_Negative(const Node *node) {
  return node != nullptr && node->kind == Number_Node && node->defined && !(node->value < 0.0);
}

// The value Evaluate gives a node of a tree that keeps no value: every node
// is computed at every evaluation, from the same operands in the same order.
double Value_Alone(const Node *node, const double *Prices, int d, const double *Declared) {
  const Node *left = node->first;
  const Node *right = left != nullptr ? left->next : nullptr;
  switch (node->kind) {
    case Variable_Node:
      return node->index < d ? Prices[node->index] : Declared[node->index - d];
    case Number_Node: return node->value;
    case Addition_Node:
    case Subtraction_Node:
    case Multiplication_Node:
    case Division_Node:
    case Power_Node: {
      const double a = Value_Alone(left, Prices, d, Declared);
      const double b = Value_Alone(right, Prices, d, Declared);
      switch (node->kind) {
        case Addition_Node: return a + b;
        case Subtraction_Node: return a - b;
        case Multiplication_Node: return a * b;
        case Division_Node: return a / b;
        default: return a == 0.0 ? 0.0 : Puissance(a, b);
      }
    }
    case Negation_Node: return -Value_Alone(left, Prices, d, Declared);
    case Square_Node: {
      const double x = Value_Alone(left, Prices, d, Declared);
      return x == 0.0 ? 0.0 : x * x;
    }
    default: {  // functions
      double arguments[Argument_Capacity] = {};
      int count = 0;
      for (const Node *argument = left; argument != nullptr; argument = argument->next) {
        const double v = Value_Alone(argument, Prices, d, Declared);
        if (count < Argument_Capacity) arguments[count++] = v;
      }
      if (node->kind == Fixed_Function_Node)
        return node->fixed != nullptr ? node->fixed(arguments[0]) : node->value;
      return node->variable != nullptr && count > 0 ? node->variable(count, arguments)
                                                    : node->value;
    }
  }
}

}  // namespace

bool Keeps_Values(const Node *node, int d, int count) {
  if (node == nullptr) return true;
  const Node *left = node->first;
  const Node *right = left != nullptr ? left->next : nullptr;
  switch (node->kind) {
    case Variable_Node: return node->index < 0 || node->index >= d + count;
    case Number_Node: return !node->defined;
    case Addition_Node:
    case Subtraction_Node:
    case Multiplication_Node:
      return right == nullptr || Keeps_Values(left, d, count) || Keeps_Values(right, d, count);
    case Division_Node:
      return right == nullptr || !Nonzero_Number(right) || Keeps_Values(left, d, count);
    case Power_Node:
      return right == nullptr || !(Nonzero_Number(right) || Number_Not_Negative(left)) ||
             Keeps_Values(left, d, count) || Keeps_Values(right, d, count);
    case Negation_Node:
    case Square_Node: return Keeps_Values(left, d, count);
    case Fixed_Function_Node:
    case Variable_Function_Node:
      for (const Node *argument = left; argument != nullptr; argument = argument->next)
        if (Keeps_Values(argument, d, count)) return true;
      return false;
    default: return true;
  }
}

double Evaluate_Alone(const Node *Root, const double *Prices, int d, const double *Declared) {
  return Value_Alone(Root, Prices, d, Declared);
}

int Find_Function(const char *Name) {
  for (int i = 0; i < Function_Count; ++i)
    if (std::strcmp(_NomsFonctions[i].Nom, Name) == 0) return i;
  return -1;
}

const Fonction &Function_Entry(int Index) { return _NomsFonctions[Index]; }

const Constante *Find_Constant(const char *Name) {
  for (const Constante &c : _NomsConstantes)
    if (std::strcmp(c.Nom, Name) == 0) return &c;
  return nullptr;
}

double Evaluate(Node *Root, const double *Prices, int d, const double *Declared, int count) {
  for (int j = 0; j < d; ++j) _TbVAR[j] = Prices[j];
  for (int k = 0; k < count; ++k) _TbVAR[d + k] = Declared[k];
  _Evaluer(Root);
  return Root->value;
}

}  // namespace vudeviva::formula

extern "C" int AjouterConstante(const char *Name, double Value) {
  using vudeviva::formula::_NomsConstantes;
  // A name that does not fit an entry is refused. An empty one is stored like
  // any other and leaves its entry free.
  if (Name == nullptr ||
      strnlen(Name, sizeof _NomsConstantes[0].Nom) >= sizeof _NomsConstantes[0].Nom)
    return 0;
  for (auto &c : _NomsConstantes) {
    if (c.Nom[0] == '\0') {
      std::strcpy(c.Nom, Name);
      c.Valeur = Value;
      return 1;
    }
  }
  return 0;
}
