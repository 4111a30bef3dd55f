// A ripple-carry adder boxed as a subroutine and called several times: once,
// repeated three times, inverted (a subtraction) and controlled. The ASCII
// output ends with one section per boxed subroutine.
//
//   adder [--format KEYWORD] [n]
//     registers of n qubits (default 3), printed in the format named by
//     KEYWORD (ascii, gatecount, ...; default ascii)
#include <cstdlib>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "format_option.hpp"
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
// The carry's initialisation and termination are marked no-control: they stay
// as they are when a call of the adder is controlled, which is what makes the
// controlled call below countable.
std::pair<Register, Register> add(Builder& b, std::pair<Register, Register> regs) {
  const auto& [a, x] = regs;
  const Qubit carry = b.qinit(false, true);
  for (std::size_t i = 0; i < a.size(); ++i)
    b.box("MAJ", majority, Triple{i == 0 ? carry : a[i - 1], x[i], a[i]});
  for (std::size_t i = a.size(); i-- > 0;)
    b.box("UMA", unmajority, Triple{i == 0 ? carry : a[i - 1], x[i], a[i]});
  b.qterm(false, carry, true);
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
    int arg = 1;
    const Format format = example::format_option(arg, argc, argv);
    const int n = arg < argc ? std::stoi(argv[arg]) : 3;
    if (n < 1) throw Error("the registers need at least one qubit");
    const Register shape(static_cast<std::size_t>(n));
    print_generic(format, program)(shape, shape, qubit);
  } catch (const std::exception& e) {
    std::cerr << "adder: " << e.what() << "\n";
    return 1;
  }
}
