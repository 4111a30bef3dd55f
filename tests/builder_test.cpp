/*
 * Runs small builder bodies against a recording consumer and compares the ASCII rendering of what
 * was recorded with expected text. Table-driven cases cover the gates each operation emits. Other
 * tests cover wire-number reuse, nested control scopes, contradicting controls that drop gates,
 * merging of control lists, leaf-by-leaf helpers on structured data, and map2Q. Misused handles
 * must raise an error naming the wire without reaching a read, and a failure inside a controlled
 * body must restore the control scope. Compile-time checks reject a bool or integer where controls
 * or a no-control option are expected.
 */
#include "zemble/builder/builder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builder_support.hpp"

using namespace zemble;
using zemble::testing::Recorder;
using zemble::testing::run;

namespace {

// One table row: a name streamed on failure, a body that `run` executes on a fresh Recorder and
// Builder, and the expected rendering.
struct EmitCase {
  const char* name;
  std::function<void(Builder&)> body;
  const char* expected;
};

// Every row gets its own builder through `run`, so wire numbers start again at 0 in each case.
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
         // Leaves are visited left to right, vector elements before the tuple element, so wires 0,
         // 1 and 2 get true, false and true.
         b.qinit(std::pair{std::vector<bool>{true, false}, std::tuple{true}});
       },
       "QInit1(0)\nQInit0(1)\nQInit1(2)\n"},
      {"one-qubit gates",
       [](Builder& b) {
         const Qubit q = b.qinit(false);
         // Each gate returns the qubit it acted on, so the innermost call runs first: H is emitted
         // first and T last, and `qnot` renders as "not".
         b.gate_T(b.gate_S(b.gate_Z(b.gate_Y(b.gate_X(b.qnot(b.hadamard(q)))))));
         // `qnot_at` emits the same "not" gate as `qnot`.
         b.qnot_at(q);
         b.gate_V(q);
         // The `_inv` variants render as the base gate name followed by `*`.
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
         // Targets 0 and 1 come first, then the generalized control [2] after the semicolon. q[3]
         // and the negative control from controls_equal(q[2], false) merge into "+3, -2", and
         // `inverse` adds `*`.
         b.named_gate("G", {q[0], q[1]}, {q[3], controls_equal(q[2], false)},
                      GateFlags{.inverse = true, .generalized_controls = {q[2]}});
         // In the expected text, this "trace" gate renders as an empty line.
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
         // The angle 0.25 is printed inside the brackets, and `r`, passed as the control argument,
         // shows as "+1".
         b.rotation("R", 0.25, {q}, r, GateFlags{.inverse = true});
         b.global_phase(0.5);
         // The anchors print as the wires of the pair (0 and 1), and equality with false prints as
         // the negative control "-0".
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
         // A control on a classical wire carries a `c` suffix, as in "+1c".
         b.cnot(x, y);
         b.cnot(y, {}, no_control);
         // `cgate` allocates a new bit for its result. It takes wire 2 and is listed before the
         // inputs.
         const Bit z = b.cgate("and", {x, y});
         b.cgate_inv("and", z, {x, y}, no_control);
         // `cgate_inv` ends z on wire 2, so the qubit created inside the argument reuses wire 2.
         b.cswap(x, y, controls_equal(b.qinit(false), true));
       },
       "CInit0(0)\nCInit1(1)\nCNot(0) with controls=[+1c]\nCNot(1) with nocontrol\n"
       "CGate[\"and\"](2,0,1)\nCGate[\"and\"]*(2,0,1) with nocontrol\nQInit0(2)\n"
       "CSwap(0,1) with controls=[+2]\n"},
      {"kind changes",
       [](Builder& b) {
         // Measuring and preparing keep the wire number: wire 0 goes from qubit to bit and back.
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
         // Wires 0 to 2 have all ended by this point, so each new init takes wire 0 (and 1 for the
         // pair) again.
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
         // With the inverse flag the comment renders with `*`, and each label prints as
         // wire:"text".
         b.comment_label("ENTER", true, {{0, "x"}, {1, "y[0]"}});
       },
       "Comment[\"start\"]()\nQInit0(0)\nCInit1(1)\n"
       "Comment[\"ENTER\"]*(0:\"x\", 1:\"y[0]\")\n"},
      {"generic controlled not and measurement",
       [](Builder& b) {
         const auto t = b.qinit(std::pair{false, false});
         const Bit c = b.cinit(true);
         // Targets and controls are paired leaf by leaf. The first target is controlled by bit 2.
         // The constant `true` leaf adds no control, so the second "not" is plain.
         const auto [t2, c2] = b.controlled_not(t, std::pair{c, true});
         // Only the qubit leaf emits QMeas. The bit leaf and the bool leaf emit nothing.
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
  // Ending wire 1 makes it the smallest free number, so the next qinit takes it.
  b.qterm(false, q[1]);
  EXPECT_EQ(b.qinit(true).wire, 1);
  b.qdiscard(q[0]);
  b.qdiscard(q[2]);
  // Wires 0 and 2 are now free. The new bit takes 0, and the following qubit takes 2.
  EXPECT_EQ(b.cinit(true).wire, 0);
  EXPECT_EQ(b.qinit(true).wire, 2);
  // Wires 0 to 2 are occupied, so a fresh number, 3, is handed out.
  const Qubit last = b.qinit(true);
  EXPECT_EQ(last.wire, 3);
  EXPECT_EQ(b.wire_count(), 4);
  EXPECT_EQ(b.wire_kind(0), Wiretype::Cbit);
  b.qterm(true, last);
  // An ended wire has no kind, yet `wire_count` still reports 4: it counts numbers handed out, not
  // live wires.
  EXPECT_EQ(b.wire_kind(3), std::nullopt);
  EXPECT_EQ(b.wire_count(), 4);
}

TEST(Builder, ControlledAddsTheListToEveryControllableGate) {
  Recorder r;
  Builder b(r);
  const auto q = b.qinit(std::vector<bool>(4, false));
  // The initialisations are cleared so that only gates emitted inside the scopes are compared.
  r.gates.clear();
  b.controlled(q[1], [&] {
    b.controlled(controls_equal(q[2], false), [&] {
      b.qnot(q[0]);
      // The gate's own control comes before the scope's controls [+1, -2].
      b.hadamard(q[0], q[3]);
      // q[1] is already a positive scope control, so it is not repeated.
      b.hadamard(q[0], q[1]);  // already there with the same sign
      b.gate_S(q[0], {q[3], q[1]});
      // QInit and QTerm have no controls field, so the scope leaves them as they are.
      const Qubit a = b.qinit(false);  // no controls field: unchanged
      b.named_gate("N", {a}, {}, GateFlags{.no_control = true});
      b.qterm(false, a);
    });
    // Once the inner scope has closed, only the outer +1 remains.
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
    // The gate's own "-1" contradicts the scope's "+1", so this gate is dropped and nothing is
    // recorded.
    b.hadamard(q[0], controls_equal(q[1], false));  // own list contradicts
    b.controlled(controls_equal(q[1], false), [&] {
      // The inner scope asks q[1] to be false while the outer scope asks it to be true, so the
      // combined list is inconsistent.
      EXPECT_TRUE(b.current_controls().is_inconsistent());
      // While the scope is inconsistent, quantum, classical and phase gates are all dropped.
      b.qnot(q[0]);
      b.cnot(c);
      b.global_phase(1.0);
      b.named_gate("N", {q[0]}, {}, GateFlags{.no_control = true});  // no-control: kept
      // The new qubit takes wire 3 because wires 0 to 2 are live.
      b.qterm(false, b.qinit(false));                                // no controls field
    });
    b.gate_Z(q[0]);
  });
  // Both `Inconsistent` and ControlList(false) drop the gate. ControlList(true) is an empty list,
  // so that Z is emitted plain.
  b.gate_Z(q[0], Inconsistent);
  b.gate_Z(q[0], ControlList(false));
  b.gate_Z(q[0], ControlList(true));
  EXPECT_EQ(r.text(),
            "QGate[\"N\"](0) with nocontrol\nQInit0(3)\nQTerm0(3)\n"
            "QGate[\"Z\"](0) with controls=[+1]\nQGate[\"Z\"](0)\n");
}

TEST(ControlList, CombinationMergesRepeatsAndDetectsContradictions) {
  // Builds a one-entry list; `s` is the sign, and a positive control is the default.
  const auto w = [](Wire x, bool s = true) { return ControlList(Signed{x, s}); };
  // Repeats of a wire with the same sign merge into the first appearance.
  EXPECT_EQ((w(1) & w(2) & w(1)).controls(), (Controls{{1, true}, {2, true}}));
  EXPECT_TRUE((w(1) & w(1, false)).is_inconsistent());
  EXPECT_TRUE((w(1) & ControlList(Inconsistent)).is_inconsistent());
  EXPECT_EQ(ControlList({w(3), w(2, false), w(3)}).controls(),
            (Controls{{3, true}, {2, false}}));
  // Long lists take the sorted path; first appearances keep their order.
  std::vector<ControlList::Entry> long_list;
  // 40 entries over wires 0 to 19. x and x−20 have the same parity, so each wire gets one sign.
  // The first appearances are wire 0 (x=40), then wire 19 (x=39).
  for (Wire x = 40; x > 0; --x) long_list.push_back({x % 20, x % 2 == 0, 0});
  const ControlList merged = ControlList::from_entries(long_list);
  ASSERT_EQ(merged.entries().size(), 20u);
  EXPECT_EQ(merged.entries()[0].wire, 0);
  EXPECT_EQ(merged.entries()[1].wire, 19);
  // Wire 7 came from x=27 and x=7, both odd and so negative, so one more negative entry stays
  // consistent.
  long_list.push_back({7, false, 0});  // wire 7 came with negative signs only
  EXPECT_FALSE(ControlList::from_entries(long_list).is_inconsistent());
  long_list.push_back({7, true, 0});
  EXPECT_TRUE(ControlList::from_entries(long_list).is_inconsistent());
}

TEST(ControlList, EqualsOfDataAndClassicalValue) {
  Recorder r;
  Builder b(r);
  const auto q = b.qinit(std::vector<bool>(3, false));
  // q occupies wires 0 to 2 and c is wire 3. Each leaf becomes a control whose sign is the value
  // it must equal.
  const Bit c = b.cinit(false);
  EXPECT_EQ(controls_equal(std::pair{q, c},
                           std::pair{std::vector<bool>{true, false, true}, false})
                .controls(),
            (Controls{{0, true}, {1, false}, {2, true}, {3, false}}));
  // Two constant leaves that differ (true against false) make the list inconsistent. Equal
  // constants add nothing.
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
  // A counter starting at 10 is threaded through the leaves. Bool leaves pass through unchanged,
  // and each wire leaf gets the next number, so three wire leaves leave the count at 13.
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
  // `qcdata_wires` lists only the wire leaves, in order and with their kinds.
  EXPECT_EQ(qcdata_wires(numbered), wires);
  using Shape = std::pair<std::array<Qubit, 2>, Bit>;
  EXPECT_EQ(fs_shape<Shape>(), (Shape{{qubit, qubit}, bit}));
}

TEST(Builder, Map2QAppliesPairwise) {
  Recorder r;
  Builder b(r);
  // u takes wires 0–1, v takes 2–3 and cond takes 4, so the outputs the body allocates are 5 and
  // then 6.
  const auto u = b.qinit(std::array<bool, 2>{false, false});
  const auto v = b.qinit(std::array<bool, 2>{true, true});
  const Qubit cond = b.qinit(false);
  r.gates.clear();
  const auto result = b.map2Q(
      [&](Builder& bb, Qubit x, Qubit y) {
        const Qubit out = bb.qinit(false);
        // The braced list combines the condition (+4) with the element of u (+0 for the first
        // pair).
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
         // q's wire 0 was discarded and then reused by qinit(true), so the error says the handle
         // is older than the wire's current qubit. The swap's own new qubit takes wire 1.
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
         // Labels are checked in order, and the first bad one, wire 99, is reported.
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
         // Wire 1 holds a live qubit, but the bit on wire 2 was discarded, so the label "y" fails.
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
           // The scope's control is checked at each gate, so ending it inside the body makes the
           // next gate fail.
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
         // The ended bit is rejected before any read reaches the consumer, which the empty `reads`
         // check below confirms.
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
    // No case may fail after asking the consumer for a value.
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
                              // The gate that fails is not recorded, and the exception passes out
                              // of `controlled` with the scope popped.
                              b.qnot(c);  // control on its own target
                            }),
               Error);
  EXPECT_TRUE(b.current_controls().empty());
  // Only the gate emitted before the failure remains, still carrying the scope's control.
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
// A bool, an int or a Wire must not be accepted as controls for the second argument.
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
// In each of these operations a bool in the no-control position must not compile; only `NoControl`
// is accepted.
static_assert(!QinitTakes<bool, bool>);
static_assert(QtermTakes<NoControl>);
static_assert(!QtermTakes<bool>);
static_assert(CnotTakes<ControlList, NoControl>);
static_assert(!CnotTakes<ControlList, bool>);
static_assert(!std::is_convertible_v<bool, NoControl>);

}  // namespace
