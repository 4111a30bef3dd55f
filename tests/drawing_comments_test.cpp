// Comments of drawn pages: a comment's text runs up the page along its
// column, and the page is high enough for the whole text at its full size,
// however few wires the page has. Checked in the document, and by
// ghostscript's bounding box of what each format really draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_support.hpp"
#include "tool_support.hpp"
#include "zemble/drawing/pages.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/render/file.hpp"
#include "zemble/render/metrics.hpp"

using namespace zemble;
using zemble::testing::steps_of;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Wiretype Q = Wiretype::Qbit;

// A gate definition with parameters, read from OpenQASM, keeps its text as a
// comment at the start of its body: on the body's page of one wire, the text
// is several times longer than the page is high.
BCircuit definition_with_parameters() {
  return read_qasm(
      "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n"
      "gate twirl(theta, phi) a { rz(theta) a; rx(theta/2 + phi) a; ry(-theta) a; }\n"
      "qreg q[1];\ntwirl(0.5, 0.25) q[0];\n");
}

// Two wires, a long comment between two gates, and a short one.
BCircuit long_comment_on_two_wires() {
  const Arity two{{0, Q}, {1, Q}};
  Circuit c{two,
            {QGate{.name = "H", .targets = {0}},
             Comment{"a comment far longer than two wires are high", true, {{1, "b"}}},
             QGate{.name = "H", .targets = {1}}, Comment{"ok", false, {}}},
            two,
            2};
  return BCircuit{c, {}};
}

// Where a comment's text lies along the page's height, in points.
struct Extent {
  std::string text;
  double bottom, top;
  bool shrunk;
};

std::vector<Extent> comment_extents(const FormatStyle& style, const render::Page& page) {
  // The page's first move is its origin (scaled by 10).
  const double dy = steps_of<render::Translate>(page.drawing).at(0).dy;
  std::vector<Extent> out;
  for (const render::TextBox& t : steps_of<render::TextBox>(page.drawing)) {
    if (!(t.font == style.commentfont && t.color == style.commentcolor)) continue;
    // Comments run upward, their texts aligned to the top end.
    EXPECT_EQ(t.x0, t.x1) << t.text;
    const double room = t.y1 - t.y0;
    const double length =
        t.font.size * render::string_metric(render::metric_of(t.font.base), t.text);
    const double drawn = std::min(room, length);
    out.push_back(
        {t.text, 10 * (t.y1 - drawn + dy), 10 * (t.y1 + dy), length > room + 1e-9});
  }
  return out;
}

// A page of n wires is (n + 1) x 10 points high; one with a long comment,
// higher.
struct PageWant {
  double rows;
  bool taller;
};

struct Case {
  const char* what;
  BCircuit circuit;
  Fold fold;
  std::vector<PageWant> pages;
};

std::vector<Case> cases() {
  return {
      // The main page has no comment; the subroutine's page has one wire.
      {"definition from OpenQASM",
       definition_with_parameters(),
       NoFold{},
       {{2, false}, {2, true}}},
      {"two wires", long_comment_on_two_wires(), NoFold{}, {{3, true}}},
      // Folded, only the band with the long comment grows.
      {"two wires folded",
       long_comment_on_two_wires(),
       FoldColumns{1},
       {{3, false}, {3, true}, {3, false}, {3, false}}},
      // A text that fits leaves the page as it was.
      {"short comment",
       BCircuit{Circuit{{{0, Q}}, {Comment{"ok", false, {}}}, {{0, Q}}, 1}, {}},
       NoFold{},
       {{2, false}}},
  };
}

TEST(DrawnComments, TextLiesOnThePageAtFullSize) {
  for (const Case& c : cases()) {
    const render::Document doc = render_bcircuit(pdf(), c.circuit, c.fold);
    ASSERT_EQ(doc.size(), c.pages.size()) << c.what;
    std::size_t comments = 0;
    for (std::size_t i = 0; i < doc.size(); ++i) {
      const double rows_height = c.pages[i].rows * 10;
      if (c.pages[i].taller)
        EXPECT_GT(doc[i].height, rows_height) << c.what << ", page " << i + 1;
      else
        EXPECT_EQ(doc[i].height, rows_height) << c.what << ", page " << i + 1;
      for (const Extent& e : comment_extents(pdf(), doc[i])) {
        ++comments;
        EXPECT_GE(e.bottom, 0) << c.what << ": " << e.text;
        EXPECT_LE(e.top, doc[i].height) << c.what << ": " << e.text;
        EXPECT_FALSE(e.shrunk) << c.what << ": " << e.text;
      }
    }
    EXPECT_GT(comments, 0u) << c.what;
  }
}

// What ghostscript draws of a file: the bounding box of its marks, which it
// clips to the page. A text that runs off the page reaches its edge.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box marks(const std::string& path) {
  const auto r =
      zemble::testing::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + path);
  EXPECT_EQ(r.status, 0) << r.output;
  Box b;
  std::istringstream in(r.output);
  std::string word;
  // One pair of lines per page; the last page is the subroutine's.
  while (in >> word)
    if (word == "%%HiResBoundingBox:") in >> b.x0 >> b.y0 >> b.x1 >> b.y1;
  return b;
}

TEST(DrawnComments, MarksKeepOffTheLowerEdgeInEveryFormat) {
  const BCircuit bc = definition_with_parameters();
  const render::Document doc = render_bcircuit(pdf(), bc);
  ASSERT_EQ(doc.size(), 2u);
  const double height = doc[1].height;
  struct Format {
    const char* name;
    FormatStyle style;
  };
  const Format formats[] = {
      {"pdf", pdf()},
      {"ps", ps()},
      {"eps", defaultStyle(render::Format_EPS{2})},
  };
  for (const Format& f : formats) {
    std::ostringstream out;
    render::render_custom_file(out, f.style.renderformat, drawing_custom(f.style),
                               render_bcircuit(f.style, bc));
    const std::string path = zemble::testing::temp_path(std::string("twirl.") + f.name);
    zemble::testing::write_file(path, out.str());
    const Box b = marks(path);
    // The lowest marks besides the text are a gate box's, 6 points up.
    EXPECT_GT(b.y0, 1.0) << f.name;
    EXPECT_LT(b.y1, height) << f.name;
  }
}

// SVG: every page in one picture, the subroutine's page at the bottom; the
// picture converted to PDF by the SVG renderer, then measured as above.
TEST(DrawnComments, SvgMarksKeepOffTheLowerEdge) {
  if (!zemble::testing::have_tool("rsvg-convert")) GTEST_SKIP() << "no rsvg-convert";
  const FormatStyle style = defaultStyle(render::Format_SVG{1});
  std::ostringstream out;
  render::render_custom_file(out, style.renderformat, drawing_custom(style),
                             render_bcircuit(style, definition_with_parameters()));
  const std::string svg = zemble::testing::temp_path("twirl.svg");
  const std::string pdf_path = zemble::testing::temp_path("twirl-svg.pdf");
  zemble::testing::write_file(svg, out.str());
  const auto r = zemble::testing::run("rsvg-convert -f pdf -o " + pdf_path + " " + svg);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GT(marks(pdf_path).y0, 1.0);
}

}  // namespace
