/*
 * Checks how single gates and a circuit's wires are drawn by comparing the PostScript text of each
 * result with expected lines. render_gate returns two layers, lines (wires and control connectors)
 * and symbols (boxes, dots, labels), and the tests compare each layer on its own. Rows maps each
 * wire number to a height, with the top wire highest, and names its circuit in the error when a
 * wire falls outside it. The circuit test calls assign_x_coordinates, initial_xarity and then
 * render_gates, so the wire segments follow the column x values of the layout.
 */
#include <gtest/gtest.h>

#include "drawing_support.hpp"
#include "test_support.hpp"
#include "zemble/drawing/gates.hpp"

using namespace zemble;
using zemble::testing::neg;
using zemble::testing::pos;
using zemble::testing::ps_lines;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Wiretype Q = Wiretype::Qbit;
constexpr Wiretype C = Wiretype::Cbit;

// The code lines of a gate's two layers at x = 1.5 on a page of 4 wires
// (rows: wire 0 at 3.0 ... wire 3 at 0.0; comments 4.3 high).
struct Drawn {
  // Both layers as PostScript text, one command per line, so a failing case shows which layer
  // differs.
  std::string lines, symbols;
};
// Draws at x 1.5 on four rows, so wire w sits at height 3 - w. The 4.3 is the height given to
// comments, and it shows up as the third number of every comment command.
Drawn drawn(const Gate& g, const FormatStyle& s = pdf()) {
  GateDrawing d = render_gate(s, g, 1.5, Rows(4, "the main circuit"), 4.3);
  return {ps_lines(d.lines), ps_lines(d.symbols)};
}

// Every input and output wire gets qubit type. The wire lists are moved into the gate only after
// the arity loops have read them.
SubroutineCall call(std::string name, std::string shape, std::vector<Wire> in,
                    std::vector<Wire> out) {
  SubroutineCall g;
  g.subroutine = BoxId{std::move(name), std::move(shape)};
  for (Wire w : in) g.input_arity[w] = Q;
  for (Wire w : out) g.output_arity[w] = Q;
  g.input_wires = std::move(in);
  g.output_wires = std::move(out);
  return g;
}

TEST(GateDrawing, EveryKind) {
  // Inputs 0, 1 and outputs 1, 2, 2 give three boxes numbered 1, 2, 3 on wires 0, 1, 2. Each wire
  // is boxed once, and the control on wire 3 stretches the line down to row 0.0.
  SubroutineCall add3 = call("adder", "([Q,Q])", {0, 1}, {1, 2, 2});
  add3.repetitions.count = 3;
  add3.controls = {pos(3)};
  SubroutineCall inv = call("f", "Q", {2}, {2});
  inv.inverse = true;
  struct Case {
    const char* what;
    Gate gate;
    const char* lines;
    const char* symbols;
  };
  // A connecting line runs from the lowest to the highest row the gate touches. A negative control
  // draws circ and a positive one dot. Controls without targets draw dots but no line. A global
  // phase sits at its lowest anchor, or else its lowest control, and its line reaches 0.5 below
  // that row.
  const Case cases[] = {
      {"controlled not",
       QGate{.name = "not", .targets = {1}, .controls = {pos(0), neg(3)}},
       "1.5 0.0 1.5 3.0 line\n", "1.5 3.0 dot\n1.5 0.0 circ\n1.5 2.0 oplus\n"},
      {"not on two targets: boxes", QGate{.name = "not", .targets = {1, 2}},
       "1.5 1.0 1.5 2.0 line\n", "(not 1) 1.5 2.0 gate\n(not 2) 1.5 1.0 gate\n"},
      {"multinot", QGate{.name = "multinot", .targets = {0, 2}, .controls = {pos(3)}},
       "1.5 0.0 1.5 3.0 line\n", "1.5 0.0 dot\n1.5 3.0 oplus\n1.5 1.0 oplus\n"},
      {"swap", QGate{.name = "swap", .targets = {0, 2}}, "1.5 1.0 1.5 3.0 line\n",
       "1.5 3.0 cross\n1.5 1.0 cross\n"},
      {"swap with generalized controls: boxes",
       QGate{.name = "swap", .targets = {0, 2}, .generalized_controls = {3}},
       "1.5 0.0 1.5 3.0 line\n",
       "(swap 1) 1.5 3.0 gate\n(swap 2) 1.5 1.0 gate\n(1) 1.5 0.0 circgate\n"},
      {"inverted H is H", QGate{.name = "H", .inverse = true, .targets = {0}}, "",
       "(H) 1.5 3.0 gate\n"},
      {"inverted S is S*", QGate{.name = "S", .inverse = true, .targets = {0}}, "",
       "(S*) 1.5 3.0 gate\n"},
      {"generalized controls: ovals 1, 2 and a line over all",
       QGate{.name = "U", .targets = {3}, .generalized_controls = {1, 2}},
       "1.5 0.0 1.5 2.0 line\n",
       "(U) 1.5 0.0 gate\n(1) 1.5 2.0 circgate\n(2) 1.5 1.0 circgate\n"},
      {"trace: nothing", QGate{.name = "trace", .targets = {0, 1}}, "", ""},
      {"no targets: dots, no line", QGate{.name = "U", .controls = {pos(0), pos(1)}}, "",
       "1.5 3.0 dot\n1.5 2.0 dot\n"},
      {"rotation label", QRot{.name = "exp(-i%Z)", .parameter = 0.25, .targets = {0}}, "",
       "(exp\\(-i0.25Z\\)) 1.5 3.0 gate\n"},
      {"rotation without %, inverted",
       QRot{.name = "R", .inverse = true, .parameter = 2.0, .targets = {0}}, "",
       "(R*) 1.5 3.0 gate\n"},
      {"global phase at the top row", GPhase{.t = 0.5}, "", "(0.5) 1.5 3.0 gphase\n"},
      {"global phase below its lowest anchor, controlled",
       GPhase{.t = 0.25, .anchors = {2, 3, 2}, .controls = {pos(0)}},
       "1.5 -0.5 1.5 3.0 line\n", "1.5 3.0 dot\n(0.25) 1.5 0.0 gphase\n"},
      {"global phase below its lowest control",
       GPhase{.t = 1.0, .controls = {pos(2), pos(1)}}, "1.5 0.5 1.5 2.0 line\n",
       "1.5 1.0 dot\n1.5 2.0 dot\n(1) 1.5 1.0 gphase\n"},
      {"classical not", CNot{.target = 2, .controls = {pos(3)}}, "1.5 0.0 1.5 1.0 line\n",
       "1.5 0.0 dot\n1.5 1.0 oplus\n"},
      {"if with its else on the condition's wire",
       CGate{.name = "if", .output = 3, .inputs = {0, 1, 0}}, "1.5 0.0 1.5 3.0 line\n",
       "(if,else) 1.5 3.0 circgate\n(then) 1.5 2.0 circgate\n(>) 1.5 0.0 gate\n"},
      {"inverse if", CGateInv{.name = "if", .output = 3, .inputs = {0, 1, 2}},
       "1.5 0.0 1.5 3.0 line\n",
       "(if) 1.5 3.0 circgate\n(then) 1.5 2.0 circgate\n(else) 1.5 1.0 circgate\n"
       "(<) 1.5 0.0 gate\n"},
      {"other classical gate", CGate{.name = "xor", .output = 0, .inputs = {2, 1}},
       "1.5 1.0 1.5 3.0 line\n",
       "(  ) 1.5 2.0 circgate\n(  ) 1.5 1.0 circgate\n(xor) 1.5 3.0 gate\n"},
      {"other inverse classical gate",
       CGateInv{.name = "xor", .output = 0, .inputs = {2}}, "1.5 1.0 1.5 3.0 line\n",
       "(  ) 1.5 1.0 circgate\n(xor*) 1.5 3.0 gate\n"},
      {"controlled classical swap", CSwap{.first = 0, .second = 1, .controls = {neg(2)}},
       "1.5 1.0 1.5 3.0 line\n", "1.5 1.0 circ\n1.5 3.0 cross\n1.5 2.0 cross\n"},
      {"prep", QPrep{1}, "", "(prep) 1.5 2.0 gate\n"},
      {"unprep", QUnprep{1}, "", "(unprep) 1.5 2.0 gate\n"},
      {"meas", QMeas{1}, "", "(meas) 1.5 2.0 gate\n"},
      {"qinit", QInit{true, 1}, "", "(1) 1.5 2.0 init\n"},
      {"cinit", CInit{false, 1}, "", "(0) 1.5 2.0 init\n"},
      {"qterm", QTerm{true, 1}, "", "(1) 1.5 2.0 term\n"},
      {"cterm", CTerm{false, 1}, "", "(0) 1.5 2.0 term\n"},
      {"dterm", DTerm{true, 1}, "", "(1) 1.5 2.0 dterm\n"},
      {"qdiscard", QDiscard{1}, "", "1.5 2.0 bar\n"},
      {"cdiscard", CDiscard{1}, "", "1.5 2.0 bar\n"},
      {"call: inputs then new outputs, repeated, controlled", add3,
       "1.5 0.0 1.5 3.0 line\n",
       "(adder\\(x3\\), shape \\([Q,Q]\\) 1) 1.5 3.0 gate\n"
       "(adder\\(x3\\), shape \\([Q,Q]\\) 2) 1.5 2.0 gate\n"
       "(adder\\(x3\\), shape \\([Q,Q]\\) 3) 1.5 1.0 gate\n1.5 0.0 dot\n"},
      {"inverted call on one wire", inv, "", "(f, shape Q*) 1.5 1.0 gate\n"},
      {"comment with labels", Comment{"ENTER", false, {{2, "a[0]"}, {0, "b"}}}, "",
       "(ENTER) 1.5 3.0 4.3 0.075 comment\n(a[0]) 1.5 1.015 rlabel\n(b) 1.5 3.015 "
       "rlabel\n"},
      {"inverted comment without text", Comment{"", true, {{1, "x"}}}, "",
       "(*) 1.5 3.0 4.3 0.075 comment\n(x) 1.5 2.015 clabel\n"},
      {"comment without labels", Comment{"c", false, {}}, "",
       "(c) 1.5 3.0 4.3 -0.045 comment\n"},
  };
  // Each case uses the default pdf style. Labels are escaped for PostScript, so exp(-i0.25Z) shows
  // its parentheses as \( and \), and the % in a rotation name is replaced by the parameter.
  for (const Case& c : cases) {
    const Drawn d = drawn(c.gate);
    EXPECT_EQ(d.lines, c.lines) << c.what;
    EXPECT_EQ(d.symbols, c.symbols) << c.what;
  }
}

// With subroutineshape off, the label drops the shape but keeps the repetition count x3.
TEST(GateDrawing, CallLabelWithoutShape) {
  FormatStyle s = pdf();
  s.subroutineshape = false;
  SubroutineCall add3 = call("adder", "([Q,Q])", {0}, {0});
  add3.repetitions.count = 3;
  EXPECT_EQ(drawn(add3, s).symbols, "(adder\\(x3\\)) 1.5 3.0 gate\n");
  EXPECT_EQ(drawn(call("adder", "([Q,Q])", {0}, {0}), s).symbols,
            "(adder) 1.5 3.0 gate\n");  // An empty shape (a subroutine read from
                                        // OpenQASM) is not shown either.
  EXPECT_EQ(drawn(call("majority", "", {0}, {0})).symbols, "(majority) 1.5 3.0 gate\n");
}

TEST(GateDrawing, MissingRows) {
  // Rows(2) has wires 0 and 1. Each case reaches outside them through a different field: a target,
  // a control, and a comment label on wire -1.
  const Rows rows(2, "subroutine f, shape (Q)");
  const std::pair<Gate, const char*> cases[] = {
      {QGate{.name = "H", .targets = {2}},
       "cannot draw wire 2 of subroutine f, shape (Q), which has wires 0 to 1"},
      {CNot{.target = 0, .controls = {pos(7)}},
       "cannot draw wire 7 of subroutine f, shape (Q), which has wires 0 to 1"},
      {Comment{"c", false, {{-1, "x"}}},
       "cannot draw wire -1 of subroutine f, shape (Q), which has wires 0 to 1"},
  };
  // ADD_FAILURE records a call that drew without throwing, and the expected message doubles as the
  // case's name.
  for (const auto& [g, message] : cases) {
    try {
      render_gate(pdf(), g, 0.0, rows, 2.3);
      ADD_FAILURE() << message;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // A comment sits at the row of wire 0, which a circuit of no wires lacks.
  EXPECT_THROW(
      render_gate(pdf(), Comment{"c", false, {}}, 0.0, Rows(0, "the main circuit"), 0.3),
      Error);
}

// The measurement at 0.0 and the discard at 3.0 both use wire 1, so they cannot share a column.
// The two-wire controlled H takes its own column at 1.5 between them.
TEST(GateDrawing, TwoLayersOfACircuit) {
  // A measured qubit, a controlled gate over it, then the wire's end.
  const std::vector<Gate> gates = {
      QMeas{1},
      QGate{.name = "H", .targets = {0}, .controls = {pos(1)}},
      CDiscard{1},
  };
  const Rows rows(2, "the main circuit");
  const ColumnLayout layout = assign_x_coordinates(pdf(), gates, 0.0);
  ASSERT_EQ(layout.x, (std::vector<double>{0.0, 1.5, 3.0}));
  // On two rows, wire 0 is at 1.0 and wire 1 at 0.0. Both segments start at -1.5, one column left
  // of x0, as initial_xarity sets them.
  const GateDrawing d = render_gates(pdf(), initial_xarity(pdf(), {{0, Q}, {1, Q}}),
                                     gates, layout, rows, 2.3);
  // Segments closed by gates come first, in gate order, and every segment still open comes last,
  // drawn to the layout's xend of 4.5. The bit segment runs from the measurement to the discard as
  // two lines, 0.03 above and below its row.
  EXPECT_EQ(ps_lines(d.lines),
            // the qubit segment closed by the measurement
            "-1.5 0.0 0.0 0.0 line\n"
            // the control line of H
            "1.5 0.0 1.5 1.0 line\n"
            // the bit segment closed by the discard
            "0.0 0.03 3.0 0.03 line\n0.0 -0.03 3.0 -0.03 line\n"
            // what is still open at the right end
            "-1.5 1.0 4.5 1.0 line\n");
  EXPECT_EQ(ps_lines(d.symbols),
            "(meas) 0.0 0.0 gate\n(H) 1.5 1.0 gate\n1.5 0.0 dot\n3.0 0.0 bar\n");

  // With no gates the layout's xend equals x0, here 0.0. The classical wire therefore runs from
  // -1.5 to 0.0 as a double line, and the symbols layer stays empty.
  const std::vector<Gate> none;
  const GateDrawing empty =
      render_gates(pdf(), initial_xarity(pdf(), {{0, C}}), none,
                   assign_x_coordinates(pdf(), none, 0.0), rows, 2.3);
  EXPECT_EQ(ps_lines(empty.lines), "-1.5 1.03 0.0 1.03 line\n-1.5 0.97 0.0 0.97 line\n");
  EXPECT_TRUE(empty.symbols.empty());
}

TEST(GateDrawing, WireNumbers) {
  const Rows rows(6, "subroutine f, shape (Q)");
  // Rows(6) puts wire w at 5 - w. Numbers follow list order, so wire 5 gets 1 at 0.0 and wire 2
  // gets 2 at 3.0. The flag true gives rnumber and false gives lnumber.
  EXPECT_EQ(ps_lines(render_ordering(pdf(), 4.5, rows, true, {5, 2})),
            "(1) 4.5 0.0 rnumber\n(2) 4.5 3.0 rnumber\n");
  EXPECT_EQ(ps_lines(render_ordering(pdf(), -1.5, rows, false, {0})),
            "(1) -1.5 5.0 lnumber\n");
}

}  // namespace
