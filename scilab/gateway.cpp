// The Scilab 6 gateway of the vudeviva toolbox. Each of the eight functions
// copies its arguments onto the library's host stack, runs the library's
// binding there (vudeviva_ with the function's number) and returns the
// result list it leaves as a Scilab typed list. Every check of the
// arguments is the binding's; its errors become Scilab errors.
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <vector>

// Before Scilab's headers, whose Max and Min macros would hide the
// library's routines of those names.
#include "vudeviva.h"

extern "C" {
#include "api_scilab.h"
#include "c_gateway_prototype.h"
#include "addfunction.h"
#include "Scierror.h"
#include "sciprint.h"
}

namespace {

// Every function of the toolbox reads three arguments; further ones are
// only counted (the binding refuses them).
constexpr int Arguments_Read = 3;

const char *const Function_Names[] = {"bama", "brgl",  "loscb", "loscbn",
                                      "loscbh", "raq", "tsrob", "qopt"};

std::string To_UTF8(const wchar_t *text) {
  std::string out;
  for (; *text != L'\0'; ++text) {
    unsigned long c = static_cast<unsigned long>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Bytes that are not UTF-8 (the library's texts are ASCII, but a payoff
// echoed in a message may not be) keep their value as a code point.
std::wstring To_Wide(const char *text, std::size_t length) {
  std::wstring out;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  for (std::size_t i = 0; i < length;) {
    unsigned c = s[i];
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0) extra = -1;
    bool valid = extra >= 0 && i + extra < length;
    unsigned long code = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; valid && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (s[i + k] & 0x3F);
    }
    if (!valid || extra < 0) {
      out += static_cast<wchar_t>(c);
      ++i;
    } else {
      out += static_cast<wchar_t>(code);
      i += extra + 1;
    }
  }
  return out;
}

// The host values of one call and the storage they point to: a deque, so
// that the texts already handed out (short ones live inside the string
// object) stay where they are as more are kept.
struct Arguments {
  std::deque<std::string> texts;
  std::vector<std::vector<double>> numbers;

  const char *Keep(std::string s) {
    texts.push_back(std::move(s));
    return texts.back().c_str();
  }

  // A Scilab value as the host holds it: real matrices as doubles
  // (integers of any type converted, so that 10 and int32(10) read alike),
  // a single string as text; anything else is placed as a value that no
  // read accepts, and the binding names it.
  HostValue Value(scilabEnv env, scilabVar var) {
    HostValue v = {'o', 0, 0, nullptr};
    int rows = 0, columns = 0;
    if (scilab_getDim(env, var) == 2) scilab_getDim2d(env, var, &rows, &columns);
    if (scilab_isDouble(env, var) && !scilab_isComplex(env, var) && scilab_getDim(env, var) == 2) {
      double *values = nullptr;
      if (rows * columns > 0 && scilab_getDoubleArray(env, var, &values) != STATUS_OK)
        return v;
      return {'d', rows, columns, values};
    }
    if (scilab_isInt(env, var) && scilab_getDim(env, var) == 2) {
      void *data = nullptr;
      if (rows * columns > 0 && scilab_getIntegerArray(env, var, &data) != STATUS_OK) return v;
      std::vector<double> values(static_cast<std::size_t>(rows) * columns);
      const int precision = scilab_getIntegerPrecision(env, var);
      for (std::size_t k = 0; k < values.size(); ++k) {
        switch (precision) {
          case SCI_INT8: values[k] = static_cast<const signed char *>(data)[k]; break;
          case SCI_UINT8: values[k] = static_cast<const unsigned char *>(data)[k]; break;
          case SCI_INT16: values[k] = static_cast<const short *>(data)[k]; break;
          case SCI_UINT16: values[k] = static_cast<const unsigned short *>(data)[k]; break;
          case SCI_INT32: values[k] = static_cast<const int *>(data)[k]; break;
          case SCI_UINT32: values[k] = static_cast<const unsigned int *>(data)[k]; break;
          case SCI_INT64: values[k] = static_cast<double>(static_cast<const long long *>(data)[k]); break;
          default: values[k] = static_cast<double>(static_cast<const unsigned long long *>(data)[k]);
        }
      }
      numbers.push_back(std::move(values));
      return {'d', rows, columns, numbers.back().data()};
    }
    if (scilab_isString(env, var) && rows == 1 && columns == 1) {
      wchar_t *text = nullptr;
      if (scilab_getString(env, var, &text) != STATUS_OK || text == nullptr) return v;
      return {'c', 1, 1, Keep(To_UTF8(text))};
    }
    return v;
  }

  // A typed list: its type name, then its elements.
  std::vector<HostValue> List(scilabEnv env, scilabVar var) {
    std::vector<HostValue> elements;
    const int count = scilab_getSize(env, var);
    for (int e = 0; e < count; ++e) {
      scilabVar item = scilab_getListItem(env, var, e);
      if (item == nullptr) {
        elements.push_back({'o', 0, 0, nullptr});  // an undefined element
      } else if (e == 0) {
        // The type name and the field names, which let the binding read
        // the fields by name.
        wchar_t **names = nullptr;
        const int named = scilab_isString(env, item) ? scilab_getSize(env, item) : 0;
        if (named > 0 && scilab_getStringArray(env, item, &names) == STATUS_OK) {
          std::string all;
          for (int k = 0; k < named; ++k) all += To_UTF8(names[k]) + '\0';
          elements.push_back({'S', 1, named, Keep(std::move(all))});
        } else {
          elements.push_back(Value(env, item));
        }
      } else {
        elements.push_back(Value(env, item));
      }
    }
    return elements;
  }
};

// Whether the eight functions print their progress: vv_progress turns it
// off for the conveniences that ask for quiet.
bool Progress_Shown = true;

void Print(void *, const char *text) {
  if (Progress_Shown) sciprint("%s", text);
}

// The list the binding left at a stack position, as a Scilab typed list.
scilabVar Result_List(scilabEnv env, int position) {
  HostValue list, names;
  if (!Host_Get_Element(position, 0, &list) || list.Type != 't' || list.Rows < 1 ||
      !Host_Get_Element(position, 1, &names) || names.Type != 'S' ||
      names.Rows * names.Columns != list.Rows)
    return nullptr;
  std::vector<std::wstring> fields;
  const char *s = static_cast<const char *>(names.Values);
  for (int k = 0; k < list.Rows; ++k, s += std::strlen(s) + 1) fields.push_back(To_Wide(s, std::strlen(s)));
  scilabVar result = scilab_createTList(env, fields[0].c_str());
  for (int e = 2; e <= list.Rows; ++e) {
    HostValue v;
    if (!Host_Get_Element(position, e, &v)) return nullptr;
    scilabVar field = nullptr;
    if (v.Type == 'd') {
      field = scilab_createDoubleMatrix2d(env, v.Rows, v.Columns, 0);
      double *values = nullptr;
      if (v.Rows * v.Columns > 0) {
        if (scilab_getDoubleArray(env, field, &values) != STATUS_OK) return nullptr;
        std::memcpy(values, v.Values, sizeof(double) * v.Rows * v.Columns);
      }
    } else if (v.Type == 'c') {
      field = scilab_createString(env, To_Wide(static_cast<const char *>(v.Values), v.Rows).c_str());
    } else {
      return nullptr;
    }
    if (scilab_setTListField(env, result, fields[e - 1].c_str(), field) != STATUS_OK) return nullptr;
  }
  return result;
}

int Call(int number, scilabEnv env, int nin, scilabVar *in, int nopt, int nout, scilabVar *out) {
  const char *fname = Function_Names[number - 1];
  if (nopt > 0) {
    Scierror(999, "%s: named arguments are not accepted.\n", fname);
    return STATUS_ERROR;
  }
  Arguments arguments;
  Host_Reset();
  for (int p = 1; p <= nin && p <= Arguments_Read; ++p) {
    scilabVar var = in[p - 1];
    int placed;
    if (scilab_isTList(env, var)) {
      std::vector<HostValue> elements = arguments.List(env, var);
      placed = Host_Put_List(p, static_cast<int>(elements.size()), elements.data());
    } else {
      HostValue value = arguments.Value(env, var);
      placed = Host_Put_Value(p, &value);
    }
    if (!placed) {
      const char *why = Host_Error();
      Scierror(999, "%s: argument %d cannot be placed on the host stack%s%s\n", fname, p,
               why[0] != '\0' ? ": " : ".", why);
      return STATUS_ERROR;
    }
  }
  Host_Set_Console(Print, nullptr);
  // A call as a statement asks for no result; the host counts one.
  const int position = Host_Call(number, nin, nout > 1 ? nout : 1);
  Host_Set_Console(nullptr, nullptr);
  if (position == 0) {
    const char *error = Host_Error();
    Scierror(999, "%s\n", error[0] != '\0' ? error : "vudeviva: no result.");
    return STATUS_ERROR;
  }
  scilabVar result = Result_List(env, position);
  Host_Reset();
  if (result == nullptr) {
    Scierror(999, "%s: the result list could not be built.\n", fname);
    return STATUS_ERROR;
  }
  out[0] = result;
  return STATUS_OK;
}

template <int Number>
int Gateway(scilabEnv env, int nin, scilabVar *in, int nopt, scilabOpt, int nout, scilabVar *out) {
  try {
    return Call(Number, env, nin, in, nopt, nout, out);
  } catch (...) {
    Scierror(999, "%s: out of memory.\n", Function_Names[Number - 1]);
    return STATUS_ERROR;
  }
}

const GW_C_FUNC Gateways[] = {Gateway<1>, Gateway<2>, Gateway<3>, Gateway<4>,
                              Gateway<5>, Gateway<6>, Gateway<7>, Gateway<8>};

// A whole number from 0 up as the only argument, or none (-1).
bool Count_Argument(scilabEnv env, int nin, scilabVar *in, const char *fname, int *count) {
  *count = -1;
  if (nin == 0) return true;
  Arguments arguments;
  const HostValue v = nin == 1 ? arguments.Value(env, in[0]) : HostValue{'o', 0, 0, nullptr};
  const double n = v.Type == 'd' && v.Rows * v.Columns == 1 ? static_cast<const double *>(v.Values)[0] : -1;
  if (!(n >= 0 && n <= 1e9 && n == static_cast<int>(n))) {
    Scierror(999, "%s: one whole number from 0 up is expected, or no argument.\n", fname);
    return false;
  }
  *count = static_cast<int>(n);
  return true;
}

// vv_threads(n) sets the threads of every later pricing (0: the default),
// vv_threads() reads them; both return the count in effect.
int Threads(scilabEnv env, int nin, scilabVar *in, int nopt, scilabOpt, int nout, scilabVar *out) {
  int n;
  if (nopt > 0 || nout > 1 || !Count_Argument(env, nin, in, "vv_threads", &n)) {
    if (nopt > 0 || nout > 1) Scierror(999, "vv_threads: one result and no named argument.\n");
    return STATUS_ERROR;
  }
  out[0] = scilab_createDouble(env, n >= 0 ? Set_Number_Threads(n) : Get_Number_Threads());
  return STATUS_OK;
}

// vv_progress(shown) turns the progress lines of the eight functions on or
// off; vv_progress() reads the setting. Both return the setting before.
int Progress(scilabEnv env, int nin, scilabVar *in, int nopt, scilabOpt, int nout, scilabVar *out) {
  const bool before = Progress_Shown;
  if (nopt > 0 || nout > 1 || nin > 1 ||
      (nin == 1 && (!scilab_isBoolean(env, in[0]) || !scilab_isScalar(env, in[0])))) {
    Scierror(999, "vv_progress: one boolean is expected, or no argument.\n");
    return STATUS_ERROR;
  }
  if (nin == 1) {
    int shown = 1;
    scilab_getBoolean(env, in[0], &shown);
    Progress_Shown = shown != 0;
  }
  out[0] = scilab_createBoolean(env, before);
  return STATUS_OK;
}

struct Named_Gateway {
  const char *name;
  GW_C_FUNC function;
};

const Named_Gateway Toolbox_Gateways[] = {
    {"bama", Gateways[0]},  {"brgl", Gateways[1]},   {"loscb", Gateways[2]},
    {"loscbn", Gateways[3]}, {"loscbh", Gateways[4]}, {"raq", Gateways[5]},
    {"tsrob", Gateways[6]},  {"qopt", Gateways[7]},   {"vv_threads", Threads},
    {"vv_progress", Progress}};

}  // namespace

// The module's gateway: addinter calls it with each function name to load.
extern "C" __attribute__((visibility("default"))) int vudeviva_scilab(wchar_t *name) {
  for (const Named_Gateway &g : Toolbox_Gateways) {
    std::wstring wide = To_Wide(g.name, std::strlen(g.name));
    if (std::wcscmp(name, wide.c_str()) == 0) addCFunction(name, g.function, L"vudeviva");
  }
  return 1;
}
