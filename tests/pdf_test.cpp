#include "zemble/render/pdf.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <sstream>

#include "tool_support.hpp"
#include "zemble/core/circuit.hpp"

namespace zemble::render {
namespace {

using zemble::testing::read_file;
using zemble::testing::run;
using zemble::testing::TempDir;
using zemble::testing::write_file;

// The uncompressed content streams of the pages, in file order.
std::vector<std::string> content_streams(const std::string& pdf) {
  std::vector<std::string> out;
  const std::string start = "/Filter /FlateDecode >>\nstream\n";
  for (std::size_t at = pdf.find(start); at != std::string::npos;
       at = pdf.find(start, at + 1)) {
    std::size_t begin = at + start.size();
    std::size_t end = pdf.find("\nendstream", begin);
    std::string packed = pdf.substr(begin, end - begin);
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::string text;
    int rc;
    do {
      char buf[4096];
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = inflate(&z, Z_NO_FLUSH);
      text.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    out.push_back(text);
  }
  return out;
}

std::string page_content(const Drawing& d) {
  auto streams = content_streams(document_to_pdf(custom(), newpage(100, 100, d)));
  EXPECT_EQ(streams.size(), 1u);
  return streams.empty() ? "" : streams[0];
}

TEST(PdfWriter, StepsToOperators) {
  const Font times{BaseFont::TimesRoman, 0.5};
  struct Case {
    Drawing drawing;
    std::string content;
  };
  const Case cases[] = {
      {{}, ""},
      {{Scale{10, 20}}, "10 0 0 20 0 0 cm\n"},
      {{Translate{1.5, -2}}, "1 0 0 1 1.5 -2 cm\n"},
      {{SetLineWidth{0.02}}, "0.02 w\n"},
      {{Moveto{1, 2}, Lineto{3, 4}, Stroke{}}, "1 2 m\n3 4 l\nS\n"},
      {{Moveto{1, 2}, Lineto{3, 4}, ClosePath{}, Fill{Color_Gray{0.5}}},
       "1 2 m\n3 4 l\nh\n0.5 g f\n"},
      {{Rectangle{1, 2, 3, 4}, FillStroke{Color_RGB{1, 0.2, 0}}},
       "1 2 3 4 re\n1 0.2 0 rg B\n"},
      {{Arc{0, 0, 2, 0, 90}, Stroke{}}, "2 0 m\n2 1.104569 1.104569 2 0 2 c\nS\n"},
      // arc_append joins the arc to the path with a line
      {{Moveto{5, 5}, Arc{0, 0, 2, 0, 90, true}, Stroke{}},
       "5 5 m\n2 0 l\n2 1.104569 1.104569 2 0 2 c\nS\n"},
      {{Block{{Scale{2, 2}, Block{{SetLineWidth{3}}}}}, SetLineWidth{1}},
       "q\n2 0 0 2 0 0 cm\nq\n3 w\nQ\nQ\n1 w\n"},
      // a painting step without a path draws nothing
      {{Stroke{}, Fill{black}, FillStroke{white}}, ""},
      // a new path drops an unpainted one; so does a state change
      {{Moveto{1, 1}, Rectangle{0, 0, 1, 1}, Fill{black}},
       "1 1 m\nn\n0 0 1 1 re\n0 g f\n"},
      {{Moveto{1, 1}, Lineto{2, 2}, Scale{2, 2}}, "1 1 m\n2 2 l\nn\n2 0 0 2 0 0 cm\n"},
      {{Comment{"drawing commands for f"}}, "%drawing commands for f\n"},
      // the generic drawing of a subroutine, never its PostScript code
      {{Subroutine{{Moveto{0, 0}, Lineto{1, 1}, Stroke{}},
                   {{Language::PS, "0 0 dot\n"}}}},
       "0 0 m\n1 1 l\nS\n"},
      {{TextBox{Alignment::Left, times, black, 1, 2, 11, 2, 0, "Hi"}},
       "BT 0 g 1 0 0 1 1 2 Tm /F1 0.5 Tf (Hi) Tj ET\n"},
      // Helvetica in its colour, centred: "H" is 0.722 wide, 0.361 at 0.5
      {{TextBox{Alignment::Center,
                {BaseFont::Helvetica, 0.5},
                Color_RGB{0, 0, 1},
                0,
                0,
                2,
                0,
                0,
                "H"}},
       "BT 0 0 1 rg 1 0 0 1 0.8195 0 Tm /F2 0.5 Tf (H) Tj ET\n"},
      // right-aligned, the baseline 0.5 x size below the segment
      {{TextBox{Alignment::Right, times, black, 0, 0, 2, 0, 0.5, "H"}},
       "BT 0 g 1 0 0 1 1.639 -0.25 Tm /F1 0.5 Tf (H) Tj ET\n"},
      // along a vertical segment the text turns with it
      {{TextBox{Alignment::Left, times, black, 3, 0, 3, 5, 0, "H"}},
       "BT 0 g 0 1 -1 0 3 0 Tm /F1 0.5 Tf (H) Tj ET\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_content(c.drawing), c.content) << ::testing::PrintToString(c.content);
  }
}

// A symbol of two numbers drawn by `draw` at its point; `movable` as given.
using Draw = std::function<void(double x, double y, Drawing& out)>;
Symbol symbol_at(const std::shared_ptr<const SymbolDef>& def, double x, double y) {
  return Symbol{def, {x, y}};
}
std::shared_ptr<const SymbolDef> symbol_def(bool movable, Draw draw) {
  auto def = std::make_shared<SymbolDef>();
  def->procedure = "sym";
  def->count = 2;
  def->movable = movable;
  def->generic = [draw](const double* v, Drawing& out) { draw(v[0], v[1], out); };
  return def;
}
// A labelled box around the point.
void labelled_box(double x, double y, Drawing& out) {
  out.push_back(Rectangle{x - 0.5, y - 0.4, 1, 0.8});
  out.push_back(FillStroke{white});
  out.push_back(TextBox{Alignment::Center, {BaseFont::TimesRoman, 0.5}, black, x - 0.5, y,
                        x + 0.5, y, 0.25, "H"});
}

// The stream of the form XObject, which follows its dictionary.
std::string form_stream(const std::string& pdf, std::size_t dictionary) {
  const std::size_t begin = pdf.find(">>\nstream\n", dictionary) + 10;
  return pdf.substr(begin, pdf.find("\nendstream", begin) - begin);
}

// Every cross-reference entry of the file points at its object.
void expect_xref_points_at_objects(const std::string& pdf) {
  std::size_t startxref = pdf.rfind("startxref\n");
  std::size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::istringstream table(pdf.substr(xref + 5));
  int first = 0, count = 0;
  table >> first >> count;
  std::string offset, generation, kind;
  table >> offset >> generation >> kind;  // the free entry 0
  for (int n = 1; n < count; ++n) {
    table >> offset >> generation >> kind;
    EXPECT_EQ(kind, "n");
    EXPECT_EQ(pdf.compare(std::stoul(offset), std::to_string(n).size() + 6,
                          std::to_string(n) + " 0 obj"),
              0)
        << "object " << n;
  }
}

TEST(PdfWriter, RepeatedSymbolsArePlacedAsOneForm) {
  const auto def = symbol_def(true, labelled_box);
  const Drawing drawing = {SetLineWidth{0.02}, symbol_at(def, 1, 2), symbol_at(def, 3, 4),
                           Translate{10, 0}, symbol_at(def, 5.25, 6)};
  // The first use is drawn; the form comes with the second.
  Drawing first;
  labelled_box(1, 2, first);
  EXPECT_EQ(page_content(drawing), "0.02 w\n" + page_content(first) +
                                       "q 1 0 0 1 3 4 cm /S1 Do Q\n"
                                       "1 0 0 1 10 0 cm\n"
                                       "q 1 0 0 1 5.25 6 cm /S1 Do Q\n");

  const std::string pdf = document_to_pdf(custom(), newpage(100, 100, drawing));
  expect_xref_points_at_objects(pdf);
  const std::string form_start = "<< /Type /XObject /Subtype /Form /BBox [";
  const std::size_t form = pdf.find(form_start);
  ASSERT_NE(form, std::string::npos);
  EXPECT_EQ(pdf.find("/Subtype /Form", form + form_start.size()), std::string::npos);  // one form
  // The form draws the symbol at the origin.
  Drawing origin;
  labelled_box(0, 0, origin);
  EXPECT_EQ(form_stream(pdf, form), page_content(origin));
  // Its box holds the drawing: the box and its text, with room to spare.
  std::istringstream box(pdf.substr(form + form_start.size()));
  double x0, y0, x1, y1;
  box >> x0 >> y0 >> x1 >> y1;
  EXPECT_LT(x0, -0.5);
  EXPECT_LT(y0, -0.4);
  EXPECT_GT(x1, 0.5);
  EXPECT_GT(y1, 0.4);
  // The resources of the pages name the form by its object.
  const std::size_t object = pdf.rfind(" 0 obj\n", form);
  const std::string number =
      pdf.substr(pdf.rfind('\n', object) + 1, object - pdf.rfind('\n', object) - 1);
  EXPECT_NE(pdf.find("/XObject << /S1 " + number + " 0 R >>"), std::string::npos) << pdf;
}

TEST(PdfWriter, SymbolsStayInlineWhereAFormWouldNotDrawTheSame) {
  const auto box = symbol_def(true, labelled_box);
  const auto fixed = symbol_def(false, labelled_box);
  // A line from the current point: it continues an unpainted path.
  const auto tail = symbol_def(true, [](double x, double y, Drawing& out) {
    out.push_back(Lineto{x + 1, y});
    out.push_back(Stroke{});
  });
  // A text without characters: nothing is drawn.
  const auto nothing = symbol_def(true, [](double x, double y, Drawing& out) {
    out.push_back(TextBox{Alignment::Left, {}, black, x, y, x + 1, y, 0, ""});
  });
  // A box as wide as its third number: a form for each width.
  auto wide = std::make_shared<SymbolDef>(*box);
  wide->count = 3;
  wide->generic = [](const double* v, Drawing& out) {
    out.push_back(Rectangle{v[0], v[1], v[2], 1});
    out.push_back(Fill{black});
  };
  auto wide_at = [&](double x, double y, double w) { return Symbol{wide, {x, y, w}}; };
  // A drawing that changes the line width for what follows it.
  const auto widening = symbol_def(true, [](double x, double y, Drawing& out) {
    out.push_back(SetLineWidth{0.1});
    labelled_box(x, y, out);
  });
  const SetLineWidth thin{0.02};
  struct Case {
    const char* what;
    Drawing drawing;
    std::size_t placed;  // uses placed as a form
  };
  const Case cases[] = {
      {"movable", {thin, symbol_at(box, 1, 1), symbol_at(box, 2, 2), symbol_at(box, 3, 3)},
       2},
      {"not movable",
       {thin, symbol_at(fixed, 1, 1), symbol_at(fixed, 2, 2), symbol_at(fixed, 3, 3)},
       0},
      {"used once", {thin, symbol_at(box, 1, 1)}, 0},
      {"under an unpainted path",
       {thin, Moveto{0, 0}, symbol_at(tail, 1, 1), Moveto{0, 0}, symbol_at(tail, 2, 2)},
       0},
      {"the path painted", {thin, symbol_at(tail, 1, 1), symbol_at(tail, 2, 2)}, 1},
      {"a line too wide for the form's box",
       {SetLineWidth{0.5}, symbol_at(box, 1, 1), symbol_at(box, 2, 2)},
       0},
      // the width of a block ends with it
      {"a wide line inside a block",
       {thin, Block{{SetLineWidth{0.5}, symbol_at(box, 1, 1), symbol_at(box, 2, 2)}},
        symbol_at(box, 3, 3)},
       1},
      {"forms for different widths",
       {thin, wide_at(1, 1, 2), wide_at(2, 2, 3), wide_at(3, 3, 2), wide_at(4, 4, 3),
        wide_at(5, 5, 3)},
       3},
      {"a drawing of nothing",
       {thin, symbol_at(nothing, 1, 1), symbol_at(nothing, 2, 2), symbol_at(nothing, 3, 3)},
       0},
      {"a drawing that changes the state",
       {thin, symbol_at(widening, 1, 1), symbol_at(widening, 2, 2)},
       0},
  };
  for (const Case& c : cases) {
    const std::string content = page_content(c.drawing);
    std::size_t placed = 0;
    for (std::size_t at = content.find(" Do Q\n"); at != std::string::npos;
         at = content.find(" Do Q\n", at + 1))
      ++placed;
    EXPECT_EQ(placed, c.placed) << c.what << "\n" << content;
  }
  EXPECT_NE(page_content({thin, wide_at(1, 1, 2), wide_at(2, 2, 3), wide_at(3, 3, 2),
                          wide_at(4, 4, 3)})
                .find("q 1 0 0 1 3 3 cm /S1 Do Q\nq 1 0 0 1 4 4 cm /S2 Do Q\n"),
            std::string::npos);
  // Drawn inline under the path, the line continues it.
  EXPECT_EQ(page_content({thin, Moveto{0, 0}, symbol_at(tail, 1, 1), Moveto{0, 0},
                          symbol_at(tail, 2, 2)}),
            "0.02 w\n0 0 m\n2 1 l\nS\n0 0 m\n3 2 l\nS\n");
}

TEST(PdfWriter, NumbersKeepSixDecimals) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {0.5, "0.5"},
      {-2, "-2"},
      {22.0828427125, "22.082843"},
      {1e-7, "0"},
      {-4e-7, "0"},  // no "-0"
      {1500000.15, "1500000.15"},  // past single precision, the decimals stay
      {-123456789.123456, "-123456789.123456"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_content({SetLineWidth{c.x}}), std::string(c.text) + " w\n") << c.x;
  }
}

TEST(PdfWriter, TextStrings) {
  struct Case {
    std::string text;
    std::string operators;  // what follows the text matrix
  };
  const Case cases[] = {
      {"f(x)", "/F1 1 Tf (f\\(x\\)) Tj"},
      {"a\\b", "/F1 1 Tf (a\\\\b) Tj"},
      {"caf\u00e9 \u2020", "/F1 1 Tf (caf\\351 \\206) Tj"},  // WinAnsi bytes in octal
      // Greek and signs in the Symbol font; the rest stays in the text font
      {"|\u03c8\u27e9", "/F1 1 Tf (|) Tj /F3 1 Tf (y\\361) Tj"},
      {"\u2603", "/F1 1 Tf (?) Tj"},  // no glyph: the fallback
  };
  for (const Case& c : cases) {
    std::string content =
        page_content({TextBox{Alignment::Left, {}, black, 0, 0, 100, 0, 0, c.text}});
    EXPECT_NE(content.find("Tm " + c.operators + " ET"), std::string::npos) << content;
  }
  // Text beyond WinAnsi carries its exact text for extraction.
  EXPECT_NE(page_content({TextBox{Alignment::Left, {}, black, 0, 0, 9, 0, 0, "\u03b8!"}})
                .find("/Span << /ActualText <FEFF03B80021> >> BDC\nBT"),
            std::string::npos);
  EXPECT_EQ(page_content({TextBox{Alignment::Left, {}, black, 0, 0, 9, 0, 0, "plain"}})
                .find("ActualText"),
            std::string::npos);
}

TEST(PdfWriter, ShrinksTextToItsSegment) {
  // "HH" in Times at size 1 is 1.444 wide; the segment is 0.722 long.
  std::string content = page_content({TextBox{
      Alignment::Center, {BaseFont::TimesRoman, 1}, black, 0, 0, 0.722, 0, 0.2, "HH"}});
  // scale 0.5, baseline 0.2 x 1 x 0.5 below the segment
  EXPECT_NE(content.find("BT 0 g 0.5 0 0 0.5 0 -0.1 Tm /F1 1 Tf (HH) Tj ET"),
            std::string::npos)
      << content;
}

TEST(PdfWriter, FileStructure) {
  Document doc = newpage(35, 10, {});
  Document more = newpage(50, 40, {Rectangle{0, 0, 1, 1}, Fill{black}});
  doc.insert(doc.end(), more.begin(), more.end());
  std::string pdf = document_to_pdf({"Zemble", "ignored"}, doc);
  EXPECT_EQ(pdf.rfind("%PDF-1.7\n", 0), 0u);
  EXPECT_NE(pdf.find("/Creator (Zemble)"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont /Times-Roman /Encoding /WinAnsiEncoding"),
            std::string::npos);
  EXPECT_EQ(pdf.find("FontFile"), std::string::npos);  // no font is embedded
  EXPECT_EQ(pdf.find("ignored"),
            std::string::npos);  // PostScript definitions are not PDF
  EXPECT_NE(pdf.find("/MediaBox [0 0 35 10 ]"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 50 40 ]"), std::string::npos);
  // The free entry, 7 objects, 3 per page.
  EXPECT_NE(pdf.find("xref\n0 " + std::to_string(1 + 7 + 3 * 2) + "\n"), std::string::npos);
  expect_xref_points_at_objects(pdf);
}

TEST(PdfWriter, CreatorOutsideAscii) {
  TempDir dir;
  write_file(dir.file("c.pdf"),
             document_to_pdf({"Zemble \u03c8", ""}, newpage(10, 10, {})));
  auto info = run("pdfinfo " + dir.file("c.pdf"));
  EXPECT_NE(info.output.find("Creator:         Zemble \u03c8"), std::string::npos)
      << info.output;
}

TEST(PdfWriter, NumbersThatAreNotFiniteAreErrors) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_THROW(document_to_pdf(custom(), newpage(10, 10, {Moveto{bad, 0}})), Error);
  }
  EXPECT_THROW(document_to_pdf(custom(), newpage(-1, 10, {})), Error);
}

// A stream that accepts `room` bytes and then fails, as a full disk does.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}
  std::string written;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    auto take =
        std::min<std::size_t>(room_ - written.size(), static_cast<std::size_t>(n));
    written.append(s, take);
    return static_cast<std::streamsize>(take);
  }
  int_type overflow(int_type c) override {
    if (written.size() >= room_ || traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::eof();
    }
    written += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::size_t room_;
};

TEST(PdfWriter, FailedWriteIsAnError) {
  // Enough pages that the document is written in several pieces.
  Document doc;
  for (int i = 0; i < 300; ++i) {
    Drawing d;
    for (int j = 0; j < 100; ++j) d.push_back(Moveto{i * 1.25 + j, j / 3.0});
    doc.push_back({100, 100, d});
  }
  std::string whole = document_to_pdf(custom(), doc);
  FullDisk disk(100000);
  std::ostream out(&disk);
  EXPECT_THROW(write_pdf(out, custom(), doc), Error);
  EXPECT_EQ(disk.written, whole.substr(0, disk.written.size()));
  EXPECT_GT(disk.written.size(), 0u);

  std::ostringstream fine;
  write_pdf(fine, custom(), doc);
  EXPECT_EQ(fine.str(), whole);
}

}  // namespace
}  // namespace zemble::render
