// What every method routine follows, step by step:
//
//   void Method(double *Price, <own parameters>, VUDEVIVA_METHOD_TAIL) {
//     const Tail q = VUDEVIVA_TAIL;
//     *Price = 0.0;
//     Clear(Error);
//     if (!Check(q, &Option, Close, [&] { CheckParameterAL(Error, ...); })) return;
//     if (!Set_Up(q, Close, Cholesky_Step(q, d), Model_Step(q),
//                 [&] { Method_Allocation(Error, ...); })) return;
//     ... the computation, warnings allowed ...
//     Finish(q, Close);
//   }
//
// with Close the module's own release: its liberation routine and those of
// the shared modules, in the method's order (Close_Method for the usual one).
#ifndef VUDEVIVA_FRAME_FRAME_HPP
#define VUDEVIVA_FRAME_FRAME_HPP

#include <cmath>

#include "base/message.hpp"
#include "base/threads.hpp"
#include "vudeviva.h"

namespace vudeviva::frame {

// The common tail of the method routines' arguments.
struct Tail {
  char *Error;
  int Last_Repetition;
  const char *PayOff;
  const double *Basket;
  const double *Strike;
  double Maturity;
  int Number_Dates;
  const double *Spot;
  double Rate;
  const double *Dividend;
  int d;
  const double *Volatility;
  const double *Correlation;

  // The step between two dates.
  double h() const { return Maturity / (Number_Dates - 1); }
  // Discount factor over one date.
  double Disc() const { return std::exp(-Rate * h()); }
};

// The Tail of a method routine whose parameters are VUDEVIVA_METHOD_TAIL.
#define VUDEVIVA_TAIL                                                                             \
  ::vudeviva::frame::Tail {                                                                       \
    Error, Last_Repetition, PayOff, Basket, Strike, Maturity, Number_Dates, Spot, Rate, Dividend, \
        BS_Dimension, Volatility, Correlation                                                     \
  }

using Close_Routine = void (*)();

// The model check (CheckParameterBS) and the payoff check and selection
// (CheckParameterOP, which stores the payoff in Option).
void Check_Model(const Tail &q);
void Check_Payoff(const Tail &q, PayoffFunction *Option);

// Number_Dates > 1.
void Check_Dates(char *Error, int Number_Dates);
// Number_Dates > 1 and Number_Paths > 0, both reported.
void Check_Grid(char *Error, int Number_Dates, int Number_Paths);

// A generator selected in this process: a caller of a method routine who
// never called InitGenerator would otherwise price with a constant "random"
// number. Part of every method's own check.
void Check_Generator(char *Error);

// The checks in the usual order: the model, the method's own (followed by
// the generator's), the payoff. All three run and their messages
// accumulate; when any reported, Close and false.
template <class Own_Check>
bool Check(const Tail &q, PayoffFunction *Option, Close_Routine Close, const Own_Check &Own) {
  Check_Model(q);
  Own();
  Check_Generator(q.Error);
  Check_Payoff(q, Option);
  if (!Failed(q.Error)) {
    // The workers start while the method sets up.
    Prepare_Workers();
    return true;
  }
  Close();
  return false;
}

// Runs the set-up steps in the method's order, each a callable that reports
// into q.Error. After the first step that leaves the buffer not empty,
// Close and false; the later steps do not run.
template <class... Steps>
bool Set_Up(const Tail &q, Close_Routine Close, const Steps &...steps) {
  const bool done = ((steps(), !Failed(q.Error)) && ...);
  if (!done) Close();
  return done;
}

// The set-up steps of the shared modules.
inline auto Cholesky_Step(const Tail &q, int Size) {
  return [&q, Size] { Cholesky_Allocation(q.Error, Size); };
}
inline auto Model_Step(const Tail &q) {
  return [&q] { Init_BS(q.Error, q.d, q.Volatility, q.Correlation, q.Rate, q.Dividend); };
}
inline auto Transition_Step(const Tail &q) {
  return [&q] { BS_Transition_Allocation(q.Error, q.d, q.h()); };
}

// The usual Close: the method's liberation, then Cholesky_Liberation,
// End_BS and KillFormulae.
void Close_Method(void (*Liberation)());

// The end of a repetition: "#All right." when nothing was reported (unless
// the method appends no success mark), and Close after the last one.
enum class Success_Mark { Append, None };
void Finish(const Tail &q, Close_Routine Close, Success_Mark Mark = Success_Mark::Append);

}  // namespace vudeviva::frame

#endif
