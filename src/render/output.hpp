// Pieces that the document writers have in common and that are about bytes
// and geometry, not about a file format: the output buffer, numbers, string
// literals of the PostScript/PDF kind, arcs as Bézier curves, and the walk
// over nested drawings.
#pragma once

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "zemble/core/output.hpp"
#include "zemble/render/document.hpp"
#include "zemble/render/glyphs.hpp"

namespace zemble::render::detail {

// The bytes of a document on their way out, through the library's one
// output sink (zemble/core/output.hpp).
class Sink : public OutputSink {
 public:
  explicit Sink(std::ostream* out) : OutputSink(out, "document output") {}
};

// A coordinate, size or colour component: rounded to six decimals, then the
// shortest digits that read it back at single precision (about seven
// significant digits, plenty for drawing), positional, never an exponent. A value that is
// not finite or too large for that precision is an Error: it would make the file
// unreadable.
void append_number(std::string& out, double x);

// A number of a PDF content stream: rounded to six decimals and written
// with all of them, positional, without trailing zeros. Beyond 10^9 it is
// written as append_number writes it (an Error when not finite or too large).
// Unlike append_number it needs no general conversion, and it keeps the six
// decimals of large coordinates that single precision would round away.
void append_decimal(std::string& out, double x);

// Numbers separated by blanks, each followed by one blank.
template <class... D>
void append_numbers(std::string& out, D... x) {
  ((append_number(out, x), out += ' '), ...);
}

// A colour as the operands of a colour operator, then the operator: the
// RGB one or the gray one, each followed by a blank.
void append_color_operator(std::string& out, const Color& c, std::string_view rgb,
                           std::string_view gray);

// A writer run into a string, or onto a stream as it goes.
template <class Run>
std::string collect(Run run) {
  Sink sink(nullptr);
  run(sink);
  return sink.take();
}
template <class Run>
void stream(std::ostream& out, Run run) {
  Sink sink(&out);
  run(sink);
}

// A string literal of PostScript and PDF: in parentheses, with a backslash
// before ( ) and \, and every byte outside printable ASCII as a three-digit
// octal escape.
void append_string_literal(std::string& out, std::string_view bytes);

// The runs of a text, one string literal each, with the font of each run: a
// run's text goes out as <font name><size><between><literal><after>. The
// names are those the format gives the Symbol font and the base fonts.
struct RunSyntax {
  std::string_view symbol, helvetica, times;
  std::string_view between, after;
};
void append_glyph_runs(std::string& out, const std::vector<GlyphRun>& runs,
                       const Font& font, const RunSyntax& syntax);

// The points of cubic Bézier curves that follow a circular arc
// counterclockwise from a0 to a1 degrees (a1 below a0 goes up by whole
// turns, as PostScript's arc does): first the start point, then three points
// per curve.
struct Point {
  double x, y;
};
std::vector<Point> arc_beziers(double cx, double cy, double r, double a0, double a1);

// The four curves of an ellipse, from its rightmost point counterclockwise.
std::vector<Point> oval_beziers(double cx, double cy, double rx, double ry);

// Text placement along a segment, in the same way in every format: the angle
// of the segment, the shrink factor (1, or less when the text is wider than
// the segment), and the start of the baseline.
struct TextPlacement {
  double cos = 1, sin = 0;  // direction of the segment
  double scale = 1;         // shrink factor
  double x = 0, y = 0;      // the baseline's start point
};
// width: the text's width at font size 1.
TextPlacement place_text(const TextBox& t, double width);

// The alignment as the fraction of the free length left before the text:
// 0 (Left), 0.5 (Center), 1 (Right).
double alignment_fraction(Alignment a);

// Runs the writer over a drawing, nested blocks and symbols included, in
// order and without recursion. The writer has:
//   void step(const Step&)               every step but Block, Subroutine, Symbol
//   void begin_block(), end_block()      around a Block's drawing
//   bool draw_subroutine(const Subroutine&)  true: walk its drawing inline
//                                        (false: the writer wrote it itself)
//   bool draw_symbol(const Symbol&)      true: walk its generic drawing inline
// A symbol's generic drawing is made when it is reached, into a buffer kept
// for its depth, so that a page of 10^6 symbols needs a few buffers, not
// 10^6 drawings.
template <class W>
void walk(const Drawing& drawing, W& writer) {
  struct Frame {
    const Drawing* d;
    std::size_t i;
    bool block;
  };
  std::vector<Frame> stack{{&drawing, 0, false}};
  std::vector<std::unique_ptr<Drawing>> buffers;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i == f.d->size()) {
      if (f.block) writer.end_block();
      stack.pop_back();
      continue;
    }
    const Step& s = (*f.d)[f.i++];
    if (const auto* b = std::get_if<Block>(&s)) {
      writer.begin_block();
      stack.push_back({&b->drawing, 0, true});
    } else if (const auto* sub = std::get_if<Subroutine>(&s)) {
      if (writer.draw_subroutine(*sub)) stack.push_back({&sub->drawing, 0, false});
    } else if (const auto* sym = std::get_if<Symbol>(&s)) {
      if (!writer.draw_symbol(*sym)) continue;
      const std::size_t depth = stack.size();
      if (buffers.size() <= depth) buffers.resize(depth + 1);
      if (!buffers[depth]) buffers[depth] = std::make_unique<Drawing>();
      Drawing& buffer = *buffers[depth];
      buffer.clear();
      append_symbol_drawing(buffer, *sym);
      stack.push_back({&buffer, 0, false});
    } else {
      writer.step(s);
    }
  }
}

// The page's size checked: finite and not negative, else an Error naming the
// page (counted from 1).
void check_page_size(const Page& page, std::size_t number);

}  // namespace zemble::render::detail
