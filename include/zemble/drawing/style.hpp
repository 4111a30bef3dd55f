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

/// The style of a drawing: its output format, colours, line width, geometry and fonts.
struct FormatStyle {
  RenderFormat renderformat;      ///< the output format
  Color backgroundcolor = white;  ///< fill of closed gate shapes
  Color foregroundcolor = black;  ///< gate labels, control dots, bars
  double linewidth = 0.02;        ///< the width of lines
  double coffs = 0.03;  ///< half the distance of the two lines of a bit wire
  double dotradius = 0.15;    ///< the radius of a control dot
  double oplusradius = 0.25;  ///< the radius of the circle of a not
  double xoff = 1.5;  ///< distance of gate columns, input offset, margin
  double gatepad = 0.3;      ///< the space around the label inside a gate box
  double gateheight = 0.8;   ///< the height of a gate box
  double crossradius = 0.2;  ///< half the size of the cross of a swap
  double stringbase = 0.25;  ///< how far below a wire text sits on it
  double barwidth = 0.1;     ///< the width of the bar that ends a wire
  double barheight = 0.5;    ///< the height of that bar
  double dwidth = 0.3;       ///< the width of the D of a termination recording a value
  double dheight = 0.4;      ///< its height
  double maxgatelabelwidth = 1.1;  ///< the widest gate label before it is shrunk
  double maxlabelwidth = 0.7;      ///< the widest wire label before it is shrunk
  double maxnumberwidth = 0.7;     ///< the widest wire number before it is shrunk
  Font gatefont{BaseFont::TimesRoman, 0.5};       ///< the font of gate labels
  Font commentfont{BaseFont::TimesRoman, 0.3};    ///< the font of comments
  Color commentcolor = Color_RGB{1.0, 0.2, 0.2};  ///< the colour of comments
  Font labelfont{BaseFont::TimesRoman, 0.3};      ///< the font of wire labels
  Color labelcolor = Color_RGB{0.0, 0.0, 1.0};    ///< the colour of wire labels
  Font numberfont{BaseFont::Helvetica, 0.5};      ///< the font of wire numbers
  Color numbercolor = Color_RGB{0.0, 0.7, 0.0};   ///< the colour of wire numbers
  bool subroutineshape = true;  ///< subroutine boxes show ", shape " and the shape

  friend bool operator==(const FormatStyle&, const FormatStyle&) = default;
};

/// The default style for an output format.
FormatStyle defaultStyle(RenderFormat format);

/// The ready-made styles: defaultStyle of Format_PDF, Format_PS and of
/// Format_EPS with page 1.
///@{
const FormatStyle& pdf();
const FormatStyle& ps();
const FormatStyle& eps();
///@}

/// FormatStyle {renderformat = Format_PDF, backgroundcolor = Color_Gray 1.0,
/// ..., subroutineshape = True}; parenthesized at precedence 11 and above.
std::string record_text(const FormatStyle& style, int p);

}  // namespace zemble
