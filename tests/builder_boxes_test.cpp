/*
 * Exercises the Builder's subroutine machinery with gtest. It covers boxes defined once per name
 * and shape and then called plainly, repeated, inverted or under controls; dynamic reads in
 * encapsulated circuits; and extraction, reversal and reapplication of circuits. It also covers
 * the exact errors raised when a call would emit an ill-formed circuit. Each test drives a Builder
 * that emits into a testing Recorder, whose gates, definitions, reads and text rendering are
 * compared with exact strings. Setup gates are dropped by clearing r.gates, or counted off by
 * r.mark(), so a refused call can be shown to emit nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builder_support.hpp"
#include "zemble/builder/builder.hpp"
#include "zemble/printing/gatecount.hpp"

using namespace zemble;
using zemble::testing::Recorder;

namespace {

// ---------------------------------------------------------------------------
// Boxes.

std::pair<Qubit, Qubit> add_into(Builder& b, std::pair<Qubit, Qubit> p) {
  // Flips the second qubit under the control of the first and returns the pair unchanged. The
  // box's outputs are therefore its inputs, which the repeated and inverted calls below require.
  b.qnot_at(p.second, p.first);
  return p;
}

// Five calls of the same box must run its body only once and record a single definition, whatever
// the wires, repetitions, inversion or controls of each call.
TEST(Builder, BoxIsDefinedOnceForSeveralCalls) {
  Recorder r;
  Builder b(r);
  // Wires 0 to 3 feed the box, and wire 4 serves as the control in the controlled call.
  const auto q = b.qinit(std::vector<bool>(5, false));
  // Drops the five QInit gates, so r.text() below shows only the subroutine calls.
  r.gates.clear();
  // Incremented by the body; the builder should run it only at the first call of a name and shape.
  int body_runs = 0;
  auto f = [&](Builder& bb, std::pair<Qubit, Qubit> p) {
    ++body_runs;
    return add_into(bb, p);
  };
  // The first call defines "add" by running f once, then emits the call on wires 0 and 1.
  const auto out = b.box("add", f, std::pair{q[0], q[1]});
  // out can be passed back in because the box returns the same wires; a repetition count of 3
  // prints as Subroutine(x3).
  b.box("add", f, out, BoxCall{.repetitions = 3});
  // Other wires of the same shape (Q,Q) reuse the definition; the inverse call prints with a
  // trailing *.
  b.box("add", f, std::pair{q[2], q[3]}, BoxCall{.inverse = true});
  // The call gains the control [+4]. This is allowed because the body holds only a controlled not,
  // so its flag is derived as AllCtl.
  b.controlled(q[4], [&] { b.box("add", f, std::pair{q[0], q[1]}); });
  // A count beyond the 64-bit range is given as an mpz_class and printed in full.
  b.box("add", f, std::pair{q[0], q[1]},
        BoxCall{.repetitions = mpz_class("100000000000000000000")});

  EXPECT_EQ(body_runs, 1);
  EXPECT_EQ(out, (std::pair{q[0], q[1]}));  // same wires, handles still valid
  ASSERT_EQ(r.definitions.size(), 1u);
  const auto& [id, def] = r.definitions[0];
  // The definition's id pairs the name with the shape string of the input.
  EXPECT_EQ(id, (BoxId{"add", "(Q,Q)"}));
  EXPECT_EQ(def->controllable, ControllableFlag::AllCtl);
  EXPECT_EQ(def->input_shape, "(Q,Q)");
  // The shape abstracts each wire to Q, while the type names the C++ handle types.
  EXPECT_EQ(def->input_type, "(Qubit,Qubit)");
  // The body is recorded on its own wires 0 and 1, independent of the wires any call uses.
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

// An outer box calls an inner box, makes an ancilla and measures it, so it returns a new classical
// wire. The test then checks the calls its body does not allow.
TEST(Builder, BoxWithNewOutputsAndNestedBoxes) {
  Recorder r;
  Builder b(r);
  const Qubit x = b.qinit(false);
  // busy is only used later, as a qubit control for the refused calls.
  const Qubit busy = b.qinit(false);
  r.gates.clear();
  auto inner = [](Builder& bb, Qubit q) { return bb.hadamard(q); };
  auto outer = [&](Builder& bb, Qubit q) {
    // Calling inner inside the body defines inner first, so it is recorded before outer.
    bb.box("inner", inner, q);
    // In the body's own circuit the input is wire 0, so this ancilla is wire 1.
    const Qubit a = bb.qinit(false);
    bb.qnot_at(a, q);
    // The measured ancilla becomes a new output, so the box's outputs differ from its inputs.
    return std::pair{q, bb.measure(a)};
  };
  const auto [q, m] = b.box("outer", outer, x);
  EXPECT_EQ(q, x);
  EXPECT_EQ(m.wire, 2);  // 0 and 1 are alive
  EXPECT_EQ(b.wire_kind(2), Wiretype::Cbit);
  ASSERT_EQ(r.definitions.size(), 2u);  // the inner box comes first
  EXPECT_EQ(r.definitions[0].first.name, "inner");
  EXPECT_EQ(r.definitions[1].first.name, "outer");
  // The plain QInit of the ancilla cannot carry controls, so outer is derived as NoCtl.
  EXPECT_EQ(r.definitions[1].second->controllable, ControllableFlag::NoCtl);
  EXPECT_EQ(r.definitions[1].second->output_shape, "(Q,C)");
  EXPECT_EQ(ascii_of_ocircuit(r.definitions[1].second->body),
            "Inputs: 0:Qbit\nSubroutine[\"inner\", shape \"Q\"] (0) -> (0)\nQInit0(1)\n"
            "QGate[\"not\"](1) with controls=[+0]\nQMeas(1)\nOutputs: 0:Qbit, 1:Cbit\n");
  // The output list (0,2) names a wire that did not exist in the caller before the call.
  EXPECT_EQ(r.text(), "Subroutine[\"outer\", shape \"Q\"] (0) -> (0,2)\n");

  // Each case names a call that must throw Error with exactly this message.
  struct Bad {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  // In these messages, gates of a box body are numbered from 1: outer's body is the inner call,
  // QInit, not, QMeas, so the QInit is gate 2.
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
         // Defines cl with OnlyClassicalCtl; the call itself is uncontrolled, so it succeeds.
         b.box("cl", inner, x,
               BoxCall{.controllable = ControllableFlag::OnlyClassicalCtl});
         // This call gives no flag and reuses the definition above; its qubit control busy is
         // refused because only bits may control cl.
         b.controlled(busy, [&] { b.box("cl", inner, x); });
       },
       "box cl, shape Q: the subroutine can only be controlled by bits, and wire 1 is a "
       "qubit; call this box with BoxCall{.no_control = true} to leave the call "
       "uncontrolled"},
      {"another output type",
       [&] {
         // Same name and shape as the earlier inner box, but the body returns bool instead of
         // Qubit, so the existing definition does not fit.
         b.box(
             "inner", [](Builder&, Qubit) { return 1 == 1; }, x);
       },
       "box inner, shape Q: the subroutine was defined with another output type"},
  };
  // All cases share one builder, so definitions made by an earlier case, such as cl, remain for
  // the later ones.
  for (const auto& c : bad) {
    try {
      c.call();
      // Reached only if the call went through without throwing.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

// A body that fails, by calling its own box or by reading a bit at run time, leaves no definition,
// and the name can then be defined afresh.
TEST(Builder, BoxThatFailsOrCallsItselfIsNotDefined) {
  Recorder r;
  Builder b(r);
  const Bit c = b.cinit(false);
  // A std::function lets the lambda capture itself by reference; the nested box call happens while
  // "self" is still being built.
  std::function<Bit(Builder&, Bit)> self = [&](Builder& bb, Bit x) {
    return bb.box("self", self, x);
  };
  // The inner try checks the message and rethrows, so EXPECT_THROW still sees an Error.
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
    // dynamic_lift reads a bit's value at run time, which a box body may not do.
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
  // Neither failing box left a definition with the recorder.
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
    // The measured bit is wire 0; reading it at run time is answered by the recorder.
    const Bit m = b.measure(p.first);
    if (b.dynamic_lift(m)) b.gate_X(p.second);
    b.cdiscard(m);
    return p.second;
  };
  // Runs the same circuit twice, once with the recorder answering the single read with true and
  // once with false.
  for (const bool answer : {true, false}) {
    Recorder r;
    r.answers = {answer};
    // The two qubit shapes of the pair become wires 0 and 1; the body is not run yet.
    const auto [inputs, circuit] = encapsulate_dynamic(correct, std::pair{qubit, qubit});
    // Streaming runs the body against r, so the read reaches r, and its answer decides whether the
    // X gate is emitted.
    const DBResult<Qubit> result = circuit.stream(r);
    EXPECT_EQ(r.reads, std::vector<Wire>{0});
    EXPECT_EQ(r.text(circuit.inputs), answer ? "QMeas(0)\nQGate[\"X\"](1)\nCDiscard(0)\n"
                                             : "QMeas(0)\nCDiscard(0)\n");
    // After the bit is discarded, only the returned qubit on wire 1 is an output, while wire_count
    // still counts both wires used.
    EXPECT_EQ(result.outputs, (Arity{{1, Wiretype::Qbit}}));
    EXPECT_EQ(result.wire_count, 2);
    EXPECT_EQ(result.value.wire, 1);
  }
}

// Inputs get wires in the order of the leaves of the input data. The bool leaf is a plain value
// and gets no wire.
TEST(Builder, EncapsulateAllocatesInputsInLeafOrder) {
  auto f = [](Builder& b, const std::tuple<std::vector<Qubit>, Bit, bool>& x) {
    // The bool leaf arrives as a value; true makes this a QInit1.
    const Qubit extra = b.qinit(std::get<2>(x));
    return std::pair{std::get<1>(x), extra};
  };
  // The vector's two qubits take wires 0 and 1 and the bit takes wire 2.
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
    // The new qubit gets wire 3, after the three inputs.
    EXPECT_EQ(r.text(), "QInit1(3)\n");
    // The vector's qubits are not returned, so the outputs are only the bit on 2 and the new qubit
    // on 3.
    EXPECT_EQ(result.outputs, (Arity{{2, Wiretype::Cbit}, {3, Wiretype::Qbit}}));
    EXPECT_EQ(result.wire_count, 4);
  }
}

// A body is extracted without emitting, reversed, and applied under a control. The applied gates
// use the caller's wires plus a fresh wire for the ancilla.
TEST(Builder, ExtractReverseAndApplyAgain) {
  Recorder r;
  Builder b(r);
  const Qubit x = b.qinit(false);
  const Qubit y = b.qinit(false);
  // ctl is wire 2 and becomes the extra control, +2, of the applied not gates.
  const Qubit ctl = b.qinit(false);
  r.gates.clear();
  // With an ancilla so that the applied circuit starts and ends a wire.
  auto body = [](Builder& s, const std::pair<Qubit, Qubit>& p) {
    // In the extracted circuit the inputs are wires 0 and 1 and this ancilla is wire 2, giving
    // wire_count 3.
    const Qubit a = s.qinit(false);
    s.qnot_at(a, p.second);
    s.controlled_not(p.first, a);
    s.qnot_at(a, p.second);
    // Ending the ancilla makes the circuit start and end wire 2, so it is not an output.
    s.qterm(false, a);
    return p;
  };
  const auto e =
      b.extract_in_current_namespace(errmsg_prefix("reversal: "), body, std::pair{x, y});
  EXPECT_TRUE(r.gates.empty());  // extraction emits nothing
  EXPECT_EQ(e.circuit.circuit.wire_count, 3);
  // Five gates: the QInit, three nots and the QTerm.
  EXPECT_EQ(e.circuit.circuit.gates.size(), 5u);

  const auto back = b.controlled(ctl, [&] {
    // Reversal turns the QTerm into a QInit and back again. In the caller the ancilla gets wire 3,
    // the first free one, and its QInit and QTerm are emitted without the control.
    return b.unencapsulate_generic(reverse_encapsulated(e), std::pair{x, y});
  });
  EXPECT_EQ(back, (std::pair{x, y}));
  EXPECT_EQ(r.text(),
            "QInit0(3)\nQGate[\"not\"](3) with controls=[+1, +2]\n"
            "QGate[\"not\"](0) with controls=[+3, +2]\n"
            "QGate[\"not\"](3) with controls=[+1, +2]\nQTerm0(3)\n");
  // The applied QTerm ends wire 3, so it no longer has a kind.
  EXPECT_EQ(b.wire_kind(3), std::nullopt);
  ASSERT_EQ(r.gates.size(), 5u);
  EXPECT_TRUE(std::get<QGate>(r.gates[1]).inverse);  // reversed, then printed without "*"

  auto reads = [](Builder& s, Bit c) {
    s.dynamic_lift(c);
    return c;
  };
  try {
    // Extraction also refuses a dynamic read, and the message gets the given prefix; the bit is
    // wire 0 of the extracted circuit.
    b.extract_in_current_namespace(errmsg_prefix("reversal: "), reads, bit);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "reversal: reading the value of wire 0 at run time");
  }
}

// Extracting a body that calls a box defines that box at once in the builder's namespace. Applying
// the circuit and calling "h" again add no second definition.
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
  // The extracted circuit also carries the box among its subroutines.
  EXPECT_EQ(e.circuit.subroutines.size(), 1u);
  // Emits the call of "h" on x, wire 0, as part of the applied circuit.
  b.unencapsulate_generic(e, x);
  // Same name and shape, so the existing definition is reused.
  b.box(
      "h", [](Builder& t, Qubit p) { return t.hadamard(p); }, x);
  EXPECT_EQ(r.definitions.size(), 1u);
  EXPECT_EQ(r.text(),
            "QInit0(0)\nSubroutine[\"h\", shape \"Q\"] (0) -> (0)\n"
            "Subroutine[\"h\", shape \"Q\"] (0) -> (0)\n");
}

// Applying a circuit that measures its input turns the caller's wire 1 into a bit. The returned
// handles are then valid, while the old Qubit q is not.
TEST(Builder, ApplyingACircuitChangesWireKindsAndHandles) {
  Recorder r;
  Builder b(r);
  // Takes wire 0 so that q lands on wire 1.
  b.qinit(false);
  const Qubit q = b.qinit(true);
  r.gates.clear();
  const auto e = b.extract_in_current_namespace(
      errmsg_identity(),
      [](Builder& s, Qubit x) {
        const Bit m = s.measure(x);
        // The copy gate writes a new bit, wire 2 in the caller, which prepare then turns into a
        // qubit on the same wire. m keeps wire 1 as a bit.
        return std::pair{s.prepare(s.cgate("copy", {m})), m};
      },
      qubit);
  const auto [p, m] = b.unencapsulate_generic(e, q);
  b.hadamard(p);
  b.cnot(m);
  EXPECT_EQ(r.text(),
            "QMeas(1)\nCGate[\"copy\"](2,1)\nQPrep(2)\nQGate[\"H\"](2)\nCNot(1)\n");
  try {
    // q still names wire 1, which now holds a bit, so a qubit gate on it is refused.
    b.hadamard(q);
    FAIL() << "no error";
  } catch (const Error& err) {
    EXPECT_STREQ(err.what(), "wire 1 holds a bit where a qubit is expected");
  }
}

// A hand-made circuit with wire 0 as its one input and output qubit.
BCircuit on_one_qubit(std::vector<Gate> gates, Wire wire_count) {
  // Callers choose the gates and wire_count freely, so the checks on applied circuits can be fed
  // circuits that do not fit their data.
  BCircuit bc;
  bc.circuit.inputs = {{0, Wiretype::Qbit}};
  bc.circuit.gates = std::move(gates);
  bc.circuit.outputs = {{0, Wiretype::Qbit}};
  bc.circuit.wire_count = wire_count;
  return bc;
}

TEST(Builder, RefusesEveryCallThatWouldEmitAWrongCircuit) {
  // The loop below checks each case's message, and that no gate was emitted after the mark.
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
  // The measurement cannot carry controls, so any box with this body is NoCtl.
  const auto measures = [](Builder& s, Qubit x) { return s.prepare(s.measure(x)); };
  // The hadamard comes first, so the call of m is gate 2 of this body.
  const auto calls_measuring = [=](Builder& s, Qubit x) {
    s.hadamard(x);
    return s.box("m", measures, x);
  };
  // The inner box cl is declared OnlyClassicalCtl, and that restriction carries over to a box that
  // calls it.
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
         // outer is wire 0 in the caller; the body ignores its input and acts on outer instead.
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
               // The control outer[1] is the caller's wire 1.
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
               // The extracted body acts on the caller's outer qubit instead of its input.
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
         // The shape constant qubit reports wire 0, which is live here, yet the builder still
         // refuses it as a control.
         b.hadamard(q, qubit);
       },
       "control on wire 0: the handle is a shape, not a wire of the circuit"},
      {"default qubits of a vector as controls",
       [](Builder& b, Recorder& r) {
         b.qinit(false);
         const Qubit q = b.qinit(false);
         r.mark();
         // Default-constructed Qubits are shapes as well.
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
         // Appending q[7] gives 21 targets, with wire 7 twice.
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
         // q is both the target and a generalized control.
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
         // Defining add first on wires 1 and 2 means the marked call finds the box already
         // defined.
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
       "applying an extracted circuit: wire 0 is given twice as an input; each input of "
       "a call must be a different wire"},
      // Extracted circuits that do not fit the data they are applied to.
      {"extracted circuit whose input data lies outside it",
       [](Builder& b, Recorder& r) {
         // The input data names wire 3, while the circuit's wire count is 1.
         const Encapsulated<Qubit, Qubit> e{Qubit{3, 1}, on_one_qubit({}, 1),
                                            Qubit{0, 1}};
         const Qubit q = b.qinit(false);
         r.mark();
         b.unencapsulate_generic(e, q);
       },
       "applying an extracted circuit: its input data names wire 3, which is outside the "
       "circuit (its wire count is 1)"},
      {"extracted circuit with a gate on a wire it never made",
       [](Builder& b, Recorder& r) {
         QGate h;
         h.name = "H";
         // Wire 5 is within wire_count 6 but is neither an input nor made by an earlier gate.
         h.targets = {5};
         const Encapsulated<Qubit, Qubit> e{Qubit{0, 1}, on_one_qubit({h}, 6),
                                            Qubit{0, 1}};
         const Qubit q = b.qinit(false);
         r.mark();
         b.unencapsulate_generic(e, q);
       },
       "applying an extracted circuit: wire 5 of the circuit is neither one of its "
       "inputs nor made by an earlier gate of it"},
      {"extracted circuit that takes a qubit for a bit",
       [](Builder& b, Recorder& r) {
         CNot flip;
         // A CNot needs a bit on wire 0, but the input maps wire 0 to the caller's qubit on wire
         // 1.
         flip.target = 0;
         const Encapsulated<Qubit, Qubit> e{Qubit{0, 1}, on_one_qubit({flip}, 1),
                                            Qubit{0, 1}};
         b.qinit(false);
         const Qubit q = b.qinit(false);
         r.mark();
         b.unencapsulate_generic(e, q);
       },
       "applying an extracted circuit: wire 0 of the circuit should be a bit, and wire 1 "
       "holds a qubit"},
      // Controlled calls of boxes whose bodies cannot be controlled.
      {"controlled call of a box with a plain ancilla",
       [=](Builder& b, Recorder& r) {
         const Qubit q = b.qinit(false);
         const Qubit c = b.qinit(false);
         // This uncontrolled call defines anc; the controlled call then fails on its derived NoCtl
         // flag at gate 1, the QInit.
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
         // A bit control is refused as well, since the body measures.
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
         // outer's own gates are controllable except the call of m, which was made without
         // no_control.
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
         // A bit control is accepted here and defines outer with the OnlyClassicalCtl flag it
         // inherits from cl; the later qubit control is refused.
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
         // The declared NoCtl flag holds even though the unitary body would be derived as AllCtl.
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
         // A declared AllCtl does not win over a body that measures; the controlled call still
         // finds the QMeas.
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
         // repetitions also takes an int, and a negative count is refused.
         b.box("u", unitary, q, BoxCall{.repetitions = -2});
       },
       "box u, shape Q: the repetition count -2 is negative; a call is repeated 0 or "
       "more "
       "times"},
  };
  for (const auto& c : cases) {
    // A fresh recorder and builder per case keep the cases apart.
    Recorder r;
    Builder b(r);
    try {
      c.body(b, r);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
      // Equal counts show that a refused call emits no gate at all, not even part of its output.
      EXPECT_EQ(r.gates.size(), r.marked) << c.name << ": the refused call emitted";
    }
  }
}

// Each body is boxed with the given call, and the recorded definition's flag is compared with the
// expected one.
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
         // with_ancilla gives its ancilla the no-control flag, so the box stays AllCtl.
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
         // The bit's cinit and cterm carry no_control; the classical gates, the comment and the
         // phase between them still allow controls.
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
         // This QInit and QTerm lack the no-control flag, which makes the box NoCtl.
         s.qterm(false, s.qinit(false));
         return x;
       },
       {},
       ControllableFlag::NoCtl},
      {"discard",
       [](Builder& s, Qubit x) {
         // A discard cannot carry controls, even though the qinit after it has the no-control
         // flag.
         s.qdiscard(x);
         return s.qinit(false, no_control);
       },
       {},
       ControllableFlag::NoCtl},
      {"uncontrolled call of a box that measures",
       [](Builder& s, Qubit x) {
         // Called with no_control, the measuring box does not affect the outer box's flag.
         return s.box(
             "m", [](Builder& t, Qubit y) { return t.prepare(t.measure(y)); }, x,
             BoxCall{.no_control = true});
       },
       {},
       ControllableFlag::AllCtl},
      {"call of a box that only bits may control",
       [](Builder& s, Qubit x) {
         // The inner box's OnlyClassicalCtl passes to the outer box.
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
    // With a fresh recorder, this box's definition is recorded last, after any box its body
    // defines.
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
    // The pair of initial values gives two ancillas starting at false and true, and each is ended
    // with the same value; the lambda's result is returned through.
    const int sum = s.with_ancillas(std::pair{false, true}, [&](Builder& t, auto a) {
      t.qnot_at(a.first, x[0]);
      t.qnot_at(a.first, x[0]);
      return 1 + 2;
    });
    EXPECT_EQ(sum, 3);
    return x;
  };
  auto measure_and_prepare = [](Builder& s, Qubit x) { return s.prepare(s.measure(x)); };
  // copy gets the control +2, while mp, called with no_control, is emitted marked nocontrol and
  // without the control.
  b.controlled(c, [&] {
    b.box("copy", copy_and_back, q);
    b.box("mp", measure_and_prepare, q[0], BoxCall{.no_control = true});
  });
  EXPECT_EQ(r.text(),
            "Subroutine[\"copy\", shape \"[Q,Q]\"] (0,1) -> (0,1) with controls=[+2]\n"
            "Subroutine[\"mp\", shape \"Q\"] (0) -> (0) with nocontrol\n");
  ASSERT_EQ(r.definitions.size(), 2u);
  // The ancillas' inits and terms carry nocontrol, which keeps copy controllable.
  EXPECT_EQ(ascii_of_ocircuit(r.definitions[0].second->body),
            "Inputs: 0:Qbit, 1:Qbit\nQInit0(2) with nocontrol\nQInit1(3) with nocontrol\n"
            "QGate[\"not\"](2) with controls=[+0]\nQGate[\"not\"](2) with controls=[+0]\n"
            "QTerm0(2) with nocontrol\nQTerm1(3) with nocontrol\n"
            "Outputs: 0:Qbit, 1:Qbit\n");
  Namespace ns;
  // A namespace built from the recorded definitions lets the gate count descend into both boxes.
  for (const auto& [id, def] : r.definitions) ns.emplace(id, def);
  const Arity wires{{0, Wiretype::Qbit}, {1, Wiretype::Qbit}, {2, Wiretype::Qbit}};
  // The circuit's inputs and outputs are the same three qubits, with wire_count 3.
  const Gatecount counts =
      aggregate_gatecounts_of_bcircuit(BCircuit{Circuit{wires, r.gates, wires, 3}, ns});
  // The two nots inside copy are counted through the call.
  EXPECT_EQ(counts.at(GatetypeGate{"not, arity 1", {2, 0}}), 2);
  // The measurement inside mp counts once.
  EXPECT_EQ(counts.at(GatetypeGate{"Meas", {0, 0}}), 1);
}

}  // namespace
