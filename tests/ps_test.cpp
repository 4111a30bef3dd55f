/*
 * Tests the PostScript and EPS writers by checking the exact text they produce. `page_code`
 * renders a drawing as a single 100×100 page and cuts out only the page body, so each case
 * compares one drawing step with the operators it yields. The other tests cover string-literal
 * escaping, where the DSC comments sit in the document, picking one page for EPS with errors for
 * absent pages, and a ghostscript run of the textbox procedure.
 */
#include "zemble/render/ps.hpp"

#include <gtest/gtest.h>

#include "tool_support.hpp"
#include "zemble/core/circuit.hpp"

namespace zemble::render {
namespace {

using zemble::testing::run;
using zemble::testing::TempDir;
using zemble::testing::write_file;

// The drawing of the first page: between "save" and "restore showpage".
std::string page_code(const Drawing& d) {
  std::string ps = document_to_ps(custom(), newpage(100, 100, d));
  // The offset 20 is the length of "%%EndPageSetup\nsave\n", so `begin` points at the first
  // drawing operator after the page's `save`.
  std::size_t begin = ps.find("%%EndPageSetup\nsave\n") + 20;
  // The search starts at `begin`, so only the `restore showpage` that closes this page is matched.
  std::size_t end = ps.find("restore showpage\n", begin);
  return ps.substr(begin, end - begin);
}

TEST(PsWriter, StepsToOperators) {
  const Font times{BaseFont::TimesRoman, 0.5};
  struct Case {
    Drawing drawing;
    std::string code;
  };
  // For the oval, the curve control points sit at 0.552285 of each radius, which gives 1.104569
  // for the x radius of 2. In the two text boxes, Right alignment appears as 1 and Center as 0.5
  // in the operands of `textbox`, and α is written as "a" in the Symbol font.
  const Case cases[] = {
      {{}, ""},
      {{Scale{10, 20}}, "10 20 scale\n"},
      {{Translate{1.5, -2}}, "1.5 -2 translate\n"},
      {{SetLineWidth{0.02}}, "0.02 setlinewidth\n"},
      {{Moveto{1, 2}, Lineto{3, 4}, ClosePath{}, Stroke{}},
       "1 2 moveto\n3 4 lineto\nclosepath\nstroke\n"},
      {{Arc{1, 2, 3, -90, 90}, Fill{Color_Gray{0.5}}},
       "newpath 1 2 3 -90 90 arc\ngsave 0.5 setgray fill grestore newpath\n"},
      {{Moveto{0, 0}, Arc{1, 2, 3, 0, 360, true}}, "0 0 moveto\n1 2 3 0 360 arc\n"},
      {{Rectangle{1, 2, 3, 4}, FillStroke{Color_RGB{1, 0.2, 0}}},
       "1 2 3 4 zemble-rect\ngsave 1 0.2 0 setrgbcolor fill grestore stroke\n"},
      {{Oval{0, 0, 2, 1}},
       "2 0 newpath moveto\n"
       "2 0.552285 1.104569 1 0 1 curveto\n"
       "-1.104569 1 -2 0.552285 -2 0 curveto\n"
       "-2 -0.552285 -1.104569 -1 0 -1 curveto\n"
       "1.104569 -1 2 -0.552285 2 0 curveto\nclosepath\n"},
      {{Block{{Scale{2, 2}}}, Stroke{}}, "gsave\n2 2 scale\ngrestore\nstroke\n"},
      {{Comment{"two\nlines"}}, "% two\n% lines\n"},
      // PostScript code of a subroutine, verbatim, with a line feed at its end
      {{Subroutine{{Moveto{0, 0}}, {{Language::PS, "1 2 dot"}}}}, "1 2 dot\n"},
      {{Subroutine{{Moveto{0, 0}}, {{Language::PS, "(a) 1 2 gate\n"}}}},
       "(a) 1 2 gate\n"},
      // no PostScript code: the drawing
      {{Subroutine{{Moveto{0, 0}}, {}}}, "0 0 moveto\n"},
      {{TextBox{Alignment::Right, times, Color_RGB{0, 0, 1}, 0, 1, 5, 1, 0.25, "Hi"}},
       "gsave 0 0 1 setrgbcolor [[/Zemble-Times-Roman 0.5 (Hi)]] 0 1 5 1 1 -0.125 "
       "textbox grestore\n"},
      {{TextBox{Alignment::Center,
                {BaseFont::Helvetica, 1},
                black,
                0,
                0,
                5,
                0,
                0,
                "\u03b1=1"}},
       "gsave 0 setgray [[/Symbol 1 (a)][/Zemble-Helvetica 1 (=1)]] 0 0 5 0 0.5 0 "
       "textbox grestore\n"},
  };
  for (const Case& c : cases) {
    std::string code = page_code(c.drawing);
    // PrintToString shows the expected code with its line feeds escaped, which makes multi-line
    // mismatches readable.
    EXPECT_EQ(code, c.code) << ::testing::PrintToString(c.code);
  }
}

TEST(PsWriter, StringEscapes) {
  struct Case {
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"plain", "(plain)"},
      {"f(x)", "(f\\(x\\))"},
      {"a\\b", "(a\\\\b)"},
      {"tab\there", "(tab?here)"},       // no glyph for a control character
      {"\u00e9\u2014", "(\\351\\227)"},  // WinAnsi bytes in octal
      {"\xff", "(?)"},                   // invalid UTF-8
      {"%%EOF", "(%%EOF)"},
  };
  for (const Case& c : cases) {
    // The default font `{}` is expected to appear as Zemble-Times-Roman at size 1, so each literal
    // is searched for right after that font name.
    std::string code =
        page_code({TextBox{Alignment::Left, {}, black, 0, 0, 1, 0, 0, c.text}});
    // The trailing "]" ensures the whole literal was matched, not just a prefix of it.
    EXPECT_NE(code.find("/Zemble-Times-Roman 1 " + c.literal + "]"), std::string::npos)
        << code;
  }
}

TEST(PsWriter, DocumentStructure) {
  Document doc = newpage(35, 10, {});
  Document second = newpage(50.5, 40, {Comment{"second"}});
  doc.insert(doc.end(), second.begin(), second.end());
  std::string ps = document_to_ps({"Zemble", "% some parameters\n/gatepad 0.3 def"}, doc);
  // The document BoundingBox spans the largest page: 50.5 wide by 40 high, with the width rounded
  // up to 51.
  EXPECT_EQ(
      ps.rfind(
          "%!PS-Adobe-3.0\n%%Creator: Zemble\n%%Pages: 2\n%%BoundingBox: 0 0 51 40\n", 0),
      0u)
      << ps.substr(0, 200);
  std::size_t defs = ps.find("% some parameters\n/gatepad 0.3 def\n%%EndSetup\n");
  std::size_t textbox = ps.find("/textbox {");
  std::size_t page1 = ps.find("%%Page: 1 1\n%%PageBoundingBox: 0 0 35 10\n");
  std::size_t page2 = ps.find("%%Page: 2 2\n%%PageBoundingBox: 0 0 51 40\n");
  // The `textbox` procedure is defined before the caller's setup code, and the setup ends before
  // the first page, so user definitions can use it.
  EXPECT_LT(textbox, defs);
  EXPECT_LT(defs, page1);
  EXPECT_LT(page1, page2);
  // Each page sets its own page size, and `setpagedevice` takes 50.5 unrounded.
  EXPECT_NE(ps.find("<< /PageSize [50.5 40 ] >> setpagedevice", page2),
            std::string::npos);
  EXPECT_NE(ps.find("% second\n", page2), std::string::npos);
  // The 16 characters are exactly "%%Trailer\n%%EOF\n".
  EXPECT_EQ(ps.substr(ps.size() - 16), "%%Trailer\n%%EOF\n");
}

TEST(PsWriter, EpsOfOnePage) {
  Document doc = newpage(35, 10, {Comment{"first"}});
  Document second = newpage(50.2, 40, {Comment{"second"}});
  doc.insert(doc.end(), second.begin(), second.end());
  // Pages are numbered from 1, so 2 selects the 50.2×40 page.
  std::string eps = document_to_eps({"Zemble", "/gatepad 0.3 def\n"}, 2, doc);
  EXPECT_EQ(
      eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Zemble\n%%BoundingBox: 0 0 51 40\n"
                "%%HiResBoundingBox: 0 0 50.2 40\n",
                0),
      0u)
      << eps.substr(0, 200);
  EXPECT_NE(eps.find("% second\n"), std::string::npos);
  // Only the selected page is written, without `setpagedevice`, and it becomes page 1 of the EPS
  // file.
  EXPECT_EQ(eps.find("% first\n"), std::string::npos);
  EXPECT_EQ(eps.find("setpagedevice"), std::string::npos);
  EXPECT_LT(eps.find("/gatepad 0.3 def\n"), eps.find("%%Page: 1 1"));
}

TEST(PsWriter, EpsOfAMissingPage) {
  struct Case {
    int page;
    std::size_t pages;
    std::string message;
  };
  // Page 0 is refused just like a page past the end, and the count in the message uses the
  // singular form for a single page.
  const Case cases[] = {
      {3, 2, "EPS output of page 3: the document has no such page (it has 2 pages)"},
      {0, 1, "EPS output of page 0: the document has no such page (it has 1 page)"},
      {1, 0, "EPS output of page 1: the document has no such page (it has 0 pages)"},
  };
  for (const Case& c : cases) {
    // The document holds `c.pages` copies of an empty 10×10 page, so the page count alone decides
    // each case.
    Document doc(c.pages, Page{10, 10, {}});
    try {
      document_to_eps(custom(), c.page, doc);
      ADD_FAILURE() << "no error for page " << c.page;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The textbox procedure as the circuit prolog calls it: a plain string in
// the current font, end-aligned, with a baseline offset, and a text that
// must shrink: ghostscript runs both without a word.
TEST(PsWriter, TextboxProcedureRuns) {
  // ASSERT ends the test here if gs is not available, rather than failing at the run below.
  ASSERT_TRUE(zemble::testing::have_tool("gs"));
  TempDir dir;
  std::string defs = "/commentfont { /Times-Roman findfont .3 scalefont setfont } def\n";
  Drawing d = {Scale{10, 10},
               Subroutine{{},
                          {{Language::PS,
                            "commentfont (abc) 1 1 1 6 1.0 0.25 textbox\n"
                            "(a much longer text than fits) 0 0 2 0 0 0 textbox\n"}}}};
  write_file(dir.file("t.ps"), document_to_ps({"Zemble", defs}, newpage(100, 100, d)));
  // The nullpage device interprets the file without rendering any output, and -dBATCH makes gs
  // exit afterwards. Any PostScript error therefore shows up as a nonzero status or as printed
  // text.
  auto r = run("gs -q -dBATCH -dNOPAUSE -sDEVICE=nullpage " + dir.file("t.ps"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

}  // namespace
}  // namespace zemble::render
