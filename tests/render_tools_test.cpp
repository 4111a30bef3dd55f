// Documents of every format checked with the programs that read them:
// ghostscript (in its default safe mode), qpdf, poppler, xmllint, rsvg.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "tool_support.hpp"
#include "zemble/render/file.hpp"

namespace zemble::render {
namespace {

using zemble::testing::Gray;
using zemble::testing::have_tool;
using zemble::testing::read_pgm;
using zemble::testing::run;
using zemble::testing::TempDir;
using zemble::testing::write_file;

class RenderTools : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool :
         {"gs", "qpdf", "pdfinfo", "pdftotext", "xmllint", "rsvg-convert"}) {
      ASSERT_TRUE(have_tool(tool)) << tool << " is missing (scripts/install-deps)";
    }
  }
  TempDir dir;

  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  // Ghostscript renders the file without a word of complaint.
  void expect_gs_renders(const std::string& path, const std::string& options = "") {
    auto r = run("gs -q -dBATCH -dNOPAUSE -sDEVICE=nullpage " + options + " " + path);
    EXPECT_EQ(r.status, 0) << path << "\n" << r.output;
    EXPECT_EQ(r.output, "") << path;
  }
};

const Font times{BaseFont::TimesRoman, 0.5};

// A page that uses every kind of step.
Drawing every_step() {
  return {
      Comment{"every step -- once"},
      Scale{10, 10},
      Translate{1, 1},
      SetLineWidth{0.05},
      Rectangle{0, 0, 2, 1},
      FillStroke{Color_RGB{1, 0.8, 0.8}},
      Moveto{0, 2},
      Lineto{5, 2},
      Stroke{},
      Arc{3, 3, 0.5, 0, 360},
      Fill{black},
      Block{{Translate{6, 0}, Scale{0.5, 0.5}, Oval{1, 1, 1, 0.5}, FillStroke{white}}},
      Moveto{4, 0},
      Arc{4.5, 0.5, 0.5, -90, 90, true},
      ClosePath{},
      Fill{Color_Gray{0.3}},
      TextBox{Alignment::Center, times, black, 0, 4, 8, 4, 0.25, "Gate H* |\u03c8\u27e9"},
      TextBox{Alignment::Left,
              {BaseFont::Helvetica, 0.3},
              Color_RGB{0, 0, 1},
              0,
              5,
              2,
              5,
              -0.5,
              "shrunk label \u03b8 caf\u00e9 \u2020 \u2603"},
      Subroutine{{Moveto{7, 4}, Lineto{8, 5}, Stroke{}},
                 {{Language::PS, "7 4 moveto 8 5 lineto stroke"}}},
  };
}

Document sample_document() {
  Document doc = newpage(100, 70, every_step());
  doc.push_back(Page{35, 10, {}});  // an empty page
  doc.push_back(Page{250.5,
                     40,
                     {Scale{10, 10}, TextBox{Alignment::Left, times, black, 1, 1, 20, 1,
                                             0, "Subroutine page"}}});
  return doc;
}

TEST_F(RenderTools, PdfOpensInEveryReader) {
  std::string pdf = write("s.pdf", document_to_pdf({"Zemble", ""}, sample_document()));
  auto check = run("qpdf --check " + pdf);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos);
  expect_gs_renders(pdf);

  auto info = run("pdfinfo -f 1 -l 3 " + pdf + " | tr -s ' '");
  EXPECT_EQ(info.status, 0) << info.output;
  for (const char* line : {"Creator: Zemble", "Pages: 3", "Page 1 size: 100 x 70 pts",
                           "Page 2 size: 35 x 10 pts", "Page 3 size: 250.5 x 40 pts"}) {
    EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
  }
  auto text = run("pdftotext " + pdf + " -");
  for (const char* words :
       {"Gate H* |\u03c8\u27e9", "shrunk label \u03b8 caf\u00e9 \u2020 \u2603",
        "Subroutine page"}) {
    EXPECT_NE(text.output.find(words), std::string::npos) << words << "\n" << text.output;
  }
}

TEST_F(RenderTools, PostScriptAndEpsRunInGhostscript) {
  expect_gs_renders(write("s.ps", document_to_ps({"Zemble", ""}, sample_document())));
  for (int page = 1; page <= 3; ++page) {
    std::string eps = write("s" + std::to_string(page) + ".eps",
                            document_to_eps({"Zemble", ""}, page, sample_document()));
    expect_gs_renders(eps, "-dEPSCrop");
  }
}

TEST_F(RenderTools, SvgParsesAndRenders) {
  std::string svg =
      write("s.svg", document_to_svg({"Zemble -- test", ""}, sample_document()));
  auto lint = run("xmllint --noout " + svg);
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_EQ(lint.output, "");
  auto render = run("rsvg-convert -f png -o " + dir.file("s.png") + " " + svg);
  EXPECT_EQ(render.status, 0) << render.output;
  // the pages one below the other: 250.5 x 120 points, displayed at 3
  // pixels per point, 752 x 360 pixels (the size in the PNG header)
  std::string png = zemble::testing::read_file(dir.file("s.png"));
  ASSERT_GE(png.size(), 24u);
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) |
           static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 752);
  EXPECT_EQ(be32(20), 360);
}

// A filled square, a thick vertical line and a dashed horizontal one (dashes
// and gaps 10 points long, begun half a dash in), rendered at one pixel per
// point: their pixels are where the geometry puts them, in every format.
TEST_F(RenderTools, PixelsLandWhereTheGeometryPutsThem) {
  Document doc = newpage(
      100, 100,
      {Scale{10, 10}, Rectangle{1, 1, 3, 3}, Fill{black},
       Block{{Translate{7, 0}, SetLineWidth{0.4}, Moveto{0, 1}, Lineto{0, 9}, Stroke{}}},
       Block{
           {SetLineWidth{0.4}, Moveto{0.5, 9.5}, Lineto{5.5, 9.5}, Stroke{1, 1, 0.5}}}});
  struct Format {
    std::string name;
    std::string bytes;
    std::string to_pgm;  // command from the file to page.pgm
  };
  std::string gs = "gs -q -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -sOutputFile=" +
                   dir.file("page.pgm") + " ";
  const Format formats[] = {
      {"p.pdf", document_to_pdf(custom(), doc), gs},
      {"p.ps", document_to_ps(custom(), doc), gs},
      {"p.eps", document_to_eps(custom(), 1, doc), gs + "-dEPSCrop "},
      // One pixel per point for rsvg, which takes 96 pixels to the inch.
      {"p.svg", document_to_svg(custom(), doc, Format_SVG{.scale = 96.0 / 72}),
       "rsvg-convert -f pdf -o " + dir.file("svg.pdf") + " FILE && " + gs +
           dir.file("svg.pdf") + " #"},
  };
  for (const Format& f : formats) {
    std::string path = write(f.name, f.bytes);
    std::string command = f.to_pgm;
    auto at = command.find("FILE");
    if (at != std::string::npos) command.replace(at, 4, path);
    auto r = run(command + path);
    ASSERT_EQ(r.status, 0) << f.name << "\n" << r.output;
    Gray g = read_pgm(dir.file("page.pgm"));
    ASSERT_EQ(g.width, 100) << f.name;
    ASSERT_EQ(g.height, 100) << f.name;
    struct Probe {
      int x, y;  // points from the bottom left
      bool dark;
    };
    const Probe probes[] = {
        {25, 25, true},  {12, 12, true},  {38, 38, true},   // inside the square
        {8, 25, false},  {42, 25, false}, {25, 45, false},  // just outside it
        {25, 8, false},  {70, 50, true},  {70, 15, true},   // on the line
        {70, 85, true},  {66, 50, false}, {74, 50, false},  // beside it
        {70, 95, false}, {50, 60, false},                   // beyond its end
        {7, 95, true},   {15, 95, false}, {25, 95, true},   // dash, gap, dash
        {35, 95, false}, {45, 95, true},  {58, 95, false},  // ... and its end
    };
    for (const Probe& p : probes) {
      int v = g.at(p.x, 99 - p.y);
      if (p.dark) {
        EXPECT_LT(v, 64) << f.name << " at " << p.x << "," << p.y;
      } else {
        EXPECT_GT(v, 192) << f.name << " at " << p.x << "," << p.y;
      }
    }
  }
}

// The words of a PDF with their boxes, as pdftotext -bbox finds them.
struct Word {
  double x0, y0, x1, y1;
};
std::map<std::string, Word> words_of(const std::string& pdf) {
  auto r = run("pdftotext -bbox " + pdf + " -");
  std::map<std::string, Word> words;
  std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  for (std::sregex_iterator it(r.output.begin(), r.output.end(), word), end; it != end;
       ++it) {
    const std::smatch& m = *it;
    words[m[5]] = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
  }
  return words;
}

// Text boxes start, centre and end on their segments, and shrink into them,
// alike in PDF and in PostScript (turned into PDF by ghostscript); the
// textbox procedure called as the circuit prolog calls it does the same.
TEST_F(RenderTools, TextSitsOnItsSegment) {
  const Font big{BaseFont::TimesRoman, 12};
  Document doc = newpage(
      200, 200,
      {TextBox{Alignment::Left, big, black, 20, 150, 180, 150, 0, "Left"},
       TextBox{Alignment::Center, big, black, 20, 120, 180, 120, 0, "Centre"},
       TextBox{Alignment::Right, big, black, 20, 90, 180, 90, 0, "Right"},
       TextBox{Alignment::Left, big, black, 20, 60, 60, 60, 0,
               "Shrunk-into-forty-points"},
       Subroutine{{TextBox{Alignment::Right, big, black, 20, 30, 180, 30, 0, "Ended"}},
                  {{Language::PS,
                    "/Times-Roman findfont 12 scalefont setfont "
                    "(Ended) 20 30 180 30 1.0 0 textbox"}}}});
  std::string from_ps = dir.file("ps.pdf");
  auto r = run("gs -q -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + from_ps + " " +
               write("t.ps", document_to_ps(custom(), doc)));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const std::string& pdf :
       {write("t.pdf", document_to_pdf(custom(), doc)), from_ps}) {
    auto w = words_of(pdf);
    ASSERT_EQ(w.size(), 5u) << pdf;
    const double tolerance = 0.6;  // points
    EXPECT_NEAR(w["Left"].x0, 20, tolerance) << pdf;
    EXPECT_NEAR((w["Centre"].x0 + w["Centre"].x1) / 2, 100, tolerance) << pdf;
    EXPECT_NEAR(w["Right"].x1, 180, tolerance) << pdf;
    EXPECT_NEAR(w["Ended"].x1, 180, tolerance) << pdf;
    Word s = w["Shrunk-into-forty-points"];
    EXPECT_NEAR(s.x0, 20, tolerance) << pdf;
    EXPECT_NEAR(s.x1, 60, tolerance) << pdf;
    EXPECT_LT(s.y1 - s.y0, (w["Left"].y1 - w["Left"].y0) / 2) << pdf;  // smaller
    // baselines on the segments: the boxes sit on y (from the top: 200 - y)
    EXPECT_NEAR(w["Left"].y1, 200 - 150, 3.5) << pdf;
  }
}

TEST_F(RenderTools, HugePageOpensAtItsTrueSize) {
  Document doc = newpage(100000, 500, {Rectangle{0, 0, 50000, 250}, Fill{black}});
  std::string pdf = write("h.pdf", document_to_pdf(custom(), doc));
  auto info = run("pdfinfo " + pdf + " | tr -s ' '");
  EXPECT_NE(info.output.find("Page size: 100000 x 500 pts"), std::string::npos)
      << info.output;
  // at 4 pixels per inch: 5556 x 28 pixels, the left half dark
  auto r = run("gs -q -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r4 -sOutputFile=" +
               dir.file("h.pgm") + " " + pdf);
  ASSERT_EQ(r.status, 0) << r.output;
  Gray g = read_pgm(dir.file("h.pgm"));
  EXPECT_EQ(g.width, 5556);
  EXPECT_EQ(g.height, 28);
  EXPECT_LT(g.at(1000, 20), 64);
  EXPECT_GT(g.at(4000, 20), 192);
  r = run("pdftoppm -r 4 -gray " + pdf + " " + dir.file("hp"));
  ASSERT_EQ(r.status, 0) << r.output;
  Gray p = read_pgm(dir.file("hp-1.pgm"));
  EXPECT_EQ(p.width, 5556);
  EXPECT_EQ(p.height, 28);
}

TEST_F(RenderTools, ManyPages) {
  Document doc;
  for (int i = 0; i < 300; ++i) {
    doc.push_back({20.0 + i,
                   30,
                   {TextBox{Alignment::Left, times, black, 1, 1, 19, 1, 0,
                            "page " + std::to_string(i + 1)}}});
  }
  std::string pdf = write("m.pdf", document_to_pdf(custom(), doc));
  EXPECT_EQ(run("qpdf --check " + pdf).status, 0);
  auto info = run("pdfinfo -f 300 -l 300 " + pdf + " | tr -s ' '");
  EXPECT_NE(info.output.find("Pages: 300"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page 300 size: 319 x 30 pts"), std::string::npos)
      << info.output;
  auto last = run("pdftotext -f 300 -l 300 " + pdf + " -");
  EXPECT_NE(last.output.find("page 300"), std::string::npos);
  // ghostscript counts the pages of the PostScript
  auto bbox = run("gs -q -dBATCH -dNOPAUSE -sDEVICE=bbox " +
                  write("m.ps", document_to_ps(custom(), doc)));
  EXPECT_EQ(bbox.status, 0);
  std::size_t pages = 0;
  for (std::size_t at = bbox.output.find("%%HiResBoundingBox"); at != std::string::npos;
       at = bbox.output.find("%%HiResBoundingBox", at + 1)) {
    ++pages;
  }
  EXPECT_EQ(pages, 300u);
}

TEST_F(RenderTools, EmptyDocument) {
  std::string pdf = write("e.pdf", document_to_pdf(custom(), {}));
  EXPECT_EQ(run("qpdf --check " + pdf).status, 0);
  expect_gs_renders(write("e.ps", document_to_ps(custom(), {})));
  auto lint = run("xmllint --noout " + write("e.svg", document_to_svg(custom(), {})));
  EXPECT_EQ(lint.status, 0) << lint.output;
}

}  // namespace
}  // namespace zemble::render
