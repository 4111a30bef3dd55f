// The symbols of circuit drawings. Every primitive gives one back-end
// symbol step (render::Symbol) that stands for a subroutine with two forms of
// the same symbol: a PostScript code line that calls a procedure of the
// drawing prolog with the symbol's coordinates (written by the PostScript and
// EPS writers), and a generic drawing of paths, fills and text boxes (drawn
// by every other writer). The step holds the coordinates and a definition
// shared by the symbols of one kind and label: while a page is drawn, its
// symbols share their definitions.
//
// The two forms share their geometry. The PostScript procedures take their
// fonts, text colours and fills from the fixed prolog; the generic form takes
// them from the style. (x, y) is the centre of the symbol, a point of a wire
// row unless said otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zemble/drawing/style.hpp"
#include "zemble/render/document.hpp"

namespace zemble {

// The text with "(", ")" and "\" each preceded by a backslash, for a
// PostScript string in parentheses.
std::string ps_escape(std::string_view text);

// The width of a gate label in drawing units: its width in the style's gate
// font, at most maxgatelabelwidth (wider labels are drawn shrunk to it).
double gate_label_width(const FormatStyle& style, std::string_view label);

// The not symbol: a circle of radius oplusradius with its two diameters.
render::Step render_not(const FormatStyle& style, double x, double y);
// One end of a swap: a cross of arms crossradius long.
render::Step render_swap(const FormatStyle& style, double x, double y);
// Positive and negative controls: a filled dot, an open circle.
render::Step render_dot(const FormatStyle& style, double x, double y);
render::Step render_circle(const FormatStyle& style, double x, double y);
// A filled upright bar (initialisation, termination, discard).
render::Step render_bar(const FormatStyle& style, double x, double y);
// The D-shaped terminator whose curved end touches x + barwidth/2.
render::Step render_dbar(const FormatStyle& style, double x, double y);
// A bar with the label on its left (initialisation) or right (termination).
render::Step render_init(const FormatStyle& style, std::string_view label, double x,
                         double y);
render::Step render_term(const FormatStyle& style, std::string_view label, double x,
                         double y);
// A D-shaped terminator with the label on its right.
render::Step render_dterm(const FormatStyle& style, std::string_view label, double x,
                          double y);
// A box labelled with the name, followed by "*" when inverse.
render::Step render_namedgate(const FormatStyle& style, std::string_view name,
                              bool inverse, double x, double y);
// An oval with the label.
render::Step render_circgate(const FormatStyle& style, std::string_view label, double x,
                             double y);
// The oval of a global phase, half a row below (x, y).
render::Step render_gphasegate(const FormatStyle& style, std::string_view label, double x,
                               double y);
// A box as wide as the label's box, without the text.
render::Step render_blankgate(const FormatStyle& style, std::string_view label, double x,
                              double y);
// A comment's wire label, coffs/2 above the wire: starting at x, or centred
// on x when the comment has no text.
render::Step render_label(const FormatStyle& style, bool text_is_empty,
                          std::string_view label, double x, double y);
// A comment's text, running upward along the vertical through x from
// y - maxh to y + 0.4; beside the vertical, or centred on it when the comment
// has no wire labels.
render::Step render_comment(const FormatStyle& style, bool no_labels,
                            std::string_view text, double x, double y, double maxh);
// The number n of an input (left of x) or an output (right of x).
render::Step render_number(const FormatStyle& style, std::int64_t n, bool right_side,
                           double x, double y);

}  // namespace zemble
