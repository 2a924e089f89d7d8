// The host layer: a fixed stack of 8-byte cells holding the arguments and
// results of one call, the facilities the entry points call, and the
// routines (Host_*) through which a host module or a test drives it.
#include "gateway/host.hpp"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vudeviva.h"

extern "C" {
// One block of memory serves values of every type: Doubles, Integers and Characters view it in
// units of 8, 4 and 1 bytes, each with its own 1-based index.
double stack_[vudeviva::host::Stack_Cells];
int com_[16];
// The position of the result is read from Intersci_Output after the entry point; Host_Call puts 0
// there first, which reads as no result.
int intersci_[432];
}

namespace vudeviva::host {

namespace {

// A variable or a list element.
struct Slot {
  char type = 0;  // 'd', 'i', 'c', 'S', 't' (typed list), 'o' (unreadable), 0 (none)
  int rows = 0;   // "c": the length of the text
  int columns = 0;
  long cell = 0;  // first cell of the values
  int count = 0;  // typed list: number of elements
};

// For a typed list, variable holds the element count and each entry of elements points to its own
// cells; for a plain value the elements are not consulted.
struct Position {
  Slot variable;
  Slot elements[Max_Elements];
};

// Position numbers start at 1 and index the array directly, hence the extra entry.
Position Positions[Max_Positions + 1];
long Top = 0;  // cells in use
// An empty text means no error so far; Host_Call decides between success and failure by it.
char Error_Text[1024] = "";
const char *Function_Name = "";
// Borrowed, not copied: the table must stay alive while the entry point runs.
const Argument_Names *Names = nullptr;
int Names_Count = 0;
HostConsole Console = nullptr;
void *Console_Context = nullptr;

unsigned char *Bytes() { return reinterpret_cast<unsigned char *>(stack_); }

// The 1-based index of the first value, counted in units of its type: cell 3 is index 4 for
// doubles, 7 for integers and 25 for characters.
int Index_Of(const Slot &s) {
  switch (s.type) {
    case 'd': return static_cast<int>(s.cell + 1);
    case 'i': return static_cast<int>(2 * s.cell + 1);
    case 'c':
    case 'S': return static_cast<int>(8 * s.cell + 1);
    case 't': return static_cast<int>(s.cell + 1);
    default: return 0;
  }
}

// Rounds up to whole cells: 3 integers take 2 cells, 7 characters take 1 and 8 characters take 2,
// since the terminating zero needs a byte too. An empty text still takes one cell.
long long Cells_For(char type, long long values) {
  switch (type) {
    case 'd': return values;
    case 'i': return (values + 1) / 2;
    default: return (values + 8) / 8;  // characters and a terminating zero
  }
}

// The text before an error about element e (0: the argument itself) of p.
void Prefix(char *out, std::size_t size, int p, int e) {
  const Argument_Names *n = (Names != nullptr && p >= 1 && p <= Names_Count) ? &Names[p - 1]
                                                                              : nullptr;
  int used = n != nullptr ? std::snprintf(out, size, "%s: %s (argument %d)", Function_Name,
                                          n->List, p)
                          : std::snprintf(out, size, "%s: argument %d", Function_Name, p);
  // snprintf returns the length it wanted, so a value of size or more means the text was cut and
  // no room is left for the element part.
  if (e <= 0 || used < 0 || static_cast<std::size_t>(used) >= size) return;
  if (n != nullptr && n->Elements != nullptr && e <= n->Count)
    std::snprintf(out + used, size - used, ", element %d (%s)", e, n->Elements[e - 1]);
  else
    std::snprintf(out + used, size - used, ", element %d", e);
}

void Report(const char *Format, ...) __attribute__((format(printf, 1, 2)));
// Goes through cerro, so a message that comes after another one in the same call is dropped.
void Report(const char *Format, ...) {
  char text[sizeof Error_Text];
  va_list args;
  va_start(args, Format);
  std::vsnprintf(text, sizeof text, Format, args);
  va_end(args);
  cerro(text);
}

// Cells for a new value, zeroed; -1 (and the error) when they do not fit.
long Reserve(int p, long long cells) {
  // Comparing with what is left, rather than adding to Top, cannot overflow for a huge request. A
  // negative count is how createvar_ passes on a size it refuses.
  if (cells < 0 || cells > Stack_Cells - Top) {
    Report("%s: stack size exceeded: position %d needs %lld cells, %ld are left.", Function_Name,
           p, cells, Stack_Cells - Top);
    return -1;
  }
  // Top only grows until Host_Reset: filling a position again takes new cells and does not give
  // back the old ones.
  long first = Top;
  // Callers rely on these zeros: Place copies a text without its terminating zero, which is
  // already here.
  std::memset(stack_ + first, 0, static_cast<std::size_t>(cells) * sizeof(double));
  Top += static_cast<long>(cells);
  return first;
}

bool Valid_Position(int p) { return p >= 1 && p <= Max_Positions; }

// The list element e of position p, or null (and the error).
Slot *Element(int p, int e, bool report) {
  if (!Valid_Position(p)) {
    // Element_Type and Host_Get_Element only probe, so they pass report as false and leave the
    // error text untouched.
    if (report) Report("%s: no position %d on the stack.", Function_Name, p);
    return nullptr;
  }
  Slot &list = Positions[p].variable;
  if (list.type != 't') {
    if (report) {
      char prefix[256];
      Prefix(prefix, sizeof prefix, p, 0);
      Report("%s: a typed list is expected.", prefix);
    }
    return nullptr;
  }
  if (e < 1 || e > list.count) {
    if (report) Element_Error(p, e, "missing.");
    return nullptr;
  }
  return &Positions[p].elements[e - 1];
}

// A 'd' value whose values are all 32-bit integers becomes an 'i' value in
// place, as the host converts on an "i" read.
bool To_Integers(Slot &s) {
  long long count = static_cast<long long>(s.rows) * s.columns;
  unsigned char *bytes = Bytes() + s.cell * sizeof(double);
  // All values are checked before any is overwritten, so a refused matrix keeps its doubles. NaN
  // fails the comparison with its truncation, infinities fail the range test; 2.0 passes and 2.5
  // does not.
  for (long long k = 0; k < count; ++k) {
    double v;
    std::memcpy(&v, bytes + k * sizeof(double), sizeof v);
    if (!(v == std::trunc(v)) || v < INT_MIN || v > INT_MAX) return false;
  }
  // Forward copy: integer k lands on bytes that double k/2 <= k held.
  for (long long k = 0; k < count; ++k) {
    double v;
    std::memcpy(&v, bytes + k * sizeof(double), sizeof v);
    int i = static_cast<int>(v);
    std::memcpy(bytes + k * sizeof(int), &i, sizeof i);
  }
  // The cell stays the same and only the unit changes. The change is lasting: a later "d" read of
  // this slot is refused.
  s.type = 'i';
  return true;
}

// Reads a slot with a type code as the facilities do.
int Read(Slot &s, int p, int e, const char *code, int *m, int *n, int *l) {
  // m, n and l are written only on the branches that return 1; after an error the caller's values
  // are as they were.
  const char *expected = nullptr;
  if (std::strcmp(code, "tl") == 0) {
    if (s.type == 't') {
      *m = s.count;
      *n = 1;
      *l = Index_Of(s);
      return 1;
    }
    expected = "a typed list is expected.";
  } else if (code[0] == 'c' && code[1] == '\0') {
    if (s.type == 'c') {
      *m = s.rows;
      *n = 1;
      *l = Index_Of(s);
      return 1;
    }
    expected = "a string is expected.";
  } else if (code[0] == 'S' && code[1] == '\0') {
    if (s.type == 'S') {
      *m = s.rows;
      *n = s.columns;
      *l = Index_Of(s);
      return 1;
    }
    expected = "a matrix of strings is expected.";
  } else if (code[0] == 'd' && code[1] == '\0') {
    if (s.type == 'd') {
      *m = s.rows;
      *n = s.columns;
      *l = Index_Of(s);
      return 1;
    }
    expected = "a real matrix is expected.";
  } else if (code[0] == 'i' && code[1] == '\0') {
    // To_Integers must run before Index_Of, which goes by the type: a matrix at cell 3 is then
    // given as index 7, not 4.
    if (s.type == 'i' || (s.type == 'd' && To_Integers(s))) {
      *m = s.rows;
      *n = s.columns;
      *l = Index_Of(s);
      return 1;
    }
    // A slot still of type 'd' here held a value that To_Integers refused.
    expected = s.type == 'd' ? "integer values are expected." : "an integer is expected.";
  } else {
    expected = "a value of an unknown type code is asked for.";
  }
  if (e > 0) {
    Element_Error(p, e, "%s", expected);
  } else {
    char prefix[256];
    Prefix(prefix, sizeof prefix, p, 0);
    Report("%s: %s", prefix, expected);
  }
  return 0;
}

// Fills a slot with a copy of a value given by a host module.
bool Place(Slot &s, int p, const HostValue &v) {
  // Cleared first, so that a value refused below leaves a slot of type 0, which reads as missing.
  s = Slot{};
  if (v.Rows < 0 || v.Columns < 0) return false;
  long long count = static_cast<long long>(v.Rows) * v.Columns;
  // An empty matrix may come with null Values; a text is tested in its own case, where null is
  // refused whatever the dimensions.
  if (count > 0 && v.Values == nullptr && (v.Type == 'd' || v.Type == 'i' || v.Type == 'S'))
    return false;
  switch (v.Type) {
    case 'd':
    case 'i': {
      long cell = Reserve(p, Cells_For(v.Type, count));
      if (cell < 0) return false;
      std::size_t size = v.Type == 'd' ? sizeof(double) : sizeof(int);
      if (count > 0)
        std::memcpy(Bytes() + cell * sizeof(double), v.Values, static_cast<std::size_t>(count) * size);
      s = {v.Type, v.Rows, v.Columns, cell, 0};
      return true;
    }
    case 'c': {
      if (v.Values == nullptr) return false;
      std::size_t length = std::strlen(static_cast<const char *>(v.Values));
      // The length is kept in an int, in rows.
      if (length > INT_MAX / 2) return false;
      long cell = Reserve(p, Cells_For('c', static_cast<long long>(length)));
      if (cell < 0) return false;
      std::memcpy(Bytes() + cell * sizeof(double), v.Values, length);
      s = {'c', static_cast<int>(length), 1, cell, 0};
      return true;
    }
    case 'S': {
      const char *texts = static_cast<const char *>(v.Values);
      std::size_t bytes = 0;
      // The texts lie one after another, each with its zero, and bytes is the offset of the next
      // one: "ab" and "c" give 3, then 5.
      for (long long k = 0; k < count; ++k) bytes += std::strlen(texts + bytes) + 1;
      long cell = Reserve(p, Cells_For('S', static_cast<long long>(bytes)));
      if (cell < 0) return false;
      if (bytes > 0) std::memcpy(Bytes() + cell * sizeof(double), texts, bytes);
      s = {'S', v.Rows, v.Columns, cell, 0};
      return true;
    }
    default:
      // Any other type, a list within a list included, keeps its dimensions but not its values. It
      // takes no cells, and Read refuses it under every code.
      s = {'o', v.Rows, v.Columns, 0, 0};
      return true;
  }
}

// Values points into the stack, not to a copy: the host must use it before the cells are reused. A
// list gives its element count as Rows and no Values.
HostValue Describe(const Slot &s) {
  HostValue v{s.type == 't' ? 't' : s.type, s.type == 't' ? s.count : s.rows,
              s.type == 't' ? 1 : s.columns, nullptr};
  switch (s.type) {
    case 'd':
    case 'i':
    case 'c':
    case 'S': v.Values = Bytes() + s.cell * sizeof(double); break;
    default: break;
  }
  return v;
}

}  // namespace

// These three undo Index_Of: Doubles(4), Integers(7) and Characters(25) all point to the start of
// cell 3.
double *Doubles(int l) { return stack_ + (l - 1); }
int *Integers(int l) { return reinterpret_cast<int *>(stack_) + (l - 1); }
char *Characters(int l) { return reinterpret_cast<char *>(stack_) + (l - 1); }

void Name_Arguments(const Argument_Names *Names_, int Count) {
  Names = Names_;
  Names_Count = Names_ != nullptr ? Count : 0;
}

// Lets an entry point look at an element's type before choosing a read code; 0 stands for no such
// list or element, and for one not yet filled.
char Element_Type(int p, int e) {
  const Slot *s = Element(p, e, false);
  return s != nullptr ? s->type : 0;
}

void Element_Error(int p, int e, const char *Format, ...) {
  char text[sizeof Error_Text];
  Prefix(text, sizeof text, p, e);
  std::size_t used = std::strlen(text);
  // Needs room for the colon, the space and a terminating zero; otherwise the prefix alone is
  // reported.
  if (used + 2 < sizeof text) {
    text[used++] = ':';
    text[used++] = ' ';
    va_list args;
    va_start(args, Format);
    std::vsnprintf(text + used, sizeof text - used, Format, args);
    va_end(args);
  }
  cerro(text);
}

}  // namespace vudeviva::host

using namespace vudeviva::host;

namespace {
// The name is printed by its given length, so it need not end in a zero. Both bounds are
// inclusive.
int Check_Count(int count, const char *fname, const int *minimum, const int *maximum,
                long fname_length, const char *which) {
  if (count >= *minimum && count <= *maximum) return 1;
  int length = static_cast<int>(fname_length);
  if (*minimum == *maximum)
    Report("%.*s: Wrong number of %s arguments: %d expected.", length, fname, which, *minimum);
  else
    Report("%.*s: Wrong number of %s arguments: %d to %d expected.", length, fname, which,
           *minimum, *maximum);
  return 0;
}
}  // namespace

extern "C" {

// Arguments by address and text lengths passed last follow the Fortran calling convention, as in
// the other routines whose names end in an underscore.
int checkrhs_(const char *fname, const int *minimum, const int *maximum, long fname_length) {
  return Check_Count(com_[Com_Arguments], fname, minimum, maximum, fname_length, "input");
}

int checklhs_(const char *fname, const int *minimum, const int *maximum, long fname_length) {
  return Check_Count(com_[Com_Results], fname, minimum, maximum, fname_length, "output");
}

int getrhsvar_(const int *p, const char *code, int *m, int *n, int *l, long) {
  // The range test comes first because it guards the array index. A filled position beyond the
  // argument count, such as one created for a result, also counts as missing.
  if (!Valid_Position(*p) || Positions[*p].variable.type == 0 || *p > com_[Com_Arguments]) {
    char prefix[256];
    Prefix(prefix, sizeof prefix, *p, 0);
    Report("%s: missing.", prefix);
    return 0;
  }
  return Read(Positions[*p].variable, *p, 0, code, m, n, l);
}

int getlistrhsvar_(const int *p, const int *e, const char *code, int *m, int *n, int *l, long) {
  Slot *s = Element(*p, *e, true);
  return s != nullptr ? Read(*s, *p, *e, code, m, n, l) : 0;
}

int createvar_(const int *p, const char *code, const int *m, const int *n, int *l, long) {
  if (!Valid_Position(*p)) {
    Report("%s: no position %d on the stack.", Function_Name, *p);
    return 0;
  }
  Slot s;
  if (std::strcmp(code, "tl") == 0) {
    if (*m < 0 || *m > Max_Elements) {
      Report("%s: a typed list of %d elements cannot be created.", Function_Name, *m);
      return 0;
    }
    // The list itself reserves no cells. Its elements start empty and are filled one by one by the
    // createlistvar routines, which need this call to come first.
    s = {'t', 0, 0, Top, *m};
    Positions[*p] = Position{};
  } else if ((code[0] == 'd' || code[0] == 'i' || code[0] == 'c') && code[1] == '\0') {
    if (*m < 0 || *n < 0) {
      Report("%s: a %d x %d variable cannot be created.", Function_Name, *m, *n);
      return 0;
    }
    long long count = static_cast<long long>(*m) * *n;
    if (code[0] == 'c' && count > INT_MAX / 2) count = -1;  // beyond any character index
    // Reserve refuses the -1 and reports it; the position then keeps what it held before.
    long cell = Reserve(*p, count < 0 ? -1 : Cells_For(code[0], count));
    if (cell < 0) return 0;
    // A text becomes one column of m*n characters, so 1 x 12 and 12 x 1 both give length 12.
    s = {code[0], code[0] == 'c' ? static_cast<int>(count) : *m, code[0] == 'c' ? 1 : *n, cell, 0};
  } else {
    Report("%s: unknown type code \"%s\".", Function_Name, code);
    return 0;
  }
  Positions[*p].variable = s;
  *l = Index_Of(s);
  return 1;
}

int createlistvarfromptr_(const int *p, const int *e, const char *code, const int *m,
                          const int *n, const char *const *strings, long) {
  Slot *s = Element(*p, *e, true);
  if (s == nullptr) return 0;
  // One factor is widened before multiplying, so that the product of two large dimensions does not
  // overflow an int.
  if (std::strcmp(code, "S") != 0 || *m < 0 || *n < 0 || (*m * static_cast<long long>(*n) > 0 &&
                                                          strings == nullptr)) {
    Element_Error(*p, *e, "cannot be created from strings.");
    return 0;
  }
  long long count = static_cast<long long>(*m) * *n;
  long long bytes = 0;
  // The total is measured first so that one Reserve covers all the texts, laid out as Place lays
  // out an 'S' value.
  for (long long k = 0; k < count; ++k) bytes += static_cast<long long>(std::strlen(strings[k])) + 1;
  long cell = Reserve(*p, Cells_For('S', bytes));
  if (cell < 0) return 0;
  char *out = reinterpret_cast<char *>(Bytes() + cell * sizeof(double));
  for (long long k = 0; k < count; ++k) {
    std::size_t length = std::strlen(strings[k]) + 1;
    std::memcpy(out, strings[k], length);
    out += length;
  }
  *s = {'S', *m, *n, cell, 0};
  return 1;
}

int createlistvarfrom_(const int *p, const int *e, const char *code, const int *m, const int *n,
                       int *lr, int *la, long) {
  Slot *s = Element(*p, *e, true);
  if (s == nullptr) return 0;
  // A code of more than one letter becomes type 0, which the next test refuses.
  char type = code[1] == '\0' ? code[0] : 0;
  if ((type != 'd' && type != 'i' && type != 'c') || *m < 0 || *n < 0) {
    Element_Error(*p, *e, "cannot be created as a %d x %d \"%s\" variable.", *m, *n, code);
    return 0;
  }
  long long count = static_cast<long long>(*m) * *n;
  std::size_t unit = type == 'd' ? sizeof(double) : type == 'i' ? sizeof(int) : 1;
  // The source must lie in the part of the stack in use.
  long long first = static_cast<long long>(*la) - 1;
  // The used part in units of the type, as la is: 5 cells are 5 doubles, 10 integers or 40
  // characters. It is taken before Reserve moves Top, so the new cells do not count as a source.
  long long used = Top * static_cast<long long>(sizeof(double) / unit);
  if (count > 0 && (first < 0 || first + count > used)) {
    Element_Error(*p, *e, "the values to copy are not on the stack.");
    return 0;
  }
  if (type == 'c' && count > INT_MAX / 2) {
    Element_Error(*p, *e, "a text of %lld characters is too long.", count);
    return 0;
  }
  long cell = Reserve(*p, Cells_For(type, count));
  if (cell < 0) return 0;
  if (count > 0)
    std::memmove(Bytes() + cell * sizeof(double), Bytes() + first * unit,
                 static_cast<std::size_t>(count) * unit);
  *s = {type, type == 'c' ? static_cast<int>(count) : *m, type == 'c' ? 1 : *n, cell, 0};
  *lr = *la = Index_Of(*s);
  // By now la, which came in as the index of the source, holds the index of the copy, like lr. A
  // caller that still needs the source must have saved its index.
  return 1;
}

void sciprint(const char *format, ...) {
  // Longer output is cut to this size.
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (Console != nullptr) {
    Console(Console_Context, text);
  } else {
    std::fputs(text, stdout);
    // Flushed at once, so that progress lines show while a computation is still running.
    std::fflush(stdout);
  }
}

// The first error of a call is the one the host reports.
void cerro(const char *message) {
  // An empty message is stored as "error", because an empty Error_Text would read as success.
  if (Error_Text[0] != '\0' || message == nullptr) return;
  std::snprintf(Error_Text, sizeof Error_Text, "%s", message[0] != '\0' ? message : "error");
}

int sci_gateway(const char *fname, Gateway_Entry entry) {
  Function_Name = fname;
  // Names are dropped before and after the entry point, so that one function's argument names
  // never label another's errors. The entry point sets its own through Name_Arguments.
  Name_Arguments(nullptr, 0);
  int status = entry(fname);
  Name_Arguments(nullptr, 0);
  return status;
}

// The cells need no clearing, since Reserve zeroes them when they are handed out. The console
// setting is kept.
void Host_Reset(void) {
  for (Position &p : Positions) p = Position{};
  Top = 0;
  Error_Text[0] = '\0';
  Function_Name = "";
  Name_Arguments(nullptr, 0);
  std::memset(com_, 0, sizeof com_);
  std::memset(intersci_, 0, sizeof intersci_);
}

// Returns 0 on refusal and leaves the position empty. Of the refusals, only a full stack also
// reports an error.
int Host_Put_List(int Position_, int Count, const HostValue *Elements) {
  if (!Valid_Position(Position_) || Count < 0 || Count > Max_Elements ||
      (Count > 0 && Elements == nullptr))
    return 0;
  Position &p = Positions[Position_];
  p = Position{};
  for (int e = 0; e < Count; ++e) {
    if (!Place(p.elements[e], Position_, Elements[e])) {
      p = Position{};
      return 0;
    }
  }
  // Set last, once every element is in place. The cell only records where Top stood; the elements
  // are found through their own slots.
  p.variable = {'t', 0, 0, Top, Count};
  return 1;
}

int Host_Put_Value(int Position_, const HostValue *Value) {
  if (!Valid_Position(Position_) || Value == nullptr) return 0;
  Position &p = Positions[Position_];
  p = Position{};
  return Place(p.variable, Position_, *Value) ? 1 : 0;
}

// The arguments must be on the stack before this call, as it clears the error but not the
// positions. Returns the position of the result, to be read with Host_Get_Element.
int Host_Call(int Function_Number, int Arguments, int Results) {
  Error_Text[0] = '\0';
  Function_Name = "";
  com_[Com_Function] = Function_Number;
  com_[Com_Arguments] = Arguments;
  com_[Com_Results] = Results;
  intersci_[Intersci_Output] = 0;
  vudeviva_();
  Function_Name = "";
  // An error wins over any result the entry point may have left.
  if (Error_Text[0] != '\0') return 0;
  int result = intersci_[Intersci_Output];
  // A 0 can also mean that no result was given; Host_Error is then empty.
  return Valid_Position(result) && Positions[result].variable.type != 0 ? result : 0;
}

// Points to the one shared buffer, which the next Host_Call or Host_Reset empties, so a caller who
// wants to keep the text must copy it.
const char *Host_Error(void) { return Error_Text; }

int Host_Get_Element(int Position_, int Element_, HostValue *Value) {
  if (!Valid_Position(Position_) || Value == nullptr) return 0;
  // Element 0 stands for the position itself, as in the error routines.
  const Slot *s = Element_ == 0 ? &Positions[Position_].variable : Element(Position_, Element_, false);
  if (s == nullptr || s->type == 0) return 0;
  *Value = Describe(*s);
  return 1;
}

// A null Console_ sends the output back to stdout. Context is handed to the console as given and
// must stay valid as long as the console uses it.
void Host_Set_Console(HostConsole Console_, void *Context) {
  Console = Console_;
  Console_Context = Context;
}

}  // extern "C"
