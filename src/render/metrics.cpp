/*
 * Maps UTF-8 text to one-byte glyph codes of WinAnsi or the Symbol font and sums their widths from
 * the generated tables. glyph_text splits text into runs of one font, and glyphs_metric adds the
 * runs' widths to give the width at font size 1.
 */
#include "zemble/render/metrics.hpp"

#include <algorithm>

#include "metrics_tables.hpp"
#include "zemble/render/glyphs.hpp"
#include "zemble/core/text.hpp"

namespace zemble::render {

namespace {

// Binary search, so the table must be sorted by code_point; 0 doubles as not found.
unsigned char lookup(const tables::CodeByte* table, std::size_t count, char32_t c) {
  const tables::CodeByte* end = table + count;
  const tables::CodeByte* it = std::lower_bound(
      table, end, c,
      [](const tables::CodeByte& e, char32_t x) { return e.code_point < x; });
  return it != end && it->code_point == c ? it->byte : 0;
}

}  // namespace

Metric metric_of(BaseFont font) {
  return font == BaseFont::Helvetica ? Metric::Helvetica : Metric::TimesRoman;
}

unsigned char winansi_code(char32_t c) {
  // Printable ASCII and 0xA0..0xFF keep their values; control codes, 0x7F..0x9F and everything
  // above 0xFF go through the extra table.
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) {
    return static_cast<unsigned char>(c);
  }
  return lookup(tables::winansi_extra, tables::winansi_extra_count, c);
}

unsigned glyph_width(Metric metric, GlyphFont font, unsigned char code) {
  if (font == GlyphFont::Symbol) return tables::symbol_widths[code];
  return metric == Metric::Helvetica ? tables::helvetica_widths[code]
                                     : tables::times_widths[code];
}

const char* winansi_glyph_name(unsigned char code) { return tables::winansi_names[code]; }

GlyphText glyph_text(std::string_view s) {
  GlyphText out;
  std::size_t i = 0;
  while (i < s.size()) {
    GlyphFont font = GlyphFont::Text;
    unsigned char code = 0;
    auto byte = static_cast<unsigned char>(s[i]);
    if (byte >= 0x20 && byte < 0x7F) {  // the common case: printable ASCII
      code = byte;
      ++i;
    } else {
      char32_t c = utf8_next(s, i);
      code = winansi_code(c);
      // A character missing from WinAnsi marks the text not plain, whether Symbol or the fallback
      // glyph then draws it.
      if (code == 0) {
        out.plain = false;
        code = lookup(tables::symbol_chars, tables::symbol_char_count, c);
        if (code != 0) {
          font = GlyphFont::Symbol;
        } else {
          code = fallback_glyph;
        }
      }
    }
    // Consecutive glyphs of one font share a run; text, Symbol, text makes three runs.
    if (out.runs.empty() || out.runs.back().font != font) out.runs.push_back({font, {}});
    out.runs.back().codes += static_cast<char>(code);
  }
  return out;
}

double glyphs_metric(Metric metric, const GlyphText& glyphs) {
  unsigned total = 0;
  for (const GlyphRun& run : glyphs.runs) {
    for (char c : run.codes) {
      total += glyph_width(metric, run.font, static_cast<unsigned char>(c));
    }
  }
  // Widths are in thousandths, e.g. two glyphs of 500 sum to 1000 and give 1.0.
  return total / 1000.0;
}

double string_metric(Metric metric, std::string_view utf8_text) {
  return glyphs_metric(metric, glyph_text(utf8_text));
}

}  // namespace zemble::render
