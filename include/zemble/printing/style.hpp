// The render style of drawn circuits: the record FormatStyle with every
// constant of a drawing (output format, colours, line width, geometry, the
// fonts and colours of the four kinds of text), its defaults, the three
// ready-made styles and the record's text form.
//
// Lengths are in drawing units: a page is scaled by 10 before drawing, so a
// unit is 10 points; adjacent wires are one unit apart.
//
// The back-end values a style refers to (the output format of a document,
// colours, fonts) are declared here too, with their text forms:
//   Format_PDF, Format_PS, Format_EPS 1
//   Color_RGB 1.0 0.2 0.2, Color_Gray 1.0
//   Font TimesRoman 0.5, Font Helvetica 0.5
// Negative numbers inside them are parenthesized: Color_Gray (-1.0).
#pragma once

#include <string>
#include <variant>

namespace zemble {

// ---------------------------------------------------------------------------
// Back-end values.

struct Format_PDF {
  friend bool operator==(const Format_PDF&, const Format_PDF&) = default;
};
struct Format_PS {
  friend bool operator==(const Format_PS&, const Format_PS&) = default;
};
struct Format_EPS {
  int page = 1;  // the one page that is written
  friend bool operator==(const Format_EPS&, const Format_EPS&) = default;
};
using RenderFormat = std::variant<Format_PDF, Format_PS, Format_EPS>;

struct Color_RGB {
  double r = 0, g = 0, b = 0;
  friend bool operator==(const Color_RGB&, const Color_RGB&) = default;
};
struct Color_Gray {
  double g = 0;
  friend bool operator==(const Color_Gray&, const Color_Gray&) = default;
};
using Color = std::variant<Color_RGB, Color_Gray>;

inline constexpr Color_Gray white{1.0};
inline constexpr Color_Gray black{0.0};

enum class BaseFont { TimesRoman, Helvetica };

struct Font {
  BaseFont base = BaseFont::TimesRoman;
  double size = 1.0;
  friend bool operator==(const Font&, const Font&) = default;
};

std::string record_text(const RenderFormat& f, int p);
std::string record_text(const Color& c, int p);
std::string record_text(BaseFont f, int p);
std::string record_text(const Font& f, int p);

// ---------------------------------------------------------------------------
// The style.

struct FormatStyle {
  RenderFormat renderformat;
  Color backgroundcolor = white;  // fill of closed gate shapes
  Color foregroundcolor = black;  // gate labels, control dots, bars
  double linewidth = 0.02;
  double coffs = 0.03;  // half the distance of the two lines of a bit wire
  double dotradius = 0.15;
  double oplusradius = 0.25;
  double xoff = 1.5;  // distance of gate columns, input offset, margin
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
  bool subroutineshape = true;  // subroutine boxes show ", shape " and the shape

  friend bool operator==(const FormatStyle&, const FormatStyle&) = default;
};

// The default style for an output format.
FormatStyle defaultStyle(RenderFormat format);

// The ready-made styles: defaultStyle of Format_PDF, Format_PS and of
// Format_EPS with page 1.
const FormatStyle& pdf();
const FormatStyle& ps();
const FormatStyle& eps();

// FormatStyle {renderformat = Format_PDF, backgroundcolor = Color_Gray 1.0,
// ..., subroutineshape = True}; parenthesized at precedence 11 and above.
std::string record_text(const FormatStyle& style, int p);

}  // namespace zemble
