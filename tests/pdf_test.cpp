#include "zemble/render/pdf.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "tool_support.hpp"
#include "zemble/circuit.hpp"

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
  // Every cross-reference entry points at its object.
  std::size_t startxref = pdf.rfind("startxref\n");
  std::size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::istringstream table(pdf.substr(xref + 5));
  int first = 0, count = 0;
  table >> first >> count;
  EXPECT_EQ(count, 1 + 7 + 3 * 2);  // the free entry, 7 objects, 3 per page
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
