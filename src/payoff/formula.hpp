// Payoff formulas inside the payoff layer: the expression tree, the limits
// of the language, and what the three parts of the compiler give each other.
//
//   compile.cpp   declarations, the two passes of Compilation, the compiled
//                 formula (ComputePayOff, KillFormulae)
//   parser.cpp    scanner and recursive-descent parser: one pass of the
//                 expression into a tree
//   evaluate.cpp  built-in functions and constants, power, tree evaluation
#ifndef VUDEVIVA_PAYOFF_FORMULA_HPP
#define VUDEVIVA_PAYOFF_FORMULA_HPP

#include <cstddef>

namespace vudeviva::formula {

// ---------------------------------------------------------------------------
// Limits
// ---------------------------------------------------------------------------

constexpr std::size_t Formula_Capacity = 999;     // whole text
constexpr std::size_t Expression_Capacity = 254;  // expression part
constexpr int Name_Capacity = 19;                 // identifiers and declared names
constexpr std::size_t Value_Capacity = 20;        // declared value text
constexpr int Declaration_Capacity = 100;
constexpr int Ident_Capacity = 20;  // identifier table, also d + used declared names
constexpr int Argument_Capacity = 10;
constexpr int Variable_Capacity = 25;
constexpr int Function_Count = 40;
constexpr int Constant_Count = 5;

// ---------------------------------------------------------------------------
// Expression tree
// ---------------------------------------------------------------------------

enum Node_Kind : int {
  Variable_Node = 0,
  Fixed_Function_Node = 1,
  Variable_Function_Node = 2,
  Number_Node = 3,
  Addition_Node = 4,
  Negation_Node = 6,
  Subtraction_Node = 7,
  Multiplication_Node = 8,
  Division_Node = 9,
  Power_Node = 10,
  Square_Node = 11,
};

using Fixed_Function = double (*)(double);
using Variable_Function = double (*)(int, const double *);

// The tree carries resolved variable indices and function pointers, so that
// an evaluation allocates nothing and looks nothing up.
struct Node {
  int kind;
  int index;  // variable index, or function index
  Fixed_Function fixed;
  Variable_Function variable;
  double value;  // a number, or the last value evaluated
  bool defined;
  int arity;
  Node *first;  // left operand, single operand, or first argument
  Node *next;   // next operand or argument of the parent
};

// ---------------------------------------------------------------------------
// Built-in functions and constants (evaluate.cpp)
// ---------------------------------------------------------------------------

struct Fonction {
  char Nom[20];
  char Genre;  // 'f' fixed arity, 'l' variable arity
  int Arite;
  Fixed_Function Fixe;
  Variable_Function Liste;
};

struct Constante {
  char Nom[20];
  double Valeur;
};

// Index of the first function entry of that name, or -1.
int Find_Function(const char *Name);
const Fonction &Function_Entry(int Index);
// The first constant entry of that name, or nullptr.
const Constante *Find_Constant(const char *Name);

// Evaluates the tree with the d prices as variables 0 ... d-1 and the
// `count` declared values after them; the value of the root.
double Evaluate(Node *Root, const double *Prices, int d, const double *Declared, int count);

// Can an evaluation of the tree leave a node at the value of an earlier one?
// A division whose divisor is not a non-zero number, a power whose base is
// not a number >= 0 and whose exponent is not a non-zero number (a negative
// base with a zero exponent keeps the last value), and every node above
// them can; so can a node that is not fully formed, or a variable beyond
// the d prices and `count` declared values. A tree without any such node
// gives each evaluation a value that depends on that evaluation's prices
// alone.
bool Keeps_Values(const Node *Root, int d, int count);

// For a tree that keeps no value: what Evaluate returns, computed without
// writing into the tree or any shared table, so that several threads may
// evaluate the tree at once.
double Evaluate_Alone(const Node *Root, const double *Prices, int d, const double *Declared);

// ---------------------------------------------------------------------------
// One pass of the parser (parser.cpp)
// ---------------------------------------------------------------------------

// The compiler's error codes and their texts.
enum class Error_Code : int {
  Illegal_Char = 0,
  Name_Too_Long = 1,
  Too_Many_Variables = 2,
  Opening_Parenthesis_Expected = 3,
  Closing_Parenthesis_Expected = 4,
  Arity = 5,
  Incomplete_Expression = 6,
  Syntax = 7,
};
const char *Error_Text(Error_Code Code);

// One pass over Expression (at most Expression_Capacity characters, checked
// by the caller). The names of List (separated by ';' or ',') take the first
// identifier slots, in order. The new tree replaces the one in Root; the
// pass's message (or the memory error) is appended to Error. Position is
// where the scan stopped. 1 when the expression parsed, else 0.
int Compiler(const char *List, const char *Expression, Node *&Root, int &Position, char *Error);

// The identifier table of the last pass, in order of first appearance.
int Identifier_Count();
const char *Identifier(int Index);

// Releases a tree (nullptr is nothing).
void Release_Tree(Node *Root);

// ---------------------------------------------------------------------------
// Character classes
// ---------------------------------------------------------------------------

inline bool alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool num(char c) { return c >= '0' && c <= '9'; }
inline bool alphanum(char c) { return alpha(c) || num(c); }

inline bool Chaine_Alpha(const char *text) {
  for (; *text != '\0'; ++text)
    if (!alpha(*text)) return false;
  return true;
}
inline bool Chaine_Num(const char *text) {
  for (; *text != '\0'; ++text)
    if (!num(*text)) return false;
  return true;
}

}  // namespace vudeviva::formula

#endif
