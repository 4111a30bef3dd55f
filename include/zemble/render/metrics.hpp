// Text widths of the two text fonts of the drawing back end, Times-Roman and
// Helvetica, from compiled-in tables of real font metrics (no font file is
// read at run time).
//
// The width of a text is the sum of the widths of the glyphs that the writers
// draw for it (see glyphs.hpp): a character of the WinAnsi set (Latin-1 and
// the typographic signs † ‡ • – — ‘ ’ “ ” € ‰ ™ …) in the text font itself,
// a Greek letter or a mathematical sign (θ φ ψ π ⊕ ⊗ ⟨ ⟩ → ≤ ∞ ...) in the
// Symbol font, and every other character, a control character or a byte of
// invalid UTF-8 as the fallback glyph "?" of the text font, whose width it
// then has. There is no kerning.
#pragma once

#include <string_view>

#include "zemble/render/document.hpp"

namespace zemble::render {

enum class Metric { TimesRoman, Helvetica };

inline constexpr Metric metric_timesroman = Metric::TimesRoman,
                        metric_helvetica = Metric::Helvetica;

// The metric of a font.
Metric metric_of(BaseFont font);

// The width of a UTF-8 text at font size 1.
double string_metric(Metric metric, std::string_view utf8_text);

}  // namespace zemble::render
