#include "zemble/terminal/diagram.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "zemble/ascii/printer.hpp"
#include "zemble/core/output.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/drawing/gates.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/terminal/display_width.hpp"

namespace zemble {

namespace {

// What a wire is on one side of a column: absent, a qubit or a bit. Used as
// an index into the glyph tables below.
enum Kind : std::uint8_t { None = 0, Q = 1, C = 2 };

Kind kind_of(Wiretype t) { return t == Wiretype::Qbit ? Q : C; }

// The characters of one kind of diagram. Tables of three are indexed by the
// kind of the wire that meets the character.
struct Glyphs {
  char32_t wire[3];
  char32_t cross[3];  // a vertical line over a wire
  char32_t vline, dot, circle, swap;
  std::u32string_view not_sign;
  // The corners of boxes and ovals (top left, top right, bottom left, bottom
  // right), their top and bottom edges and the joints of a vertical line
  // that meets the top (from above) or the bottom (going down).
  char32_t box[4], oval[4], edge, join_up, join_down;
  // The sides of boxes and ovals on the row of the wire.
  char32_t box_left[3], box_right[3], oval_left[3], oval_right[3];
  // The bars that start and end a wire; the end of a bit that records its
  // value.
  char32_t start_bar[3], end_bar[3], dterm;
  char32_t unknown;  // in place of a character the terminal must not see
  bool ascii;        // only ASCII characters, in labels too
};

constexpr Glyphs unicode_glyphs{.wire = {U' ', U'─', U'═'},
                                .cross = {U'│', U'┼', U'╪'},
                                .vline = U'│',
                                .dot = U'●',
                                .circle = U'○',
                                .swap = U'×',
                                .not_sign = U"⊕",
                                .box = {U'┌', U'┐', U'└', U'┘'},
                                .oval = {U'╭', U'╮', U'╰', U'╯'},
                                .edge = U'─',
                                .join_up = U'┴',
                                .join_down = U'┬',
                                .box_left = {U'│', U'┤', U'╡'},
                                .box_right = {U'│', U'├', U'╞'},
                                .oval_left = {U'│', U'┤', U'╡'},
                                .oval_right = {U'│', U'├', U'╞'},
                                .start_bar = {U'║', U'╟', U'╠'},
                                .end_bar = {U'║', U'╢', U'╣'},
                                .dterm = U'◗',
                                .unknown = U'\uFFFD',
                                .ascii = false};

constexpr Glyphs ascii_glyphs{.wire = {U' ', U'-', U'='},
                              .cross = {U'|', U'+', U'+'},
                              .vline = U'|',
                              .dot = U'*',
                              .circle = U'o',
                              .swap = U'x',
                              .not_sign = U"(+)",
                              .box = {U'+', U'+', U'+', U'+'},
                              .oval = {U'.', U'.', U'\'', U'\''},
                              .edge = U'-',
                              .join_up = U'+',
                              .join_down = U'+',
                              .box_left = {U'|', U'|', U'|'},
                              .box_right = {U'|', U'|', U'|'},
                              .oval_left = {U'(', U'(', U'('},
                              .oval_right = {U')', U')', U')'},
                              .start_bar = {U'|', U'|', U'|'},
                              .end_bar = {U'|', U'|', U'|'},
                              .dterm = U')',
                              .unknown = U'?',
                              .ascii = true};

// A text made safe for the terminal, with its width in columns. Control
// characters become the glyphs' unknown character; in ASCII art every other
// character outside ASCII becomes "?", and those of no width are left out.
struct Text {
  std::u32string chars;
  int width = 0;
};

// A label wider than max_label_columns is cut there, its end shown by an
// ellipsis: a diagram is read on a terminal, and a label of a hundred million
// characters would otherwise make every line of its band as long.
Text clean(std::string_view s, const Glyphs& g) {
  Text t;
  std::vector<int> widths;  // of each character kept, to cut back to the limit
  t.chars.reserve(std::min<std::size_t>(s.size(), max_label_columns));
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = utf8_next(s, i);
    int w = 1;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      c = g.unknown;
    } else if (c >= 0x80) {
      w = char_width(c);
      if (g.ascii) {
        if (w == 0) continue;
        c = U'?';
        w = 1;
      }
    }
    if (t.width + w > max_label_columns || t.chars.size() >= 4 * static_cast<std::size_t>(max_label_columns)) {
      const std::u32string_view ellipsis = g.ascii ? U"..." : U"\u2026";
      const int room = max_label_columns - static_cast<int>(ellipsis.size());
      while (t.width > room) {
        t.width -= widths.back();
        widths.pop_back();
        t.chars.pop_back();
      }
      t.chars += ellipsis;
      t.width += static_cast<int>(ellipsis.size());
      break;
    }
    t.chars.push_back(c);
    widths.push_back(w);
    t.width += w;
  }
  return t;
}

// Writes the UTF-8 bytes of a cell: none for 0, the second cell of a wide
// character.
char* encode(char* p, char32_t c) {
  if (c >= 0x80) return put_utf8(p, c);
  if (c) *p++ = static_cast<char>(c);
  return p;
}

std::string utf8_of(const Text& t) {
  std::string s;
  for (char32_t c : t.chars) append_utf8(s, c);
  return s;
}

// ---------------------------------------------------------------------------
// What a gate draws: its marks, one per wire symbol, and the vertical line.
//
// Only the wires in use get rows, in ascending order: the k-th of them has
// the rows 3k (above it), 3k+1 (the wire) and 3k+2 (below it). A circuit
// with one wire numbered 2^31 draws three rows for it, not three for every
// number below it.

enum class Shape : std::uint8_t {
  Box,
  Oval,
  Dot,
  Circle,
  Not,
  Swap,
  Init,
  Term,
  DTerm,
  Bar,
  Label,
  Phase
};

struct Mark {
  Shape shape;
  Wire wire;
  Text text;
};

struct GateMarks {
  std::vector<Mark> marks;
  std::int64_t lo = 0, hi = -1;  // the rows of the vertical line; none when hi <= lo
  Text comment;                  // the text above the column
  bool in_line(std::int64_t row) const { return lo < hi && lo <= row && row <= hi; }
};

class Slots {
 public:
  // The wires of the circuit's inputs, outputs and gates, and wire 0 when
  // the circuit has a phase without wires, which is drawn below it.
  explicit Slots(const Circuit& c) {
    for (const auto& [w, t] : c.inputs) wires_.push_back(w);
    for (const auto& [w, t] : c.outputs) wires_.push_back(w);
    // Duplicates are dropped whenever the list has doubled, so that it
    // stays within twice the wires in use.
    std::size_t distinct = 0;
    for (const Gate& g : c.gates) {
      const std::vector<Wire> ws = wires_of_gate(g);
      wires_.insert(wires_.end(), ws.begin(), ws.end());
      if (const auto* p = std::get_if<GPhase>(&g); p && p->anchors.empty() && p->controls.empty())
        wires_.push_back(0);
      if (wires_.size() > 2 * distinct + 64) distinct = compact();
    }
    compact();
  }

  std::size_t size() const { return wires_.size(); }
  Wire wire(std::size_t slot) const { return wires_[slot]; }
  std::size_t slot(Wire w) const {
    return static_cast<std::size_t>(std::lower_bound(wires_.begin(), wires_.end(), w) -
                                    wires_.begin());
  }
  std::int64_t row(Wire w) const { return 3 * static_cast<std::int64_t>(slot(w)) + 1; }

 private:
  std::size_t compact() {
    std::sort(wires_.begin(), wires_.end());
    wires_.erase(std::unique(wires_.begin(), wires_.end()), wires_.end());
    return wires_.size();
  }

  std::vector<Wire> wires_;
};

// The width of a mark's symbol in terminal columns.
int mark_width(const Mark& m, const Glyphs& g) {
  switch (m.shape) {
    case Shape::Box:
    case Shape::Oval:
      return m.text.width + 4;  // "┤ label ├"
    case Shape::Not:
      return static_cast<int>(g.not_sign.size());
    case Shape::Init:
    case Shape::Term:
    case Shape::DTerm:
    case Shape::Label:
    case Shape::Phase:
      return m.text.width + 2;  // "0 ╟", "╢ 1", " label ", "(0.5)"
    default:
      return 1;
  }
}

// The marks of each kind of gate, as the drawing draws them: the same
// symbols on the same wires, the same labels and the same vertical lines.
class Marker {
 public:
  Marker(const Rows& rows, const Slots& slots, const FormatStyle& style,
         const Glyphs& glyphs)
      : rows_(rows), slots_(slots), style_(style), glyphs_(glyphs) {}

  GateMarks marks(const Gate& gate) {
    m_ = GateMarks{};
    std::visit(
        Overload{
            [&](const QGate& g) {
              const Drawn drawn = drawn_as(g);
              if (drawn != Drawn::Box) {
                dots(g.controls);
                for (Wire t : g.targets) add(drawn == Drawn::Oplus ? Shape::Not : Shape::Swap, t);
                line(g.targets, g.controls);
              } else if (g.name != "trace") {
                qubit_gate(
                    g.name,
                    g.inverse && !self_inverse(g.name, g.targets, g.generalized_controls),
                    g.targets, g.generalized_controls, g.controls);
              }
            },
            [&](const QRot& g) {
              qubit_gate(rotation_label(g.name, g.parameter), g.inverse, g.targets,
                         g.generalized_controls, g.controls);
            },
            [&](const GPhase& g) {
              dots(g.controls);
              // Below the lowest anchor, else the lowest control, else wire 0.
              Wire w = 0;
              if (!g.anchors.empty()) {
                w = *std::max_element(g.anchors.begin(), g.anchors.end());
                rows_.row(w);
              } else if (!g.controls.empty()) {
                w = std::max_element(g.controls.begin(), g.controls.end())->value;
              }
              m_.marks.push_back({Shape::Phase, w, clean(dshow(g.t), glyphs_)});
              m_.lo = m_.hi = slots_.row(w) + 1;
              for (const Signed& c : g.controls) span(slots_.row(c.value));
            },
            [&](const CNot& g) {
              dots(g.controls);
              add(Shape::Not, g.target);
              line({g.target}, g.controls);
            },
            [&](const CGate& g) { classical_gate(g.name, false, g.output, g.inputs); },
            [&](const CGateInv& g) { classical_gate(g.name, true, g.output, g.inputs); },
            [&](const CSwap& g) {
              dots(g.controls);
              add(Shape::Swap, g.first);
              add(Shape::Swap, g.second);
              line({g.first, g.second}, g.controls);
            },
            [&](const QPrep& g) { add(Shape::Box, g.wire, "prep"); },
            [&](const QUnprep& g) { add(Shape::Box, g.wire, "unprep"); },
            [&](const QInit& g) { add(Shape::Init, g.wire, value(g.value)); },
            [&](const CInit& g) { add(Shape::Init, g.wire, value(g.value)); },
            [&](const QTerm& g) { add(Shape::Term, g.wire, value(g.value)); },
            [&](const CTerm& g) { add(Shape::Term, g.wire, value(g.value)); },
            [&](const QMeas& g) { add(Shape::Box, g.wire, "meas"); },
            [&](const QDiscard& g) { add(Shape::Bar, g.wire); },
            [&](const CDiscard& g) { add(Shape::Bar, g.wire); },
            [&](const DTerm& g) { add(Shape::DTerm, g.wire, value(g.value)); },
            [&](const Subroutine& g) {
              const std::vector<Wire> ws = subroutine_call_wires(g);
              boxes(subroutine_call_label(style_, g), g->inverse, ws);
              dots(g->controls);
              line(ws, g->controls);
            },
            [&](const Comment& g) {
              m_.comment = clean(g.inverse ? g.text + "*" : g.text, glyphs_);
              for (const auto& [w, label] : g.labels) add(Shape::Label, w, label);
            },
        },
        gate);
    return std::move(m_);
  }

 private:
  static const char* value(bool v) { return v ? "1" : "0"; }

  void add(Shape shape, Wire w, std::string_view text = {}) {
    rows_.row(w);  // an Error for a wire the circuit does not have
    m_.marks.push_back({shape, w, clean(text, glyphs_)});
  }

  void dots(const Controls& controls) {
    for (const Signed& c : controls) add(c.sign ? Shape::Dot : Shape::Circle, c.value);
  }

  // A box on one wire; on several, a box per wire labelled "label 1", ...
  void boxes(const std::string& label, bool inverse, const std::vector<Wire>& ws) {
    const std::string text = inverse ? label + "*" : label;
    if (ws.size() == 1) return add(Shape::Box, ws[0], text);
    for (std::size_t i = 0; i < ws.size(); ++i)
      add(Shape::Box, ws[i], text + " " + int_text(static_cast<std::int64_t>(i + 1)));
  }

  // Ovals on the wires with their names; a wire met twice shows both names,
  // joined by ",". In ascending wire order.
  void ovals(const std::vector<Wire>& ws, const std::vector<std::string>& names) {
    std::map<Wire, std::string> texts;
    for (std::size_t i = 0; i < std::min(ws.size(), names.size()); ++i) {
      auto [it, fresh] = texts.try_emplace(ws[i], names[i]);
      if (!fresh) it->second += "," + names[i];
    }
    for (const auto& [w, text] : texts) add(Shape::Oval, w, text);
  }

  void qubit_gate(const std::string& label, bool inverse,
                  const std::vector<Wire>& targets, const WireList& generalized,
                  const Controls& controls) {
    boxes(label, inverse, targets);
    dots(controls);
    std::vector<Wire> ws(targets.begin(), targets.end());
    std::vector<std::string> numbers;
    for (Wire w : generalized) {
      ws.push_back(w);
      numbers.push_back(int_text(static_cast<std::int64_t>(numbers.size() + 1)));
    }
    ovals({generalized.begin(), generalized.end()}, numbers);
    line(ws, controls);
  }

  void classical_gate(const std::string& name, bool inverted, Wire output,
                      const std::vector<Wire>& inputs) {
    const bool branch = name == "if" && inputs.size() == 3;
    ovals(inputs, branch ? std::vector<std::string>{"if", "then", "else"}
                         : std::vector<std::string>(inputs.size(), "  "));
    if (branch)
      add(Shape::Box, output, inverted ? "<" : ">");
    else
      add(Shape::Box, output, inverted ? name + "*" : name);
    std::vector<Wire> ws{output};
    ws.insert(ws.end(), inputs.begin(), inputs.end());
    line(ws, {});
  }

  void span(std::int64_t row) {
    m_.lo = std::min(m_.lo, row);
    m_.hi = std::max(m_.hi, row);
  }

  // The line through the wires and the controls; none without wires.
  void line(const std::vector<Wire>& ws, const Controls& controls) {
    if (ws.empty()) return;
    m_.lo = m_.hi = slots_.row(ws.front());
    for (Wire w : ws) span(slots_.row(w));
    for (const Signed& c : controls) span(slots_.row(c.value));
  }

  const Rows& rows_;
  const Slots& slots_;
  const FormatStyle& style_;
  const Glyphs& glyphs_;
  GateMarks m_;
};

// ---------------------------------------------------------------------------
// Bands: the columns that fit the width, drawn into a grid of cells, one
// code point each; the second cell of a wide character is 0, and a
// character of no width is kept beside the cell it sits on.

struct Column {
  int left = 0, right = 0;  // columns left and right of the centre
  std::vector<GateMarks> gates;
  std::vector<Kind> before;  // the kind of each wire entering the column
  int width() const { return left + 1 + right; }
};

class Grid {
 public:
  Grid(std::size_t height, int width)
      : width_(static_cast<std::size_t>(width)), cells_(height * width_, U' ') {}

  void put(std::size_t row, int col, char32_t c) { cells_[index(row, col)] = c; }

  void put(std::size_t row, int col, const Text& t) {
    for (char32_t c : t.chars) {
      const int w = c < 0x300 ? 1 : char_width(c);
      if (w == 0) {
        if (col > 0) extras_.push_back({index(row, col - 1), c});
        continue;
      }
      put(row, col, c);
      if (w == 2) put(row, col + 1, 0);
      col += w;
    }
  }

  void put(std::size_t row, int col, std::u32string_view s) {
    for (char32_t c : s) put(row, col++, c);
  }

  // The rows as UTF-8 lines, without their trailing blanks. The text is
  // encoded straight into `out`, which is sized for the longest encoding.
  void write(std::string& out) {
    std::stable_sort(extras_.begin(), extras_.end(),
                     [](const Extra& a, const Extra& b) { return a.cell < b.cell; });
    auto extra = extras_.begin();
    const std::size_t base = out.size();
    out.resize(base + 4 * (cells_.size() + extras_.size()) + cells_.size() / width_);
    char* p = out.data() + base;
    for (std::size_t start = 0; start < cells_.size(); start += width_) {
      char* keep = p;
      for (std::size_t i = start; i < start + width_; ++i) {
        const char32_t c = cells_[i];
        p = encode(p, c);
        bool marked = false;
        for (; extra != extras_.end() && extra->cell == i; ++extra, marked = true)
          p = encode(p, extra->c);
        if (c != U' ' || marked) keep = p;
      }
      p = keep;
      *p++ = '\n';
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
  }

 private:
  struct Extra {
    std::size_t cell;
    char32_t c;
  };
  std::size_t index(std::size_t row, int col) const {
    return row * width_ + static_cast<std::size_t>(col);
  }

  std::size_t width_;
  std::vector<char32_t> cells_;
  std::vector<Extra> extras_;
};

// Draws one circuit band by band: takes its columns as they are completed
// and writes a band when the next column would not fit.
class BandWriter {
 public:
  BandWriter(std::ostream& out, const Glyphs& g, std::int64_t wires, const Slots& slots,
             std::size_t width)
      : out_(out), g_(g), n_(wires), slots_(slots), limit_(width) {
    if (n_ > 0) gutter_ = static_cast<int>(int_text(n_ - 1).size()) + 1;
  }

  void add(Column column) {
    const std::size_t w = static_cast<std::size_t>(column.width()) + 1;
    if (!columns_.empty() && used_ + w > limit_) flush(column.before);
    if (columns_.empty()) used_ = static_cast<std::size_t>(gutter_) + 1;
    used_ += w;
    columns_.push_back(std::move(column));
  }

  // Writes the last band; `after` is the kind of each wire at the end.
  void finish(const std::vector<Kind>& after) {
    if (!columns_.empty() || n_ > 0) flush(after);
  }

 private:
  // The kind of the wire of a slot.
  static Kind kind(const std::vector<Kind>& kinds, std::size_t slot) {
    return slot < kinds.size() ? kinds[slot] : None;
  }

  void flush(const std::vector<Kind>& after) {
    const bool comments =
        std::any_of(columns_.begin(), columns_.end(), [](const Column& c) {
          return std::any_of(c.gates.begin(), c.gates.end(),
                             [](const GateMarks& m) { return m.comment.width > 0; });
        });
    top_ = comments ? 1 : 0;
    const std::int64_t slots =
        n_ > 0 ? static_cast<std::int64_t>(slots_.size()) : std::int64_t{1};
    int width = gutter_ + 1;
    for (const Column& c : columns_) width += c.width() + 1;
    Grid grid(static_cast<std::size_t>(top_ + 3 * slots), width);

    for (std::size_t k = 0; k < wire_slots(); ++k) {
      const std::string number = int_text(slots_.wire(k));
      grid.put(row(slot_row(k)), gutter_ - 1 - static_cast<int>(number.size()),
               clean(number, g_));
    }
    const std::vector<Kind> lead = columns_.empty() ? after : columns_.front().before;
    for (std::size_t k = 0; k < wire_slots(); ++k)
      grid.put(row(slot_row(k)), gutter_, g_.wire[kind(lead, k)]);

    int left = gutter_ + 1;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      const std::vector<Kind>& out =
          i + 1 < columns_.size() ? columns_[i + 1].before : after;
      draw_column(grid, c, out, left);
      left += c.width() + 1;
    }

    std::string text;
    if (written_) text += '\n';
    grid.write(text);
    write_output(out_, text, "diagram");
    written_ = true;
    columns_.clear();
  }

  std::size_t row(std::int64_t r) const { return static_cast<std::size_t>(top_ + r); }
  // The slots that are wires: none in a circuit without wires.
  std::size_t wire_slots() const { return n_ > 0 ? slots_.size() : 0; }
  static std::int64_t slot_row(std::size_t k) { return 3 * static_cast<std::int64_t>(k) + 1; }

  void draw_column(Grid& grid, const Column& c, const std::vector<Kind>& after,
                   int left) const {
    const int centre = left + c.left;
    // The wires: their kind before the column up to the centre, after it
    // from the centre on, and through the space to the next column.
    for (std::size_t k = 0; k < wire_slots(); ++k) {
      const std::size_t r = row(slot_row(k));
      const Kind in = kind(c.before, k), out = kind(after, k);
      for (int x = left; x < centre; ++x) grid.put(r, x, g_.wire[in]);
      grid.put(r, centre, g_.wire[out != None ? out : in]);
      for (int x = centre + 1; x <= left + c.width(); ++x) grid.put(r, x, g_.wire[out]);
    }
    for (const GateMarks& m : c.gates) {
      if (m.hi > m.lo) {
        for (std::int64_t r = m.lo; r <= m.hi; ++r) {
          if (r % 3 != 1) {
            grid.put(row(r), centre, g_.vline);
          } else {
            const auto k = static_cast<std::size_t>(r / 3);
            const Kind in = kind(c.before, k), out = kind(after, k);
            grid.put(row(r), centre, g_.cross[out != None ? out : in]);
          }
        }
      }
      if (m.comment.width > 0) grid.put(0, centre - (m.comment.width - 1) / 2, m.comment);
      for (const Mark& mark : m.marks)
        draw_mark(grid, mark, m, centre, kind(c.before, slots_.slot(mark.wire)),
                  kind(after, slots_.slot(mark.wire)));
    }
  }

  void draw_mark(Grid& grid, const Mark& m, const GateMarks& gate, int centre, Kind in,
                 Kind out) const {
    const int b = mark_width(m, g_);
    const int s = centre - (b - 1) / 2;
    const std::size_t r = row(slots_.row(m.wire));
    const int tw = m.text.width;
    switch (m.shape) {
      case Shape::Box:
      case Shape::Oval: {
        const bool box = m.shape == Shape::Box;
        const char32_t* corner = box ? g_.box : g_.oval;
        for (int edge = 0; edge < 2; ++edge) {
          const std::size_t er = r - 1 + 2 * static_cast<std::size_t>(edge);
          grid.put(er, s, corner[2 * edge]);
          for (int x = s + 1; x < s + b - 1; ++x) grid.put(er, x, g_.edge);
          grid.put(er, s + b - 1, corner[2 * edge + 1]);
          if (gate.in_line(slots_.row(m.wire) - 1 + 2 * edge))
            grid.put(er, centre, edge == 0 ? g_.join_up : g_.join_down);
        }
        grid.put(r, s, (box ? g_.box_left : g_.oval_left)[in]);
        grid.put(r, s + 1, U' ');
        grid.put(r, s + 2, m.text);
        grid.put(r, s + b - 2, U' ');
        grid.put(r, s + b - 1, (box ? g_.box_right : g_.oval_right)[out]);
        break;
      }
      case Shape::Dot:
        grid.put(r, centre, g_.dot);
        break;
      case Shape::Circle:
        grid.put(r, centre, g_.circle);
        break;
      case Shape::Swap:
        grid.put(r, centre, g_.swap);
        break;
      case Shape::Not:
        grid.put(r, s, g_.not_sign);
        break;
      case Shape::Bar:
        grid.put(r, centre, g_.end_bar[in]);
        break;
      case Shape::Init:
        grid.put(r, s, m.text);
        grid.put(r, s + tw, U' ');
        grid.put(r, s + tw + 1, g_.start_bar[out]);
        break;
      case Shape::Term:
      case Shape::DTerm:
        grid.put(r, s, m.shape == Shape::Term ? g_.end_bar[in] : g_.dterm);
        grid.put(r, s + 1, U' ');
        grid.put(r, s + 2, m.text);
        break;
      case Shape::Label:
        grid.put(r, s, U' ');
        grid.put(r, s + 1, m.text);
        grid.put(r, s + 1 + tw, U' ');
        break;
      case Shape::Phase:
        grid.put(r + 1, s, U'(');
        grid.put(r + 1, s + 1, m.text);
        grid.put(r + 1, s + 1 + tw, U')');
        break;
    }
  }

  std::ostream& out_;
  const Glyphs& g_;
  std::int64_t n_;  // the circuit's wire count
  const Slots& slots_;
  std::size_t limit_;
  int gutter_ = 0;  // the wire numbers and a blank
  std::int64_t top_ = 0;
  std::size_t used_ = 0;
  bool written_ = false;
  std::vector<Column> columns_;
};

// Draws one circuit: its columns from the drawing's layout, the kinds of its
// wires carried from column to column through the drawing's wire state.
void draw_circuit(std::ostream& out, const Circuit& c, const std::string& name,
                  const FormatStyle& style, const Glyphs& glyphs, std::size_t width) {
  const Rows rows(c.wire_count, name);
  const Slots slots(c);
  std::vector<Kind> kinds(slots.size(), None);
  for (const auto& [w, t] : c.inputs) {
    rows.row(w);
    kinds[slots.slot(w)] = kind_of(t);
  }
  const ColumnLayout layout = assign_x_coordinates(style, c.gates, 0.0);
  Xarity state = initial_xarity(style, c.inputs);
  Marker marker(rows, slots, style, glyphs);
  BandWriter bands(out, glyphs, c.wire_count, slots, width);

  Column column;
  double x = -1;
  for (std::size_t i = 0; i < c.gates.size(); ++i) {
    const Gate& gate = c.gates[i];
    if (layout.x[i] != x) {
      if (x >= 0) bands.add(std::move(column));
      column = Column{};
      column.before = kinds;
      x = layout.x[i];
    }
    GateMarks m = marker.marks(gate);
    XarityUpdate u = update_xarity(std::move(state), gate, x);
    state = std::move(u.after);
    for (Wire w : wires_of_gate(gate)) {
      rows.row(w);
      const auto it = state.find(w);
      kinds[slots.slot(w)] = it == state.end() ? None : kind_of(it->second.kind);
    }
    const auto extend = [&](int b) {
      column.left = std::max(column.left, (b - 1) / 2);
      column.right = std::max(column.right, b - 1 - (b - 1) / 2);
    };
    for (const Mark& mark : m.marks) extend(mark_width(mark, glyphs));
    if (m.comment.width > 0) extend(m.comment.width);
    column.gates.push_back(std::move(m));
  }
  if (x >= 0) bands.add(std::move(column));
  bands.finish(kinds);
}

// A subroutine's name and shape, without the shape when it is empty.
std::string heading_of_boxid(const BoxId& id) {
  return id.shape.empty() ? id.name : string_of_boxid(id);
}

std::string wire_list(const std::vector<Wire>& ws) {
  return string_of_list(
      "", ", ", "", "none", [](Wire w) { return int_text(w); }, ws);
}

}  // namespace

TerminalWidth terminal_width(std::size_t terminal, const char* columns) {
  if (terminal > 0) return {terminal, {}};
  if (!columns || *columns == '\0') return {};
  const std::string_view v(columns);
  std::size_t n = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  if (r.ec == std::errc{} && r.ptr == v.data() + v.size() && n > 0) return {n, {}};
  return {80, "COLUMNS is " + str_text(std::string(v)) +
                  ", not a positive number; the diagram is folded at 80 columns"};
}

std::size_t stdout_terminal_columns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::size_t terminal_columns() {
  return terminal_width(stdout_terminal_columns(), std::getenv("COLUMNS")).columns;
}

void print_diagram_bcircuit(const BCircuit& circuit, const DiagramOptions& options,
                            std::ostream& out) {
  const Glyphs& glyphs = options.ascii_art ? ascii_glyphs : unicode_glyphs;
  const std::size_t width = options.width > 0 ? options.width : terminal_columns();
  // The layout's columns one unit apart, so that a gate's x is its column.
  FormatStyle style = pdf();
  style.xoff = 1.0;
  style.subroutineshape = options.subroutine_shape;
  draw_circuit(out, circuit.circuit, "the main circuit", style, glyphs, width);
  for (const auto& [id, def] : circuit.subroutines) {
    const OCircuit& body = def->body;
    write_output(out,
                 "\n" +
                     utf8_of(clean("Subroutine " + heading_of_boxid(id) + ":", glyphs)) +
                     "\nInputs: " + wire_list(body.input_wires) +
                     "  Outputs: " + wire_list(body.output_wires) + "\n",
                 "diagram");
    draw_circuit(out, body.circuit, "subroutine " + string_of_boxid(id), style, glyphs,
                 width);
  }
}

void print_diagram_dbcircuit(const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit,
                             const DiagramOptions& options, std::ostream& out) {
  print_diagram_bcircuit(
      bcircuit_of_static_dbcircuit(
          errmsg_prefix("operation not permitted during diagram drawing: ", errmsg),
          circuit),
      options, out);
}

}  // namespace zemble
