// How a UTF-8 text is drawn with the standard fonts: as runs of one-byte glyph
// codes, each run in the text font (Times-Roman or Helvetica, WinAnsi
// encoding) or in the Symbol font (its built-in encoding). The PDF and
// PostScript writers draw these runs, and string_metric measures them, so
// what is measured is what is drawn.
//
// A character that neither font has (and a control character, and a byte of
// invalid UTF-8) becomes the fallback glyph "?" of the text font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zemble/render/metrics.hpp"

namespace zemble::render {

enum class GlyphFont { Text, Symbol };

inline constexpr char fallback_glyph = '?';

struct GlyphRun {
  GlyphFont font = GlyphFont::Text;
  std::string codes;  // one byte per glyph
  friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

struct GlyphText {
  std::vector<GlyphRun> runs;  // adjacent runs differ in font; no run is empty
  // Every character is in the text font's encoding (no Symbol glyph, no
  // fallback): extracting the drawn text gives back the text itself.
  bool plain = true;
};

GlyphText glyph_text(std::string_view utf8_text);

// The WinAnsi byte of a code point, or 0 when it has none.
unsigned char winansi_code(char32_t c);

// The width of a glyph in 1/1000 of the font size; 0 for a code without one.
unsigned glyph_width(Metric metric, GlyphFont font, unsigned char code);

// The width of the runs at font size 1 (string_metric of their text).
double glyphs_metric(Metric metric, const GlyphText& glyphs);

// The name of the glyph of a WinAnsi byte, or nullptr for a byte without one.
const char* winansi_glyph_name(unsigned char code);

}  // namespace zemble::render
