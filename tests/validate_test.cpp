/*
 * Tests that validate rejects malformed circuits with a message naming where the fault is and
 * which wire caused it. error_of runs validate on a BCircuit and turns a thrown Error into its
 * message, or "(no error)" when nothing throws, so each case compares one string. The table test
 * builds each case from wire-to-type maps (wires) and gate lists that may include a subroutine
 * call (call_f), wrapped as the main circuit. The second test puts a faulty body under a
 * subroutine id, and its message names that subroutine and shape instead of the main circuit.
 */
#include "zemble/core/validate.hpp"

#include <gtest/gtest.h>

#include <string>

#include "zemble/core/services.hpp"

// Records are built with designated initializers that name only the fields
// a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace zemble;

namespace {

Arity wires(std::initializer_list<std::pair<const Wire, Wiretype>> ws) {
  return Arity(ws);
}

constexpr Wiretype Q = Wiretype::Qbit;
constexpr Wiretype C = Wiretype::Cbit;

// Only Error is caught; any other exception escapes and fails the test instead of becoming a
// string.
std::string error_of(const BCircuit& bc) {
  try {
    validate(bc);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// Every input and output wire is marked as a qubit, so the call's types match the qubit wires the
// cases give it; passing one wire twice, as in {1, 1}, exercises the distinct-wires check.
Subroutine call_f(std::vector<Wire> in, std::vector<Wire> out) {
  SubroutineCall c;
  c.subroutine = {"f", "QQ"};
  c.input_wires = in;
  c.output_wires = out;
  for (Wire w : in) c.input_arity[w] = Q;
  for (Wire w : out) c.output_arity[w] = Q;
  return Subroutine(std::move(c));
}

TEST(Validate, NamesTheGateAndTheWire) {
  struct Case {
    const char* what;
    Arity inputs;
    std::vector<Gate> gates;
    Arity outputs;
    const char* error;
  };
  // Gates are counted from 1: in "ended", QDiscard is gate 1 and QMeas gate 2, so the message
  // names gate 2. In "outputs", measuring turns wire 0 into a bit while the outputs declare a
  // qubit, so the error names the Outputs instead of a gate.
  const Case cases[] = {
      {"a valid circuit",
       wires({{0, Q}, {1, Q}}),
       {QGate{.name = "H", .targets = {0}}, QInit{.wire = 2},
        QGate{.name = "X", .targets = {2}, .controls = {{0, true}, {1, false}}},
        QMeas{.wire = 2}, CGate{.name = "and", .output = 3, .inputs = {2, 2}},
        CDiscard{.wire = 2}, call_f({0, 1}, {0, 1})},
       wires({{0, Q}, {1, Q}, {3, C}}),
       nullptr},
      {"never created",
       wires({}),
       {QGate{.name = "H", .targets = {4}}},
       wires({}),
       "validate: gate 1 of the main circuit: expected a live wire, found wire 4, which "
       "was never created"},
      {"ended",
       wires({{0, Q}}),
       {QDiscard{.wire = 0}, QMeas{.wire = 0}},
       wires({}),
       "validate: gate 2 of the main circuit: expected a live wire, found wire 0, which "
       "has ended"},
      {"quantum gate on a bit",
       wires({{0, C}}),
       {QGate{.name = "H", .targets = {0}}},
       wires({{0, C}}),
       "validate: gate 1 of the main circuit: expected a qubit wire, found wire 0, a bit "
       "wire"},
      {"initialisation of a live wire",
       wires({{0, Q}}),
       {CInit{.wire = 0}},
       wires({{0, Q}}),
       "validate: gate 1 of the main circuit: expected a wire that is not alive, found "
       "wire 0, which is alive"},
      {"control on its own target",
       wires({{0, Q}, {1, Q}}),
       {QGate{.name = "X", .targets = {1}, .controls = {{0, true}, {1, true}}}},
       wires({{0, Q}, {1, Q}}),
       "validate: gate 1 of the main circuit: expected controls on wires that the gate "
       "does not act on, found a control on wire 1, which it acts on"},
      {"generalized control equal to a target",
       wires({{0, Q}}),
       {QGate{.name = "V", .targets = {0}, .generalized_controls = {0}}},
       wires({{0, Q}}),
       "validate: gate 1 of the main circuit: expected distinct wires, found wire 0 "
       "twice"},
      {"call given one wire twice",
       wires({{0, Q}, {1, Q}}),
       {call_f({1, 1}, {0, 1})},
       wires({{0, Q}, {1, Q}}),
       "validate: gate 1 of the main circuit: expected distinct wires, found wire 1 "
       "twice"},
      {"outputs",
       wires({{0, Q}}),
       {QMeas{.wire = 0}},
       wires({{0, Q}}),
       "validate: Outputs of the main circuit: expected a qubit wire, found wire 0, a "
       "bit "
       "wire"},
  };
  for (const auto& c : cases) {
    const std::int64_t count = 8;
    // The empty second member gives the program no subroutine bodies.
    const BCircuit bc{Circuit{c.inputs, c.gates, c.outputs, count}, {}};
    // A null error means the case must pass validation; the what label identifies a failing case.
    EXPECT_EQ(error_of(bc), c.error ? c.error : "(no error)") << c.what;
  }
}

TEST(Validate, SubroutineBodiesAreCheckedFromTheirInputs) {
  TypedSubroutine body;
  // QTerm ends wire 0 as gate 1, so H, as gate 2, finds the wire ended.
  body.body =
      ocircuit_of_circuit(Circuit{wires({{0, Q}}),
                                  {QTerm{.wire = 0}, QGate{.name = "H", .targets = {0}}},
                                  wires({}),
                                  1});
  // The main circuit is empty, so any error can only come from the body stored under f with shape
  // Q.
  const BCircuit bc{Circuit{wires({}), {}, wires({}), 0}, {{BoxId{"f", "Q"}, body}}};
  EXPECT_EQ(error_of(bc),
            "validate: gate 2 of subroutine f, shape Q: expected a live wire, found wire "
            "0, which has ended");
}

}  // namespace
