// The built-in pricing methods, by host name: adapters from the three
// parameter records to each method routine's own argument list.
#include <cstring>

#include "vudeviva.h"

namespace {

const PricingMethod Methods[] = {
    {nullptr, nullptr, 0, 0, nullptr},
};

}  // namespace

extern "C" const PricingMethod *Find_Pricing_Method(const char *Name) {
  if (Name == nullptr) return nullptr;
  for (const PricingMethod &m : Methods)
    if (m.Name != nullptr && std::strcmp(m.Name, Name) == 0) return &m;
  return nullptr;
}
