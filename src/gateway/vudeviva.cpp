// The gateway routine the host calls: one row per host function, numbered
// from 1 in this order.
#include "gateway/host.hpp"
#include "vudeviva.h"

namespace {

using Runner = int (*)(const char *fname, Gateway_Entry entry);

struct Gateway_Row {
  Runner Run;
  Gateway_Entry Entry;
  const char *Name;
};

const Gateway_Row Tab[] = {
    {sci_gateway, vured_bama, "bama"},     {sci_gateway, vured_brgl, "brgl"},
    {sci_gateway, vured_loscb, "loscb"},   {sci_gateway, vured_loscbn, "loscbn"},
    {sci_gateway, vured_loscbh, "loscbh"}, {sci_gateway, vured_raq, "raq"},
    {sci_gateway, vured_tsrob, "tsrob"},   {sci_gateway, vured_qopt, "qopt"},
};
constexpr int Rows = sizeof Tab / sizeof Tab[0];

}  // namespace

extern "C" int vudeviva_(void) {
  using vudeviva::host::Com_Arguments;
  if (com_[Com_Arguments] < 0) com_[Com_Arguments] = 0;
  const int number = com_[vudeviva::host::Com_Function];
  // Numbers the host was not set up with call nothing.
  if (number >= 1 && number <= Rows) Tab[number - 1].Run(Tab[number - 1].Name, Tab[number - 1].Entry);
  return 0;
}
