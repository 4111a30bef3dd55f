// Teleportation of one qubit. The corrections depend on two measured bits,
// which the circuit reads while it runs: the ASCII printer asks for them on
// standard input (answer 0 or 1), and the gates that follow depend on the
// answers.
//
//   printf '1\n0\n' | teleport
#include <iostream>

#include "zemble/zemble.hpp"

using namespace zemble;

Qubit teleport(Builder& b, Qubit q) {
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

int main() {
  try {
    print_simple(ASCII{}, teleport);
  } catch (const std::exception& e) {
    std::cerr << "teleport: " << e.what() << "\n";
    return 1;
  }
}
