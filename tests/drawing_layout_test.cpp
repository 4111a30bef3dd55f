/*
 * Tests the layout helpers that gate drawing is built on: column x values for a gate list, the row
 * of each wire, the state of each wire's segment across gates, and single or doubled lines.
 * assign_x_coordinates gives the x values. update_xarity then reports which segments a gate closes
 * and which stay open, and render_xarity draws them at the heights Rows gives. In the default pdf
 * style a column is 1.5 wide and a bit wire's two lines sit 0.03 either side of its row, as the
 * expected numbers show.
 */
#include <gtest/gtest.h>

#include "drawing_support.hpp"
#include "test_support.hpp"
#include "zemble/drawing/layout.hpp"

using namespace zemble;
using zemble::testing::pos;
using zemble::testing::ps_lines;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Wiretype Q = Wiretype::Qbit;
constexpr Wiretype C = Wiretype::Cbit;

Gate h(Wire w) { return QGate{.name = "H", .targets = {w}}; }
Gate cnot(Wire t, Wire c) {
  return QGate{.name = "not", .targets = {t}, .controls = {pos(c)}};
}

TEST(Layout, Columns) {
  struct Case {
    const char* what;
    std::vector<Gate> gates;
    double x0;
    std::vector<double> x;
    double xend;
  };
  // A one-wire gate joins the current column unless a gate already there uses its wire. A gate
  // touching several wires or none, or a comment that labels a wire, takes a column of its own.
  // xend is one column past the last x, or x0 when there are no gates. For example, in h(0), h(1),
  // h(0) the repeat starts column 1.5, so xend is 3.0.
  const Case cases[] = {
      {"no gates", {}, 0.0, {}, 0.0},
      {"no gates from x0", {}, 2.0, {}, 2.0},
      {"one-wire gates share a column until a wire repeats",
       {h(0), h(1), h(0)},
       0.0,
       {0.0, 0.0, 1.5},
       3.0},
      {"a wide gate after a one-wire gate",
       {h(0), cnot(1, 0), h(0)},
       0.0,
       {0.0, 1.5, 3.0},
       4.5},
      {"a wide gate first", {cnot(1, 0), h(0)}, 0.0, {0.0, 1.5}, 3.0},
      {"two wide gates", {cnot(1, 0), cnot(0, 1)}, 1.0, {1.0, 2.5}, 4.0},
      {"a comment labelling one wire is wide",
       {h(0), Comment{"c", false, {{1, "x"}}}, h(1)},
       0.0,
       {0.0, 1.5, 3.0},
       4.5},
      {"a gate touching no wire is wide",
       {h(0), GPhase{.t = 1.0}, h(0)},
       0.0,
       {0.0, 1.5, 3.0},
       4.5},
      {"a one-wire gate of a changing kind",
       {QMeas{0}, h(1), CDiscard{0}},
       0.0,
       {0.0, 0.0, 1.5},
       3.0},
  };
  for (const Case& c : cases) {
    const ColumnLayout l = assign_x_coordinates(pdf(), c.gates, c.x0);
    EXPECT_EQ(l.x, c.x) << c.what;
    EXPECT_EQ(l.xend, c.xend) << c.what;
  }
  // A wider xoff scales every x, so two gates on wire 0 sit 2.0 apart.
  FormatStyle wide = pdf();
  wide.xoff = 2.0;
  EXPECT_EQ(assign_x_coordinates(wide, {h(0), h(0)}, 0.0).x,
            (std::vector<double>{0.0, 2.0}));
}

TEST(Layout, RowsAndMissingRows) {
  const Rows rows(3, "the main circuit");
  // Rows count down from the top, so wire 0 of three is at 2.0. A wire outside 0 to n-1 throws an
  // error naming the circuit, and a circuit with no wires says so in its message.
  EXPECT_EQ(rows.row(0), 2.0);
  EXPECT_EQ(rows.row(2), 0.0);
  EXPECT_EQ(rows.top(), 2.0);
  EXPECT_EQ(Rows(0, "x").top(), 0.0);
  const std::pair<Rows, Wire> missing[] = {
      {Rows(3, "the main circuit"), 3},
      {Rows(3, "the main circuit"), -1},
      {Rows(0, "subroutine f, shape (Q)"), 0},
  };
  const char* messages[] = {
      "cannot draw wire 3 of the main circuit, which has wires 0 to 2",
      "cannot draw wire -1 of the main circuit, which has wires 0 to 2",
      "cannot draw wire 0 of subroutine f, shape (Q), which has no wires",
  };
  for (std::size_t i = 0; i < 3; ++i) {
    try {
      missing[i].first.row(missing[i].second);
      ADD_FAILURE() << "no error for " << messages[i];
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), messages[i]);
    }
  }
}

TEST(Layout, WireStateThroughGates) {
  const Xarity start = initial_xarity(pdf(), {{0, Q}, {1, C}});
  EXPECT_EQ(start, (Xarity{{0, {Q, -1.5}}, {1, {C, -1.5}}}));
  struct Case {
    const char* what;
    Gate gate;
    Xarity ended;
    Xarity after;
  };
  // All cases run at x 3.0. A measurement closes the qubit segment begun at -1.5 and opens a bit
  // segment at 3.0. A termination removes the wire, and an initialisation adds one starting at
  // 3.0. Discarding a wire absent from the state closes an empty segment from 3.0 to 3.0 and
  // leaves the state unchanged.
  const Case cases[] = {
      {"a gate on a wire keeps its segment", h(0), {}, start},
      {"a measurement ends the qubit segment and starts a bit",
       QMeas{0},
       {{0, {Q, -1.5}}},
       {{0, {C, 3.0}}, {1, {C, -1.5}}}},
      {"a termination ends the wire",
       CTerm{false, 1},
       {{1, {C, -1.5}}},
       {{0, {Q, -1.5}}}},
      {"an initialisation starts one",
       QInit{true, 2},
       {},
       {{0, {Q, -1.5}}, {1, {C, -1.5}}, {2, {Q, 3.0}}}},
      {"ending a wire without a segment closes an empty one",
       QDiscard{5},
       {{5, {Q, 3.0}}},
       start},
  };
  for (const Case& c : cases) {
    const XarityUpdate u = update_xarity(start, c.gate, 3.0);
    EXPECT_EQ(u.ended, c.ended) << c.what;
    EXPECT_EQ(u.after, c.after) << c.what;
  }
  // The measured wire: a single line up to the measurement, then a double
  // line 2 coffs apart from it; the empty segment draws nothing.
  const Rows rows(6, "the main circuit");
  const XarityUpdate m = update_xarity(start, QMeas{0}, 3.0);
  EXPECT_EQ(ps_lines(render_xarity(pdf(), rows, m.ended, 3.0)),
            "-1.5 5.0 3.0 5.0 line\n");
  EXPECT_EQ(ps_lines(render_xarity(pdf(), rows, m.after, 4.5)),
            "3.0 5.03 4.5 5.03 line\n3.0 4.97 4.5 4.97 line\n"
            "-1.5 4.03 4.5 4.03 line\n-1.5 3.97 4.5 3.97 line\n");
  // The empty segment's ends coincide, and render_line omits zero-length lines, so nothing is
  // drawn.
  EXPECT_TRUE(
      render_xarity(pdf(), rows, update_xarity(start, QDiscard{5}, 3.0).ended, 3.0)
          .empty());
}

TEST(Layout, Lines) {
  // render_line draws nothing when both ends coincide. Numbers use the fewest digits that read
  // back exactly and never exponent form. In generic form a line is a move, a lineto and a stroke.
  EXPECT_TRUE(render_line(1.0, 2.0, 1.0, 2.0).empty());
  // Shortest exact digits, always positional.
  EXPECT_EQ(ps_lines(render_line(0.1 + 0.2, 0.0, 1e7, -2.5e-5)),
            "0.30000000000000004 0.0 10000000.0 -0.000025 line\n");
  const render::Drawing d = render_line(0.0, 1.0, 2.0, 1.0);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(zemble::testing::generic(d[0]),
            (render::Drawing{render::Moveto{0.0, 1.0}, render::Lineto{2.0, 1.0},
                             render::Stroke{}}));
  // A bit wire is two lines 2 coffs apart.
  FormatStyle s = pdf();
  // coffs is half the gap of a bit wire, so 0.25 puts its lines at row plus and minus 0.25. On two
  // rows, wire 1 is at 0.0 and wire 0 at 1.0.
  s.coffs = 0.25;
  EXPECT_EQ(ps_lines(render_typeas(s, Rows(2, "c"), 1, C, 0.0, 1.0)),
            "0.0 0.25 1.0 0.25 line\n0.0 -0.25 1.0 -0.25 line\n");
  EXPECT_EQ(ps_lines(render_typeas(s, Rows(2, "c"), 0, Q, 0.0, 1.0)),
            "0.0 1.0 1.0 1.0 line\n");
}

}  // namespace
