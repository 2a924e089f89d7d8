// The payoff formula compiler: the declarations before "@", the two passes
// of the parser over the expression (the first collects the identifiers,
// the second resolves them to fixed variable indices), and the compiled
// formula that ComputePayOff evaluates.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/message.hpp"
#include "payoff/formula.hpp"
#include "payoff/payoff.hpp"
#include "vudeviva.h"

namespace vudeviva::formula {
namespace {

const char *const Formula_Too_Long = "#Compilation payoff error : formula too long";
const char *const Identifier_Error = "#Identifier compilation error : ";

// ---------------------------------------------------------------------------
// The compiled formula
// ---------------------------------------------------------------------------

Node *PayOff_Exp = nullptr;
double Array_Of_Var[Ident_Capacity];  // values of the declared names it uses
int Number_Used_Var = 0;
int BS_Dim = 0;
// Set by a successful compilation only: a partial tree left by a failed one
// is never evaluated.
bool Formula_Ready = false;
// Whether the compiled tree can keep a node's value from one evaluation to
// the next (then its evaluations must follow the callers' order).
bool Formula_Keeps = true;

// ComputePayOff for a tree that keeps no value: nothing shared is written.
double ComputePayOff_Alone(const double *Prices) {
  if (!Formula_Ready || PayOff_Exp == nullptr) return 0.0;
  return Evaluate_Alone(PayOff_Exp, Prices, BS_Dim, Array_Of_Var);
}

// Cuts `cursor` at `delimiter` the way strtok does: skips leading
// delimiters, terminates the piece in place and returns it, or nullptr when
// nothing is left.
char *Next_Piece(char *&cursor, char delimiter) {
  while (*cursor == delimiter) ++cursor;
  if (*cursor == '\0') return nullptr;
  char *piece = cursor;
  while (*cursor != '\0' && *cursor != delimiter) ++cursor;
  if (*cursor == delimiter) *cursor++ = '\0';
  return piece;
}

// ---------------------------------------------------------------------------
// Declarations
// ---------------------------------------------------------------------------

// Digits, optionally one "." and more digits (a third "." piece is not
// examined); the value is the usual decimal reading of the text.
int Numerical(const char *Text, double *Value) {
  *Value = 0.0;
  char copy[Value_Capacity + 1];
  std::size_t length = strnlen(Text, Value_Capacity);
  std::memcpy(copy, Text, length);
  copy[length] = '\0';
  char *cursor = copy;
  char *first = Next_Piece(cursor, '.');
  if (first == nullptr || !Chaine_Num(first)) return 0;
  char *second = Next_Piece(cursor, '.');
  if (second != nullptr && !Chaine_Num(second)) return 0;
  // from_chars reads like strtod but ignores the locale.
  double v = 0.0;
  auto result = std::from_chars(Text, Text + length, v, std::chars_format::fixed);
  if (result.ec == std::errc()) *Value = v;
  return 1;
}

struct Declaration {
  char Name[Name_Capacity + 1];
  double Value;
  bool Used;
};

bool Is_Function_Name(const char *name) { return Find_Function(name) >= 0; }
bool Is_Constant_Name(const char *name) { return Find_Constant(name) != nullptr; }

// "s" followed by an asset number; among alphabetic names only "s" itself.
bool Names_A_Stock(const char *name) { return name[0] == 's' && Chaine_Num(name + 1); }

void Identifier_Message(char *Error, const char *before, const char *text, const char *after) {
  Append(Error, Identifier_Error);
  Append(Error, before);
  Append(Error, text);
  Append(Error, after);
}

// Checks one declaration item and stores it; false after appending the
// message of the first check that fails.
bool Declare(char *Error, char *item, Declaration *table, int &count) {
  char *cursor = item;
  char *name = Next_Piece(cursor, '=');
  char *value = name != nullptr ? Next_Piece(cursor, '=') : nullptr;
  if (name == nullptr) {
    Identifier_Message(Error, "arity error for symbol = ", "", "");
    return false;
  }
  if (value == nullptr) {
    Identifier_Message(Error, "arity error for symbol = (", name, ")");
    return false;
  }
  if (!Chaine_Alpha(name)) {
    Identifier_Message(Error, "identifier ", name, " is not alphabetic.");
    return false;
  }
  if (std::strlen(name) > static_cast<std::size_t>(Name_Capacity)) {
    Append(Error, Error_Text(Error_Code::Name_Too_Long));
    return false;
  }
  if (std::strlen(value) > Value_Capacity) {
    Identifier_Message(Error, "identifier ", value, "is too long.");
    return false;
  }
  double number = 0.0;
  if (!Numerical(value, &number)) {
    Identifier_Message(Error, "bad number format (", value, ")");
    return false;
  }
  if (Is_Function_Name(name)) {
    Identifier_Message(Error, "identifier ", name, " is a reserved function identifier.");
    return false;
  }
  if (Is_Constant_Name(name)) {
    Identifier_Message(Error, "identifier ", name, " is a reserved constant identifier.");
    return false;
  }
  if (Names_A_Stock(name)) {
    Identifier_Message(Error, "declaring stock ", name, " is not permitted");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(table[i].Name, name) == 0) {
      Identifier_Message(Error, "duplicate identifier (", name, ")");
      return false;
    }
  }
  if (count >= Declaration_Capacity) {
    Append(Error, Error_Text(Error_Code::Too_Many_Variables));
    return false;
  }
  std::strcpy(table[count].Name, name);
  table[count].Value = number;
  table[count].Used = false;
  ++count;
  return true;
}

// "s1" ... "sd", written exactly as "s%d" writes them (no sign, no leading
// zero).
bool Is_Price(const char *name, int d) {
  if (name[0] != 's' || name[1] < '1' || name[1] > '9') return false;
  long long index = 0;
  for (const char *p = name + 1; *p != '\0'; ++p) {
    if (!num(*p) || p - name > 10) return false;
    index = index * 10 + (*p - '0');
  }
  return index <= d;
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// The steps of Compilation
// ---------------------------------------------------------------------------

// Cuts the formula at "@": with one part it is the expression, with two the
// declarations and the expression. False (and the message) when nothing is
// left or the expression is too long.
bool Split_Formula(char *Error, char *text, char *&declarations, const char *&expression) {
  char *cursor = text;
  char *first = Next_Piece(cursor, '@');
  if (first == nullptr) {
    Append(Error, "#Identifier compilation error : arity error for symbol @ ");
    return false;
  }
  char *second = Next_Piece(cursor, '@');
  declarations = second != nullptr ? first : nullptr;
  expression = second != nullptr ? second : first;
  if (std::strlen(expression) > Expression_Capacity) {
    Append(Error, Formula_Too_Long);
    return false;
  }
  return true;
}

// The items of the declaration part, separated by ";", each checked and
// stored in order; false at the first that fails.
bool Read_Declarations(char *Error, char *declarations, Declaration *table, int &count) {
  if (declarations == nullptr) return true;
  char *items = declarations;
  while (char *item = Next_Piece(items, ';'))
    if (!Declare(Error, item, table, count)) return false;
  return true;
}

// Every identifier of the first pass must be a price or a declared name;
// the declared names met are marked used. False at the first that is
// neither, and when the prices and the used names do not fit the table.
bool Resolve_Identifiers(char *Error, int d, Declaration *table, int count) {
  for (int i = 0; i < Identifier_Count(); ++i) {
    const char *name = Identifier(i);
    if (Is_Price(name, d)) continue;
    bool declared = false;
    for (int k = 0; k < count; ++k) {
      if (std::strcmp(table[k].Name, name) == 0) {
        table[k].Used = true;
        declared = true;
      }
    }
    if (!declared) {
      Append_Named(Error,
                   "#PayOff compilation error : unknown identifier or out of Black&Scholes "
                   "dimension stock ",
                   name);
      return false;
    }
  }
  int used = 0;
  for (int k = 0; k < count; ++k)
    if (table[k].Used) ++used;
  if (d > Ident_Capacity - used) {
    Append(Error, Error_Text(Error_Code::Too_Many_Variables));
    return false;
  }
  return true;
}

// The variables of the second pass, in the order of their indices: the
// prices s1 ... sd, then the used declared names. Writes their list
// (separated by ";") and the declared values; returns how many are used.
int Variable_List(int d, const Declaration *table, int count, char *list, double *values) {
  std::size_t at = 0;
  auto add = [&](const char *name) {
    if (at > 0) list[at++] = ';';
    std::size_t n = std::strlen(name);
    std::memcpy(list + at, name, n);
    at += n;
  };
  for (int j = 1; j <= d; ++j) {
    char name[8];
    std::snprintf(name, sizeof name, "s%d", j);
    add(name);
  }
  int number_used = 0;
  for (int k = 0; k < count; ++k) {
    if (!table[k].Used) continue;
    add(table[k].Name);
    values[number_used++] = table[k].Value;
  }
  list[at] = '\0';
  return number_used;
}

}  // namespace
}  // namespace vudeviva::formula

extern "C" {

int Compilation(const char *Formula, char *Error, int BS_Dimension) {
  using namespace vudeviva;
  using namespace vudeviva::formula;
  Formula_Ready = false;
  char scratch[VUDEVIVA_LENGTH_MAX];
  if (Error == nullptr) {
    scratch[0] = '\0';
    Error = scratch;
  }
  if (Formula == nullptr) Formula = "";
  // A negative dimension has no prices; the declared values then start at 0.
  const int d = BS_Dimension < 0 ? 0 : BS_Dimension;

  std::size_t length = strnlen(Formula, Formula_Capacity + 1);
  if (length > Formula_Capacity) {
    Append(Error, Formula_Too_Long);
    return 0;
  }
  char text[Formula_Capacity + 1];
  std::memcpy(text, Formula, length);
  text[length] = '\0';

  char *declarations = nullptr;
  const char *expression = nullptr;
  if (!Split_Formula(Error, text, declarations, expression)) return 0;
  Declaration table[Declaration_Capacity];
  int count = 0;
  if (!Read_Declarations(Error, declarations, table, count)) return 0;

  // The first pass is judged by the whole buffer, earlier messages included.
  int position = 0;
  Compiler("", expression, PayOff_Exp, position, Error);
  if (Failed(Error)) return 0;
  if (!Resolve_Identifiers(Error, d, table, count)) return 0;

  char list[Ident_Capacity * (Name_Capacity + 1) + 1];
  double values[Ident_Capacity];
  const int number_used = Variable_List(d, table, count, list, values);
  if (!Compiler(list, expression, PayOff_Exp, position, Error)) return 0;

  std::memcpy(Array_Of_Var, values, sizeof(double) * static_cast<std::size_t>(number_used));
  Number_Used_Var = number_used;
  BS_Dim = d;
  Formula_Keeps = Keeps_Values(PayOff_Exp, d, number_used);
  Formula_Ready = true;
  return 1;
}

void KillFormulae(void) {
  using namespace vudeviva::formula;
  Release_Tree(PayOff_Exp);
  PayOff_Exp = nullptr;
  Formula_Ready = false;
}

}  // extern "C"

PayoffFunction vudeviva::Concurrent_Formula() {
  using namespace vudeviva::formula;
  return Formula_Ready && PayOff_Exp != nullptr && !Formula_Keeps ? ComputePayOff_Alone : nullptr;
}

extern "C" {

double ComputePayOff(const double *Prices) {
  using namespace vudeviva::formula;
  if (!Formula_Ready || PayOff_Exp == nullptr) return 0.0;
  return Evaluate(PayOff_Exp, Prices, BS_Dim, Array_Of_Var, Number_Used_Var);
}

}  // extern "C"
