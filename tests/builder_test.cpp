#include "zemble/builder/builder.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "zemble/ascii/printer.hpp"
#include "zemble/printing/gatecount.hpp"

using namespace zemble;

namespace {

// Records everything a builder sends; answers reads from a script and
// refuses them when the script is exhausted.
struct Recorder final : ReadWriteConsumer {
  std::vector<Gate> gates;
  std::vector<std::pair<BoxId, SharedSubroutine>> definitions;
  std::deque<bool> answers;
  std::vector<Wire> reads;
  std::size_t marked = 0;  // the number of gates before a call that must fail

  void mark() { marked = gates.size(); }

  void write(const Gate& g) override { gates.push_back(g); }
  bool read(Wire w) override {
    reads.push_back(w);
    if (answers.empty()) throw Error("script: no answer for wire " + std::to_string(w));
    const bool b = answers.front();
    answers.pop_front();
    return b;
  }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    definitions.emplace_back(id, def);
  }
  // The gates as ASCII lines, wire kinds tracked from `inputs`.
  std::string text(Arity inputs = {}) const {
    return ascii_render_gatelist(std::move(inputs), gates);
  }
};

std::string run(const std::function<void(Builder&)>& body) {
  Recorder r;
  Builder b(r);
  body(b);
  return r.text();
}

struct EmitCase {
  const char* name;
  std::function<void(Builder&)> body;
  const char* expected;
};

TEST(Builder, EachOperationEmitsItsGates) {
  const EmitCase cases[] = {
      {"initialisations",
       [](Builder& b) {
         b.qinit(false);
         b.qinit(true, no_control);
         b.cinit(true);
       },
       "QInit0(0)\nQInit1(1) with nocontrol\nCInit1(2)\n"},
      {"structured initialisation in leaf order",
       [](Builder& b) {
         b.qinit(std::pair{std::vector<bool>{true, false}, std::tuple{true}});
       },
       "QInit1(0)\nQInit0(1)\nQInit1(2)\n"},
      {"one-qubit gates",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         b.gate_T(b.gate_S(b.gate_Z(b.gate_Y(b.gate_X(b.qnot(b.hadamard(q)))))));
         b.qnot_at(q);
         b.gate_V(q);
         b.gate_S_inv(q);
         b.gate_T_inv(q);
         b.gate_V_inv(q);
       },
       "QInit0(0)\nQGate[\"H\"](0)\nQGate[\"not\"](0)\nQGate[\"X\"](0)\nQGate[\"Y\"](0)\n"
       "QGate[\"Z\"](0)\nQGate[\"S\"](0)\nQGate[\"T\"](0)\nQGate[\"not\"](0)\n"
       "QGate[\"V\"](0)\nQGate[\"S\"]*(0)\nQGate[\"T\"]*(0)\nQGate[\"V\"]*(0)\n"},
      {"gates on several qubits",
       [](Builder& b) {
         const auto q = b.qinit(std::vector<bool>(3, false));
         b.swap(q[0], q[1]);
         b.gate_W(q[1], q[2]);
         b.multinot(q);
       },
       "QInit0(0)\nQInit0(1)\nQInit0(2)\nQGate[\"swap\"](0,1)\nQGate[\"W\"](1,2)\n"
       "QGate[\"multinot\"](0,1,2)\n"},
      {"named gate with every field",
       [](Builder& b) {
         const auto q = b.qinit(std::vector<bool>(4, false));
         b.named_gate("G", {q[0], q[1]}, {q[3], controls_equal(q[2], false)},
                      GateFlags{.inverse = true, .generalized_controls = {q[2]}});
         b.named_gate("trace", std::vector<Qubit>{q[0]});
         b.named_gate("N", {q[0]}, {}, GateFlags{.no_control = true});
       },
       "QInit0(0)\nQInit0(1)\nQInit0(2)\nQInit0(3)\n"
       "QGate[\"G\"]*(0,1); [2] with controls=[+3, -2]\n\nQGate[\"N\"](0) with "
       "nocontrol\n"},
      {"rotation and global phase",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         const Qubit r = b.qinit(false);
         b.rotation("R", 0.25, {q}, r, GateFlags{.inverse = true});
         b.global_phase(0.5);
         b.global_phase_anchored(-1.5, std::pair{q, r}, controls_equal(q, false),
                                 no_control);
       },
       "QInit0(0)\nQInit0(1)\nQRot[\"R\",0.25]*(0) with controls=[+1]\n"
       "GPhase() with t=0.5\nGPhase() with t=-1.5 with controls=[-0] with nocontrol "
       "with anchors=[0, 1]\n"},
      {"classical gates",
       [](Builder& b) {
         const Bit x = b.cinit(false);
         const Bit y = b.cinit(true);
         b.cnot(x, y);
         b.cnot(y, {}, no_control);
         const Bit z = b.cgate("and", {x, y});
         b.cgate_inv("and", z, {x, y}, no_control);
         b.cswap(x, y, controls_equal(b.qinit(false), true));
       },
       "CInit0(0)\nCInit1(1)\nCNot(0) with controls=[+1c]\nCNot(1) with nocontrol\n"
       "CGate[\"and\"](2,0,1)\nCGate[\"and\"]*(2,0,1) with nocontrol\nQInit0(2)\n"
       "CSwap(0,1) with controls=[+2]\n"},
      {"kind changes",
       [](Builder& b) {
         const Bit m = b.measure(b.qinit(false));
         const Qubit p = b.prepare(m, no_control);
         b.unprepare(p);
       },
       "QInit0(0)\nQMeas(0)\nQPrep(0) with nocontrol\nQUnprep(0)\n"},
      {"endings",
       [](Builder& b) {
         const Qubit q = b.qinit(true);
         const Bit c = b.cinit(false);
         const Bit d = b.cinit(true);
         b.qterm(true, q);
         b.cterm(false, c, no_control);
         b.dterm(true, d);
         b.qdiscard(b.qinit(false));
         b.cdiscard(b.cinit(false));
         b.discard(std::pair{b.qinit(false), b.cinit(true)});
       },
       "QInit1(0)\nCInit0(1)\nCInit1(2)\nQTerm1(0)\nCTerm0(1) with nocontrol\nDTerm1(2)\n"
       "QInit0(0)\nQDiscard(0)\nCInit0(0)\nCDiscard(0)\nQInit0(0)\nCInit1(1)\nQDiscard(0)"
       "\n"
       "CDiscard(1)\n"},
      {"comments",
       [](Builder& b) {
         b.comment("start");
         b.qinit(false);
         b.cinit(true);
         b.comment_label("ENTER", true, {{0, "x"}, {1, "y[0]"}});
       },
       "Comment[\"start\"]()\nQInit0(0)\nCInit1(1)\n"
       "Comment[\"ENTER\"]*(0:\"x\", 1:\"y[0]\")\n"},
      {"generic controlled not and measurement",
       [](Builder& b) {
         const auto t = b.qinit(std::pair{false, false});
         const Bit c = b.cinit(true);
         const auto [t2, c2] = b.controlled_not(t, std::pair{c, true});
         b.measure(std::tuple{t2.first, c2.first, true});
       },
       "QInit0(0)\nQInit0(1)\nCInit1(2)\nQGate[\"not\"](0) with controls=[+2c]\n"
       "QGate[\"not\"](1)\nQMeas(0)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.body), c.expected) << c.name;
}

TEST(Builder, NewWiresTakeTheSmallestFreeNumber) {
  Recorder r;
  Builder b(r);
  const auto q = b.qinit(std::vector<bool>(3, false));
  b.qterm(false, q[1]);
  EXPECT_EQ(b.qinit(true).wire, 1);
  b.qdiscard(q[0]);
  b.qdiscard(q[2]);
  EXPECT_EQ(b.cinit(true).wire, 0);
  EXPECT_EQ(b.qinit(true).wire, 2);
  const Qubit last = b.qinit(true);
  EXPECT_EQ(last.wire, 3);
  EXPECT_EQ(b.wire_count(), 4);
  EXPECT_EQ(b.wire_kind(0), Wiretype::Cbit);
  b.qterm(true, last);
  EXPECT_EQ(b.wire_kind(3), std::nullopt);
  EXPECT_EQ(b.wire_count(), 4);
}

TEST(Builder, ControlledAddsTheListToEveryControllableGate) {
  Recorder r;
  Builder b(r);
  const auto q = b.qinit(std::vector<bool>(4, false));
  r.gates.clear();
  b.controlled(q[1], [&] {
    b.controlled(controls_equal(q[2], false), [&] {
      b.qnot(q[0]);
      b.hadamard(q[0], q[3]);
      b.hadamard(q[0], q[1]);  // already there with the same sign
      b.gate_S(q[0], {q[3], q[1]});
      const Qubit a = b.qinit(false);  // no controls field: unchanged
      b.named_gate("N", {a}, {}, GateFlags{.no_control = true});
      b.qterm(false, a);
    });
    b.gate_T(q[0]);
  });
  b.gate_T(q[0]);
  EXPECT_EQ(r.text(),
            "QGate[\"not\"](0) with controls=[+1, -2]\n"
            "QGate[\"H\"](0) with controls=[+3, +1, -2]\n"
            "QGate[\"H\"](0) with controls=[+1, -2]\n"
            "QGate[\"S\"](0) with controls=[+3, +1, -2]\n"
            "QInit0(4)\nQGate[\"N\"](4) with nocontrol\nQTerm0(4)\n"
            "QGate[\"T\"](0) with controls=[+1]\n"
            "QGate[\"T\"](0)\n");
  EXPECT_TRUE(b.current_controls().empty());
}

TEST(Builder, ContradictingControlsDropTheControlledGates) {
  Recorder r;
  Builder b(r);
  const auto q = b.qinit(std::vector<bool>(2, false));
  const Bit c = b.cinit(false);
  r.gates.clear();
  b.controlled(q[1], [&] {
    b.hadamard(q[0], controls_equal(q[1], false));  // own list contradicts
    b.controlled(controls_equal(q[1], false), [&] {
      EXPECT_TRUE(b.current_controls().is_inconsistent());
      b.qnot(q[0]);
      b.cnot(c);
      b.global_phase(1.0);
      b.named_gate("N", {q[0]}, {}, GateFlags{.no_control = true});  // no-control: kept
      b.qterm(false, b.qinit(false));                                // no controls field
    });
    b.gate_Z(q[0]);
  });
  b.gate_Z(q[0], Inconsistent);
  b.gate_Z(q[0], ControlList(false));
  b.gate_Z(q[0], ControlList(true));
  EXPECT_EQ(r.text(),
            "QGate[\"N\"](0) with nocontrol\nQInit0(3)\nQTerm0(3)\n"
            "QGate[\"Z\"](0) with controls=[+1]\nQGate[\"Z\"](0)\n");
}

TEST(ControlList, CombinationMergesRepeatsAndDetectsContradictions) {
  const auto w = [](Wire x, bool s = true) { return ControlList(Signed{x, s}); };
  EXPECT_EQ((w(1) & w(2) & w(1)).controls(), (Controls{{1, true}, {2, true}}));
  EXPECT_TRUE((w(1) & w(1, false)).is_inconsistent());
  EXPECT_TRUE((w(1) & ControlList(Inconsistent)).is_inconsistent());
  EXPECT_EQ(ControlList({w(3), w(2, false), w(3)}).controls(),
            (Controls{{3, true}, {2, false}}));
  // Long lists take the sorted path; first appearances keep their order.
  std::vector<ControlList::Entry> long_list;
  for (Wire x = 40; x > 0; --x) long_list.push_back({x % 20, x % 2 == 0, 0});
  const ControlList merged = ControlList::from_entries(long_list);
  ASSERT_EQ(merged.entries().size(), 20u);
  EXPECT_EQ(merged.entries()[0].wire, 0);
  EXPECT_EQ(merged.entries()[1].wire, 19);
  long_list.push_back({7, false, 0});  // wire 7 came with negative signs only
  EXPECT_FALSE(ControlList::from_entries(long_list).is_inconsistent());
  long_list.push_back({7, true, 0});
  EXPECT_TRUE(ControlList::from_entries(long_list).is_inconsistent());
}

TEST(ControlList, EqualsOfDataAndClassicalValue) {
  Recorder r;
  Builder b(r);
  const auto q = b.qinit(std::vector<bool>(3, false));
  const Bit c = b.cinit(false);
  EXPECT_EQ(controls_equal(std::pair{q, c},
                           std::pair{std::vector<bool>{true, false, true}, false})
                .controls(),
            (Controls{{0, true}, {1, false}, {2, true}, {3, false}}));
  EXPECT_TRUE(
      controls_equal(std::pair{q[0], true}, std::pair{true, false}).is_inconsistent());
  EXPECT_EQ(controls_equal(std::pair{q[0], true}, std::pair{true, true}).controls(),
            (Controls{{0, true}}));
  EXPECT_EQ(controls_equal(std::tuple<>{}, std::tuple<>{}), ControlList{});
  try {
    controls_equal(q, std::vector<bool>{true});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "quantum data: the structures differ: a list of length 3 against a list of "
        "length 1");
  }
}

TEST(QData, GenericServices) {
  const std::tuple<Qubit, std::vector<Bit>, bool> shape{qubit, {bit, bit}, true};
  EXPECT_EQ(shape_text(shape), "(Q,[C,C],B)");
  EXPECT_EQ(type_text<decltype(shape)>(), "(Qubit,[Bit],Bool)");
  EXPECT_EQ(qc_false(shape), (std::tuple{false, std::vector<bool>{false, false}, false}));
  const auto [numbered, count] = qcdata_fold_map(shape, 10, [](const auto& leaf, int& n) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, bool>) {
      return leaf;
    } else {
      return L{n++, 1};
    }
  });
  EXPECT_EQ(count, 13);
  const std::vector<std::pair<Wire, Wiretype>> wires = {
      {10, Wiretype::Qbit}, {11, Wiretype::Cbit}, {12, Wiretype::Cbit}};
  EXPECT_EQ(qcdata_wires(numbered), wires);
  using Shape = std::pair<std::array<Qubit, 2>, Bit>;
  EXPECT_EQ(fs_shape<Shape>(), (Shape{{qubit, qubit}, bit}));
}

TEST(Builder, Map2QAppliesPairwise) {
  Recorder r;
  Builder b(r);
  const auto u = b.qinit(std::array<bool, 2>{false, false});
  const auto v = b.qinit(std::array<bool, 2>{true, true});
  const Qubit cond = b.qinit(false);
  r.gates.clear();
  const auto result = b.map2Q(
      [&](Builder& bb, Qubit x, Qubit y) {
        const Qubit out = bb.qinit(false);
        bb.qnot_at(out, {controls_equal(cond, true), x});
        bb.qnot_at(out, {controls_equal(cond, false), y});
        return out;
      },
      u, v);
  EXPECT_EQ(result[0].wire, 5);
  EXPECT_EQ(result[1].wire, 6);
  EXPECT_EQ(r.text(),
            "QInit0(5)\nQGate[\"not\"](5) with controls=[+4, +0]\n"
            "QGate[\"not\"](5) with controls=[-4, +2]\n"
            "QInit0(6)\nQGate[\"not\"](6) with controls=[+4, +1]\n"
            "QGate[\"not\"](6) with controls=[-4, +3]\n");
}

// ---------------------------------------------------------------------------
// Boxes.

std::pair<Qubit, Qubit> add_into(Builder& b, std::pair<Qubit, Qubit> p) {
  b.qnot_at(p.second, p.first);
  return p;
}

TEST(Builder, BoxIsDefinedOnceForSeveralCalls) {
  Recorder r;
  Builder b(r);
  const auto q = b.qinit(std::vector<bool>(5, false));
  r.gates.clear();
  int body_runs = 0;
  auto f = [&](Builder& bb, std::pair<Qubit, Qubit> p) {
    ++body_runs;
    return add_into(bb, p);
  };
  const auto out = b.box("add", f, std::pair{q[0], q[1]});
  b.box("add", f, out, BoxCall{.repetitions = 3});
  b.box("add", f, std::pair{q[2], q[3]}, BoxCall{.inverse = true});
  b.controlled(q[4], [&] { b.box("add", f, std::pair{q[0], q[1]}); });
  b.box("add", f, std::pair{q[0], q[1]},
        BoxCall{.repetitions = mpz_class("100000000000000000000")});

  EXPECT_EQ(body_runs, 1);
  EXPECT_EQ(out, (std::pair{q[0], q[1]}));  // same wires, handles still valid
  ASSERT_EQ(r.definitions.size(), 1u);
  const auto& [id, def] = r.definitions[0];
  EXPECT_EQ(id, (BoxId{"add", "(Q,Q)"}));
  EXPECT_EQ(def->controllable, ControllableFlag::AllCtl);
  EXPECT_EQ(def->input_shape, "(Q,Q)");
  EXPECT_EQ(def->input_type, "(Qubit,Qubit)");
  EXPECT_EQ(ascii_of_ocircuit(def->body),
            "Inputs: 0:Qbit, 1:Qbit\nQGate[\"not\"](1) with controls=[+0]\n"
            "Outputs: 0:Qbit, 1:Qbit\n");
  EXPECT_EQ(
      r.text(),
      "Subroutine[\"add\", shape \"(Q,Q)\"] (0,1) -> (0,1)\n"
      "Subroutine(x3)[\"add\", shape \"(Q,Q)\"] (0,1) -> (0,1)\n"
      "Subroutine[\"add\", shape \"(Q,Q)\"]* (2,3) -> (2,3)\n"
      "Subroutine[\"add\", shape \"(Q,Q)\"] (0,1) -> (0,1) with controls=[+4]\n"
      "Subroutine(x100000000000000000000)[\"add\", shape \"(Q,Q)\"] (0,1) -> (0,1)\n");
}

TEST(Builder, BoxWithNewOutputsAndNestedBoxes) {
  Recorder r;
  Builder b(r);
  const Qubit x = b.qinit(false);
  const Qubit busy = b.qinit(false);
  r.gates.clear();
  auto inner = [](Builder& bb, Qubit q) { return bb.hadamard(q); };
  auto outer = [&](Builder& bb, Qubit q) {
    bb.box("inner", inner, q);
    const Qubit a = bb.qinit(false);
    bb.qnot_at(a, q);
    return std::pair{q, bb.measure(a)};
  };
  const auto [q, m] = b.box("outer", outer, x);
  EXPECT_EQ(q, x);
  EXPECT_EQ(m.wire, 2);  // 0 and 1 are alive
  EXPECT_EQ(b.wire_kind(2), Wiretype::Cbit);
  ASSERT_EQ(r.definitions.size(), 2u);  // the inner box comes first
  EXPECT_EQ(r.definitions[0].first.name, "inner");
  EXPECT_EQ(r.definitions[1].first.name, "outer");
  EXPECT_EQ(r.definitions[1].second->controllable, ControllableFlag::NoCtl);
  EXPECT_EQ(r.definitions[1].second->output_shape, "(Q,C)");
  EXPECT_EQ(ascii_of_ocircuit(r.definitions[1].second->body),
            "Inputs: 0:Qbit\nSubroutine[\"inner\", shape \"Q\"] (0) -> (0)\nQInit0(1)\n"
            "QGate[\"not\"](1) with controls=[+0]\nQMeas(1)\nOutputs: 0:Qbit, 1:Cbit\n");
  EXPECT_EQ(r.text(), "Subroutine[\"outer\", shape \"Q\"] (0) -> (0,2)\n");

  struct Bad {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const Bad bad[] = {
      {"controlled", [&] { b.controlled(busy, [&] { b.box("outer", outer, x); }); },
       "box outer, shape Q: the subroutine cannot be controlled: its body's gate 2 "
       "(QInit "
       "on wire 1) cannot carry controls; give that gate the no-control flag "
       "(Builder::with_ancilla does so for ancillas), or call this box with "
       "BoxCall{.no_control = true} to leave the call uncontrolled"},
      {"inverted", [&] { b.box("outer", outer, x, BoxCall{.inverse = true}); },
       "box outer, shape Q: an inverted or repeated call needs a subroutine whose "
       "outputs "
       "are its inputs"},
      {"classical only",
       [&] {
         b.box("cl", inner, x,
               BoxCall{.controllable = ControllableFlag::OnlyClassicalCtl});
         b.controlled(busy, [&] { b.box("cl", inner, x); });
       },
       "box cl, shape Q: the subroutine can only be controlled by bits, and wire 1 is a "
       "qubit; call this box with BoxCall{.no_control = true} to leave the call "
       "uncontrolled"},
      {"another output type",
       [&] {
         b.box(
             "inner", [](Builder&, Qubit) { return 1 == 1; }, x);
       },
       "box inner, shape Q: the subroutine was defined with another output type"},
  };
  for (const auto& c : bad) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

TEST(Builder, BoxThatFailsOrCallsItselfIsNotDefined) {
  Recorder r;
  Builder b(r);
  const Bit c = b.cinit(false);
  std::function<Bit(Builder&, Bit)> self = [&](Builder& bb, Bit x) {
    return bb.box("self", self, x);
  };
  EXPECT_THROW(
      {
        try {
          b.box("self", self, c);
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "box self, shape C: the subroutine calls itself");
          throw;
        }
      },
      Error);
  auto reads = [](Builder& bb, Bit x) {
    bb.dynamic_lift(x);
    return x;
  };
  try {
    b.box("reads", reads, c);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "box reads, shape C: reading the value of wire 0 at run time is not possible "
        "in a boxed subroutine");
  }
  EXPECT_TRUE(r.definitions.empty());
  // After the failure the name is free for a working definition.
  b.box(
      "self", [](Builder&, Bit x) { return x; }, c);
  EXPECT_EQ(r.definitions.size(), 1u);
}

// ---------------------------------------------------------------------------
// Dynamic lifting and encapsulation.

TEST(Builder, DynamicReadIsAnsweredByTheConsumer) {
  // Measure, read the bit, apply a correction only when it was 1.
  auto correct = [](Builder& b, std::pair<Qubit, Qubit> p) {
    const Bit m = b.measure(p.first);
    if (b.dynamic_lift(m)) b.gate_X(p.second);
    b.cdiscard(m);
    return p.second;
  };
  for (const bool answer : {true, false}) {
    Recorder r;
    r.answers = {answer};
    const auto [inputs, circuit] = encapsulate_dynamic(correct, std::pair{qubit, qubit});
    const DBResult<Qubit> result = circuit.stream(r);
    EXPECT_EQ(r.reads, std::vector<Wire>{0});
    EXPECT_EQ(r.text(circuit.inputs), answer ? "QMeas(0)\nQGate[\"X\"](1)\nCDiscard(0)\n"
                                             : "QMeas(0)\nCDiscard(0)\n");
    EXPECT_EQ(result.outputs, (Arity{{1, Wiretype::Qbit}}));
    EXPECT_EQ(result.wire_count, 2);
    EXPECT_EQ(result.value.wire, 1);
  }
}

TEST(Builder, EncapsulateAllocatesInputsInLeafOrder) {
  auto f = [](Builder& b, const std::tuple<std::vector<Qubit>, Bit, bool>& x) {
    const Qubit extra = b.qinit(std::get<2>(x));
    return std::pair{std::get<1>(x), extra};
  };
  const auto [inputs, circuit] =
      encapsulate_dynamic(f, std::tuple{std::vector<Qubit>(2), bit, true});
  EXPECT_EQ(std::get<0>(inputs)[1].wire, 1);
  EXPECT_EQ(std::get<1>(inputs).wire, 2);
  EXPECT_EQ(circuit.inputs,
            (Arity{{0, Wiretype::Qbit}, {1, Wiretype::Qbit}, {2, Wiretype::Cbit}}));
  // The stream can be consumed more than once; each run builds it anew.
  for (int i = 0; i < 2; ++i) {
    Recorder r;
    const auto result = circuit.stream(r);
    EXPECT_EQ(r.text(), "QInit1(3)\n");
    EXPECT_EQ(result.outputs, (Arity{{2, Wiretype::Cbit}, {3, Wiretype::Qbit}}));
    EXPECT_EQ(result.wire_count, 4);
  }
}

TEST(Builder, ExtractReverseAndApplyAgain) {
  Recorder r;
  Builder b(r);
  const Qubit x = b.qinit(false);
  const Qubit y = b.qinit(false);
  const Qubit ctl = b.qinit(false);
  r.gates.clear();
  // With an ancilla so that the applied circuit starts and ends a wire.
  auto body = [](Builder& s, const std::pair<Qubit, Qubit>& p) {
    const Qubit a = s.qinit(false);
    s.qnot_at(a, p.second);
    s.controlled_not(p.first, a);
    s.qnot_at(a, p.second);
    s.qterm(false, a);
    return p;
  };
  const auto e =
      b.extract_in_current_namespace(errmsg_prefix("reversal: "), body, std::pair{x, y});
  EXPECT_TRUE(r.gates.empty());  // extraction emits nothing
  EXPECT_EQ(e.circuit.circuit.wire_count, 3);
  EXPECT_EQ(e.circuit.circuit.gates.size(), 5u);

  const auto back = b.controlled(ctl, [&] {
    return b.unencapsulate_generic(reverse_encapsulated(e), std::pair{x, y});
  });
  EXPECT_EQ(back, (std::pair{x, y}));
  EXPECT_EQ(r.text(),
            "QInit0(3)\nQGate[\"not\"](3) with controls=[+1, +2]\n"
            "QGate[\"not\"](0) with controls=[+3, +2]\n"
            "QGate[\"not\"](3) with controls=[+1, +2]\nQTerm0(3)\n");
  EXPECT_EQ(b.wire_kind(3), std::nullopt);
  ASSERT_EQ(r.gates.size(), 5u);
  EXPECT_TRUE(std::get<QGate>(r.gates[1]).inverse);  // reversed, then printed without "*"

  auto reads = [](Builder& s, Bit c) {
    s.dynamic_lift(c);
    return c;
  };
  try {
    b.extract_in_current_namespace(errmsg_prefix("reversal: "), reads, bit);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "reversal: reading the value of wire 0 at run time");
  }
}

TEST(Builder, ApplyingACircuitWithBoxesDefinesThemInTheCurrentNamespace) {
  Recorder r;
  Builder b(r);
  const Qubit x = b.qinit(false);
  auto body = [](Builder& s, Qubit q) {
    return s.box(
        "h", [](Builder& t, Qubit p) { return t.hadamard(p); }, q);
  };
  const auto e = b.extract_in_current_namespace(errmsg_identity(), body, qubit);
  EXPECT_EQ(r.definitions.size(), 1u);  // passed on when defined
  EXPECT_EQ(e.circuit.subroutines.size(), 1u);
  b.unencapsulate_generic(e, x);
  b.box(
      "h", [](Builder& t, Qubit p) { return t.hadamard(p); }, x);
  EXPECT_EQ(r.definitions.size(), 1u);
  EXPECT_EQ(r.text(),
            "QInit0(0)\nSubroutine[\"h\", shape \"Q\"] (0) -> (0)\n"
            "Subroutine[\"h\", shape \"Q\"] (0) -> (0)\n");
}

TEST(Builder, ApplyingACircuitChangesWireKindsAndHandles) {
  Recorder r;
  Builder b(r);
  b.qinit(false);
  const Qubit q = b.qinit(true);
  r.gates.clear();
  const auto e = b.extract_in_current_namespace(
      errmsg_identity(),
      [](Builder& s, Qubit x) {
        const Bit m = s.measure(x);
        return std::pair{s.prepare(s.cgate("copy", {m})), m};
      },
      qubit);
  const auto [p, m] = b.unencapsulate_generic(e, q);
  b.hadamard(p);
  b.cnot(m);
  EXPECT_EQ(r.text(),
            "QMeas(1)\nCGate[\"copy\"](2,1)\nQPrep(2)\nQGate[\"H\"](2)\nCNot(1)\n");
  try {
    b.hadamard(q);
    FAIL() << "no error";
  } catch (const Error& err) {
    EXPECT_STREQ(err.what(), "wire 1 holds a bit where a qubit is expected");
  }
}

// ---------------------------------------------------------------------------
// Bad input.

TEST(Builder, MisusedHandlesRaiseErrorsNamingTheWire) {
  struct Case {
    const char* name;
    std::function<void(Builder&)> body;
    const char* message;
  };
  const Case cases[] = {
      {"ended qubit",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         b.qterm(false, q);
         b.hadamard(q);
       },
       "wire 0 has ended"},
      {"measured qubit used as a qubit",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         b.measure(q);
         b.gate_X(q);
       },
       "wire 0 holds a bit where a qubit is expected"},
      {"prepared bit used as a bit",
       [](Builder& b) {
         const Bit c = b.cinit(false);
         b.prepare(c);
         b.cnot(c);
       },
       "wire 0 holds a qubit where a bit is expected"},
      {"ended wire reused by a new qubit",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         b.qdiscard(q);
         b.qinit(true);
         b.swap(b.qinit(false), q);
       },
       "wire 0: the handle's qubit has ended; the wire now holds a newer one"},
      {"shape used as a wire",
       [](Builder& b) {
         b.qinit(false);
         b.hadamard(qubit);
       },
       "wire 0: the handle is a shape, not a wire of the circuit"},
      {"handle of another circuit",
       [](Builder& b) {
         b.hadamard(Qubit{5, 1});
       },
       "wire 5 is not a wire of this circuit"},
      {"label on a wire never used",
       [](Builder& b) {
         b.qinit(false);
         b.comment_label("x", false, {{0, "p"}, {99, "q"}});
       },
       "label \"q\" on wire 99: not a wire of this circuit"},
      {"label on a negative wire",
       [](Builder& b) {
         b.comment_label("", false, {{-1, "n"}});
       },
       "label \"n\" on wire -1: not a wire of this circuit"},
      {"label on a wire that has ended",
       [](Builder& b) {
         b.qdiscard(b.qinit(false));
         b.qinit(false);
         b.qinit(false);
         b.cdiscard(b.cinit(false));
         b.comment_label("", false, {{1, "x"}, {2, "y"}});
       },
       "label \"y\" on wire 2: the wire has ended"},
      {"control on the target",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         b.qnot(q, q);
       },
       "wire 0 is both a target and a control of a gate"},
      {"control that ended inside the controlled body",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         const Qubit c = b.qinit(false);
         b.controlled(c, [&] {
           b.qterm(false, c);
           b.hadamard(q);
         });
       },
       "control on wire 1: the wire has ended"},
      {"output of a circuit that ended",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         b.qdiscard(q);
         b.extract_general(q);
       },
       "wire 0 has ended"},
      {"data of different shapes",
       [](Builder& b) {
         const auto t = b.qinit(std::vector<bool>(2, false));
         const auto c = b.qinit(std::vector<bool>(3, false));
         b.controlled_not(t, c);
       },
       "quantum data: the structures differ: a list of length 2 against a list of length "
       "3"},
      {"bit read after it ended",
       [](Builder& b) {
         const Bit c = b.cinit(false);
         b.cdiscard(c);
         b.dynamic_lift(c);
       },
       "wire 0 has ended"},
  };
  for (const auto& c : cases) {
    Recorder r;
    Builder b(r);
    try {
      c.body(b);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_TRUE(r.reads.empty()) << c.name;
  }
}

TEST(Builder, FailedGateIsNotEmittedAndControlsAreRestored) {
  Recorder r;
  Builder b(r);
  const Qubit q = b.qinit(false);
  const Qubit c = b.qinit(false);
  r.gates.clear();
  EXPECT_THROW(b.controlled(c,
                            [&] {
                              b.hadamard(q);
                              b.qnot(c);  // control on its own target
                            }),
               Error);
  EXPECT_TRUE(b.current_controls().empty());
  EXPECT_EQ(r.text(), "QGate[\"H\"](0) with controls=[+1]\n");
}

// ---------------------------------------------------------------------------
// Nothing wrong is emitted silently.

// Mistakes that must not compile: a bool or an integer where a control list
// is expected (an integer wire would become `false` and drop the gate), and
// a bare bool where a no-control option is expected.
template <class C>
concept TakesAsControls = requires(Builder& b, Qubit q, C c) {
  b.gate_T(q, c);
};
static_assert(TakesAsControls<Qubit>);
static_assert(TakesAsControls<std::pair<Qubit, Bit>>);
static_assert(TakesAsControls<ControlList>);
static_assert(!TakesAsControls<bool>);
static_assert(!TakesAsControls<int>);
static_assert(!TakesAsControls<Wire>);
static_assert(!std::is_convertible_v<bool, ControlList>);

template <class... A>
concept QinitTakes = requires(Builder& b, A... a) {
  b.qinit(a...);
};
template <class... A>
concept QtermTakes = requires(Builder& b, Qubit q, A... a) {
  b.qterm(false, q, a...);
};
template <class... A>
concept CnotTakes = requires(Builder& b, Bit c, A... a) {
  b.cnot(c, a...);
};
static_assert(QinitTakes<bool, NoControl>);
static_assert(!QinitTakes<bool, bool>);
static_assert(QtermTakes<NoControl>);
static_assert(!QtermTakes<bool>);
static_assert(CnotTakes<ControlList, NoControl>);
static_assert(!CnotTakes<ControlList, bool>);
static_assert(!std::is_convertible_v<bool, NoControl>);

TEST(Builder, RefusesEveryCallThatWouldEmitAWrongCircuit) {
  struct Case {
    const char* name;
    // Builds, calls r.mark() and then makes the call that must fail.
    std::function<void(Builder&, Recorder&)> body;
    const char* message;
  };
  // Bodies of boxes: an ancilla without the no-control flag, a measurement,
  // a call of a box that may not be controlled, a call of a box that only
  // bits may control.
  const auto plain_ancilla = [](Builder& s, Qubit x) {
    const Qubit a = s.qinit(false);
    s.qnot_at(a, x);
    s.qnot_at(a, x);
    s.qterm(false, a);
    return x;
  };
  const auto measures = [](Builder& s, Qubit x) { return s.prepare(s.measure(x)); };
  const auto calls_measuring = [=](Builder& s, Qubit x) {
    s.hadamard(x);
    return s.box("m", measures, x);
  };
  const auto calls_classical = [](Builder& s, Qubit x) {
    return s.box(
        "cl", [](Builder& t, Qubit y) { return t.gate_X(y); }, x,
        BoxCall{.controllable = ControllableFlag::OnlyClassicalCtl});
  };
  const auto unitary = [](Builder& s, Qubit x) { return s.hadamard(x); };

  const Case cases[] = {
      // Handles of the enclosing circuit inside a box body or an extraction:
      // the body's own wires have the same numbers.
      {"enclosing circuit's qubit as a target in a box body",
       [](Builder& b, Recorder& r) {
         const Qubit outer = b.qinit(false);
         const Qubit in = b.qinit(false);
         r.mark();
         b.box(
             "f",
             [&](Builder& s, Qubit x) {
               s.hadamard(outer);
               return x;
             },
             in);
       },
       "box f, shape Q: wire 0 belongs to the enclosing circuit, not to the subroutine; "
       "pass it in among the inputs"},
      {"enclosing circuit's qubit as a control in a box body",
       [](Builder& b, Recorder& r) {
         const auto outer = b.qinit(std::vector<bool>(2, false));
         const auto in = b.qinit(std::vector<bool>(2, false));
         r.mark();
         b.box(
             "f",
             [&](Builder& s, std::vector<Qubit> x) {
               s.hadamard(x[0], outer[1]);
               return x;
             },
             in);
       },
       "box f, shape [Q,Q]: the control on wire 1 belongs to the enclosing circuit, not "
       "to "
       "the subroutine; pass it in among the inputs, or put the controls around the call "
       "instead"},
      {"enclosing circuit's qubit in an extracted function",
       [](Builder& b, Recorder& r) {
         const Qubit outer = b.qinit(false);
         r.mark();
         b.extract_in_current_namespace(
             errmsg_prefix("reversal: "),
             [&](Builder& s, Qubit x) {
               s.gate_X(outer);
               return x;
             },
             qubit);
       },
       "reversal: wire 0 belongs to the enclosing circuit, not to the extracted circuit; "
       "pass it in among the inputs"},
      // Shapes are not wires, also not as controls.
      {"shape as a control",
       [](Builder& b, Recorder& r) {
         b.qinit(false);
         const Qubit q = b.qinit(false);
         r.mark();
         b.hadamard(q, qubit);
       },
       "control on wire 0: the handle is a shape, not a wire of the circuit"},
      {"default qubits of a vector as controls",
       [](Builder& b, Recorder& r) {
         b.qinit(false);
         const Qubit q = b.qinit(false);
         r.mark();
         b.qnot_at(q, std::vector<Qubit>(2));
       },
       "control on wire 0: the handle is a shape, not a wire of the circuit"},
      // One gate or call, one use of each wire.
      {"swap of a qubit with itself",
       [](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         r.mark();
         b.swap(q, q);
       },
       "gate \"swap\" uses wire 0 twice; the targets and generalized controls of a gate "
       "must be different wires"},
      {"long target list with a repeat",
       [](Builder& b, Recorder& r) {
         auto q = b.qinit(std::vector<bool>(20, false));
         q.push_back(q[7]);
         r.mark();
         b.multinot(q);
       },
       "gate \"multinot\" uses wire 7 twice; the targets and generalized controls of a "
       "gate must be different wires"},
      {"generalized control that is a target",
       [](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         r.mark();
         b.rotation("R", 0.5, {q}, {}, GateFlags{.generalized_controls = {q}});
       },
       "gate \"R\" uses wire 0 twice; the targets and generalized controls of a gate "
       "must "
       "be different wires"},
      {"classical swap of a bit with itself",
       [](Builder& b, Recorder& r) {
         const Bit c = b.cinit(false);
         r.mark();
         b.cswap(c, c);
       },
       "gate CSwap uses wire 0 twice; it swaps two different bits"},
      {"box called with one qubit twice",
       [](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         b.box("add", add_into, std::pair{b.qinit(false), b.qinit(false)});
         r.mark();
         b.box("add", add_into, std::pair{q, q});
       },
       "box add, shape (Q,Q): wire 0 is given twice as an input; each input of a call "
       "must be a different wire"},
      {"extracted circuit applied to one qubit twice",
       [](Builder& b, Recorder& r) {
         const auto e = b.extract_in_current_namespace(errmsg_identity(), add_into,
                                                       std::pair{qubit, qubit});
         const Qubit q = b.qinit(false);
         r.mark();
         b.unencapsulate_generic(e, std::pair{q, q});
       },
       "unencapsulate_generic: wire 0 is given twice as an input; each input of a call "
       "must be a different wire"},
      // Controlled calls of boxes whose bodies cannot be controlled.
      {"controlled call of a box with a plain ancilla",
       [=](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         const Qubit c = b.qinit(false);
         b.box("anc", plain_ancilla, q);
         r.mark();
         b.controlled(c, [&] { b.box("anc", plain_ancilla, q); });
       },
       "box anc, shape Q: the subroutine cannot be controlled: its body's gate 1 (QInit "
       "on wire 1) cannot carry controls; give that gate the no-control flag "
       "(Builder::with_ancilla does so for ancillas), or call this box with "
       "BoxCall{.no_control = true} to leave the call uncontrolled"},
      {"controlled call of a box that measures",
       [=](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         const Bit c = b.cinit(false);
         r.mark();
         b.controlled(c, [&] { b.box("m", measures, q); });
       },
       "box m, shape Q: the subroutine cannot be controlled: its body's gate 1 (QMeas on "
       "wire 0) cannot carry controls; measure or discard outside the box, or call this "
       "box with BoxCall{.no_control = true} to leave the call uncontrolled"},
      {"controlled call of a box whose body calls one that cannot be controlled",
       [=](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         const Qubit c = b.qinit(false);
         r.mark();
         b.controlled(controls_equal(c, false),
                      [&] { b.box("outer", calls_measuring, q); });
       },
       "box outer, shape Q: the subroutine cannot be controlled: its body's gate 2 (a "
       "call "
       "of box m, shape Q) cannot carry controls; call that box with "
       "BoxCall{.no_control = true}, or call this box with BoxCall{.no_control = true} "
       "to "
       "leave the call uncontrolled"},
      {"qubit-controlled call of a box whose body only bits may control",
       [=](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         const Qubit c = b.qinit(false);
         b.controlled(b.cinit(true), [&] { b.box("outer", calls_classical, q); });
         r.mark();
         b.controlled(c, [&] { b.box("outer", calls_classical, q); });
       },
       "box outer, shape Q: the subroutine can only be controlled by bits, and wire 1 is "
       "a "
       "qubit: its body's gate 1 (a call of box cl, shape Q) takes classical controls "
       "only; call that box with BoxCall{.no_control = true}, or call this box with "
       "BoxCall{.no_control = true} to leave the call uncontrolled"},
      {"controlled call of a box declared not controllable",
       [=](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         const Qubit c = b.qinit(false);
         b.box("u", unitary, q, BoxCall{.controllable = ControllableFlag::NoCtl});
         r.mark();
         b.controlled(c, [&] { b.box("u", unitary, q); });
       },
       "box u, shape Q: the subroutine cannot be controlled; call this box with "
       "BoxCall{.no_control = true} to leave the call uncontrolled"},
      {"declared controllable, but the body measures",
       [=](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         const Bit c = b.cinit(false);
         b.box("m", measures, q, BoxCall{.controllable = ControllableFlag::AllCtl});
         r.mark();
         b.controlled(c, [&] { b.box("m", measures, q); });
       },
       "box m, shape Q: the subroutine cannot be controlled: its body's gate 1 (QMeas on "
       "wire 0) cannot carry controls; measure or discard outside the box, or call this "
       "box with BoxCall{.no_control = true} to leave the call uncontrolled"},
      {"controlled application of a circuit that calls such a box",
       [=](Builder& b, Recorder& r) {
         const auto e = b.extract_in_current_namespace(
             errmsg_identity(),
             [=](Builder& s, Qubit x) { return s.box("m", measures, x); }, qubit);
         const Qubit q = b.qinit(false);
         const Qubit c = b.qinit(false);
         r.mark();
         b.controlled(c, [&] { b.unencapsulate_generic(e, q); });
       },
       "box m, shape Q: the subroutine cannot be controlled: its body's gate 1 (QMeas on "
       "wire 0) cannot carry controls; measure or discard outside the box, or call this "
       "box with BoxCall{.no_control = true} to leave the call uncontrolled"},
      // Repetition counts.
      {"negative repetition count",
       [=](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         r.mark();
         b.box("u", unitary, q, BoxCall{.repetitions = -2});
       },
       "box u, shape Q: the repetition count -2 is negative; a call is repeated 0 or "
       "more "
       "times"},
  };
  for (const auto& c : cases) {
    Recorder r;
    Builder b(r);
    try {
      c.body(b, r);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
      EXPECT_EQ(r.gates.size(), r.marked) << c.name << ": the refused call emitted";
    }
  }
}

TEST(Builder, BoxControllabilityIsDerivedFromTheBody) {
  struct Case {
    const char* name;
    std::function<Qubit(Builder&, Qubit)> body;
    BoxCall call;
    ControllableFlag expected;
  };
  const Case cases[] = {
      {"unitary gates",
       [](Builder& s, Qubit x) { return s.gate_T(s.hadamard(x)); },
       {},
       ControllableFlag::AllCtl},
      {"ancilla of with_ancilla",
       [](Builder& s, Qubit x) {
         s.with_ancilla([&](Qubit a) {
           s.qnot_at(a, x);
           s.qnot_at(a, x);
         });
         return x;
       },
       {},
       ControllableFlag::AllCtl},
      {"classical gates, a comment and a phase",
       [](Builder& s, Qubit x) {
         const Bit c = s.cinit(false, no_control);
         const Bit d = s.cgate("and", {c, c});
         s.cgate_inv("and", d, {c, c});
         s.cnot(c);
         s.comment("done");
         s.global_phase(0.5);
         s.cterm(false, c, no_control);
         return x;
       },
       {},
       ControllableFlag::AllCtl},
      {"plain ancilla",
       [](Builder& s, Qubit x) {
         s.qterm(false, s.qinit(false));
         return x;
       },
       {},
       ControllableFlag::NoCtl},
      {"discard",
       [](Builder& s, Qubit x) {
         s.qdiscard(x);
         return s.qinit(false, no_control);
       },
       {},
       ControllableFlag::NoCtl},
      {"uncontrolled call of a box that measures",
       [](Builder& s, Qubit x) {
         return s.box(
             "m", [](Builder& t, Qubit y) { return t.prepare(t.measure(y)); }, x,
             BoxCall{.no_control = true});
       },
       {},
       ControllableFlag::AllCtl},
      {"call of a box that only bits may control",
       [](Builder& s, Qubit x) {
         return s.box(
             "cl", [](Builder& t, Qubit y) { return t.gate_X(y); }, x,
             BoxCall{.controllable = ControllableFlag::OnlyClassicalCtl});
       },
       {},
       ControllableFlag::OnlyClassicalCtl},
      {"declared classical", [](Builder& s, Qubit x) { return s.gate_Y(x); },
       BoxCall{.controllable = ControllableFlag::OnlyClassicalCtl},
       ControllableFlag::OnlyClassicalCtl},
  };
  for (const auto& c : cases) {
    Recorder r;
    Builder b(r);
    b.box("box", c.body, b.qinit(false), c.call);
    ASSERT_FALSE(r.definitions.empty()) << c.name;
    EXPECT_EQ(r.definitions.back().second->controllable, c.expected) << c.name;
  }
}

// The idioms that keep a box controllable, and the uncontrolled call: what
// they emit, and a gate count through all calls that succeeds.
TEST(Builder, AncillasAndUncontrolledCallsUnderControls) {
  Recorder r;
  Builder b(r);
  const auto q = b.qinit(std::vector<bool>(2, false));
  const Qubit c = b.qinit(false);
  r.gates.clear();
  auto copy_and_back = [](Builder& s, std::vector<Qubit> x) {
    const int sum = s.with_ancillas(std::pair{false, true}, [&](Builder& t, auto a) {
      t.qnot_at(a.first, x[0]);
      t.qnot_at(a.first, x[0]);
      return 1 + 2;
    });
    EXPECT_EQ(sum, 3);
    return x;
  };
  auto measure_and_prepare = [](Builder& s, Qubit x) { return s.prepare(s.measure(x)); };
  b.controlled(c, [&] {
    b.box("copy", copy_and_back, q);
    b.box("mp", measure_and_prepare, q[0], BoxCall{.no_control = true});
  });
  EXPECT_EQ(r.text(),
            "Subroutine[\"copy\", shape \"[Q,Q]\"] (0,1) -> (0,1) with controls=[+2]\n"
            "Subroutine[\"mp\", shape \"Q\"] (0) -> (0) with nocontrol\n");
  ASSERT_EQ(r.definitions.size(), 2u);
  EXPECT_EQ(ascii_of_ocircuit(r.definitions[0].second->body),
            "Inputs: 0:Qbit, 1:Qbit\nQInit0(2) with nocontrol\nQInit1(3) with nocontrol\n"
            "QGate[\"not\"](2) with controls=[+0]\nQGate[\"not\"](2) with controls=[+0]\n"
            "QTerm0(2) with nocontrol\nQTerm1(3) with nocontrol\n"
            "Outputs: 0:Qbit, 1:Qbit\n");
  Namespace ns;
  for (const auto& [id, def] : r.definitions) ns.emplace(id, def);
  const Arity wires{{0, Wiretype::Qbit}, {1, Wiretype::Qbit}, {2, Wiretype::Qbit}};
  const Gatecount counts =
      aggregate_gatecounts_of_bcircuit(BCircuit{Circuit{wires, r.gates, wires, 3}, ns});
  EXPECT_EQ(counts.at(GatetypeGate{"not, arity 1", {2, 0}}), 2);
  EXPECT_EQ(counts.at(GatetypeGate{"Meas", {0, 0}}), 1);
}

}  // namespace
