// The document model of the drawing back end: documents are lists of pages,
// a page is a size and a drawing, a drawing is a sequence of steps run in
// order. Documents are plain values, built without side effects; the writers
// (PDF, PostScript/EPS, SVG) turn them into bytes.
//
// Units: lengths are doubles, angles are degrees, page sizes are points.
//
// Text forms of the back-end values (they appear inside the text of a style):
//   Format_PDF, Format_PS, Format_EPS 1, Format_SVG
//   Color_RGB 1.0 0.2 0.2, Color_Gray 1.0
//   Font TimesRoman 0.5, Font Helvetica 0.5
// Negative numbers inside them are parenthesized: Color_Gray (-1.0).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zemble/core/shared.hpp"
#include "zemble/render/values.hpp"

namespace zemble::render {

// ---------------------------------------------------------------------------
// Drawing steps.

struct Step;
using Drawing = std::vector<Step>;

// State changes last for the rest of the page, or of the enclosing Block.
struct Scale {
  double sx = 1, sy = 1;
  friend bool operator==(const Scale&, const Scale&) = default;
};
struct Translate {
  double dx = 0, dy = 0;
  friend bool operator==(const Translate&, const Translate&) = default;
};
struct SetLineWidth {
  double w = 1;
  friend bool operator==(const SetLineWidth&, const SetLineWidth&) = default;
};
// draw_block: runs the drawing and restores the graphics state afterwards.
struct Block {
  Drawing drawing;
  friend bool operator==(const Block&, const Block&) = default;
};

// Paths.
struct Moveto {
  double x = 0, y = 0;
  friend bool operator==(const Moveto&, const Moveto&) = default;
};
struct Lineto {
  double x = 0, y = 0;
  friend bool operator==(const Lineto&, const Lineto&) = default;
};
struct ClosePath {
  friend bool operator==(const ClosePath&, const ClosePath&) = default;
};
// A circular arc, counterclockwise from a0 to a1 degrees. `append` false
// starts a new path (arc), true adds the arc to the current path
// (arc_append), joined by a straight line from the current point.
struct Arc {
  double x = 0, y = 0, r = 0, a0 = 0, a1 = 360;
  bool append = false;
  friend bool operator==(const Arc&, const Arc&) = default;
};
// A closed ellipse centred on (x, y); starts a new path.
struct Oval {
  double x = 0, y = 0, rx = 0, ry = 0;
  friend bool operator==(const Oval&, const Oval&) = default;
};
// A closed rectangle with corner (x, y); starts a new path.
struct Rectangle {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// Painting consumes the current path. Strokes are black, in the current
// line width; solid, or dashed when dash_on > 0: dashes dash_on long and
// dash_off apart along the path, the pattern begun dash_phase into it.
struct Stroke {
  double dash_on = 0;
  double dash_off = 0;
  double dash_phase = 0;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};
struct Fill {
  Color color;
  friend bool operator==(const Fill&, const Fill&) = default;
};
struct FillStroke {
  Color color;  // the fill; the outline is black
  friend bool operator==(const FillStroke&, const FillStroke&) = default;
};

enum class Alignment { Left, Center, Right };
inline constexpr Alignment align_left = Alignment::Left;
inline constexpr Alignment align_center = Alignment::Center;
inline constexpr Alignment align_right = Alignment::Right;

// Text along the segment (x0, y0)-(x1, y1): starting at its start (Left),
// centred (Center) or ending at its end (Right). A text wider than the
// segment is shrunk to fit. The baseline lies base x font size below the
// segment (on the right-hand side of its direction).
struct TextBox {
  Alignment alignment = Alignment::Left;
  Font font;
  Color color = black;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double base = 0;
  std::string text;  // UTF-8
  friend bool operator==(const TextBox&, const TextBox&) = default;
};

// A text as a drawing step: the TextBox behind a shared pointer, so that
// this one large step does not widen every step of a drawing. A TextBox is
// accepted wherever a step is expected.
using TextStep = Shared<TextBox>;

// A comment in the output file; nothing is drawn.
struct Comment {
  std::string text;
  friend bool operator==(const Comment&, const Comment&) = default;
};

enum class Language { PS };
inline constexpr Language Language_PS = Language::PS;

struct CustomDef {
  Language language = Language::PS;
  std::string code;
  friend bool operator==(const CustomDef&, const CustomDef&) = default;
};

// One symbol in two forms: a writer with custom code for its language writes
// the code verbatim (PostScript, EPS); the others draw the drawing (PDF, SVG).
struct Subroutine {
  Drawing drawing;
  std::vector<CustomDef> custom;
  friend bool operator==(const Subroutine&, const Subroutine&) = default;
};

// What the symbols of one kind have in common: the PostScript procedure
// their code lines call, the string operand that comes before the numbers
// (escaped for a PostScript string in parentheses; none when `has_operand`
// is false), how many numbers a use gives (at most four), and the generic
// drawing of a use, which `generic` appends to its drawing from the use's
// numbers. A definition is immutable and shared by all its uses.
struct SymbolDef {
  std::string procedure;
  bool has_operand = false;
  std::string operand;
  std::uint8_t count = 0;
  std::function<void(const double* numbers, Drawing& out)> generic;
  // The generic drawing of a use at numbers (x, y, rest) is the one at
  // (0, 0, rest) moved by (x, y): a writer may draw it once and place it at
  // every use with the same rest.
  bool movable = false;
};

// A symbol in compact form: a shared definition and the numbers of this use.
// It stands for the Subroutine whose PostScript code is the line
// "(operand) n1 ... nk procedure" and whose generic drawing the definition
// makes from n1 ... nk (symbol_subroutine gives it). A drawing of 10^6
// symbols then holds 10^6 small records and a few definitions, instead of
// 10^6 drawings and code lines of their own. Two symbols are equal when the
// Subroutines they stand for are.
struct Symbol {
  std::shared_ptr<const SymbolDef> def;
  std::array<double, 4> numbers{};
  std::span<const double> used() const { return {numbers.data(), def->count}; }
  friend bool operator==(const Symbol& a, const Symbol& b);
};

using StepVariant = std::variant<Scale, Translate, SetLineWidth, Block, Moveto, Lineto,
                                 ClosePath, Arc, Oval, Rectangle, Stroke, Fill,
                                 FillStroke, TextStep, Comment, Subroutine, Symbol>;

struct Step : StepVariant {
  using StepVariant::StepVariant;
  using StepVariant::operator=;
  const StepVariant& variant() const { return *this; }
  friend bool operator==(const Step& a, const Step& b) {
    return a.variant() == b.variant();
  }
};

// The PostScript code line of a call: "(operand) " when there is an operand,
// each number in its shortest positional digits followed by a blank, the
// procedure, a newline.
void append_ps_call(std::string& out, const std::string* operand,
                    std::span<const double> numbers, std::string_view procedure);

// The code line of a symbol (append_ps_call of its definition and numbers).
void append_symbol_code(std::string& out, const Symbol& symbol);

// The generic drawing of a symbol, appended to `out`.
void append_symbol_drawing(Drawing& out, const Symbol& symbol);

// The Subroutine that a symbol stands for.
Subroutine symbol_subroutine(const Symbol& symbol);

// ---------------------------------------------------------------------------
// Pages and documents.

struct Page {
  double width = 0;   // points
  double height = 0;  // points
  Drawing drawing;
  friend bool operator==(const Page&, const Page&) = default;
};

using Document = std::vector<Page>;

inline Document newpage(double width, double height, Drawing drawing) {
  return Document{Page{width, height, std::move(drawing)}};
}

// The customization of a document: the creator named inside the file, and
// PostScript definitions placed before the first page of PostScript and EPS
// output. With embed_fonts the PDF, PostScript and EPS writers carry the
// programs of the fonts the text uses (render/fonts.hpp says where they are
// read from); a font whose file is missing stays a reference by name.
struct Custom {
  std::string creator;
  std::string ps_defs;
  bool embed_fonts = false;
  friend bool operator==(const Custom&, const Custom&) = default;
};

// The default customization.
const Custom& custom();

}  // namespace zemble::render
