// Embedded fonts: reading the Type 1 programs, and the PDF and PostScript
// documents that carry them, checked with the tools that read those files.
#include "zemble/render/fonts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tool_support.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/render/pdf.hpp"
#include "zemble/render/ps.hpp"

namespace zemble::render {
namespace {

using zemble::testing::have_tool;
using zemble::testing::read_file;
using zemble::testing::run;
using zemble::testing::TempDir;
using zemble::testing::write_file;

// Sets ZEMBLE_FONT_DIR for the life of the guard.
class FontDir {
 public:
  explicit FontDir(const std::string& dir) {
    if (const char* old = std::getenv("ZEMBLE_FONT_DIR")) old_ = old;
    ::setenv("ZEMBLE_FONT_DIR", dir.c_str(), 1);
  }
  ~FontDir() {
    if (old_) {
      ::setenv("ZEMBLE_FONT_DIR", old_->c_str(), 1);
    } else {
      ::unsetenv("ZEMBLE_FONT_DIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// A page with text in Times-Roman (with a Greek letter, drawn in Symbol)
// and, when asked, in Helvetica.
Document text_page(bool helvetica) {
  Drawing d = {Scale{10, 10}, TextStep{TextBox{Alignment::Left,
                                               {BaseFont::TimesRoman, 1},
                                               black,
                                               1,
                                               5,
                                               9,
                                               5,
                                               0,
                                               "Rz(\u03b8) gate"}}};
  if (helvetica)
    d.push_back(TextStep{TextBox{
        Alignment::Left, {BaseFont::Helvetica, 1}, black, 1, 2, 9, 2, 0, "wire 12"}});
  return newpage(100, 100, d);
}

// The "name type encoding emb" lines of pdffonts, without the header.
std::vector<std::string> font_lines(const std::string& pdf_path) {
  auto r = run("pdffonts " + pdf_path);
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines;
  std::istringstream in(r.output);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i)
    if (i >= 2) lines.push_back(line);
  return lines;
}

bool has_font_files() { return missing_font_files().empty(); }

TEST(EmbeddedFonts, PdfCarriesTheFontsItsTextUses) {
  ASSERT_TRUE(has_font_files()) << "fonts-urw-base35 is not installed";
  ASSERT_TRUE(have_tool("pdffonts") && have_tool("qpdf"));
  TempDir dir;
  for (bool helvetica : {false, true}) {
    SCOPED_TRACE(helvetica);
    write_file(dir.file("e.pdf"),
               document_to_pdf({"Zemble", "", true}, text_page(helvetica)));
    const auto fonts = font_lines(dir.file("e.pdf"));
    // Times-Roman and Symbol, and Helvetica only when used; each embedded.
    ASSERT_EQ(fonts.size(), helvetica ? 3u : 2u);
    std::string all;
    for (const std::string& f : fonts) {
      EXPECT_NE(f.find("Type 1"), std::string::npos) << f;
      EXPECT_NE(f.find(" yes "), std::string::npos) << f;
      all += f + "\n";
    }
    EXPECT_NE(all.find("NimbusRoman-Regular"), std::string::npos) << all;
    EXPECT_NE(all.find("StandardSymbolsPS"), std::string::npos) << all;
    EXPECT_EQ(all.find("NimbusSans-Regular") != std::string::npos, helvetica) << all;
    auto check = run("qpdf --check " + dir.file("e.pdf"));
    EXPECT_EQ(check.status, 0) << check.output;
    auto text = run("pdftotext " + dir.file("e.pdf") + " -");
    EXPECT_NE(text.output.find("Rz(\u03b8) gate"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("wire 12") != std::string::npos, helvetica) << text.output;
  }
}

// Without the font files the document is written all the same, its fonts
// named and not embedded.
TEST(EmbeddedFonts, MissingFontFilesLeaveTheFontsByName) {
  ASSERT_TRUE(have_tool("pdffonts"));
  TempDir dir;
  FontDir empty(dir.file("none"));
  EXPECT_EQ(missing_font_files(),
            (std::vector<std::string>{"NimbusRoman-Regular.pfb", "NimbusSans-Regular.pfb",
                                      "StandardSymbolsPS.pfb"}));
  write_file(dir.file("n.pdf"), document_to_pdf({"Zemble", "", true}, text_page(false)));
  for (const std::string& f : font_lines(dir.file("n.pdf")))
    EXPECT_NE(f.find(" no "), std::string::npos) << f;
  const std::string ps = document_to_ps({"Zemble", "", true}, text_page(false));
  EXPECT_EQ(ps.find("%%BeginResource"), std::string::npos);
  EXPECT_NE(ps.find("%%DocumentNeededResources: font Times-Roman Helvetica Symbol\n"),
            std::string::npos);
}

// Copies the font files into `dir` with the version in their clear text
// changed to `version`, so that a document shows whether it draws with the
// programs it carries or with fonts of the reader's own.
void copy_marked_fonts(const std::string& dir, const std::string& version) {
  for (const char* name :
       {"NimbusRoman-Regular.pfb", "NimbusSans-Regular.pfb", "StandardSymbolsPS.pfb"}) {
    std::string data = read_file(font_directory() + "/" + name);
    ASSERT_GT(data.size(), 6u);
    std::size_t length = 0;
    for (int i = 5; i >= 2; --i)
      length = length * 256 + static_cast<unsigned char>(data[i]);
    std::string clear = data.substr(6, length);
    const std::size_t at = clear.find("/version (");
    ASSERT_NE(at, std::string::npos) << name;
    clear.replace(at, clear.find(')', at) - at + 1, "/version (" + version + ")");
    std::string header = data.substr(0, 2);
    for (int i = 0; i < 4; ++i)
      header += static_cast<char>((clear.size() >> (8 * i)) & 0xff);
    write_file(dir + "/" + std::string(name), header + clear + data.substr(6 + length));
  }
}

// Ghostscript draws with the programs the document carries, under the
// standard names: the customization reads the version of each font.
TEST(EmbeddedFonts, PostScriptAndEpsDrawWithTheFontsTheyCarry) {
  ASSERT_TRUE(has_font_files()) << "fonts-urw-base35 is not installed";
  ASSERT_TRUE(have_tool("gs"));
  TempDir dir;
  copy_marked_fonts(dir.path().string(), "carried");
  FontDir marked(dir.path().string());
  const std::string probe =
      "[/Times-Roman /Helvetica /Symbol] { findfont /FontInfo get /version get print "
      "( ) print } forall flush\n";
  const Custom custom{"Zemble", probe, true};
  write_file(dir.file("e.ps"), document_to_ps(custom, text_page(false)));
  write_file(dir.file("e.eps"), document_to_eps(custom, 1, text_page(true)));
  struct Case {
    std::string file;
    bool helvetica;
  };
  for (const Case& c : {Case{"e.ps", false}, Case{"e.eps", true}}) {
    auto r = run("gs -q -dBATCH -dNOPAUSE -sDEVICE=nullpage " + dir.file(c.file));
    EXPECT_EQ(r.status, 0) << r.output;
    std::istringstream words(r.output);
    std::string times, helvetica, symbol;
    words >> times >> helvetica >> symbol;
    EXPECT_EQ(times, "carried") << r.output;
    EXPECT_EQ(symbol, "carried") << r.output;
    // Helvetica is carried only where the text uses it.
    EXPECT_EQ(helvetica == "carried", c.helvetica) << r.output;
  }
  const std::string ps = read_file(dir.file("e.ps"));
  EXPECT_NE(ps.find("%%DocumentNeededResources: font Helvetica\n"
                    "%%DocumentSuppliedResources: font Times-Roman Symbol\n"),
            std::string::npos);
  // A PostScript file stays text: the encrypted part is written in hex.
  for (char ch : ps) ASSERT_TRUE(ch == '\n' || ch == '\r' || (ch >= 0x20 && ch < 0x7f));
}

TEST(EmbeddedFonts, MalformedFontFilesAreErrorsNamingThem) {
  TempDir dir;
  FontDir fonts(dir.path().string());
  auto segment = [](int kind, const std::string& bytes) {
    std::string s = {'\x80', static_cast<char>(kind)};
    for (int i = 0; i < 4; ++i) s += static_cast<char>((bytes.size() >> (8 * i)) & 0xff);
    return s + bytes;
  };
  const std::string clear =
      "%!PS-AdobeFont-1.0\n/FontName /Test def\n/FontBBox {-1 -2 3 4} def\n";
  const std::string end = "\x80\x03";
  struct Case {
    std::string bytes, message;
  };
  const std::string path = dir.file("NimbusRoman-Regular.pfb");
  const Case cases[] = {
      {"%!PS-AdobeFont-1.0 text",
       "not a Type 1 font in PFB segments (a segment header is "
       "missing at byte 0)"},
      {segment(1, clear).substr(0, 20),
       "a segment at byte 6 runs past the end of the file"},
      {segment(1, clear) + segment(2, "xx") + end, "fewer than three parts"},
      {segment(2, "xx") + end, "the parts are not text, binary, text"},
      {segment(1, "%!\n") + segment(2, "xx") + segment(1, "0000") + end,
       "no /FontName or /FontBBox in its clear text"},
  };
  for (const Case& c : cases) {
    write_file(path, c.bytes);
    try {
      read_font_program(StandardFont::TimesRoman);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "font file " + path + ": " + c.message);
    }
  }
  // Parts split over several segments are joined; the name and box are read.
  write_file(path, segment(1, clear.substr(0, 10)) + segment(1, clear.substr(10)) +
                       segment(2, "ab") + segment(2, "cd") +
                       segment(1, "0000\ncleartomark\n") + end);
  const std::optional<FontProgram> p = read_font_program(StandardFont::TimesRoman);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "Test");
  EXPECT_EQ(p->clear, clear);
  EXPECT_EQ(p->binary, "abcd");
  EXPECT_EQ(p->trailer, "0000\ncleartomark\n");
  EXPECT_EQ(p->bbox, (std::array<int, 4>{-1, -2, 3, 4}));
  EXPECT_FALSE(read_font_program(StandardFont::Helvetica));  // no such file
}

}  // namespace
}  // namespace zemble::render
