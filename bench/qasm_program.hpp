// Random OpenQASM programs for the benchmarks: a header declaring `qubits`
// qubits in q and as many bits in c, then `statements` statements, each made
// by `statement(kind, a, b, c, rng)` from a kind drawn below `kinds` and three
// distinct qubit elements "q[i]".
#pragma once

#include <random>
#include <string>

namespace zemble::bench {

template <class Statement>
std::string qasm_program(int statements, int qubits, unsigned seed, unsigned kinds,
                         Statement statement) {
  const std::string n = std::to_string(qubits);
  std::string s = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[" + n + "];\ncreg c[" + n +
                  "];\n";
  std::mt19937 rng(seed);
  const auto q = [&] { return "q[" + std::to_string(rng() % qubits) + "]"; };
  for (int i = 0; i < statements; ++i) {
    const unsigned kind = rng() % kinds;
    std::string a = q(), b = q(), c = q();
    while (b == a) b = q();
    while (c == a || c == b) c = q();
    s += statement(kind, a, b, c, rng);
  }
  return s;
}

}  // namespace zemble::bench
