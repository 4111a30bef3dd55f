/*
 * Checks the symbol steps that the drawing primitives produce, in both forms a symbol has. One
 * form is the PostScript code line that calls a prolog procedure, the other the generic drawing
 * built from basic steps. Cases compare the escaping of string arguments and the argument order of
 * each code line. They also compare the shapes and colours of the generic forms, and where each
 * text box lands relative to its symbol. The pdf() style supplies the default sizes behind every
 * expected number.
 */
#include <gtest/gtest.h>

#include "drawing_support.hpp"
#include "zemble/drawing/primitives.hpp"
#include "zemble/render/metrics.hpp"

using namespace zemble;
using namespace zemble::render;
using zemble::testing::generic;
using zemble::testing::steps_of;

namespace {

// Code line of a single step, through the same writer that whole drawings use.
std::string code(const Step& s) { return zemble::testing::ps_lines({s}); }

TEST(Primitives, PsEscape) {
  // Parentheses and backslashes get a backslash; newline, carriage return, tab and DEL become
  // three-digit octal escapes; % and bytes above ASCII pass through unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"H", "H"},
      {"f(x)", "f\\(x\\)"},
      {"a\\b", "a\\\\b"},
      {"((\\))", "\\(\\(\\\\\\)\\)"},
      {"%θ é", "%θ é"},
      {"s)\n%%EOF\r\t\x7f", "s\\)\\012%%EOF\\015\\011\\177"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ps_escape(in), out) << in;
}

TEST(Primitives, CodeLines) {
  const FormatStyle& s = pdf();
  // Each symbol prints its string in parentheses, if it has one, then its coordinates and any
  // extra numbers, then the procedure name; the starred gate appends an asterisk to its name.
  const std::pair<Step, const char*> cases[] = {
      {render_not(s, 1.5, 2.0), "1.5 2.0 oplus\n"},
      {render_swap(s, 1.5, 2.0), "1.5 2.0 cross\n"},
      {render_dot(s, 1.5, 2.0), "1.5 2.0 dot\n"},
      {render_circle(s, 1.5, 2.0), "1.5 2.0 circ\n"},
      {render_bar(s, 1.5, 2.0), "1.5 2.0 bar\n"},
      {render_dbar(s, 1.5, 2.0), "1.5 2.0 dbar\n"},
      {render_init(s, "0", 1.5, 2.0), "(0) 1.5 2.0 init\n"},
      {render_term(s, "1", 1.5, 2.0), "(1) 1.5 2.0 term\n"},
      {render_dterm(s, "1", 1.5, 2.0), "(1) 1.5 2.0 dterm\n"},
      {render_namedgate(s, "H", false, 1.5, 2.0), "(H) 1.5 2.0 gate\n"},
      {render_namedgate(s, "H", true, 1.5, 2.0), "(H*) 1.5 2.0 gate\n"},
      {render_namedgate(s, "f(x)", false, 0.0, 0.0), "(f\\(x\\)) 0.0 0.0 gate\n"},
      {render_namedgate(s, "a\\b", false, 0.0, 0.0), "(a\\\\b) 0.0 0.0 gate\n"},
      {render_circgate(s, "if", 1.5, 2.0), "(if) 1.5 2.0 circgate\n"},
      // The procedure applies the half-row offset.
      {render_gphasegate(s, "0.5", 3.0, 2.0), "(0.5) 3.0 2.0 gphase\n"},
      {render_blankgate(s, "U", 1.5, 2.0), "(U) 1.5 2.0 box\n"},
      // Labels sit coffs/2 above their wire.
      {render_label(s, false, "q[0]", 1.5, 2.0), "(q[0]) 1.5 2.015 rlabel\n"},
      {render_label(s, true, "q[0]", 1.5, 2.0), "(q[0]) 1.5 2.015 clabel\n"},
      {render_comment(s, false, "ENTER", 1.5, 2.0, 3.3),
       "(ENTER) 1.5 2.0 3.3 0.075 comment\n"},
      {render_comment(s, true, "ENTER", 1.5, 2.0, 3.3),
       "(ENTER) 1.5 2.0 3.3 -0.045 comment\n"},
      {render_number(s, 12, false, -1.5, 2.0), "(12) -1.5 2.0 lnumber\n"},
      {render_number(s, 3, true, 4.5, 0.0), "(3) 4.5 0.0 rnumber\n"},
  };
  for (const auto& [step, expected] : cases) EXPECT_EQ(code(step), expected);
}

TEST(Primitives, GenericForms) {
  FormatStyle s = pdf();
  // The colours differ from the defaults so that each Fill and FillStroke shows which of the two
  // it takes.
  s.backgroundcolor = Color_RGB{0.9, 0.9, 0.5};
  s.foregroundcolor = Color_Gray{0.2};

  // A not: circle filled with the background, then its two diameters.
  const Drawing n = generic(render_not(s, 1.0, 2.0));
  // Radius 0.25 is oplusradius; the diameters run 0.25 either side of the centre and come after
  // the fill, which would otherwise cover them.
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0], Step(Arc{1.0, 2.0, 0.25, 0, 360, false}));
  EXPECT_EQ(n[1], Step(FillStroke{s.backgroundcolor}));
  EXPECT_EQ(zemble::testing::ps_lines({n[2], n[3]}),
            "0.75 2.0 1.25 2.0 line\n1.0 1.75 1.0 2.25 line\n");

  // A dot is filled with the foreground; a circle of the same 0.15 radius is filled with the
  // background and stroked.
  EXPECT_EQ(generic(render_dot(s, 1.0, 2.0)),
            (Drawing{Arc{1.0, 2.0, 0.15, 0, 360, false}, Fill{s.foregroundcolor}}));
  EXPECT_EQ(generic(render_circle(s, 1.0, 2.0)),
            (Drawing{Arc{1.0, 2.0, 0.15, 0, 360, false}, FillStroke{s.backgroundcolor}}));
  // A bar of barwidth 0.1 and barheight 0.5 is centred on its point: 1.0 − 0.05 and 2.0 − 0.25.
  EXPECT_EQ(generic(render_bar(s, 1.0, 2.0)),
            (Drawing{Rectangle{0.95, 1.75, 0.1, 0.5}, Fill{s.foregroundcolor}}));

  // The D shape: drawn in its own graphics state.
  const Drawing d = generic(render_dbar(s, 1.0, 2.0));
  ASSERT_EQ(d.size(), 1u);
  // The shape is laid out in unit coordinates, then scaled by dwidth 0.3 and dheight 0.4 about x +
  // 0.05.
  EXPECT_EQ(std::get<Block>(d[0]).drawing,
            (Drawing{Translate{1.05, 2.0}, Scale{0.3, 0.4}, Moveto{-1, -0.5},
                     Arc{-0.5, 0, 0.5, -90, 90, true}, Lineto{-1, 0.5}, ClosePath{},
                     Fill{s.foregroundcolor}}));

  // A box as wide as its label plus gatepad; the text centred in it, after it.
  const Drawing g = generic(render_namedgate(s, "H", true, 1.0, 2.0));
  // w is the width of "H*" at gate font size 0.5.
  const double w = 0.5 * string_metric(metric_timesroman, "H*");
  ASSERT_EQ(g.size(), 3u);
  // The box, w + gatepad 0.3 wide and gateheight 0.8 high, is centred on (1, 2), so its bottom is
  // at 1.6.
  EXPECT_EQ(g[0], Step(Rectangle{1.0 - (w + 0.3) / 2, 1.6, w + 0.3, 0.8}));
  EXPECT_EQ(g[1], Step(FillStroke{s.backgroundcolor}));
  EXPECT_EQ(g[2], Step(TextBox{Alignment::Center, s.gatefont, s.foregroundcolor,
                               1.0 - w / 2, 2.0, 1.0 + w / 2, 2.0, 0.25, "H*"}));

  // A label wider than maxgatelabelwidth: the box is exactly that plus
  // gatepad wide, the text shrunk into it.
  const std::string wide = "a rather long gate name";
  // This precondition makes sure the clamp at maxgatelabelwidth 1.1 is reached.
  ASSERT_GT(0.5 * string_metric(metric_timesroman, wide), 1.1);
  for (const Step& st :
       {render_namedgate(s, wide, false, 0, 0), render_blankgate(s, wide, 0, 0)})
    EXPECT_DOUBLE_EQ(steps_of<Rectangle>(generic(st)).at(0).w, 1.1 + 0.3);
  // A circled gate clamps the same way, so its oval's horizontal radius is half of 1.4; a blank
  // gate draws no text at all.
  EXPECT_DOUBLE_EQ(steps_of<Oval>(generic(render_circgate(s, wide, 0, 0))).at(0).rx,
                   1.4 / 2);
  EXPECT_TRUE(steps_of<TextBox>(generic(render_blankgate(s, wide, 0, 0))).empty());

  // The global phase hangs half a row below its point in the generic form.
  const Oval o = steps_of<Oval>(generic(render_gphasegate(s, "0.5", 3.0, 2.0))).at(0);
  EXPECT_EQ(o.x, 3.0);
  EXPECT_EQ(o.y, 1.5);
  EXPECT_DOUBLE_EQ(o.ry, 0.32);
}

TEST(Primitives, TextPlacement) {
  const FormatStyle& s = pdf();
  // Each case pairs a symbol with the one text box its generic form must hold.
  struct Case {
    const char* what;
    Step step;
    TextBox text;
  };
  // Init text is right-aligned and ends 0.15 left of the point at 3.0; term and dterm text starts
  // 0.15 right of it; each box is 0.45 wide. A wire label runs maxlabelwidth 0.7 right of x, or
  // ±0.7 around it when centred.
  const Case cases[] = {
      {"initialisation: ends left of the bar", render_init(s, "0", 3.0, 1.0),
       TextBox{Alignment::Right, s.gatefont, s.foregroundcolor, 2.4, 1.0, 2.85, 1.0, 0.25,
               "0"}},
      {"termination: starts right of the bar", render_term(s, "1", 3.0, 1.0),
       TextBox{Alignment::Left, s.gatefont, s.foregroundcolor, 3.15, 1.0, 3.6, 1.0, 0.25,
               "1"}},
      {"D terminator: as a termination", render_dterm(s, "1", 3.0, 1.0),
       TextBox{Alignment::Left, s.gatefont, s.foregroundcolor, 3.15, 1.0, 3.6, 1.0, 0.25,
               "1"}},
      {"wire label beside a comment", render_label(s, false, "a", 3.0, 1.0),
       TextBox{Alignment::Left, s.labelfont, s.labelcolor, 3.0, 1.015, 3.7, 1.015, -0.5,
               "a"}},
      {"wire label of a comment without text", render_label(s, true, "a", 3.0, 1.0),
       TextBox{Alignment::Center, s.labelfont, s.labelcolor, 2.3, 1.015, 3.7, 1.015, -0.5,
               "a"}},
      {"comment with labels", render_comment(s, false, "c", 3.0, 2.0, 3.3),
       TextBox{Alignment::Right, s.commentfont, s.commentcolor, 3.0, 2.0 - 3.3, 3.0, 2.4,
               -0.25, "c"}},
      {"comment without labels", render_comment(s, true, "c", 3.0, 2.0, 3.3),
       TextBox{Alignment::Right, s.commentfont, s.commentcolor, 3.0, 2.0 - 3.3, 3.0, 2.4,
               0.15, "c"}},
      {"input number", render_number(s, 12, false, -1.5, 2.0),
       TextBox{Alignment::Right, s.numberfont, s.numbercolor, -1.5 - 0.2 - 0.7, 2.0, -1.7,
               2.0, 0.25, "12"}},
      {"output number", render_number(s, 2, true, 4.5, 2.0),
       TextBox{Alignment::Left, s.numberfont, s.numbercolor, 4.7, 2.0, 4.7 + 0.7, 2.0,
               0.25, "2"}},
  };
  // Comment boxes run at x from y − 3.3 up to y + 0.4. Numbers sit 0.2 outside the wire end in a
  // box of maxnumberwidth 0.7: input from −2.4 to −1.7, output from 4.7 to 5.4.
  for (const Case& c : cases) {
    const auto texts = steps_of<TextBox>(generic(c.step));
    ASSERT_EQ(texts.size(), 1u) << c.what;
    const TextBox& t = texts[0];
    EXPECT_EQ(t.alignment, c.text.alignment) << c.what;
    EXPECT_EQ(t.font, c.text.font) << c.what;
    EXPECT_EQ(t.color, c.text.color) << c.what;
    // Coordinates come from sums of style values, so they are compared within a few ulps;
    // alignment, font, colour, base and text must match exactly.
    EXPECT_DOUBLE_EQ(t.x0, c.text.x0) << c.what;
    EXPECT_DOUBLE_EQ(t.y0, c.text.y0) << c.what;
    EXPECT_DOUBLE_EQ(t.x1, c.text.x1) << c.what;
    EXPECT_DOUBLE_EQ(t.y1, c.text.y1) << c.what;
    EXPECT_EQ(t.base, c.text.base) << c.what;
    EXPECT_EQ(t.text, c.text.text) << c.what;
    // The text comes after the shape it sits in.
    EXPECT_TRUE(std::holds_alternative<TextStep>(generic(c.step).back())) << c.what;
  }
}

}  // namespace
