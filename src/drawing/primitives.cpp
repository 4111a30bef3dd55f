/*
 * Builds the drawing step of each circuit symbol. Each render_* function picks a symbol kind and
 * passes a label and its position numbers to symbol(), which supplies the shared definition. Some
 * inputs are adjusted before that call: an inverse gate's name gets an asterisk, a wire label
 * moves up by half of coffs, and a comment gets a baseline offset scaled by its font size.
 * ps_escape prepares text for a PostScript string, and gate_label_width gives the capped width of
 * a gate label.
 */
#include "zemble/drawing/primitives.hpp"

#include <algorithm>

#include "symbols.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/render/metrics.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

using drawing_detail::symbol;
using drawing_detail::SymbolKind;
using namespace render;

// Makes text fit inside a PostScript "(...)" string: parentheses and backslashes get a leading
// backslash, and every other byte from 0x20 up passes through unchanged, including bytes above
// 0x7F.
std::string ps_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      // A control character as an octal escape: a line end written raw
      // would start a line of the document inside the string, where "%%EOF"
      // or "%%Page:" would be read as the document's own structure.
      out += '\\';
      // Always writes three octal digits, so a digit that follows in the text cannot join the
      // escape: a newline, 0x0A, gives 0, (10 >> 3) & 7 = 1 and 10 & 7 = 2, which is "\012".
      out += static_cast<char>('0' + (u >> 6));
      out += static_cast<char>('0' + ((u >> 3) & 7));
      out += static_cast<char>('0' + (u & 7));
      continue;
    }
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The label's string metric in the gate font's base, times the font size, capped at
// maxgatelabelwidth so that one long label cannot widen its box and column past that limit.
double gate_label_width(const FormatStyle& style, std::string_view label) {
  const double w =
      style.gatefont.size * string_metric(metric_of(style.gatefont.base), label);
  return std::min(w, style.maxgatelabelwidth);
}

// The unlabelled kinds pass an empty label, and the table keys definitions by kind and label, so
// within one scope every use of a kind shares one definition.
Step render_not(const FormatStyle& s, double x, double y) {
  return symbol(s, SymbolKind::Not, "", {x, y});
}

Step render_swap(const FormatStyle& s, double x, double y) {
  return symbol(s, SymbolKind::Swap, "", {x, y});
}

Step render_dot(const FormatStyle& s, double x, double y) {
  return symbol(s, SymbolKind::Dot, "", {x, y});
}

Step render_circle(const FormatStyle& s, double x, double y) {
  return symbol(s, SymbolKind::Circle, "", {x, y});
}

Step render_bar(const FormatStyle& s, double x, double y) {
  return symbol(s, SymbolKind::Bar, "", {x, y});
}

Step render_dbar(const FormatStyle& s, double x, double y) {
  return symbol(s, SymbolKind::DBar, "", {x, y});
}

Step render_init(const FormatStyle& s, std::string_view label, double x, double y) {
  return symbol(s, SymbolKind::Init, label, {x, y});
}

Step render_term(const FormatStyle& s, std::string_view label, double x, double y) {
  return symbol(s, SymbolKind::Term, label, {x, y});
}

Step render_dterm(const FormatStyle& s, std::string_view label, double x, double y) {
  return symbol(s, SymbolKind::DTerm, label, {x, y});
}

// An inverse gate is drawn with its name followed by '*', so "T" becomes "T*" and gets its own
// labelled definition.
Step render_namedgate(const FormatStyle& s, std::string_view name, bool inverse, double x,
                      double y) {
  if (!inverse) return symbol(s, SymbolKind::Gate, name, {x, y});
  std::string label(name);
  label += '*';
  return symbol(s, SymbolKind::Gate, label, {x, y});
}

Step render_circgate(const FormatStyle& s, std::string_view label, double x, double y) {
  return symbol(s, SymbolKind::CircGate, label, {x, y});
}

Step render_gphasegate(const FormatStyle& s, std::string_view label, double x, double y) {
  return symbol(s, SymbolKind::GPhase, label, {x, y});
}

Step render_blankgate(const FormatStyle& s, std::string_view label, double x, double y) {
  return symbol(s, SymbolKind::Box, label, {x, y});
}

// A centred label is used when the text is empty and a left-aligned one otherwise; both move up by
// half of coffs.
Step render_label(const FormatStyle& s, bool text_is_empty, std::string_view label,
                  double x, double y) {
  return symbol(s, text_is_empty ? SymbolKind::CLabel : SymbolKind::RLabel, label,
                {x, y + s.coffs / 2});
}

// The comment kinds take four numbers: x, y, the height maxh and the offset b. With a comment font
// size of 1, b is -0.15 without labels and 0.25 with them.
Step render_comment(const FormatStyle& s, bool no_labels, std::string_view text, double x,
                    double y, double maxh) {
  const double b = (no_labels ? -0.15 : 0.25) * s.commentfont.size;
  return symbol(s, no_labels ? SymbolKind::CommentCentred : SymbolKind::CommentBeside,
                text, {x, y, maxh, b});
}

// The number is written as text, so it escapes like any label. With right_side it starts to the
// right of x, and otherwise it ends to the left of x.
Step render_number(const FormatStyle& s, std::int64_t n, bool right_side, double x,
                   double y) {
  return symbol(s, right_side ? SymbolKind::RNumber : SymbolKind::LNumber, int_text(n),
                {x, y});
}

}  // namespace zemble
