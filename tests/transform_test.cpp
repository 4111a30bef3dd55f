/*
 * Tests transform_gate, which looks up a gate's wires in the bindings, runs a transformer's
 * implementation and rebinds the results, and the drivers built on it for circuits, boxed circuits
 * and dynamic streams. The Marker transformer changes each value by a recognisable amount and logs
 * each call. The expected bindings and logs therefore show what was looked up, in which order
 * wires were rebound, and that look-up errors stop a step before its implementation runs. Dynamic
 * tests feed a ReadWriteConsumer stream of definitions, gates and reads through a DT whose three
 * functions log.
 */
#include "zemble/transformer/transform.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zemble/transformer/gates.hpp"

using namespace zemble;
using zemble::testing::error_message;

namespace {

// Q = C = int, so that both kinds carry numbers and the endpoint's kind shows
// how a wire was rebound.
using E = B_Endpoint<int, int>;
using S = SignedEndpoint<int, int>;
using B = Bindings<int, int>;

// With Q = C = int, the endpoint's kind is the only thing that tells a qubit value from a bit
// value.
E q(int v) { return Endpoint_Qubit<int>{v}; }
E c(int v) { return Endpoint_Bit<int>{v}; }

// A transformer whose implementations change every value in a recognisable
// way and log each call, so that a test sees what was looked up, what was
// rebound and in which order the steps ran.
struct Marker {
  // Where note appends; the Marker does not own it, so the vector must outlive each call.
  std::vector<std::string>* log;
  // What every Subroutine implementation returns, paired in order with the call's output wires.
  std::vector<E> subroutine_result;
  // When not null, receives the size of the namespace a Subroutine implementation was given.
  std::size_t* namespace_size = nullptr;

  void note(std::string s) const { log->push_back(std::move(s)); }
  // Every control becomes the bit -1, so a test sees that controls were passed and rebound,
  // whatever their kind before.
  static void mark_controls(std::span<S> cs) {
    for (S& s : cs) s.value = c(-1);
  }

  // Targets gain 1 and generalized controls gain 10: from q(0), a target ends at q(1) and a
  // generalized control at q(10).
  auto operator()(const T_QGate<int, int>& g) const {
    return g.binder([this, &g](std::span<int> t, std::span<int> gc, std::span<S> cs) {
      note(record_text(g));
      for (int& v : t) v += 1;
      for (int& v : gc) v += 10;
      mark_controls(cs);
    });
  }
  // Touches no span, so a QRot leaves its bindings as they were.
  auto operator()(const T_QRot<int, int>& g) const {
    return g.binder([this, &g](std::span<int>, std::span<int>, std::span<S>) {
      note(record_text(g));
    });
  }
  auto operator()(const T_GPhase<int, int>& g) const {
    return g.binder([this](std::span<const E> anchors, std::span<S> cs) {
      note("GPhase with " + std::to_string(anchors.size()) + " anchors");
      mark_controls(cs);
    });
  }
  // The returned value becomes the target's new bit: c(7) becomes c(8).
  auto operator()(const T_CNot<int, int>& g) const {
    return g.binder([this](const int& v, std::span<S> cs) {
      note("CNot");
      mark_controls(cs);
      return v + 1;
    });
  }
  // Inputs gain 1, and the returned 50 is bound to the output wire.
  auto operator()(const T_CGate<int, int>& g) const {
    return g.binder([this](std::span<int> in) {
      note("CGate");
      for (int& v : in) v += 1;
      return 50;
    });
  }
  // The output's current value is only logged; nothing returned rebinds it, so it keeps its value.
  auto operator()(const T_CGateInv<int, int>& g) const {
    return g.binder([this](const int& out, std::span<int> in) {
      note("CGateInv of " + std::to_string(out));
      for (int& v : in) v += 1;
    });
  }
  // Returns (b + 1, a + 1). With values 1 and 2 the first wire gets 3 and the second gets 2; on a
  // single wire holding 5 both halves are 6.
  auto operator()(const T_CSwap<int, int>& g) const {
    return g.binder([this](const int& a, const int& b, std::span<S>) {
      note("CSwap");
      return std::pair{b + 1, a + 1};
    });
  }
  // Offsets of 100, 200 and 300 show which conversion ran, and the expected kind shows the flip:
  // QPrep makes a qubit from a bit, QUnprep and QMeas make a bit.
  auto operator()(const T_QPrep<int, int>& g) const {
    return g.binder([](const int& v) { return v + 100; });
  }
  auto operator()(const T_QUnprep<int, int>& g) const {
    return g.binder([](const int& v) { return v + 200; });
  }
  auto operator()(const T_QMeas<int, int>& g) const {
    return g.binder([](const int& v) { return v + 300; });
  }
  // The gate's value picks 41 or 40 (31 or 30 for CInit), so the new wire shows which value it was
  // initialised with.
  auto operator()(const T_QInit<int, int>& g) const {
    return g.binder([&g] { return g.value ? 41 : 40; });
  }
  auto operator()(const T_CInit<int, int>& g) const {
    return g.binder([&g] { return g.value ? 31 : 30; });
  }
  // The terminations and discards.
  template <class Alt>
  auto ends(const Alt& g) const {
    // Shared by the five ending gates: the log records the value that was looked up, and the
    // expected bindings show the wire removed.
    return g.binder(
        [this, &g](const int& v) { note(record_text(g) + " of " + std::to_string(v)); });
  }
  auto operator()(const T_QTerm<int, int>& g) const { return ends(g); }
  auto operator()(const T_QDiscard<int, int>& g) const { return ends(g); }
  auto operator()(const T_CTerm<int, int>& g) const { return ends(g); }
  auto operator()(const T_CDiscard<int, int>& g) const { return ends(g); }
  auto operator()(const T_DTerm<int, int>& g) const { return ends(g); }
  // Ignores its inputs and returns subroutine_result, so the outputs' new bindings come only from
  // that vector.
  auto operator()(const T_Subroutine<int, int>& g) const {
    return g.binder([this](const Namespace& ns, std::span<const E> in, std::span<S> cs) {
      note("Subroutine with " + std::to_string(in.size()) + " inputs");
      if (namespace_size) *namespace_size = ns.size();
      mark_controls(cs);
      return subroutine_result;
    });
  }
  auto operator()(const T_Comment<int, int>& g) const {
    // Labels arrive with their looked-up endpoints in the gate's order, not sorted by wire: wire 2
    // as a, then wire 1 as b.
    return g.binder([this](std::span<const std::pair<E, std::string_view>> labels) {
      std::string s = "Comment";
      for (const auto& [e, label] : labels)
        s += " " + std::string(label) + "=" + record_text(e, 11);
      note(s);
      return 12345;  // discarded
    });
  }
};

// An "H" gate on the given wires, with both boolean fields false.
Gate qgate(std::vector<Wire> targets, std::vector<Wire> gen = {}, Controls cs = {}) {
  return QGate{"H", false, std::move(targets), std::move(gen), std::move(cs), false};
}

// One step: the gate, its bindings before and after, and the calls the Marker must log.
struct StepCase {
  const char* what;
  Gate gate;
  B before;
  B after;
  std::vector<std::string> log;
};

TEST(TransformerGates, EachKindRebindsInItsOrder) {
  SubroutineCall call;
  call.subroutine = {"f", "Q"};
  // With Marker's result c(20), q(30), q(31): output 2 gets c(20), output 3 gets q(30), and the
  // repeated 3 keeps that first value. Input 1 is not an output and stays q(1); the control on 4
  // becomes c(-1).
  call.input_wires = {1, 2};
  call.output_wires = {2, 3, 3};
  call.controls = {{4, false}};
  // Where a wire plays two parts the order decides: a target that is also a control is rebound as
  // a control last (c(-1)). A CGate output listed among its inputs ends with the input's value
  // c(2), not 50.
  const StepCase cases[] = {
      {"QGate: targets, generalized controls, then controls",
       qgate({1, 2}, {3}, {{4, true}, {5, false}}),
       {{1, q(0)}, {2, q(0)}, {3, q(0)}, {4, q(0)}, {5, c(0)}},
       {{1, q(1)}, {2, q(1)}, {3, q(10)}, {4, c(-1)}, {5, c(-1)}},
       {"QGate[H,2,1]"}},
      {"QGate: a wire that is target and control is rebound as a control last",
       qgate({1}, {}, {{1, true}}),
       {{1, q(5)}},
       {{1, c(-1)}},
       {"QGate[H,1,0]"}},
      {"QGate: a repeated target keeps its first value",
       qgate({1, 1}),
       {{1, q(5)}},
       {{1, q(6)}},
       {"QGate[H,2,0]"}},
      {"QRot returning its inputs changes nothing",
       QRot{"R", true, 0.5, {3}, {}, {{5, true}}, false},
       {{3, q(1)}, {5, q(2)}},
       {{3, q(1)}, {5, q(2)}},
       {"QRot[R,0.5,1,0]*"}},
      {"GPhase rebinds only its controls",
       GPhase{0.25, {1, 2}, {{3, true}}, false},
       {{1, q(1)}, {2, c(2)}, {3, q(3)}},
       {{1, q(1)}, {2, c(2)}, {3, c(-1)}},
       {"GPhase with 2 anchors"}},
      {"CNot: target then controls",
       CNot{1, {{2, true}}, false},
       {{1, c(7)}, {2, q(0)}},
       {{1, c(8)}, {2, c(-1)}},
       {"CNot"}},
      {"CGate binds its output",
       CGate{"and", 3, {1, 2}, false},
       {{1, c(1)}, {2, c(2)}},
       {{1, c(2)}, {2, c(3)}, {3, c(50)}},
       {"CGate"}},
      {"CGate: an output among the inputs takes the input's value",
       CGate{"and", 1, {1, 2}, false},
       {{1, c(1)}, {2, c(2)}},
       {{1, c(2)}, {2, c(3)}},
       {"CGate"}},
      {"CGateInv keeps its output wire",
       CGateInv{"and", 3, {1}, false},
       {{1, c(1)}, {3, c(9)}},
       {{1, c(2)}, {3, c(9)}},
       {"CGateInv of 9"}},
      {"CSwap: first, then second",
       CSwap{1, 2, {}, false},
       {{1, c(1)}, {2, c(2)}},
       {{1, c(3)}, {2, c(2)}},
       {"CSwap"}},
      {"CSwap of one wire: the second binding wins",
       CSwap{1, 1, {}, false},
       {{1, c(5)}},
       {{1, c(6)}},
       {"CSwap"}},
      {"QPrep", QPrep{1, false}, {{1, c(1)}}, {{1, q(101)}}, {}},
      {"QUnprep", QUnprep{1, false}, {{1, q(1)}}, {{1, c(201)}}, {}},
      {"QMeas makes a bit", QMeas{2}, {{2, q(1)}}, {{2, c(301)}}, {}},
      {"QInit", QInit{true, 4, false}, {}, {{4, q(41)}}, {}},
      {"CInit replaces", CInit{false, 4, false}, {{4, q(0)}}, {{4, c(30)}}, {}},
      {"QTerm removes the wire",
       QTerm{true, 1, false},
       {{1, q(4)}, {2, c(0)}},
       {{2, c(0)}},
       {"QTerm1 of 4"}},
      {"QDiscard removes the wire", QDiscard{1}, {{1, q(4)}}, {}, {"QDiscard of 4"}},
      {"CTerm removes the wire",
       CTerm{false, 1, false},
       {{1, c(4)}},
       {},
       {"CTerm0 of 4"}},
      {"CDiscard removes the wire", CDiscard{1}, {{1, c(4)}}, {}, {"CDiscard of 4"}},
      {"DTerm removes the wire", DTerm{true, 1}, {{1, c(4)}}, {}, {"DTerm1 of 4"}},
      {"Subroutine: outputs pairwise, first occurrence, inputs not among them stay",
       call,
       {{1, q(1)}, {2, q(2)}, {4, c(0)}},
       {{1, q(1)}, {2, c(20)}, {3, q(30)}, {4, c(-1)}},
       {"Subroutine with 2 inputs"}},
      {"Comment looks its wires up and changes nothing",
       Comment{"x", false, {{2, "a"}, {1, "b"}}},
       {{1, q(1)}, {2, c(2)}},
       {{1, q(1)}, {2, c(2)}},
       {"Comment a=(Endpoint_Bit 2) b=(Endpoint_Qubit 1)"}},
      {"Comment without labels",
       Comment{"x", false, {}},
       {{1, q(1)}},
       {{1, q(1)}},
       {"Comment"}},
  };
  for (const StepCase& k : cases) {
    std::vector<std::string> log;
    // A fresh log and Marker per case, carrying the three-endpoint result that the call case
    // consumes.
    Marker m{&log, {c(20), q(30), q(31)}};
    const Namespace ns;
    // Bindings and log are both checked, so a wrong order of steps shows even where the final
    // values agree.
    EXPECT_EQ(transform_gate(m, ns, k.gate, k.before), k.after) << k.what;
    EXPECT_EQ(log, k.log) << k.what;
  }
}

TEST(TransformerGates, SubroutineWithAShortResultLeavesTheRestBound) {
  SubroutineCall call;
  call.input_wires = {1};
  call.output_wires = {1, 2};
  std::vector<std::string> log;
  // The result has one endpoint for two outputs: wire 1 gets c(7), and wire 2 keeps q(2) because
  // pairing stops at the shorter list.
  Marker m{&log, {c(7)}};
  EXPECT_EQ(transform_gate(m, Namespace{}, call, B{{1, q(1)}, {2, q(2)}}),
            (B{{1, c(7)}, {2, q(2)}}));
}

TEST(TransformerGates, LookUpErrors) {
  std::vector<std::string> log;
  Marker m{&log, {}};
  const Namespace ns;
  struct Case {
    Gate gate;
    B before;
    const char* message;
  };
  // Kind mismatches name both kinds; missing wires name the wire and the bound wires. For
  // qgate({3, 1}) the message names 3, the first target, so look-up follows the gate's order.
  const Case cases[] = {
      {QMeas{2}, {{2, c(1)}}, "Transformer error: expected a qubit, got a bit"},
      {CNot{2, {}, false}, {{2, q(1)}}, "Transformer error: expected a bit, got a qubit"},
      {qgate({1}, {}, {{7, true}}), {{1, q(1)}}, "unbind: wire (7) not in bindings: [1]"},
      {qgate({3, 1}), {{1, c(1)}}, "unbind: wire (3) not in bindings: [1]"},
      {CGate{"and", 0, {1}, false}, {}, "unbind: wire (1) not in bindings: []"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(error_message([&] { transform_gate(m, ns, k.gate, k.before); }), k.message);
  }
  // Nothing ran: every look-up happens before the implementation.
  EXPECT_EQ(log, std::vector<std::string>{});
}

// At 11 a gate shows its name, bracketed parameters, counts of targets and generalized controls,
// and "*" when inverted; a call shows its repetitions, x1 when the count is left as is.
TEST(TransformerGates, Texts) {
  const Namespace ns;
  SubroutineCall call;
  call.subroutine = {"adder", "([Q],[Q])"};
  call.inverse = true;
  call.repetitions.count = 3;
  SubroutineCall once;
  once.subroutine = {"f", "Q"};
  const std::pair<Gate, const char*> cases[] = {
      {QGate{"H", false, {0}, {}, {}, false}, "QGate[H,1,0]"},
      {QGate{"W", true, {0, 1}, {2}, {}, false}, "QGate[W,2,1]*"},
      {QRot{"exp(-i%Z)", false, -0.5, {0}, {}, {}, false}, "QRot[exp(-i%Z),-0.5,1,0]"},
      {GPhase{1.0e-2, {}, {}, false}, "GPhase[1.0e-2]"},
      {CNot{0, {}, false}, "CNot"},
      {CGate{"and", 0, {1}, false}, "CGate[and]"},
      {CGateInv{"X", 0, {1}, false}, "CGate[X]*"},
      {CSwap{0, 1, {}, false}, "CSwap"},
      {QPrep{0, false}, "QPrep"},
      {QUnprep{0, false}, "QUnprep"},
      {QInit{false, 0, false}, "QInit0"},
      {CInit{true, 0, false}, "CInit1"},
      {QTerm{true, 0, false}, "QTerm1"},
      {CTerm{false, 0, false}, "CTerm0"},
      {QMeas{0}, "QMeas"},
      {QDiscard{0}, "QDiscard"},
      {CDiscard{0}, "CDiscard"},
      {DTerm{true, 0}, "DTerm1"},
      {call, "Subroutine(x3)[adder, shape ([Q],[Q])]*"},
      {once, "Subroutine(x1)[f, shape Q]"},
      {Comment{"a \"b\"", true, {}}, "Comment[a \"b\"]*"},
  };
  std::vector<T_Gate<int, int>> all;
  for (const auto& [gate, text] : cases) {
    // bind_gate gives each gate its T_Gate form using the namespace, without bindings, so only its
    // text is checked here.
    all.push_back(bind_gate<int, int>(ns, gate));
    EXPECT_EQ(record_text(all.back(), 11), text);
  }
  EXPECT_EQ(record_text(std::vector<T_Gate<int, int>>(all.begin(), all.begin() + 2), 0),
            "[QGate[H,1,0],QGate[W,2,1]*]");
  EXPECT_EQ(all[0].index(), 0u);
  // all[18] is the first Subroutine call. The two QGate rows before it share one kind, and the
  // test expects alternative 17.
  EXPECT_EQ(all[18].index(), 17u);
}

TEST(TransformerGates, RefusedGateFailsWhenItsStepRuns) {
  // refuse gives an implementation that throws only when its step runs; the message names the
  // gate's text.
  auto t = [](const auto& g) { return refuse(g); };
  EXPECT_EQ(error_message([&] {
              transform_gate(t, Namespace{}, qgate({0}), B{{0, q(0)}});
            }),
            "transformer: no meaning for the gate QGate[H,1,0]; give the transformer a "
            "case for every kind of gate of the circuit it runs on");
  EXPECT_EQ(error_message([&] {
              transform_gate(t, Namespace{}, QMeas{0}, B{{0, q(0)}});
            }),
            "transformer: no meaning for the gate QMeas; give the transformer a case for "
            "every kind of gate of the circuit it runs on");
}

// ---------------------------------------------------------------------------
// Drivers.

BCircuit boxed_with_call() {
  // A circuit of H, a call to f and a measurement, with definitions of f and g among its
  // subroutines.
  SubroutineCall call;
  call.subroutine = {"f", "Q"};
  call.input_wires = {0};
  call.output_wires = {0};
  TypedSubroutine def;
  BCircuit bc;
  bc.circuit.gates = {qgate({0}), call, QMeas{0}};
  bc.subroutines[{"f", "Q"}] = def;
  bc.subroutines[{"g", "Q"}] = def;
  return bc;
}

TEST(Transform, StaticEntryPointsRunTheGatesInOrder) {
  const BCircuit bc = boxed_with_call();
  std::vector<std::string> log;
  std::size_t ns_size = 99;
  Marker m{&log, {q(5)}, &ns_size};
  const B start{{0, q(0)}};
  const B end{{0, c(305)}};
  // From q(0): H gives q(1), the call binds Marker's q(5), and QMeas adds 300 to give c(305).
  EXPECT_EQ(transform_circuit(m, bc.circuit, start), end);
  // transform_circuit handed an empty namespace; transform_bcircuit_rec handed both definitions.
  EXPECT_EQ(ns_size, 0u);
  EXPECT_EQ(transform_bcircuit_rec(m, bc, start), end);
  EXPECT_EQ(ns_size, 2u);
  EXPECT_EQ(transform_bcircuit_id(m, bc, start), end);
  const std::vector<std::string> once = {"QGate[H,1,0]", "Subroutine with 1 inputs"};
  std::vector<std::string> thrice;
  for (int i = 0; i < 3; ++i) thrice.insert(thrice.end(), once.begin(), once.end());
  // QMeas logs nothing, so each of the three runs adds H and the call once.
  EXPECT_EQ(log, thrice);
}

TEST(Transform, EmptyCircuitsYieldTheirBindings) {
  std::vector<std::string> log;
  Marker m{&log, {}};
  const B start{{4, c(1)}};
  EXPECT_EQ(transform_circuit(m, Circuit{}, start), start);
  EXPECT_EQ(transform_bcircuit_rec(m, BCircuit{}, start), start);
  EXPECT_EQ(transform_bcircuit_id(m, BCircuit{}, start), start);
  EXPECT_TRUE(log.empty());
}

// A dynamic transformer whose three functions log their calls.
auto logging_dt(std::vector<std::string>& log, std::size_t* ns_size = nullptr,
                ControllableFlag* seen = nullptr) {
  // Replaces Marker's Subroutine case to log the callee's name and record its controllable flag as
  // found in the namespace; it returns no outputs.
  struct SubroutineSpy : Marker {
    ControllableFlag* seen;
    using Marker::operator();
    auto operator()(const T_Subroutine<int, int>& g) const {
      return g.binder([this, &g](const Namespace& ns, std::span<const E>, std::span<S>) {
        note("call " + g.subroutine.name);
        if (namespace_size) *namespace_size = ns.size();
        if (seen) *seen = ns.at(g.subroutine)->controllable;
        return std::vector<E>{};
      });
    }
  };
  // The define hook logs each definition's name, and the read hook logs the bit and turns any
  // nonzero value into true.
  return DT(
      SubroutineSpy{{&log, {}, ns_size}, seen},
      [&log](const BoxId& id, const TypedSubroutine&) {
        log.push_back("define " + id.name);
      },
      [&log](const int& v) {
        log.push_back("read " + std::to_string(v));
        return v != 0;
      });
}

TEST(Transform, DynamicReturnAloneCallsNothing) {
  std::vector<std::string> log;
  // A stream that returns at once: its value 42 comes out, the bindings pass through, and no hook
  // runs.
  DBCircuit<int> dc{{}, [](ReadWriteConsumer&) { return DBResult<int>{{}, 3, 42}; }};
  const auto [value, b] = transform_dbcircuit(logging_dt(log), dc, B{{1, q(2)}});
  EXPECT_EQ(value, 42);
  EXPECT_EQ(b, (B{{1, q(2)}}));
  EXPECT_TRUE(log.empty());
}

TEST(Transform, DynamicDefinitionsReadsAndGatesInStreamOrder) {
  TypedSubroutine first, second;
  first.controllable = ControllableFlag::NoCtl;
  second.controllable = ControllableFlag::OnlyClassicalCtl;
  SubroutineCall call;
  call.subroutine = {"f", "Q"};
  // The bit starts at -1 or 0, and CNot makes it 0 or 1 before the read. True measures wire 0 to
  // c(301); false discards wire 0, logging "QDiscard of 1".
  for (bool answer_wire_value : {false, true}) {
    std::vector<std::string> log;
    std::size_t ns_size = 0;
    ControllableFlag seen = ControllableFlag::AllCtl;
    B at_read;
    DBCircuit<std::string> dc{{}, [&](ReadWriteConsumer& k) {
                                // f is defined twice, but both the size 1 and the NoCtl flag seen
                                // by the call show that the first definition is kept.
                                k.subroutine({"f", "Q"}, first);
                                k.write(CNot{1, {}, false});
                                k.subroutine({"f", "Q"}, second);
                                k.write(call);
                                const bool v = k.read(1);
                                k.write(v ? Gate(QMeas{0}) : Gate(QDiscard{0}));
                                return DBResult<std::string>{{}, 0, v ? "one" : "zero"};
                              }};
    auto dt = logging_dt(log, &ns_size, &seen);
    const int bit = answer_wire_value ? 0 : -1;  // CNot adds one before the read
    const auto [value, b] = transform_dbcircuit(dt, dc, B{{0, q(1)}, {1, c(bit)}});
    EXPECT_EQ(value, answer_wire_value ? "one" : "zero");
    const std::string bit_after = std::to_string(bit + 1);
    if (answer_wire_value) {
      EXPECT_EQ(b, (B{{0, c(301)}, {1, c(1)}}));
    } else {
      EXPECT_EQ(b, (B{{1, c(0)}}));
    }
    const std::string last = answer_wire_value ? "" : "QDiscard of 1";
    std::vector<std::string> expected = {"define f", "CNot", "define f", "call f",
                                         "read " + bit_after};
    if (!last.empty()) expected.push_back(last);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(ns_size, 1u);
    EXPECT_EQ(seen, ControllableFlag::NoCtl);  // the first definition stays
  }
}

TEST(Transform, DynamicReadOfAFaultyWire) {
  std::vector<std::string> log;
  DBCircuit<int> dc{{}, [](ReadWriteConsumer& k) {
                      // Reading wire 3 fails with the same look-up errors as a gate: for a qubit
                      // binding and for no binding.
                      k.read(3);
                      return DBResult<int>{{}, 0, 0};
                    }};
  EXPECT_EQ(error_message([&] {
              transform_dbcircuit(logging_dt(log), dc, B{{3, q(1)}});
            }),
            "Transformer error: expected a bit, got a qubit");
  EXPECT_EQ(error_message([&] { transform_dbcircuit(logging_dt(log), dc, B{}); }),
            "unbind: wire (3) not in bindings: []");
}

TEST(Transform, InnerTransformReturnsTheNamespace) {
  std::vector<std::string> log;
  auto dt = logging_dt(log);
  ReadWrite<DBResult<int>> stream = [](ReadWriteConsumer& k) {
    k.subroutine({"b", "Q"}, TypedSubroutine{});
    return DBResult<int>{{}, 0, 7};
  };
  Namespace start;
  // The namespace starts with a and the stream adds b, so the namespace returned next to the value
  // has two entries.
  start[{"a", "Q"}] = TypedSubroutine{};
  const auto [result, ns] = inner_transform(dt, stream, B{}, start);
  EXPECT_EQ(result.first, 7);
  EXPECT_EQ(ns.size(), 2u);
  // transformer(dt) gives a reference to the DT's own member, not a copy.
  EXPECT_EQ(&transformer(dt), &dt.transformer);
}

}  // namespace
