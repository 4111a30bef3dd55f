/*
 * Checks whole-document rendering against fixed numbers and exact output. One test covers page
 * size and the opening transformation, and one covers the extra page each subroutine gets, in map
 * key order, with its heading and wire numbers. Two cover errors: those that name the circuit
 * whose wire has no row, and refusal of run-time reads in dynamic circuits. The last two pin down
 * the PostScript parameter and procedure sections that together make the prolog.
 */
#include <gtest/gtest.h>

#include "drawing_support.hpp"
#include "test_support.hpp"
#include "zemble/core/services.hpp"
#include "zemble/drawing/pages.hpp"

using namespace zemble;
using zemble::testing::pos;
using zemble::testing::ps_lines;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Shorthand for the qubit wire type that every circuit below uses.
constexpr Wiretype Q = Wiretype::Qbit;

TEST(Pages, Sizes) {
  // No gates, no wires: the page transformation and the line width only.
  const render::Document empty = render_bcircuit(pdf(), BCircuit{});
  // Width follows (xend + xoff + 2) × 10 with the default xoff 1.5: 35 with no columns here, and
  // 50 below with one gate column of 1.5.
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].width, 35.0);
  EXPECT_EQ(empty[0].height, 10.0);
  EXPECT_EQ(empty[0].drawing,
            (render::Drawing{render::Scale{10, 10}, render::Translate{2.5, 1},
                             render::SetLineWidth{0.02}}));

  // Wire 0 is drawn at the top (y 2) and wire 2 at the bottom (y 0), so the control dot and the
  // oplus land at those heights, joined by the vertical line.
  Circuit c{{{0, Q}, {1, Q}, {2, Q}},
            {QGate{.name = "not", .targets = {2}, .controls = {pos(0)}}},
            {{0, Q}, {1, Q}, {2, Q}},
            3};
  const render::Document three = render_bcircuit(pdf(), BCircuit{c, {}});
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].width, 50.0);
  // Three rows give 40 points, ten per row more than the 10 of the empty page.
  EXPECT_EQ(three[0].height, 40.0);
  // Every line before every symbol; the main page has no numbers.
  EXPECT_EQ(ps_lines(three[0].drawing),
            "[Scale]\n[Translate]\n[SetLineWidth]\n"
            "0.0 0.0 0.0 2.0 line\n"
            "-1.5 2.0 1.5 2.0 line\n-1.5 1.0 1.5 1.0 line\n-1.5 0.0 1.5 0.0 line\n"
            "0.0 2.0 dot\n0.0 0.0 oplus\n");

  FormatStyle wide = pdf();
  wide.xoff = 2.0;
  // With xoff 2 the one column ends at 2, and xoff 2 plus the margin 2 follow, giving 60 points.
  EXPECT_EQ(render_bcircuit(wide, BCircuit{c, {}})[0].width, (2.0 + 2.0 + 2) * 10);
}

TEST(Pages, SubroutinePagesInBoxIdOrder) {
  // Builds a subroutine of n qubit wires holding one H on wire 0; in and out list the wires that
  // carry the inputs and outputs, in order.
  auto def = [](std::vector<Wire> in, std::vector<Wire> out, std::int64_t n) {
    TypedSubroutine d;
    Arity a;
    for (Wire w = 0; w < n; ++w) a[w] = Q;
    d.body =
        OCircuit{std::move(in), Circuit{a, {QGate{.name = "H", .targets = {0}}}, a, n},
                 std::move(out)};
    return d;
  };
  BCircuit bc;
  bc.subroutines[BoxId{"g", "Q"}] = def({0}, {0}, 1);
  bc.subroutines[BoxId{"f", "(Q,Q)"}] = def({0, 1}, {1, 0}, 2);
  bc.subroutines[BoxId{"f", "(Q)"}] = def({0}, {0}, 1);
  const render::Document doc = render_bcircuit(pdf(), bc);
  // One page for the main circuit, then one per subroutine; the map order, not the order of
  // insertion, decides the sequence.
  ASSERT_EQ(doc.size(), 4u);
  // Name first, then shape: ")" sorts before ",".
  const char* names[] = {"f, shape (Q)", "f, shape (Q,Q)", "g, shape Q"};
  for (int i = 0; i < 3; ++i) {
    // doc[0] is the main page, so subroutine i is on page i + 1.
    const render::Drawing& d = doc[i + 1].drawing;
    ASSERT_GE(d.size(), 5u);
    EXPECT_EQ(d[0], render::Step(render::Comment{std::string("drawing commands for ") +
                                                 names[i]}));
    // The heading is expected as step 4, after the leading comment and the page setup.
    const auto& heading = *std::get<render::TextStep>(d[4]);
    EXPECT_EQ(heading.text, std::string("Subroutine ") + names[i] + ":");
    EXPECT_EQ(heading.alignment, render::Alignment::Left);
  }
  // Heading along the top; numbers of inputs left, of outputs right, in
  // their order.
  const render::Drawing& f2 = doc[2].drawing;
  const auto& heading = *std::get<render::TextStep>(f2[4]);
  // The two-wire page has rows at y 1 and 0, so the heading sits 0.75 above the top row and spans
  // the wire ends at ±1.5.
  EXPECT_EQ(heading.x0, -1.5);
  EXPECT_EQ(heading.y0, 1.75);
  EXPECT_EQ(heading.x1, 1.5);
  EXPECT_EQ(heading.base, 0.25);
  const std::string code = ps_lines(f2);
  // Inputs {0, 1} number wire 0 as 1 (y 1) and wire 1 as 2 (y 0). Outputs {1, 0} put 1 on wire 1
  // (y 0) and 2 on wire 0 (y 1). Each number is the wire's 1-based place in its list.
  EXPECT_NE(code.find("(H) 0.0 1.0 gate\n"
                      "(1) -1.5 1.0 lnumber\n(2) -1.5 0.0 lnumber\n"
                      "(1) 1.5 0.0 rnumber\n(2) 1.5 1.0 rnumber\n"),
            std::string::npos)
      << code;
}

TEST(Pages, MissingRowNamesTheCircuit) {
  BCircuit bc;
  TypedSubroutine d;
  // The gate targets wire 4, but the subroutine declares only wire 0.
  d.body = OCircuit{
      {0}, Circuit{{{0, Q}}, {QGate{.name = "H", .targets = {4}}}, {{0, Q}}, 1}, {0}};
  bc.subroutines[BoxId{"f", "Q"}] = d;
  try {
    render_bcircuit(pdf(), bc);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot draw wire 4 of subroutine f, shape Q, which has wires 0 to 0");
  }
  // A comment with no labels, in a circuit with no wires, still asks for row 0, so it fails too.
  BCircuit comment{Circuit{{}, {Comment{"hello", false, {}}}, {}, 0}, {}};
  try {
    render_bcircuit(pdf(), comment);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot draw wire 0 of the main circuit, which has no wires");
  }
}

TEST(Pages, DynamicCircuitThatReads) {
  // The body reads wire 0 at run time, which rendering refuses; the errmsg_prefix text leads the
  // message.
  DBCircuit<Unit> reads{{{0, Wiretype::Cbit}}, [](ReadWriteConsumer& k) {
                          k.read(0);
                          return DBResult<Unit>{{{0, Wiretype::Cbit}}, 1, {}};
                        }};
  try {
    render_dbcircuit(pdf(), errmsg_prefix("print_unary: "), reads);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "print_unary: operation not permitted during graphical rendering: reading the "
        "value of wire 0 at run time");
  }
  // A dynamic circuit with no run-time operations renders exactly as its static form.
  const DBCircuit<Unit> plain = dbcircuit_of_bcircuit(BCircuit{});
  EXPECT_EQ(render_dbcircuit(pdf(), errmsg_identity(), plain),
            render_bcircuit(pdf(), BCircuit{}));
}

TEST(Pages, ParameterSection) {
  EXPECT_EQ(ps_parameters(pdf()),
            "% some parameters\n"
            "0.02 setlinewidth\n"
            "/gatepad 0.3 def\n"
            "/gateheight 0.8 def\n"
            "/stringbase 0.25 def\n"
            "/dotradius 0.15 def\n"
            "/oplusradius 0.25 def\n"
            "/crossradius 0.2 def\n"
            "/barwidth 0.1 def\n"
            "/barheight 0.5 def\n"
            "/dwidth 0.3 def\n"
            "/dheight 0.4 def\n"
            "/maxgatelabelwidth 1.1 def\n"
            "/maxlabelwidth 0.7 def\n"
            "/maxnumberwidth 0.7 def\n"
            "/gatefont { /Times-Roman findfont .5 scalefont setfont } def\n"
            "/labelfont { /Times-Roman findfont .3 scalefont setfont } def\n"
            "/commentfont { /Times-Roman findfont .3 scalefont setfont } def\n"
            "/numberfont { /Times-Roman findfont .5 scalefont setfont } def\n"
            "/labelcolor { 0 0 1 setrgbcolor } def\n"
            "/commentcolor { 1 0.2 0.2 setrgbcolor } def\n"
            "/numbercolor { 0 0.7 0 setrgbcolor } def\n");
  // Style values in the shortest exact digits; the font face and the
  // colours stay fixed, the font sizes follow the style.
  FormatStyle s = ps();
  // 0.1 + 0.2 is not exactly 0.3 in binary, so the shortest round-trip form shows all 17 digits.
  s.linewidth = 0.1 + 0.2;
  s.maxnumberwidth = 12345678.0;
  s.gatefont = render::Font{render::BaseFont::Helvetica, 2.0};
  const std::string t = ps_parameters(s);
  // 51 characters cover the 18-character header line and the 33-character setlinewidth line.
  EXPECT_EQ(t.substr(0, 51), "% some parameters\n0.30000000000000004 setlinewidth\n");
  // Whole numbers keep a trailing .0.
  EXPECT_NE(t.find("/maxnumberwidth 12345678.0 def\n"), std::string::npos);
  EXPECT_NE(t.find("/gatefont { /Times-Roman findfont 2.0 scalefont setfont } def\n"),
            std::string::npos);
  EXPECT_NE(t.find("/labelfont { /Times-Roman findfont .3 scalefont setfont } def\n"),
            std::string::npos);
}

TEST(Pages, ProcedureSection) {
  // Each definition line must open with "/name {" and end with "} bind def".
  const std::string& t = ps_subroutines();
  EXPECT_EQ(t.substr(0, 25), "% subroutine definitions\n");
  // One definition per line, in this order.
  const char* names[] = {
      "line",  "dashedline", "rect",   "oval",   "dot",      "circ",   "oplus", "cross",
      "bar",   "dbar",       "box",    "gate",   "circgate", "gphase", "init",  "term",
      "dterm", "comment",    "clabel", "rlabel", "lnumber",  "rnumber"};
  // 25 skips the header line "% subroutine definitions" and its newline.
  std::size_t at = 25;
  for (const char* name : names) {
    const std::size_t end = t.find('\n', at);
    ASSERT_NE(end, std::string::npos) << name;
    const std::string line = t.substr(at, end - at);
    // The name's length plus 3 covers the slash, the space and the brace.
    EXPECT_EQ(line.substr(0, std::string(name).size() + 3),
              std::string("/") + name + " {")
        << line;
    EXPECT_EQ(line.substr(line.size() - 10), "} bind def") << line;
    at = end + 1;
  }
  // After the 22 definition lines nothing may remain.
  EXPECT_EQ(at, t.size());
  // The eps prolog is the parameter section followed by these procedures, under the name Zemble.
  EXPECT_EQ(drawing_custom(eps()), (render::Custom{"Zemble", ps_parameters(eps()) + t}));
}

}  // namespace
