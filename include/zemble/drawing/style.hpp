/// @file
/// The render style of drawn circuits: the record FormatStyle with every
/// constant of a drawing (output format, colours, line width, geometry, the
/// fonts and colours of the four kinds of text), its defaults, the three
/// ready-made styles and the record's text form.
///
/// Lengths are in drawing units: a page is scaled by 10 before drawing, so a
/// unit is 10 points; adjacent wires are one unit apart.
///
/// The back-end values a style refers to (the output format of a document,
/// colours, fonts) come from the drawing back end, with their text forms.
#pragma once

#include <string>
#include <variant>

#include "zemble/render/values.hpp"

namespace zemble {

/// The back-end values a style refers to.
using render::BaseFont;
using render::black;
using render::Color;
using render::Color_Gray;
using render::Color_RGB;
using render::Font;
using render::Format_EPS;
using render::Format_PDF;
using render::Format_PS;
using render::Format_SVG;
using render::record_text;
using render::RenderFormat;
using render::white;

// ---------------------------------------------------------------------------
// The style.

struct FormatStyle {
  RenderFormat renderformat;
  Color backgroundcolor = white;  ///< fill of closed gate shapes
  Color foregroundcolor = black;  ///< gate labels, control dots, bars
  double linewidth = 0.02;
  double coffs = 0.03;  ///< half the distance of the two lines of a bit wire
  double dotradius = 0.15;
  double oplusradius = 0.25;
  double xoff = 1.5;  ///< distance of gate columns, input offset, margin
  double gatepad = 0.3;
  double gateheight = 0.8;
  double crossradius = 0.2;
  double stringbase = 0.25;
  double barwidth = 0.1;
  double barheight = 0.5;
  double dwidth = 0.3;
  double dheight = 0.4;
  double maxgatelabelwidth = 1.1;
  double maxlabelwidth = 0.7;
  double maxnumberwidth = 0.7;
  Font gatefont{BaseFont::TimesRoman, 0.5};
  Font commentfont{BaseFont::TimesRoman, 0.3};
  Color commentcolor = Color_RGB{1.0, 0.2, 0.2};
  Font labelfont{BaseFont::TimesRoman, 0.3};
  Color labelcolor = Color_RGB{0.0, 0.0, 1.0};
  Font numberfont{BaseFont::Helvetica, 0.5};
  Color numbercolor = Color_RGB{0.0, 0.7, 0.0};
  bool subroutineshape = true;  ///< subroutine boxes show ", shape " and the shape

  friend bool operator==(const FormatStyle&, const FormatStyle&) = default;
};

/// The default style for an output format.
FormatStyle defaultStyle(RenderFormat format);

/// The ready-made styles: defaultStyle of Format_PDF, Format_PS and of
/// Format_EPS with page 1.
const FormatStyle& pdf();
const FormatStyle& ps();
const FormatStyle& eps();

/// FormatStyle {renderformat = Format_PDF, backgroundcolor = Color_Gray 1.0,
/// ..., subroutineshape = True}; parenthesized at precedence 11 and above.
std::string record_text(const FormatStyle& style, int p);

}  // namespace zemble
