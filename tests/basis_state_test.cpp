/*
 * Tests basis-state simulation. It runs the adder example on every input and checks single gates
 * and subroutine calls with controls, inversion, repetition, wire renaming and nesting. It also
 * checks the exact error for each case that cannot run, classical gates, a dynamic circuit that
 * reads its own measurement, agreement among the static entry points, and the refusal of cyclic
 * subroutines by both simulators. The helpers build gates, calls and bodies, and subroutines()
 * gives a namespace that on_qubits attaches to every test circuit.
 */
#include "zemble/simulation/basis_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "../examples/adder.hpp"
#include "test_support.hpp"
#include "zemble/builder/builder.hpp"
#include "zemble/simulation/run.hpp"

using namespace zemble;
using zemble::testing::error_message;

namespace {

// Little-endian, so bit i of v goes to index i. For example, v = 6 with n = 3 gives {0, 1, 1}.
std::vector<bool> to_bits(unsigned v, std::size_t n) {
  std::vector<bool> bits(n);
  for (std::size_t i = 0; i < n; ++i) bits[i] = (v >> i) & 1;
  return bits;
}

unsigned from_bits(const std::vector<bool>& bits) {
  unsigned v = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) v |= unsigned(bits[i]) << i;
  return v;
}

// The adder example on every input of three-qubit registers: b + a, then
// + 3a, then - a, then + a when the control is 1, all modulo 8; a and the
// control unchanged.
TEST(BasisState, AdderExampleOnAllInputs) {
  using adder_example::Register;
  const std::size_t n = 3;
  const auto shape = shape_tuple(Register(n), Register(n), qubit);
  // 8 × 8 × 2 = 128 runs. For a = 3, x = 5, ctl = 1 the expected x is (5 + 9 + 3) % 8 = 1.
  for (unsigned a = 0; a < 8; ++a)
    for (unsigned x = 0; x < 8; ++x)
      for (bool ctl : {false, true}) {
        const auto [a_out, x_out, ctl_out] =
            simulate_basis(quncurry(adder_example::program), shape,
                           std::tuple{to_bits(a, n), to_bits(x, n), ctl});
        EXPECT_EQ(from_bits(a_out), a);
        EXPECT_EQ(from_bits(x_out), (x + 3 * a + (ctl ? a : 0)) % 8)
            << "a=" << a << " x=" << x << " ctl=" << ctl;
        EXPECT_EQ(ctl_out, ctl);
      }
}

Arity kinds(std::initializer_list<std::pair<Wire, Wiretype>> l) {
  Arity a;
  for (const auto& [w, k] : l) a[w] = k;
  return a;
}
constexpr Wiretype Q = Wiretype::Qbit, C = Wiretype::Cbit;

// In a control pair, true fires when the wire holds 1 and false fires when it holds 0.
Gate qnot(Wire t, Controls cs = {}) {
  return QGate{"not", false, {t}, {}, std::move(cs), false};
}

// The shape is always "Q", and the arity maps stay empty, unlike the ASCII tests' helper.
SubroutineCall call(const char* name, std::vector<Wire> in, std::vector<Wire> out,
                    Controls cs = {}, bool inverse = false, long repetitions = 1) {
  SubroutineCall s;
  s.subroutine = {name, "Q"};
  s.input_wires = std::move(in);
  s.output_wires = std::move(out);
  s.controls = std::move(cs);
  s.inverse = inverse;
  s.repetitions.count = repetitions;
  return s;
}

// The body's arity maps stay empty, and only the wire count is set.
TypedSubroutine body(std::vector<Wire> in, std::vector<Gate> gates, std::vector<Wire> out,
                     std::int64_t wires) {
  TypedSubroutine def;
  def.body =
      OCircuit{std::move(in), Circuit{{}, std::move(gates), {}, wires}, std::move(out)};
  return def;
}

// Subroutines: "flip" negates its one qubit; "copy" computes the AND of its
// first two inputs into an ancilla, adds it onto the third and uncomputes;
// "twice" calls flip twice on its second input and then copy on the other
// three, controlled by its first input being 0.
Namespace subroutines() {
  Namespace ns;
  ns[{"flip", "Q"}] = body({0}, {qnot(0)}, {0}, 1);
  // Wire 3 is an ancilla. QTerm false requires it to be back at 0, so the AND must be uncomputed
  // exactly.
  ns[{"copy", "Q"}] =
      body({0, 1, 2},
           {QInit{false, 3, false}, qnot(3, {{0, true}, {1, true}}), qnot(2, {{3, true}}),
            qnot(3, {{0, true}, {1, true}}), QTerm{false, 3, false}},
           {0, 1, 2}, 4);
  // The two flips cancel, so "twice" changes wire 1 by nothing. Only the controlled copy can
  // change wire 3.
  ns[{"twice", "Q"}] = body({0, 1, 2, 3},
                            {call("flip", {1}, {1}), call("flip", {1}, {1}),
                             call("copy", {1, 2, 3}, {1, 2, 3}, {{0, false}})},
                            {0, 1, 2, 3}, 4);
  // It is only ever called inverted or under a control, to produce the errors those cases raise.
  ns[{"measures", "Q"}] =
      body({0}, {QMeas{0}, CDiscard{0}, QInit{false, 0, false}}, {0}, 1);
  return ns;
}

// A circuit on n qubits with the subroutines above.
BCircuit on_qubits(std::size_t n, std::vector<Gate> gates) {
  Arity qs;
  for (std::size_t w = 0; w < n; ++w) qs[static_cast<Wire>(w)] = Q;
  return BCircuit{Circuit{qs, std::move(gates), qs, static_cast<std::int64_t>(n)},
                  subroutines()};
}

struct Example {
  const char* what;
  std::vector<Gate> gates;
  std::vector<bool> in, out;
};

TEST(BasisState, GatesAndCallsOnBasisStates) {
  // For example, renaming with in {1, 1, 0} feeds the body (0, 1, 1). AND(0, 1) = 0 changes
  // nothing, and the outputs map back to {0, 1, 1}. The inverted "twice" toggles wire 3 on each of
  // its two repetitions, so wire 3 ends where it started.
  const Example runs[] = {
      {"positive and negative controls",
       {qnot(0, {{1, true}, {2, false}})},
       {0, 1, 0},
       {1, 1, 0}},
      {"a failing control", {qnot(0, {{1, true}, {2, false}})}, {0, 1, 1}, {0, 1, 1}},
      {"swap and multinot",
       {QGate{"swap", false, {0, 2}, {}, {}, false},
        QGate{"multinot", false, {0, 1}, {}, {}, false}},
       {1, 0, 0},
       {1, 1, 1}},
      {"Y flips, phases change nothing",
       {QGate{"Y", true, {0}, {}, {}, false}, QGate{"T", false, {1}, {}, {}, false},
        QRot{"Rz(%)", false, 0.3, {1}, {}, {}, false},
        GPhase{0.5, {}, {{0, true}}, false}},
       {0, 1, 0},
       {1, 1, 0}},
      {"call repeated three times",
       {call("flip", {1}, {1}, {}, false, 3)},
       {0, 0, 0},
       {0, 1, 0}},
      {"call repeated zero times",
       {call("flip", {1}, {1}, {}, false, 0)},
       {0, 0, 0},
       {0, 0, 0}},
      {"controlled call, control holds",
       {call("flip", {1}, {1}, {{0, false}})},
       {0, 0, 0},
       {0, 1, 0}},
      {"controlled call, control fails",
       {call("flip", {1}, {1}, {{0, false}})},
       {1, 0, 0},
       {1, 0, 0}},
      {"inverted call with an ancilla",
       {call("copy", {0, 1, 2}, {0, 1, 2}, {}, true)},
       {1, 1, 0},
       {1, 1, 1}},
      {"a call that renames its wires",
       {call("copy", {2, 0, 1}, {0, 1, 2})},
       {1, 1, 0},
       {0, 1, 1}},
      {"nested calls whose inner control holds",
       {call("twice", {0, 1, 2, 3}, {0, 1, 2, 3})},
       {0, 1, 1, 0},
       {0, 1, 1, 1}},
      {"nested calls whose inner control fails",
       {call("twice", {0, 1, 2, 3}, {0, 1, 2, 3})},
       {1, 1, 1, 0},
       {1, 1, 1, 0}},
      {"nested calls under an outer control that fails",
       {call("twice", {0, 1, 2, 3}, {0, 1, 2, 3}, {{4, true}})},
       {0, 1, 1, 0, 0},
       {0, 1, 1, 0, 0}},
      {"nested calls under an outer control that holds",
       {call("twice", {0, 1, 2, 3}, {0, 1, 2, 3}, {{4, true}})},
       {0, 1, 1, 0, 1},
       {0, 1, 1, 1, 1}},
      {"inverted nested calls, repeated twice",
       {call("twice", {0, 1, 2, 3}, {0, 1, 2, 3}, {}, true, 2)},
       {0, 1, 1, 1},
       {0, 1, 1, 1}},
  };
  for (const Example& r : runs) {
    EXPECT_EQ(simulate_basis_bcircuit(on_qubits(r.in.size(), r.gates), r.in), r.out)
        << r.what;
  }
}

TEST(BasisState, Errors) {
  struct Case {
    std::vector<Gate> gates;
    std::vector<bool> in;
    const char* message;
  };
  const Case cases[] = {
      {{QGate{"H", false, {0}, {}, {}, false}},
       {0, 0, 0},
       "basis-state simulation: the gate \"H\" makes superpositions of basis states"},
      {{QRot{"Rx(%)", false, 1.0, {0}, {}, {}, false}},
       {0, 0, 0},
       "basis-state simulation: the rotation \"Rx(%)\" makes superpositions of basis "
       "states"},
      {{QGate{"frob", false, {0}, {}, {}, false}},
       {0, 0, 0},
       "basis-state simulation: the gate \"frob\" is not in the gate table"},
      {{QGate{"swap", false, {0}, {}, {}, false}},
       {0, 0, 0},
       "basis-state simulation: the gate \"swap\" takes 2 targets, not 1"},
      {{QGate{"not", false, {0}, {1}, {}, false}},
       {0, 0, 0},
       "basis-state simulation: the gate \"not\" has generalized controls, which have no "
       "meaning here"},
      {{QTerm{false, 2, false}, QInit{false, 2, false}},
       {0, 0, 1},
       "simulation: QTerm0 on wire 2 finds the value 1"},
      {{QMeas{1}, CTerm{true, 1, false}, CInit{false, 1, false}, QUnprep{0}, QPrep{0}},
       {0, 0, 0},
       "simulation: CTerm1 on wire 1 finds the value 0"},
      {{call("measures", {0}, {0}, {}, true)},
       {0, 0, 0},
       "subroutine measures, shape Q cannot run inverted: its body holds a CDiscard "
       "gate, "
       "which has no inverse"},
      // Refused whatever the control holds: the measurement would happen either way.
      {{call("measures", {0}, {0}, {{1, true}})},
       {0, 0, 0},
       "subroutine measures, shape Q cannot run under controls: its body holds a QMeas "
       "gate, which cannot be controlled"},
      {{call("nowhere", {0}, {0})},
       {0, 0, 0},
       "subroutine nowhere, shape Q is called but not defined in the namespace"},
      {{call("flip", {0, 1}, {0, 1})},
       {0, 0, 0},
       "subroutine flip, shape Q: the call has 2 inputs, the body 1"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(
        error_message([&] { simulate_basis_bcircuit(on_qubits(3, k.gates), k.in); }),
        k.message);
  }
  // The input vector must have one value for each input wire. Here there are 3 wires and only 1
  // value.
  EXPECT_EQ(error_message([&] { simulate_basis_bcircuit(on_qubits(3, {}), {true}); }),
            "basis-state simulation: the circuit has 3 inputs, 1 values are given");
}

TEST(BasisState, ClassicalGates) {
  // Bits 0 and 1 in, a CGate "and" into 2, CNot of 0 controlled by 2, a swap
  // of 0 and 1 when 2 is 0, then the CGateInv that uncomputes 2.
  const Arity in = kinds({{0, C}, {1, C}});
  const Arity out = kinds({{0, C}, {1, C}, {2, C}});
  const BCircuit bc{Circuit{in,
                            {CGate{"and", 2, {0, 1}, false}, CNot{0, {{2, true}}, false},
                             CSwap{0, 1, {{2, false}}, false}},
                            out,
                            3},
                    {}};
  // For example, in (1, 0): the and gives 0, so the CNot does not fire. The swap fires because
  // wire 2 is 0, giving (0, 1, 0).
  const std::pair<std::vector<bool>, std::vector<bool>> cases[] = {
      {{1, 1}, {0, 1, 1}}, {{1, 0}, {0, 1, 0}}, {{0, 1}, {1, 0, 0}}, {{0, 0}, {0, 0, 0}}};
  for (const auto& [i, o] : cases) EXPECT_EQ(simulate_basis_bcircuit(bc, i), o);
  // CGateInv uncomputes wire 2 and requires it to equal the xor of 0 and 1. With {1, 0, 1} it
  // matches. With {1, 1, 1} the xor is 0 but the wire holds 1.
  const BCircuit wrong{Circuit{out, {CGateInv{"xor", 2, {0, 1}, false}}, in, 3}, {}};
  EXPECT_EQ(simulate_basis_bcircuit(wrong, {1, 0, 1}), (std::vector<bool>{1, 0}));
  EXPECT_EQ(error_message([&] {
              simulate_basis_bcircuit(wrong, {1, 1, 1});
            }),
            "simulation: CGate[xor]* on wire 2 finds the value 1");
}

// A dynamic circuit: measures its qubit, reads the bit, and makes a new
// qubit whose value depends on the read; the result is the new qubit and
// whether the read gave 1.
std::pair<Qubit, bool> branch(Builder& b, Qubit q) {
  b.qnot_at(q);
  const Bit m = b.measure(q);
  const bool one = b.dynamic_lift(m);
  b.cdiscard(m);
  return {b.qinit(!one), one};
}

TEST(BasisState, DynamicCircuitReadsItsBits) {
  for (bool in : {false, true}) {
    const auto [q, one] = simulate_basis(branch, qubit, in);
    EXPECT_EQ(one, !in);
    EXPECT_EQ(q, in);
  }
}

// The entry points on one static circuit give the same result.
TEST(BasisState, StaticEntryPointsAgree) {
  const BCircuit bc =
      on_qubits(4, {call("twice", {0, 1, 2, 3}, {0, 1, 2, 3}), qnot(1, {{0, true}})});
  Bindings<bool, bool> in;
  // Binds wires 0, 1 and 2 to true and wire 3 to false. The copy in "twice" does not fire because
  // wire 0 is 1, and the final qnot flips wire 1 to 0.
  for (Wire w = 0; w < 4; ++w) in = bind_qubit_wire<bool, bool>(w, w != 3, std::move(in));
  const auto rec = transform_bcircuit_rec(BasisStateTransformer{}, bc, in);
  EXPECT_EQ(transform_bcircuit_id(BasisStateTransformer{}, bc, in), rec);
  auto dt = basis_state_dynamic();
  EXPECT_EQ(transform_dbcircuit(dt, dbcircuit_of_bcircuit(bc), in).second, rec);
  EXPECT_EQ(simulate_basis_bcircuit(bc, {1, 1, 1, 0}), (std::vector<bool>{1, 0, 1, 0}));
  EXPECT_EQ(wires_of_bindings(rec), (std::vector<Wire>{0, 1, 2, 3}));
  EXPECT_EQ(unbind_qubit_wire(rec, 1), false);
  // The main circuit alone has no namespace for the call.
  EXPECT_EQ(
      error_message([&] { transform_circuit(BasisStateTransformer{}, bc.circuit, in); }),
      "subroutine twice, shape Q is called but not defined in the namespace");
}

}  // namespace

namespace {

// A subroutine that reaches itself through calls is refused by both
// simulators as the gate count refuses it, instead of running until memory
// is gone.
TEST(BasisState, SubroutineCycleIsRefusedByBothSimulators) {
  // f calls g, and g calls f inverted. The cycle is reached through a controlled path only by the
  // calls, not by the gate count alone.
  BCircuit c = on_qubits(1, {call("f", {0}, {0})});
  c.subroutines[{"f", "Q"}] = body({0}, {qnot(0), call("g", {0}, {0})}, {0}, 1);
  c.subroutines[{"g", "Q"}] = body({0}, {call("f", {0}, {0}, {}, true)}, {0}, 1);
  const std::string expected =
      "subroutine calls itself: f, shape Q -> g, shape Q -> f, shape Q";
  for (Simulator s : {Simulator::BasisState, Simulator::StateVector}) {
    SimulationOptions o;
    o.simulator = s;
    // Both simulators are reached through probabilities with the chosen simulator, and they must
    // give the same message naming the whole cycle.
    EXPECT_EQ(error_message([&] { probabilities(simulate_bcircuit(c), o); }), expected);
  }
  // Calling a subroutine twice in a row is no cycle.
  BCircuit twice = on_qubits(1, {call("flip", {0}, {0}), call("flip", {0}, {0})});
  // Two flips in a row bring true back to true.
  EXPECT_EQ(simulate_basis_bcircuit(twice, {true}), std::vector<bool>{true});
}

}  // namespace
