/*
 * Tests the circuit services: reversing a boxed circuit, turning a streamed circuit into a static
 * one and replaying it, asking which wires a gate reads, writes and touches, and a few text
 * helpers. Reversal inverts each gate, reverses their order and swaps the circuit's inputs and
 * outputs; it fails on gates that cannot be undone. The Recorder consumer writes each stream event
 * down as text, so replay order can be checked. The helpers pos, def_with and sub_call build
 * values that several tests share.
 */
#include "zemble/core/services.hpp"

#include <gtest/gtest.h>

#include "zemble/ascii/printer.hpp"

using namespace zemble;

// The gate records are written with designated initializers that name only
// the fields a case is about; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Wiretype Q = Wiretype::Qbit;
constexpr Wiretype C = Wiretype::Cbit;

// A control on wire w that is satisfied when the wire holds true; the printer shows it as "+w", as
// in "controls=[+1]" below.
Signed pos(Wire w) { return {w, true}; }

// The subroutine body always uses wire 0 as a qubit input and output with a wire count of 1, so
// two definitions differ only in their gates and their controllable flag.
TypedSubroutine def_with(std::vector<Gate> gates, ControllableFlag f) {
  TypedSubroutine d;
  d.body = ocircuit_of_circuit(Circuit{{{0, Q}}, std::move(gates), {{0, Q}}, 1});
  d.controllable = f;
  return d;
}

// A consumer that records what a stream hands it, as text.
struct Recorder : ReadWriteConsumer {
  // One entry per call, in the order the stream made the calls.
  std::vector<std::string> events;
  // Each gate is stored in its ASCII printed form, for example "QMeas(1)" or "QInit0(1)".
  void write(const Gate& g) override { events.push_back(ascii_render_gate({}, g)); }
  // Every read answers true, so a stream that branches on a read always takes the true branch
  // here.
  bool read(Wire w) override {
    events.push_back("read " + std::to_string(w));
    return true;
  }
  // The body is not recorded, only the BoxId in "name, shape s" form, so the test sees which ids
  // are defined and in what order.
  void subroutine(const BoxId& id, const SharedSubroutine&) override {
    events.push_back("define " + string_of_boxid(id));
  }
};

// ---------------------------------------------------------------------------
// Reversal

SubroutineCall sub_call() {
  // A call of ("f","Q") that reads wires 0 (qubit) and 1 (bit), writes wire 2, has a positive
  // control on wire 4 and is repeated 5 times.
  SubroutineCall s;
  s.subroutine = {"f", "Q"};
  s.input_wires = {0, 1};
  s.input_arity = {{0, Q}, {1, C}};
  s.output_wires = {2};
  s.output_arity = {{2, Q}};
  s.controls = {pos(4)};
  s.repetitions.count = 5;
  return s;
}

// Every case's gate is appended in order, and its expected inverse is put at the front, so the
// expected list is the inverses in reverse order. The cases cover the different kinds of inverse:
// a flag that flips, a negated phase (0.5 becomes -0.5), gates that are their own inverse (CNot,
// CSwap), pairs that swap (prep and unprep, init and term), and a comment whose flag flips.
TEST(ReverseBCircuit, InvertsEveryGateInReverseOrder) {
  struct Case {
    Gate gate;
    Gate inverse;
  };
  // The inverse of the call sets inverse, swaps the input and output wires and their arities, and
  // keeps its controls and its count of 5.
  SubroutineCall inv_call = sub_call();
  inv_call.inverse = true;
  inv_call.input_wires = {2};
  inv_call.input_arity = {{2, Q}};
  inv_call.output_wires = {0, 1};
  inv_call.output_arity = {{0, Q}, {1, C}};
  const Case cases[] = {
      {QGate{.name = "S", .targets = {0}, .controls = {pos(1)}},
       QGate{.name = "S", .inverse = true, .targets = {0}, .controls = {pos(1)}}},
      {QGate{.name = "not", .inverse = true, .targets = {0}},
       QGate{.name = "not", .targets = {0}}},
      {QRot{.name = "R", .parameter = 0.25, .targets = {1}},
       QRot{.name = "R", .inverse = true, .parameter = 0.25, .targets = {1}}},
      {GPhase{.t = 0.5, .anchors = {2}}, GPhase{.t = -0.5, .anchors = {2}}},
      {CNot{.target = 3, .controls = {pos(2)}}, CNot{.target = 3, .controls = {pos(2)}}},
      {CGate{"and", 3, {1, 2}, true}, CGateInv{"and", 3, {1, 2}, true}},
      {CGateInv{"or", 3, {1}, false}, CGate{"or", 3, {1}, false}},
      {CSwap{1, 2, {pos(0)}, false}, CSwap{1, 2, {pos(0)}, false}},
      {QPrep{1, true}, QUnprep{1, true}},
      {QUnprep{1, false}, QPrep{1, false}},
      {QInit{true, 2, false}, QTerm{true, 2, false}},
      {QTerm{false, 2, true}, QInit{false, 2, true}},
      {CInit{true, 3, true}, CTerm{true, 3, true}},
      {CTerm{false, 3, false}, CInit{false, 3, false}},
      {sub_call(), inv_call},
      {Comment{"c", false, {{0, "x"}}}, Comment{"c", true, {{0, "x"}}}},
  };
  BCircuit bc;
  bc.circuit.inputs = {{0, Q}, {1, C}};
  bc.circuit.outputs = {{5, Q}};
  bc.circuit.wire_count = 6;
  // The body holds a QMeas and could not be reversed, but reverse_bcircuit does not look into the
  // namespace, so no error is raised.
  bc.subroutines[{"f", "Q"}] = def_with({QMeas{0}}, ControllableFlag::NoCtl);
  std::vector<Gate> expected;
  for (const auto& c : cases) {
    bc.circuit.gates.push_back(c.gate);
    // Inserting at the front is what reverses the order: after three cases the expected list is
    // [inv3, inv2, inv1].
    expected.insert(expected.begin(), c.inverse);
  }
  const BCircuit r = reverse_bcircuit(bc);
  EXPECT_EQ(r.circuit.gates, expected);
  EXPECT_EQ(r.circuit.inputs, bc.circuit.outputs);
  EXPECT_EQ(r.circuit.outputs, bc.circuit.inputs);
  EXPECT_EQ(r.circuit.wire_count, 6);
  // The namespace is left as it is, even a body that could not be reversed.
  EXPECT_EQ(r.subroutines, bc.subroutines);
  // Reversing twice must give back the first circuit exactly, so each inversion in the table has
  // to undo itself.
  EXPECT_EQ(reverse_bcircuit(r), bc);
}

// Each irreversible gate sits between two gates that can be reversed. The message must name the
// gate kind and its wire, whatever comes before or after it.
TEST(ReverseBCircuit, IrreversibleGatesAreErrors) {
  const std::pair<Gate, const char*> cases[] = {
      {QMeas{2},
       "cannot reverse the gate QMeas on wire 2: a measurement or a discard cannot be "
       "undone"},
      {QDiscard{0},
       "cannot reverse the gate QDiscard on wire 0: a measurement or a discard cannot be "
       "undone"},
      {CDiscard{3},
       "cannot reverse the gate CDiscard on wire 3: a measurement or a discard cannot be "
       "undone"},
      {DTerm{true, 1},
       "cannot reverse the gate DTerm on wire 1: a measurement or a discard cannot be "
       "undone"},
  };
  for (const auto& [gate, message] : cases) {
    BCircuit bc;
    bc.circuit.gates = {QGate{.name = "H", .targets = {0}}, gate, CNot{.target = 1}};
    try {
      reverse_bcircuit(bc);
      // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
      ADD_FAILURE() << "no error for " << message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

// ---------------------------------------------------------------------------
// Static conversion and replay

DBCircuit<Unit> static_stream() {
  // Defines ("f","") twice with different bodies and ("e","x") once, with gates written in
  // between. It reports output wires 0 and 1 and a wire count of 7.
  return {{{0, Q}}, [](ReadWriteConsumer& k) {
            k.write(QInit{false, 1, false});
            k.subroutine({"f", ""}, def_with({QMeas{0}}, ControllableFlag::NoCtl));
            k.write(QGate{.name = "H", .targets = {0}, .controls = {pos(1)}});
            // A second definition of the same BoxId; the static conversion must ignore it.
            k.subroutine({"f", ""}, def_with({}, ControllableFlag::AllCtl));
            k.subroutine({"e", "x"}, def_with({}, ControllableFlag::AllCtl));
            k.write(QMeas{1});
            return DBResult<Unit>{{{0, Q}, {1, C}}, 7, {}};
          }};
}

TEST(StaticConversion, CollectsGatesNamespaceAndResult) {
  const BCircuit bc = bcircuit_of_static_dbcircuit(errmsg_identity(), static_stream());
  EXPECT_EQ(bc.circuit.inputs, (Arity{{0, Q}}));
  EXPECT_EQ(bc.circuit.gates,
            (std::vector<Gate>{QInit{false, 1, false},
                               QGate{.name = "H", .targets = {0}, .controls = {pos(1)}},
                               QMeas{1}}));
  EXPECT_EQ(bc.circuit.outputs, (Arity{{0, Q}, {1, C}}));
  EXPECT_EQ(bc.circuit.wire_count, 7);
  // Two entries: the repeated definition of ("f","") adds no key.
  ASSERT_EQ(bc.subroutines.size(), 2u);
  // The first definition of a BoxId stays.
  EXPECT_EQ(bc.subroutines.at({"f", ""}), def_with({QMeas{0}}, ControllableFlag::NoCtl));
}

TEST(StaticConversion, ReadIsRefusedThroughTheDecorator) {
  // The stream reads wire 3 after measuring it. A static conversion cannot answer the read, so it
  // must raise an error instead of picking a branch.
  const DBCircuit<Unit> dynamic{{{3, Q}}, [](ReadWriteConsumer& k) {
                                  k.write(QMeas{3});
                                  if (k.read(3)) k.write(CNot{.target = 3});
                                  return DBResult<Unit>{{{3, C}}, 4, {}};
                                }};
  // The prefixes nest: the expected text puts the inner prefix "print_generic: " before the outer
  // one, ahead of the description of the read.
  const ErrMsgFn errmsg = errmsg_prefix("operation not permitted during gate count: ",
                                        errmsg_prefix("print_generic: "));
  try {
    bcircuit_of_static_dbcircuit(errmsg, dynamic);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "print_generic: operation not permitted during gate count: reading the "
                 "value of wire 3 at run time");
  }
}

// The namespace is replayed in key order, so "e" is defined before "f" even though the stream gave
// "f" first. Every definition comes before any gate.
TEST(Replay, DefinesSubroutinesInOrderThenWritesGates) {
  BCircuit bc = bcircuit_of_static_dbcircuit(errmsg_identity(), static_stream());
  const DBCircuit<Unit> replay = dbcircuit_of_bcircuit(bc);
  EXPECT_EQ(replay.inputs, bc.circuit.inputs);
  Recorder rec;
  // No read happens, so Recorder's answer to a read never matters here.
  const DBResult<Unit> result = replay.stream(rec);
  EXPECT_EQ(rec.events, (std::vector<std::string>{
                            "define e, shape x", "define f, shape ", "QInit0(1)",
                            "QGate[\"H\"](0) with controls=[+1]", "QMeas(1)"}));
  EXPECT_EQ(result.outputs, bc.circuit.outputs);
  EXPECT_EQ(result.wire_count, 7);
  // The stream can be run again, and converts back to the same circuit.
  EXPECT_EQ(bcircuit_of_static_dbcircuit(errmsg_identity(), replay), bc);
}

// ---------------------------------------------------------------------------
// Wires of a gate

TEST(GateWires, ArityAndTouchedWires) {
  using K = std::vector<std::pair<Wire, Wiretype>>;
  // in and out are the wires a gate consumes and produces, with their kinds; touched lists every
  // wire it refers to, sorted without repeats.
  struct Case {
    Gate gate;
    K in;
    K out;
    std::vector<Wire> touched;
  };
  // Ordinary controls only show up in touched; generalized controls are in both arities. GPhase
  // anchors and controls give {0,1,3} from {3,1} and {1,0}. A CGate adds its target as an output,
  // and CGateInv consumes it. QPrep changes C to Q and QMeas changes Q to C. A comment touches its
  // labelled wires, sorted as {3,7}.
  const Case cases[] = {
      {QGate{.name = "V",
             .targets = {4, 0},
             .generalized_controls = {2},
             .controls = {pos(1)}},
       {{4, Q}, {0, Q}, {2, Q}},
       {{4, Q}, {0, Q}, {2, Q}},
       {0, 1, 2, 4}},
      {GPhase{.t = 1, .anchors = {3, 1}, .controls = {pos(1), pos(0)}},
       {},
       {},
       {0, 1, 3}},
      {CGate{"and", 5, {1, 2}, false},
       {{1, C}, {2, C}},
       {{1, C}, {2, C}, {5, C}},
       {1, 2, 5}},
      {CGateInv{"and", 5, {1}, false}, {{1, C}, {5, C}}, {{1, C}}, {1, 5}},
      {QPrep{2, false}, {{2, C}}, {{2, Q}}, {2}},
      {QMeas{2}, {{2, Q}}, {{2, C}}, {2}},
      {QInit{true, 6, false}, {}, {{6, Q}}, {6}},
      {DTerm{false, 6}, {{6, C}}, {}, {6}},
      {sub_call(), {{0, Q}, {1, C}}, {{2, Q}}, {0, 1, 2, 4}},
      {Comment{"c", false, {{7, "a"}, {3, "b"}}}, {}, {}, {3, 7}},
  };
  for (const auto& c : cases) {
    // Labels any failure with the printed gate, so the failing case can be found.
    SCOPED_TRACE(ascii_render_gate({}, c.gate));
    const GateArity a = gate_arity(c.gate);
    EXPECT_EQ(a.in, c.in);
    EXPECT_EQ(a.out, c.out);
    EXPECT_EQ(wires_of_gate(c.gate), c.touched);
  }
}

// Clearing output_arity leaves wire 2 in output_wires with no kind. gate_arity must fail and name
// both the call and the wire.
TEST(GateWires, CallWireMissingFromItsArityIsAnError) {
  SubroutineCall s = sub_call();
  s.output_arity.clear();
  try {
    gate_arity(s);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "the call of subroutine f, shape Q lists wire 2 among its outputs, but its "
        "output arity has no wire 2; give every listed wire a kind");
  }
}

// ---------------------------------------------------------------------------
// Small services

TEST(Services, PlainTextsAndNamespaceInsert) {
  // BoxIds print as "name, shape S".
  EXPECT_EQ(string_of_boxid({"f", "(Q,C)"}), "f, shape (Q,C)");
  EXPECT_EQ(string_of_controllable(ControllableFlag::OnlyClassicalCtl),
            "OnlyClassicalCtl");
  EXPECT_EQ(string_of_wiretype(C), "Cbit");
  // A vector of wire types prints as a bracketed list with no spaces.
  EXPECT_EQ(record_text(std::vector<Wiretype>{Q, C}, 0), "[Qbit,Cbit]");
  EXPECT_EQ(record_text(ControllableFlag::NoCtl, 11), "NoCtl");

  Namespace ns;
  const TypedSubroutine first = def_with({}, ControllableFlag::NoCtl);
  // map_provide keeps what is already there: the second insert for ("a","") is ignored, and
  // ("a","x") is a different key, which gives 2 entries.
  map_provide(ns, {"a", ""}, first);
  map_provide(ns, {"a", ""}, def_with({QMeas{0}}, ControllableFlag::AllCtl));
  map_provide(ns, {"a", "x"}, def_with({}, ControllableFlag::AllCtl));
  EXPECT_EQ(ns.size(), 2u);
  EXPECT_EQ(ns.at({"a", ""}), first);
}

}  // namespace
