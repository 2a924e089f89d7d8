/*
 * The checks return nothing: what they find goes into the error text, which the templates Check
 * and Set_Up test afterwards through Failed.
 */
#include "frame/frame.hpp"

#include "numerics/random.hpp"

namespace vudeviva::frame {

void Check_Model(const Tail &q) {
  CheckParameterBS(q.Error, q.Spot, q.Rate, q.Dividend, q.Maturity, q.d, q.Volatility,
                   q.Correlation);
}

// The basket dimension goes in as a double because CheckParameterOP is passed it that way.
void Check_Payoff(const Tail &q, PayoffFunction *Option) {
  CheckParameterOP(q.Error, q.Basket, q.Strike, static_cast<double>(q.d), q.PayOff, Option);
}

void Check_Dates(char *Error, int Number_Dates) {
  if (Number_Dates < 2) Append(Error, "#Error : Number of dates must be >1.");
}

void Check_Grid(char *Error, int Number_Dates, int Number_Paths) {
  Check_Dates(Error, Number_Dates);
  if (Number_Paths < 1) Append(Error, "#Error : Number of paths must be >0.");
}

void Check_Generator(char *Error) {
  if (!Generator_Selected()) Append(Error, "#Error : No pseudo-random generator selected.");
}

void Close_Method(void (*Liberation)()) {
  Liberation();
  Cholesky_Liberation();
  End_BS();
  KillFormulae();
}

// A warning in q.Error only keeps the success mark out; Close still runs on the last repetition.
void Finish(const Tail &q, Close_Routine Close, Success_Mark Mark) {
  if (Mark == Success_Mark::Append && !Failed(q.Error)) Append(q.Error, "#All right.");
  if (q.Last_Repetition) Close();
}

}  // namespace vudeviva::frame
