// The library's own host: an argument stack and the gateway facilities of
// Scilab's stack interface, with the behaviour the entry points rely on.
// None of these names leaves the library (Scilab exports its own sciprint,
// cerro and sci_gateway with other signatures).
#ifndef VUDEVIVA_GATEWAY_HOST_HPP
#define VUDEVIVA_GATEWAY_HOST_HPP

#include <cstddef>

namespace vudeviva::host {
// 8-byte cells of the stack.
constexpr long Stack_Cells = 2'000'000;
// Argument and result positions.
constexpr int Max_Positions = 16;
// Elements of one list.
constexpr int Max_Elements = 32;
// Words of com_ and intersci_.
constexpr int Com_Function = 8;
constexpr int Com_Results = 10;
constexpr int Com_Arguments = 11;
constexpr int Intersci_Output = 421;
}  // namespace vudeviva::host

extern "C" {
// An index l for a variable addresses its first value, counting from 1: the
// l-th double of the block for "d", its l-th 32-bit integer for "i", its
// l-th byte for "c" and "S".
extern double stack_[vudeviva::host::Stack_Cells];
extern int com_[16];
extern int intersci_[432];

using Gateway_Entry = int (*)(const char *fname);

int checkrhs_(const char *fname, const int *minimum, const int *maximum, long fname_length);
int checklhs_(const char *fname, const int *minimum, const int *maximum, long fname_length);
int getrhsvar_(const int *p, const char *code, int *m, int *n, int *l, long code_length);
int getlistrhsvar_(const int *p, const int *e, const char *code, int *m, int *n, int *l,
                   long code_length);
int createvar_(const int *p, const char *code, const int *m, const int *n, int *l,
               long code_length);
int createlistvarfromptr_(const int *p, const int *e, const char *code, const int *m,
                          const int *n, const char *const *strings, long code_length);
int createlistvarfrom_(const int *p, const int *e, const char *code, const int *m, const int *n,
                       int *lr, int *la, long code_length);
void sciprint(const char *format, ...) __attribute__((format(printf, 1, 2)));
void cerro(const char *message);
int sci_gateway(const char *fname, Gateway_Entry entry);
}

namespace vudeviva::host {

// Pointers to the values at an index.
double *Doubles(int l);
int *Integers(int l);
char *Characters(int l);

// The names the host's error texts give the arguments of the running
// function: List for the argument, Elements[e - 1] for its element e.
struct Argument_Names {
  const char *List;
  const char *const *Elements;
  int Count;
};
// Names positions 1 .. Count until the next call; null forgets them.
void Name_Arguments(const Argument_Names *Names, int Count);
// The kind of element e of the list at p ('d', 'i', 'c', 'S', ...), 0 when
// there is none; nothing is reported.
char Element_Type(int p, int e);
// Reports through cerro an error about element e of the argument at p,
// "fname: <list> (argument p), element e (<name>): " followed by the text.
void Element_Error(int p, int e, const char *Format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace vudeviva::host

#endif
