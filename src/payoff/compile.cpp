// Payoff formulas: the compiler (declarations, scanner, recursive-descent
// parser building an expression tree) and the evaluator that walks the tree
// once per simulated state.
//
// The evaluator runs millions of times per pricing, so the tree carries
// resolved variable indices and function pointers, and evaluation allocates
// nothing. Every fixed-size buffer below is guarded by a capacity check at
// the point where text enters it.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "vudeviva.h"

namespace vudeviva {
namespace {

// ---------------------------------------------------------------------------
// Capacities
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

struct Node {
  int kind;
  int index;
  Fixed_Function fixed;
  Variable_Function variable;
  double value;
  bool defined;
  int arity;
  Node *first;  // left operand, single operand, or first argument
  Node *next;   // next operand or argument of the parent
};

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

struct Fonction {
  char Nom[20];
  char Genre;  // 'f' fixed arity, 'l' variable arity
  int Arite;
  Fixed_Function Fixe;
  Variable_Function Liste;
};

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

struct Constante {
  char Nom[20];
  double Valeur;
};

Constante _NomsConstantes[Constant_Count] = {
    {"pi", 3.141592}, {"e", 2.718281828}, {"", 0.0}, {"", 0.0}, {"", 0.0}};

// ---------------------------------------------------------------------------
// Compiled formula and evaluation state
// ---------------------------------------------------------------------------

Node *PayOff_Exp = nullptr;
double Array_Of_Var[Ident_Capacity];
int Number_Used_Var = 0;
int BS_Dim = 0;
// Set by a successful compilation only: a partial tree left by a failed one
// is never evaluated.
bool Formula_Ready = false;

double _TbVAR[Variable_Capacity];

// ---------------------------------------------------------------------------
// Scanner and compiler state
// ---------------------------------------------------------------------------

enum Token : int {
  Fin = 0,
  Erreur = 1,
  Ouvrante = 2,
  Fermante = 3,
  Identificateur = 4,
  Nombre = 5,
  Separateur = 7,
  NomFonction = 8,
  Plus = 9,
  Moins = 10,
  Mult = 11,
  Div = 12,
  MoinsUnaire = 13,
  Exposant = 15,
  Carre = 16,
};

constexpr unsigned char Square_Byte = 0xB2;

char _Texte[Expression_Capacity + 1];
int IndiceTexte = 0;
int TMC = Fin;
char MotCourant[Name_Capacity + 1];
float NombreCourant = 0.0f;
int NumeroFonction = 0;
int NumeroIdent = 0;

char _TbIdent[Ident_Capacity][Name_Capacity + 1];
int NbIdent = 0;

char MSGE[255];
int TER = -1;
bool Node_Failure = false;

const char *const Messages_Erreur[] = {
    "#Compilation payoff error : Illegal char",
    "#Compilation payoff error : too long variable name",
    "#Compilation payoff error : too many variables",
    "#Compilation payoff error : waiting for opening parenthesis",
    "#Compilation payoff error : waiting for closing parenthesis",
    "#Compilation payoff error : arity error",
    "#Compilation payoff error : incomplete expression",
    "#Compilation payoff error : syntax error",
};
const char *const Message_Inconnu = "#Compilation payoff error : unknown error";
const char *const Formula_Too_Long = "#Compilation payoff error : formula too long";
const char *const Identifier_Error = "#Identifier compilation error : ";

// ---------------------------------------------------------------------------
// Character classes
// ---------------------------------------------------------------------------

bool alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool num(char c) { return c >= '0' && c <= '9'; }
bool alphanum(char c) { return alpha(c) || num(c); }

bool Chaine_Alpha(const char *text) {
  for (; *text != '\0'; ++text)
    if (!alpha(*text)) return false;
  return true;
}
bool Chaine_Num(const char *text) {
  for (; *text != '\0'; ++text)
    if (!num(*text)) return false;
  return true;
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
// Tree nodes
// ---------------------------------------------------------------------------

void _Erreur(int code) {
  TMC = Erreur;
  TER = code;
  const char *text = code >= 0 && code <= 7 ? Messages_Erreur[code] : Message_Inconnu;
  std::size_t length = strnlen(text, sizeof MSGE - 1);
  std::memcpy(MSGE, text, length);
  MSGE[length] = '\0';
}

Node *nouveau() {
  Node *node = static_cast<Node *>(Allocate_Raw(sizeof(Node)));
  if (node == nullptr) {
    // The pass unwinds like on a syntax error; the memory message replaces
    // the compiler message at the end of the pass.
    Node_Failure = true;
    TMC = Erreur;
    return nullptr;
  }
  node->kind = Variable_Node;
  node->index = 0;
  node->fixed = nullptr;
  node->variable = nullptr;
  node->value = 0.0;
  node->defined = false;
  node->arity = 0;
  node->first = nullptr;
  node->next = nullptr;
  return node;
}

// Releases a subtree and the chain of its next siblings; siblings are walked
// iteratively so a long argument list costs no stack.
void Release_Tree(Node *node) {
  while (node != nullptr) {
    Release_Tree(node->first);
    Node *next = node->next;
    std::free(node);
    node = next;
  }
}

// Fills a node from the token just read.
void RenseigneExpression(Node *node) {
  switch (TMC) {
    case Identificateur:
      node->kind = Variable_Node;
      node->index = NumeroIdent;
      break;
    case Nombre:
      node->kind = Number_Node;
      node->value = static_cast<double>(NombreCourant);
      node->defined = true;
      break;
    case NomFonction: {
      const Fonction &f = _NomsFonctions[NumeroFonction];
      node->kind = f.Genre == 'l' ? Variable_Function_Node : Fixed_Function_Node;
      node->index = NumeroFonction;
      node->arity = f.Arite;
      node->fixed = f.Fixe;
      node->variable = f.Liste;
      break;
    }
    case Plus: node->kind = Addition_Node; break;
    case Moins: node->kind = Subtraction_Node; break;
    case MoinsUnaire: node->kind = Negation_Node; break;
    case Mult: node->kind = Multiplication_Node; break;
    case Div: node->kind = Division_Node; break;
    case Exposant: node->kind = Power_Node; break;
    case Carre: node->kind = Square_Node; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Scanner
// ---------------------------------------------------------------------------

bool PasAuBout() { return _Texte[IndiceTexte] != '\0'; }
bool Espace() { return _Texte[IndiceTexte] == ' '; }

void One_Char_Token(int kind) {
  MotCourant[0] = _Texte[IndiceTexte];
  MotCourant[1] = '\0';
  TMC = kind;
  ++IndiceTexte;
}

void _OuvranteMS() { One_Char_Token(Ouvrante); }
void _FermanteMS() { One_Char_Token(Fermante); }
void _OpPlusMS() { One_Char_Token(Plus); }
void _OpMoinsMS() { One_Char_Token(Moins); }
void _OpMultMS() { One_Char_Token(Mult); }
void _OpDivMS() { One_Char_Token(Div); }
void _OpExposantMS() { One_Char_Token(Exposant); }
void _OpCarreMS() { One_Char_Token(Carre); }
void _SeparateurMS() {
  One_Char_Token(Separateur);
  MotCourant[0] = ';';
}
void _MoinsUnaireMS() { TMC = MoinsUnaire; }

int Find_Ident(const char *name) {
  for (int i = 0; i < NbIdent; ++i)
    if (std::strcmp(_TbIdent[i], name) == 0) return i;
  return -1;
}

// Appends a name to the identifier table; false when the table is full.
bool Add_Ident(const char *name) {
  if (NbIdent >= Ident_Capacity) return false;
  std::size_t length = strnlen(name, Name_Capacity);
  std::memcpy(_TbIdent[NbIdent], name, length);
  _TbIdent[NbIdent][length] = '\0';
  ++NbIdent;
  return true;
}

void _IdentificateurMS() {
  int length = 0;
  while (alphanum(_Texte[IndiceTexte])) {
    if (length == Name_Capacity) {
      _Erreur(1);
      return;
    }
    MotCourant[length++] = _Texte[IndiceTexte++];
  }
  MotCourant[length] = '\0';

  for (int i = 0; i < Function_Count; ++i) {
    if (std::strcmp(_NomsFonctions[i].Nom, MotCourant) == 0) {
      TMC = NomFonction;
      NumeroFonction = i;
      return;
    }
  }
  for (int i = 0; i < Constant_Count; ++i) {
    if (std::strcmp(_NomsConstantes[i].Nom, MotCourant) == 0) {
      TMC = Nombre;
      NombreCourant = static_cast<float>(_NomsConstantes[i].Valeur);
      return;
    }
  }
  int index = Find_Ident(MotCourant);
  if (index < 0) {
    if (!Add_Ident(MotCourant)) {
      _Erreur(2);
      return;
    }
    index = NbIdent - 1;
  }
  TMC = Identificateur;
  NumeroIdent = index;
}

// Literals are read in single precision, rounding after every operation.
void _NombreMS() {
  float n = 0.0f;
  while (num(_Texte[IndiceTexte])) {
    n = n * 10.0f + static_cast<float>(_Texte[IndiceTexte] - '0');
    ++IndiceTexte;
  }
  float f = 0.0f;
  if (_Texte[IndiceTexte] == '.') {
    ++IndiceTexte;
    float c = 1.0f;
    while (num(_Texte[IndiceTexte])) {
      c = c / 10.0f;
      f = static_cast<float>(_Texte[IndiceTexte] - '0') * c + f;
      ++IndiceTexte;
    }
  }
  NombreCourant = f + n;
  MotCourant[0] = '\0';
  TMC = Nombre;
}

void MotSuivant() {
  while (Espace()) ++IndiceTexte;
  if (!PasAuBout()) {
    TMC = Fin;
    MotCourant[0] = '\0';
    return;
  }
  char c = _Texte[IndiceTexte];
  if (alpha(c)) return _IdentificateurMS();
  if (num(c)) return _NombreMS();
  switch (c) {
    case '(': return _OuvranteMS();
    case ')': return _FermanteMS();
    case '+': return _OpPlusMS();
    case '-': return _OpMoinsMS();
    case '*': return _OpMultMS();
    case '/': return _OpDivMS();
    case '^': return _OpExposantMS();
    case ',':
    case ';': return _SeparateurMS();
    default: break;
  }
  if (static_cast<unsigned char>(c) == Square_Byte) return _OpCarreMS();
  _Erreur(0);
}

// ---------------------------------------------------------------------------
// Parser. Each routine parses into `slot`, the tree link that receives what it
// builds, so every node is reachable from the root as soon as it exists and a
// failed pass leaves a tree that KillFormulae can release.
// ---------------------------------------------------------------------------

void _E(Node *&slot);

void _IdentificateurG(Node *&slot) {
  Node *node = nouveau();
  if (node == nullptr) return;
  RenseigneExpression(node);
  slot = node;
  MotSuivant();
}

void _NombreG(Node *&slot) { _IdentificateurG(slot); }

void _ExprArithG(Node *&slot) {
  MotSuivant();
  _E(slot);
  // Also raised while unwinding from an inner error.
  if (TMC != Fermante) {
    _Erreur(4);
    return;
  }
  MotSuivant();
}

void _FonctionG(Node *&slot) {
  Node *node = nouveau();
  if (node == nullptr) return;
  RenseigneExpression(node);
  slot = node;
  MotSuivant();
  if (TMC != Ouvrante) {
    _Erreur(3);
    return;
  }
  MotSuivant();
  int count = 0;
  Node **tail = &node->first;
  for (;;) {
    _E(*tail);
    if (*tail != nullptr) {
      ++count;
      tail = &(*tail)->next;
    }
    if (TMC != Separateur) break;
    MotSuivant();
  }
  if (TMC != Fermante) {
    _Erreur(4);
    return;
  }
  bool fixed = node->kind == Fixed_Function_Node;
  if ((fixed && count != node->arity) || count < 1 || count > Argument_Capacity) {
    _Erreur(5);
    return;
  }
  node->arity = count;
  MotSuivant();
}

void _G(Node *&slot) {
  switch (TMC) {
    case Erreur: return;
    case Ouvrante: return _ExprArithG(slot);
    case Identificateur: return _IdentificateurG(slot);
    case Nombre: return _NombreG(slot);
    case NomFonction: return _FonctionG(slot);
    case Fin: return _Erreur(6);
    default: return _Erreur(0);
  }
}

// Puts a new operator node in `slot` with the tree built so far as its first
// child; returns it, or nullptr when it could not be allocated.
Node *Operator_Over(Node *&slot) {
  Node *node = nouveau();
  if (node == nullptr) return nullptr;
  RenseigneExpression(node);
  node->first = slot;
  slot = node;
  return node;
}

void _F(Node *&slot) {
  if (TMC == Erreur) return;
  _G(slot);
  while (TMC == Exposant || TMC == Carre) {
    bool power = TMC == Exposant;
    Node *node = Operator_Over(slot);
    if (node == nullptr) return;
    MotSuivant();
    if (power) _G(node->first->next);
  }
}

void _T(Node *&slot) {
  if (TMC == Erreur) return;
  _F(slot);
  while (TMC == Mult || TMC == Div) {
    Node *node = Operator_Over(slot);
    if (node == nullptr) return;
    MotSuivant();
    _F(node->first->next);
  }
}

// A leading minus negates the first term only: -a*b is -(a*b), -a+b is
// (-a)+b.
void _E(Node *&slot) {
  if (TMC == Erreur) return;
  if (TMC == Plus) {
    MotSuivant();
    _T(slot);
  } else if (TMC == Moins) {
    _MoinsUnaireMS();
    Node *node = nouveau();
    if (node == nullptr) return;
    RenseigneExpression(node);
    slot = node;
    MotSuivant();
    _T(node->first);
  } else {
    _T(slot);
  }
  while (TMC == Plus || TMC == Moins) {
    Node *node = Operator_Over(slot);
    if (node == nullptr) return;
    MotSuivant();
    _T(node->first->next);
  }
}

// One pass over Expression (at most Expression_Capacity characters, checked
// by the caller). The names of List (separated by ';' or ',') take the first
// identifier slots, in order. The new tree replaces the one in Root.
int Compiler(const char *List, const char *Expression, Node *&Root, int &Position,
             char *Error) {
  std::size_t length = strnlen(Expression, Expression_Capacity);
  std::memcpy(_Texte, Expression, length);
  _Texte[length] = '\0';
  IndiceTexte = 0;
  NbIdent = 0;
  MSGE[0] = '\0';
  TER = -1;
  Node_Failure = false;

  const char *p = List;
  while (*p != '\0') {
    while (*p == ';' || *p == ',') ++p;
    if (*p == '\0') break;
    char name[Name_Capacity + 1];
    int length = 0;
    while (*p != '\0' && *p != ';' && *p != ',') {
      if (length < Name_Capacity) name[length++] = *p;
      ++p;
    }
    name[length] = '\0';
    Add_Ident(name);
  }

  Release_Tree(Root);
  Root = nullptr;

  MotSuivant();
  _E(Root);
  if (TMC != Fin && TMC != Erreur) _Erreur(7);

  if (Node_Failure) {
    Append(Error, Memory_Error);
    Append(Error, "(node,Compilation)");
  } else {
    Append(Error, MSGE);
  }
  Position = IndiceTexte;
  return TMC != Erreur;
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

bool Is_Function_Name(const char *name) {
  for (const auto &f : _NomsFonctions)
    if (std::strcmp(f.Nom, name) == 0) return true;
  return false;
}

bool Is_Constant_Name(const char *name) {
  for (const auto &c : _NomsConstantes)
    if (std::strcmp(c.Nom, name) == 0) return true;
  return false;
}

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
    Append(Error, Messages_Erreur[1]);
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
    Append(Error, Messages_Erreur[2]);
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

void _Evaluer(Node *node) {
  if (node == nullptr) return;
  Node *left = node->first;
  Node *right = left != nullptr ? left->next : nullptr;
  switch (node->kind) {
    case Variable_Node:
      node->value = _TbVAR[node->index];
      node->defined = true;
      break;
    case Number_Node:
      break;
    case Addition_Node:
    case Subtraction_Node:
    case Multiplication_Node:
    case Division_Node:
    case Power_Node: {
      _Evaluer(left);
      _Evaluer(right);
      if (!Definie(left) || !Definie(right)) break;
      double a = ValeurExp(left);
      double b = ValeurExp(right);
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
      break;
    }
    case Negation_Node:
      _Evaluer(left);
      if (!Definie(left)) break;
      node->value = -left->value;
      node->defined = true;
      break;
    case Square_Node: {
      _Evaluer(left);
      if (!Definie(left)) break;
      double x = ValeurExp(left);
      node->value = x == 0.0 ? 0.0 : x * x;
      node->defined = true;
      break;
    }
    case Fixed_Function_Node:
    case Variable_Function_Node: {
      double arguments[Argument_Capacity] = {};
      int count = 0;
      bool defined = true;
      for (Node *argument = left; argument != nullptr; argument = argument->next) {
        _Evaluer(argument);
        if (count < Argument_Capacity) arguments[count++] = argument->value;
        if (!argument->defined) defined = false;
      }
      node->defined = defined;
      if (!defined) break;
      if (node->kind == Fixed_Function_Node) {
        if (node->fixed != nullptr) node->value = node->fixed(arguments[0]);
      } else if (node->variable != nullptr && count > 0) {
        node->value = node->variable(count, arguments);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace
}  // namespace vudeviva

extern "C" {

int Compilation(const char *Formula, char *Error, int BS_Dimension) {
  using namespace vudeviva;
  Formula_Ready = false;
  char scratch[VUDEVIVA_LENGTH_MAX];
  if (Error == nullptr) {
    scratch[0] = '\0';
    Error = scratch;
  }
  if (Formula == nullptr) Formula = "";
  // A negative dimension has no prices; the declared values then start at 0.
  int d = BS_Dimension < 0 ? 0 : BS_Dimension;

  std::size_t length = strnlen(Formula, Formula_Capacity + 1);
  if (length > Formula_Capacity) {
    Append(Error, Formula_Too_Long);
    return 0;
  }
  char text[Formula_Capacity + 1];
  std::memcpy(text, Formula, length);
  text[length] = '\0';

  char *cursor = text;
  char *first = Next_Piece(cursor, '@');
  if (first == nullptr) {
    Append(Error, "#Identifier compilation error : arity error for symbol @ ");
    return 0;
  }
  char *second = Next_Piece(cursor, '@');
  char *declarations = second != nullptr ? first : nullptr;
  const char *expression = second != nullptr ? second : first;
  if (std::strlen(expression) > Expression_Capacity) {
    Append(Error, Formula_Too_Long);
    return 0;
  }

  Declaration table[Declaration_Capacity];
  int count = 0;
  if (declarations != nullptr) {
    char *items = declarations;
    while (char *item = Next_Piece(items, ';'))
      if (!Declare(Error, item, table, count)) return 0;
  }

  int position = 0;
  Compiler("", expression, PayOff_Exp, position, Error);
  if (Failed(Error)) return 0;

  for (int i = 0; i < NbIdent; ++i) {
    if (Is_Price(_TbIdent[i], d)) continue;
    bool declared = false;
    for (int k = 0; k < count; ++k) {
      if (std::strcmp(table[k].Name, _TbIdent[i]) == 0) {
        table[k].Used = true;
        declared = true;
      }
    }
    if (!declared) {
      Append_Named(Error,
                   "#PayOff compilation error : unknown identifier or out of Black&Scholes "
                   "dimension stock ",
                   _TbIdent[i]);
      return 0;
    }
  }

  int used = 0;
  for (int k = 0; k < count; ++k)
    if (table[k].Used) ++used;
  if (d > Ident_Capacity - used) {
    Append(Error, Messages_Erreur[2]);
    return 0;
  }

  // Prices first, then the used declared names: fixed indices into _TbVAR.
  char list[Ident_Capacity * (Name_Capacity + 1) + 1];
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
  double values[Ident_Capacity];
  int number_used = 0;
  for (int k = 0; k < count; ++k) {
    if (!table[k].Used) continue;
    add(table[k].Name);
    values[number_used++] = table[k].Value;
  }
  list[at] = '\0';

  if (!Compiler(list, expression, PayOff_Exp, position, Error)) return 0;

  std::memcpy(Array_Of_Var, values, sizeof(double) * static_cast<std::size_t>(number_used));
  Number_Used_Var = number_used;
  BS_Dim = d;
  Formula_Ready = true;
  return 1;
}

void KillFormulae(void) {
  vudeviva::Release_Tree(vudeviva::PayOff_Exp);
  vudeviva::PayOff_Exp = nullptr;
  vudeviva::Formula_Ready = false;
}

double ComputePayOff(const double *Prices) {
  using namespace vudeviva;
  if (!Formula_Ready || PayOff_Exp == nullptr) return 0.0;
  for (int j = 0; j < BS_Dim; ++j) _TbVAR[j] = Prices[j];
  for (int k = 0; k < Number_Used_Var; ++k) _TbVAR[BS_Dim + k] = Array_Of_Var[k];
  _Evaluer(PayOff_Exp);
  return PayOff_Exp->value;
}

int AjouterConstante(const char *Name, double Value) {
  using namespace vudeviva;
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

}  // extern "C"
