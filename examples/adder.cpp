// A ripple-carry adder boxed as a subroutine and called several times: once,
// repeated three times, inverted (a subtraction) and controlled. The ASCII
// output ends with one section per boxed subroutine.
//
//   adder [n]     registers of n qubits (default 3)
#include <cstdlib>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "zemble/zemble.hpp"

using namespace zemble;

using Register = std::vector<Qubit>;
using Triple = std::tuple<Qubit, Qubit, Qubit>;

// Majority: leaves the carry out of (c, b, a) in a.
Triple majority(Builder& b, Triple t) {
  auto [c, x, a] = t;
  b.qnot_at(x, a);
  b.qnot_at(c, a);
  b.qnot_at(a, {c, x});
  return t;
}

// Unmajority and add: undoes the majority and leaves the sum bit in x.
Triple unmajority(Builder& b, Triple t) {
  auto [c, x, a] = t;
  b.qnot_at(a, {c, x});
  b.qnot_at(c, a);
  b.qnot_at(x, c);
  return t;
}

// Adds a into b (modulo 2^n) with one carry qubit that starts and ends at 0.
std::pair<Register, Register> add(Builder& b, std::pair<Register, Register> regs) {
  const auto& [a, x] = regs;
  const Qubit carry = b.qinit(false);
  for (std::size_t i = 0; i < a.size(); ++i)
    b.box("MAJ", majority, Triple{i == 0 ? carry : a[i - 1], x[i], a[i]});
  for (std::size_t i = a.size(); i-- > 0;)
    b.box("UMA", unmajority, Triple{i == 0 ? carry : a[i - 1], x[i], a[i]});
  b.qterm(false, carry);
  return regs;
}

// a, b and a control qubit: b += a; b += 3a; b -= a; then b += a when the
// control is 1.
std::tuple<Register, Register, Qubit> program(Builder& b, Register a, Register x,
                                              Qubit ctl) {
  auto regs = b.box("add", add, std::pair{a, x});
  regs = b.box("add", add, regs, BoxCall{false, 3, {}});
  regs = b.box("add", add, regs, BoxCall{true, 1, {}});
  b.controlled(ctl, [&] { regs = b.box("add", add, regs); });
  return {regs.first, regs.second, ctl};
}

int main(int argc, char** argv) {
  try {
    const int n = argc > 1 ? std::stoi(argv[1]) : 3;
    if (n < 1) throw Error("the registers need at least one qubit");
    const Register shape(static_cast<std::size_t>(n));
    print_generic(ASCII{}, program)(shape, shape, qubit);
  } catch (const std::exception& e) {
    std::cerr << "adder: " << e.what() << "\n";
    return 1;
  }
}
