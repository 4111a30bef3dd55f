/// @file
/// The values a document and a drawing style refer to: output formats,
/// colours and fonts, with their text forms (Format_PDF, Color_Gray 1.0,
/// Font TimesRoman 0.5; negative numbers inside are parenthesized).
#pragma once

#include <string>
#include <variant>

namespace zemble::render {

// ---------------------------------------------------------------------------
// Output formats, colours and fonts.

/// A PDF document.
struct Format_PDF {
  friend bool operator==(const Format_PDF&, const Format_PDF&) = default;
};
/// A PostScript document.
struct Format_PS {
  friend bool operator==(const Format_PS&, const Format_PS&) = default;
};
/// One page of the document as Encapsulated PostScript.
struct Format_EPS {
  int page = 1;  ///< the one page that is written, counted from 1
  friend bool operator==(const Format_EPS&, const Format_EPS&) = default;
};
/// Every page of the document in one SVG picture, one page below the other.
/// The picture's coordinates are points (its viewBox); it is displayed at
/// `scale` pixels per point (its width and height), so that on screen the
/// labels of a drawing read like the text around it.
struct Format_SVG {
  double scale = 3;  ///< pixels per point when displayed
  friend bool operator==(const Format_SVG&, const Format_SVG&) = default;
};
/// The output format of a document.
using RenderFormat = std::variant<Format_PDF, Format_PS, Format_EPS, Format_SVG>;

/// A colour of red, green and blue parts from 0 to 1.
struct Color_RGB {
  ///@{
  /// The red, green and blue parts.
  double r = 0, g = 0, b = 0;
  ///@}
  friend bool operator==(const Color_RGB&, const Color_RGB&) = default;
};
/// A grey from 0 (black) to 1 (white).
struct Color_Gray {
  double g = 0;  ///< the grey level
  friend bool operator==(const Color_Gray&, const Color_Gray&) = default;
};
/// A colour.
using Color = std::variant<Color_RGB, Color_Gray>;

/// White.
inline constexpr Color_Gray white{1.0};
/// Black.
inline constexpr Color_Gray black{0.0};

/// The two fonts of drawings.
enum class BaseFont { TimesRoman, Helvetica };

/// A font and its size, in drawing units.
struct Font {
  BaseFont base = BaseFont::TimesRoman;  ///< the font
  double size = 1.0;                     ///< its size
  friend bool operator==(const Font&, const Font&) = default;
};

/// The text forms of the back-end values: Format_PDF, Color_Gray 1.0, Font TimesRoman
/// 0.5; parenthesized at precedence 11 and above.
///@{
std::string record_text(const RenderFormat& f, int p);
std::string record_text(const Color& c, int p);
std::string record_text(BaseFont f, int p);
std::string record_text(const Font& f, int p);
///@}

}  // namespace zemble::render
