// The circuits of the adder example: a ripple-carry adder boxed as a
// subroutine, and a program that calls it once, repeated, inverted and
// controlled. Shared by the example program and the tests that check it.
#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/circuits/labels.hpp"

namespace adder_example {

using namespace zemble;

using Register = std::vector<Qubit>;
using Triple = std::tuple<Qubit, Qubit, Qubit>;

// Majority: leaves the carry out of (c, b, a) in a.
inline Triple majority(Builder& b, Triple t) {
  auto [c, x, a] = t;
  b.qnot_at(x, a);
  b.qnot_at(c, a);
  b.qnot_at(a, {c, x});
  return t;
}

// Unmajority and add: undoes the majority and leaves the sum bit in x.
inline Triple unmajority(Builder& b, Triple t) {
  auto [c, x, a] = t;
  b.qnot_at(a, {c, x});
  b.qnot_at(c, a);
  b.qnot_at(x, c);
  return t;
}

// Adds a into b (modulo 2^n) with one carry qubit that starts and ends at 0.
// The carry is an ancilla of with_ancilla: its initialisation and termination
// carry the no-control flag and stay as they are when a call of the adder is
// controlled, which is what makes the controlled call below possible.
inline std::pair<Register, Register> add(Builder& b, std::pair<Register, Register> regs) {
  const auto& [a, x] = regs;
  b.with_ancilla([&](Qubit carry) {
    for (std::size_t i = 0; i < a.size(); ++i)
      b.box("MAJ", majority, Triple{i == 0 ? carry : a[i - 1], x[i], a[i]});
    for (std::size_t i = a.size(); i-- > 0;)
      b.box("UMA", unmajority, Triple{i == 0 ? carry : a[i - 1], x[i], a[i]});
  });
  return regs;
}

// a, b and a control qubit: b += a; b += 3a; b -= a; then b += a when the
// control is 1.
inline std::tuple<Register, Register, Qubit> program(Builder& b, Register a, Register x,
                                                     Qubit ctl) {
  // The registers' names, shown on their wires: a[0], a[1], ..., b[0], ..., ctl.
  const std::tuple names{"a", "b", "ctl"};
  label(b, std::tuple{a, x, ctl}, names);
  auto regs = b.box("add", add, std::pair{a, x});
  regs = b.box("add", add, regs, BoxCall{.repetitions = 3});
  regs = b.box("add", add, regs, BoxCall{.inverse = true});
  b.controlled(ctl, [&] { regs = b.box("add", add, regs); });
  comment_with_label(b, "b += 3a, plus a when ctl",
                     std::tuple{regs.first, regs.second, ctl}, names);
  return {regs.first, regs.second, ctl};
}

}  // namespace adder_example
