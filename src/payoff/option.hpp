// Payoff facts the callers check their vectors against.
#ifndef VUDEVIVA_PAYOFF_OPTION_HPP
#define VUDEVIVA_PAYOFF_OPTION_HPP

namespace vudeviva {

// Strike values the payoff reads with d assets: d for the payoffs with one
// strike per asset, 1 for the other named payoffs and for formulas.
int Strikes_Needed(const char *PayOff_Name, int d);

}  // namespace vudeviva

#endif
