#include "zemble/render/metrics.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "zemble/render/glyphs.hpp"
#include "zemble/core/text.hpp"

namespace zemble::render {
namespace {

TEST(StringMetric, WidthsOfKnownTexts) {
  struct Case {
    Metric metric;
    std::string text;
    double width;
  };
  const Case cases[] = {
      {metric_timesroman, "", 0.0},
      {metric_timesroman, "Hello", 2.222},   // H 722 e 444 l 278 l 278 o 500
      {metric_helvetica, "Hello", 2.278},    // H 722 e 556 l 222 l 222 o 556
      {metric_timesroman, "H*", 1.222},      // * 500
      {metric_timesroman, "\u00e9", 0.444},  // é, Latin-1
      {metric_timesroman, "\u2020", 0.5},    // †, WinAnsi 0x86
      {metric_helvetica, "\u2014", 1.0},     // —, WinAnsi 0x97
      {metric_timesroman, "\u03b8", 0.521},  // θ from the Symbol font
      {metric_helvetica, "\u03b8", 0.521},   // the same glyph for both metrics
      {metric_timesroman, "\u27e8", 0.329},  // ⟨ as the Symbol angleleft
      {metric_timesroman, "\u2603", 0.444},  // ☃: no glyph, the fallback "?"
      {metric_helvetica, "\u2603", 0.556},   // the fallback of Helvetica
      {metric_timesroman, "\xC3", 0.444},    // a truncated UTF-8 sequence
      {metric_timesroman, "a\tb", 0.444 + 0.444 + 0.5},  // a control character
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(string_metric(c.metric, c.text), c.width, 1e-9) << c.text;
  }
}

TEST(StringMetric, MetricOfFont) {
  EXPECT_EQ(metric_of(BaseFont::TimesRoman), metric_timesroman);
  EXPECT_EQ(metric_of(BaseFont::Helvetica), metric_helvetica);
}

TEST(GlyphText, RunsByFont) {
  GlyphText t = glyph_text("|\u03c8\u27e9 \u00e9\u2603");  // |ψ⟩ é☃
  ASSERT_EQ(t.runs.size(), 3u);
  EXPECT_EQ(t.runs[0], (GlyphRun{GlyphFont::Text, "|"}));
  EXPECT_EQ(t.runs[1], (GlyphRun{GlyphFont::Symbol, "y\xF1"}));  // psi, angleright
  EXPECT_EQ(t.runs[2], (GlyphRun{GlyphFont::Text, " \xE9?"}));
  EXPECT_FALSE(t.plain);
  EXPECT_TRUE(glyph_text("Zemble \u2020\u00e9").plain);
  EXPECT_TRUE(glyph_text("").runs.empty());
}

// The compiled-in tables agree with the font files they were made from, for
// every character of the text fonts' encoding (when the fonts are installed).
TEST(StringMetric, AgreesWithTheFontFiles) {
  const std::string dir = "/usr/share/fonts/type1/urw-base35/";
  struct Font {
    const char* file;
    Metric metric;
  };
  for (Font f : {Font{"NimbusRoman-Regular.afm", metric_timesroman},
                 Font{"NimbusSans-Regular.afm", metric_helvetica}}) {
    std::ifstream in(dir + f.file);
    ASSERT_TRUE(in) << "fonts-urw-base35 is not installed (scripts/install-deps)";
    std::map<std::string, int> widths;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("C ", 0) != 0) continue;
      std::istringstream s(line);
      std::string word, name;
      int wx = 0;
      while (s >> word) {
        if (word == "WX") s >> wx;
        if (word == "N") s >> name;
      }
      widths.emplace(name, wx);
    }
    int checked = 0;
    for (char32_t c = 0x20; c < 0x2200; ++c) {
      unsigned char code = winansi_code(c);
      if (code == 0) continue;
      std::string text;
      append_utf8(text, c);
      ASSERT_TRUE(widths.count(winansi_glyph_name(code))) << winansi_glyph_name(code);
      EXPECT_NEAR(string_metric(f.metric, text),
                  widths[winansi_glyph_name(code)] / 1000.0, 1e-9)
          << f.file << " U+" << std::hex << static_cast<unsigned>(c);
      ++checked;
    }
    EXPECT_EQ(checked, 95 + 27 + 96);
  }
}

}  // namespace
}  // namespace zemble::render
