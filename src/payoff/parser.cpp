// The scanner and the recursive-descent parser of payoff formulas: one pass
// over the expression part builds its tree and the table of the identifiers
// it names. Every fixed-size buffer is guarded where text enters it.
#include <cstdlib>
#include <cstring>

#include "base/memory.hpp"
#include "base/message.hpp"
#include "payoff/formula.hpp"
#include "vudeviva.h"

namespace vudeviva::formula {
namespace {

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
// The same sign in UTF-8, as hosts with UTF-8 strings (Scilab) type it: a
// lead byte, then the Latin-1 byte.
constexpr unsigned char Square_Lead_UTF8 = 0xC2;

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
int TER = -1;  // code of the error in MSGE, -1 when none
bool Node_Failure = false;

// By Error_Code.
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

// ---------------------------------------------------------------------------
// Tree nodes
// ---------------------------------------------------------------------------

// Raises an error: the token becomes the error token and the error's text
// replaces the pass's message; the parse then unwinds.
void _Erreur(Error_Code code) {
  TMC = Erreur;
  TER = static_cast<int>(code);
  const char *text = Error_Text(code);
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
      const Fonction &f = Function_Entry(NumeroFonction);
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
      _Erreur(Error_Code::Name_Too_Long);
      return;
    }
    MotCourant[length++] = _Texte[IndiceTexte++];
  }
  MotCourant[length] = '\0';

  // Functions first, then constants, then the identifiers.
  const int function = Find_Function(MotCourant);
  if (function >= 0) {
    TMC = NomFonction;
    NumeroFonction = function;
    return;
  }
  if (const Constante *constant = Find_Constant(MotCourant)) {
    TMC = Nombre;
    NombreCourant = static_cast<float>(constant->Valeur);
    return;
  }
  int index = Find_Ident(MotCourant);
  if (index < 0) {
    if (!Add_Ident(MotCourant)) {
      _Erreur(Error_Code::Too_Many_Variables);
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
  if (static_cast<unsigned char>(c) == Square_Lead_UTF8 &&
      static_cast<unsigned char>(_Texte[IndiceTexte + 1]) == Square_Byte)
    ++IndiceTexte;  // the text ends with a zero: the next byte is there to look at
  if (static_cast<unsigned char>(_Texte[IndiceTexte]) == Square_Byte) return _OpCarreMS();
  _Erreur(Error_Code::Illegal_Char);
}

// ---------------------------------------------------------------------------
// Parser, one routine per rule, with one token of look-ahead in TMC:
//
//   E := [ "+" | "-" ] T { ( "+" | "-" ) T }    a leading "-" negates the first T
//   T := F { ( "*" | "/" ) F }
//   F := G { "^" G | square }                   square: the byte 0xB2 (or 0xC2 0xB2), postfix
//   G := "(" E ")" | identifier | number
//      | function "(" E { ( "," | ";" ) E } ")"
//
// All binary operators are left-associative. Each routine returns at once on
// the error token. It parses into `slot`, the tree link that receives what it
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
    _Erreur(Error_Code::Closing_Parenthesis_Expected);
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
    _Erreur(Error_Code::Opening_Parenthesis_Expected);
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
    _Erreur(Error_Code::Closing_Parenthesis_Expected);
    return;
  }
  bool fixed = node->kind == Fixed_Function_Node;
  if ((fixed && count != node->arity) || count < 1 || count > Argument_Capacity) {
    _Erreur(Error_Code::Arity);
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
    case Fin: return _Erreur(Error_Code::Incomplete_Expression);
    default: return _Erreur(Error_Code::Illegal_Char);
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

}  // namespace

const char *Error_Text(Error_Code Code) { return Messages_Erreur[static_cast<int>(Code)]; }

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
  if (TMC != Fin && TMC != Erreur) _Erreur(Error_Code::Syntax);

  if (Node_Failure) {
    Append(Error, Memory_Error);
    Append(Error, "(node,Compilation)");
  } else {
    Append(Error, MSGE);
  }
  Position = IndiceTexte;
  return TMC != Erreur;
}

int Identifier_Count() { return NbIdent; }
const char *Identifier(int Index) { return _TbIdent[Index]; }

}  // namespace vudeviva::formula
