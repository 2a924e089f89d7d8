/*
 * Holds at most one policy, in plain globals, between the method that made it and its taker.
 */
#include "frame/policy.hpp"

namespace vudeviva::frame {

namespace {

bool Keeping = false;
Policy *Kept = nullptr;

}  // namespace

bool Keeping_Policy(const Tail &q) { return Keeping && q.Last_Repetition != 0; }

void Keep_Policy(Policy *p, double today) {
  if (p == nullptr) return;
  p->Today = today;
  delete Kept;
  Kept = Keeping ? p : nullptr;
  // Nobody asked, so the policy handed over is freed here.
  if (!Keeping) delete p;
}

void Start_Keeping() {
  delete Kept;
  Kept = nullptr;
  Keeping = true;
}

Policy *Take_Policy() {
  Policy *p = Kept;
  Kept = nullptr;
  Keeping = false;
  return p;
}

}  // namespace vudeviva::frame
