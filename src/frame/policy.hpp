// The exercise policy a method learns, kept after its pricing for whoever
// asked for it (the price intervals). A method hands its policy over on the
// last repetition of a request that keeps one; otherwise it keeps nothing,
// and nothing it computes depends on whether one is kept.
#ifndef VUDEVIVA_FRAME_POLICY_HPP
#define VUDEVIVA_FRAME_POLICY_HPP

#include "frame/frame.hpp"

namespace vudeviva::frame {

// The rule: at date k, exercise when the payoff p at the prices is positive
// and at least Continuation(k, ...).
class Policy {
 public:
  virtual ~Policy() = default;
  // The method's estimate of the value of going on at date k (1 ... L-2),
  // in money of date k, at the prices x, where w is the standard Brownian
  // value at time k*h that gives them and p their payoff. Reentrant: many
  // threads ask at once.
  virtual double Continuation(int k, const double *x, const double *w, double p) const = 0;
  // Date 0's estimate of going on: the method's price.
  double Today = 0.0;
};

// Whether the repetition of q is the last one of a request that keeps its
// policy: the method then builds its policy and hands it to Keep_Policy.
bool Keeping_Policy(const Tail &q);
// Takes p (made with new; null when it could not be made) with its date-0
// estimate, the method's price; a policy that came earlier in the same
// request is dropped.
void Keep_Policy(Policy *p, double today);

// The asking side: from Start_Keeping, the last repetition of each request
// keeps its method's policy until Take_Policy hands it over (null when none
// came) and stops the keeping.
void Start_Keeping();
Policy *Take_Policy();

}  // namespace vudeviva::frame

#endif
