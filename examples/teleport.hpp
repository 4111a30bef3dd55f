// The circuit of the teleportation example, shared by the example program
// and the tests that check it. The corrections depend on two measured bits,
// which the circuit reads while it runs.
#pragma once

#include "zemble/builder/builder.hpp"

namespace teleport_example {

using namespace zemble;

inline Qubit teleport(Builder& b, Qubit q) {
  b.comment("make a Bell pair");
  const Qubit alice = b.hadamard(b.qinit(false));
  const Qubit bob = b.qinit(false);
  b.qnot_at(bob, alice);

  b.comment("Alice measures");
  b.qnot_at(alice, q);
  b.hadamard(q);
  const Bit m_phase = b.measure(q);
  const Bit m_flip = b.measure(alice);

  b.comment("Bob corrects");
  if (b.dynamic_lift(m_flip)) b.gate_X(bob);
  if (b.dynamic_lift(m_phase)) b.gate_Z(bob);
  b.cdiscard(m_phase);
  b.cdiscard(m_flip);
  return bob;
}

}  // namespace teleport_example
