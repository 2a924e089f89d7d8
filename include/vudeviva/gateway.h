/*
 * vudeviva: the Scilab host binding, the gateway routine and the eight entry
 * points the host calls, and the library's own host layer they run on.
 */
#ifndef VUDEVIVA_GATEWAY_H
#define VUDEVIVA_GATEWAY_H

#include "frame.h"

VUDEVIVA_BEGIN_DECLARATIONS

/* The host calls vudeviva_ with its function number (1 bama, 2 brgl,
 * 3 loscb, 4 loscbn, 5 loscbh, 6 raq, 7 tsrob, 8 qopt) and argument count
 * set; the entry point reads the three typed lists (method, model, option)
 * from the host stack, prices, and leaves the result list there. */

VUDEVIVA_API extern const int one;
VUDEVIVA_API extern const int two;
VUDEVIVA_API extern const int three;
VUDEVIVA_API extern const int four;

VUDEVIVA_API int vudeviva_(void);
VUDEVIVA_API int vured_bama(const char *fname);
VUDEVIVA_API int vured_brgl(const char *fname);
VUDEVIVA_API int vured_loscb(const char *fname);
VUDEVIVA_API int vured_loscbn(const char *fname);
VUDEVIVA_API int vured_loscbh(const char *fname);
VUDEVIVA_API int vured_raq(const char *fname);
VUDEVIVA_API int vured_tsrob(const char *fname);
VUDEVIVA_API int vured_qopt(const char *fname);

/* The host the binding runs on is the library's own: a fixed argument
 * stack with the gateway facilities of Scilab's stack interface. A host
 * module (the Scilab toolbox, a test) places the arguments with
 * Host_Put_List / Host_Put_Value, calls Host_Call, then reads the result
 * list with Host_Get_Element. Values are copied into the stack. */
typedef struct HostValue {
  /* 'd' doubles, 'i' 32-bit integers, 'c' one string, 'S' Rows x Columns
   * strings; any other code is a value that no read accepts. A 'd' value
   * holding integers reads as 'i'. */
  char Type;
  int Rows;
  int Columns;
  /* 'd', 'i': Rows*Columns values, column by column; 'c': a zero-terminated
   * text; 'S': Rows*Columns zero-terminated texts one after the other. */
  const void *Values;
} HostValue;

/* Receives the host's console text (progress lines); NULL prints to stdout. */
typedef void (*HostConsole)(void *Context, const char *Text);

/* Empties the stack and the error. */
VUDEVIVA_API void Host_Reset(void);
/* A typed list of Count elements at argument Position (1 ...). 1 when
 * placed, 0 when the stack has no room or a value is malformed. */
VUDEVIVA_API int Host_Put_List(int Position, int Count, const HostValue *Elements);
/* A plain value at argument Position. */
VUDEVIVA_API int Host_Put_Value(int Position, const HostValue *Value);
/* Runs vudeviva_ for a function number with Arguments arguments and Results
 * results requested. Returns the stack position of the result, or 0 when
 * the host reported an error (Host_Error) or no function ran. */
VUDEVIVA_API int Host_Call(int Function_Number, int Arguments, int Results);
/* The error the last call reported, "" when none. */
VUDEVIVA_API const char *Host_Error(void);
/* Element Element (1 ...) of the list at Position; Element 0 gives the
 * variable at Position itself (a list has Type 't' and its number of
 * elements in Rows). 1 when found. The values stay valid until the next
 * Host_Reset or Host_Call. */
VUDEVIVA_API int Host_Get_Element(int Position, int Element, HostValue *Value);
VUDEVIVA_API void Host_Set_Console(HostConsole Console, void *Context);

VUDEVIVA_END_DECLARATIONS

#endif /* VUDEVIVA_GATEWAY_H */
