/*
 * Turns each symbol kind and label into a definition that is shared and built only once.
 * SymbolTable::find makes the SymbolDef the first time a kind and label are asked for. The
 * definition holds the PostScript procedure name, the escaped label operand, how many numbers a
 * use gives, and a generic callable that draws the same shape from those numbers. symbol() uses
 * the table of the thread's innermost SymbolScope when that scope was made for the very same style
 * object; otherwise it builds a temporary table. Initialisations and terminations draw the bar or
 * D definition first, and line_symbol keeps one static definition for every line.
 */
#include "symbols.hpp"

#include <algorithm>

#include "zemble/drawing/primitives.hpp"

namespace zemble::drawing_detail {

using namespace render;

namespace {

// The procedure each kind's code line calls, whether it takes the label as
// its string operand, and how many numbers a use gives.
struct KindFacts {
  const char* procedure;
  bool labelled;
  std::uint8_t count;
};
// Indexed by the SymbolKind value, so the rows must follow the order of the enum. Both comment
// kinds call "comment" with four numbers: x, y, maxh and the baseline offset.
constexpr std::array<KindFacts, symbol_kind_count> kind_facts = {{
    {"oplus", false, 2},  {"cross", false, 2},   {"dot", false, 2},
    {"circ", false, 2},   {"bar", false, 2},     {"dbar", false, 2},
    {"init", true, 2},    {"term", true, 2},     {"dterm", true, 2},
    {"gate", true, 2},    {"circgate", true, 2}, {"gphase", true, 2},
    {"box", true, 2},     {"clabel", true, 2},   {"rlabel", true, 2},
    {"comment", true, 4}, {"comment", true, 4},  {"lnumber", true, 2},
    {"rnumber", true, 2},
}};

// Skips a line of zero length, such as the strokes of a cross whose crossradius is 0.
void push_line(Drawing& out, double x0, double y0, double x1, double y1) {
  if (x0 == x1 && y0 == y1) return;
  out.push_back(line_symbol(x0, y0, x1, y1));
}

TextStep text(Alignment a, const Font& font, const Color& color, double x0, double y0,
              double x1, double y1, double base, const std::string& label) {
  return TextBox{a, font, color, x0, y0, x1, y1, base, label};
}

// The centred gate label of a box or an oval of label width w.
TextStep gate_text(const FormatStyle& s, const std::string& label, double w, double x,
                   double y) {
  return text(Alignment::Center, s.gatefont, s.foregroundcolor, x - w / 2, y, x + w / 2,
              y, s.stringbase, label);
}

Rectangle gate_rectangle(const FormatStyle& s, double w, double x, double y) {
  return Rectangle{x - (w + s.gatepad) / 2, y - s.gateheight / 2, w + s.gatepad,
                   s.gateheight};
}

void circgate_drawing(Drawing& out, const FormatStyle& s, const std::string& label,
                      double w, double x, double y) {
  // The oval's horizontal radius is half the box width, and its vertical radius is 0.4 of
  // gateheight, a little under the box's half-height. It is filled with the background before the
  // label goes on top.
  out.push_back(Oval{x, y, (w + s.gatepad) / 2, 0.4 * s.gateheight});
  out.push_back(FillStroke{s.backgroundcolor});
  out.push_back(gate_text(s, label, w, x, y));
}

// The label of a termination: left-aligned, starting gatepad/2 right of x.
TextStep term_text(const FormatStyle& s, const std::string& label, double x, double y) {
  // The text may fill the half column right of x, up to x + xoff/2, keeping gatepad/2 clear at
  // each side.
  return text(Alignment::Left, s.gatefont, s.foregroundcolor, x + s.gatepad / 2, y,
              x + s.xoff / 2 - s.gatepad / 2, y, s.stringbase, label);
}

// The generic drawing of a use of the kind. `part` is the definition of the
// bar (or D shape) that an initialisation or termination draws first.
using Generic = std::function<void(const double*, Drawing&)>;

// The width w is computed once, when the definition is made. Each returned callable holds the
// style through the shared_ptr, so the style stays alive as long as any copy of the callable does.
Generic generic_of(std::shared_ptr<const FormatStyle> style, SymbolKind kind,
                   std::string label, SharedDef part) {
  const FormatStyle& s = *style;
  const double w = gate_label_width(s, label);
  // Wraps a kind's draw function into a Generic that carries the style, label, part and width.
  // Every draw function therefore takes the same arguments, and a kind leaves unnamed the ones it
  // does not use.
  auto with = [style = std::move(style), label = std::move(label), part = std::move(part),
               w](auto draw) -> Generic {
    return [style, label, part, w, draw](const double* v, Drawing& out) {
      draw(*style, label, part, w, v, out);
    };
  };
  using L = const std::string&;
  using P = const SharedDef&;
  switch (kind) {
    case SymbolKind::Not:
      return with([](const FormatStyle& s, L, P, double, const double* v, Drawing& out) {
        const double x = v[0], y = v[1], r = s.oplusradius;
        // A full circle filled with the background and stroked hides the wire under it; the two
        // strokes of the plus then go inside the ring.
        out.push_back(Arc{x, y, r, 0, 360, false});
        out.push_back(FillStroke{s.backgroundcolor});
        push_line(out, x - r, y, x + r, y);
        push_line(out, x, y - r, x, y + r);
      });
    case SymbolKind::Swap:
      return with([](const FormatStyle& s, L, P, double, const double* v, Drawing& out) {
        const double x = v[0], y = v[1], r = s.crossradius;
        push_line(out, x - r, y - r, x + r, y + r);
        push_line(out, x - r, y + r, x + r, y - r);
      });
    case SymbolKind::Dot:
      return with([](const FormatStyle& s, L, P, double, const double* v, Drawing& out) {
        out.push_back(Arc{v[0], v[1], s.dotradius, 0, 360, false});
        out.push_back(Fill{s.foregroundcolor});
      });
    case SymbolKind::Circle:
      return with([](const FormatStyle& s, L, P, double, const double* v, Drawing& out) {
        out.push_back(Arc{v[0], v[1], s.dotradius, 0, 360, false});
        out.push_back(FillStroke{s.backgroundcolor});
      });
    case SymbolKind::Bar:
      return with([](const FormatStyle& s, L, P, double, const double* v, Drawing& out) {
        out.push_back(Rectangle{v[0] - s.barwidth / 2, v[1] - s.barheight / 2, s.barwidth,
                                s.barheight});
        out.push_back(Fill{s.foregroundcolor});
      });
    case SymbolKind::DBar:
      return with([](const FormatStyle& s, L, P, double, const double* v, Drawing& out) {
        Block b;
        b.drawing.reserve(7);
        // The D is drawn in a unit shape, moved to the right edge of the bar's position and scaled
        // by dwidth and dheight. It is a closed path from (-1,-0.5) along an arc about (-0.5,0)
        // back to (-1,0.5), then filled.
        b.drawing.push_back(Translate{v[0] + s.barwidth / 2, v[1]});
        b.drawing.push_back(Scale{s.dwidth, s.dheight});
        b.drawing.push_back(Moveto{-1, -0.5});
        b.drawing.push_back(Arc{-0.5, 0, 0.5, -90, 90, true});
        b.drawing.push_back(Lineto{-1, 0.5});
        b.drawing.push_back(ClosePath{});
        b.drawing.push_back(Fill{s.foregroundcolor});
        out.push_back(std::move(b));
      });
    case SymbolKind::Init:
      return with(
          [](const FormatStyle& s, L l, P bar, double, const double* v, Drawing& out) {
            const double x = v[0], y = v[1];
            out.push_back(Symbol{bar, {x, y}});
            // After the bar, the label is right-aligned in the half column left of x, between x -
            // xoff/2 + gatepad/2 and x - gatepad/2.
            out.push_back(text(Alignment::Right, s.gatefont, s.foregroundcolor,
                               x - s.xoff / 2 + s.gatepad / 2, y, x - s.gatepad / 2, y,
                               s.stringbase, l));
          });
    case SymbolKind::Term:
    case SymbolKind::DTerm:
      return with(
          [](const FormatStyle& s, L l, P bar, double, const double* v, Drawing& out) {
            out.push_back(Symbol{bar, {v[0], v[1]}});
            out.push_back(term_text(s, l, v[0], v[1]));
          });
    case SymbolKind::Gate:
      return with(
          [](const FormatStyle& s, L l, P, double w, const double* v, Drawing& out) {
            out.push_back(gate_rectangle(s, w, v[0], v[1]));
            out.push_back(FillStroke{s.backgroundcolor});
            out.push_back(gate_text(s, l, w, v[0], v[1]));
          });
    case SymbolKind::CircGate:
      return with([](const FormatStyle& s, L l, P, double w, const double* v,
                     Drawing& out) { circgate_drawing(out, s, l, w, v[0], v[1]); });
    case SymbolKind::GPhase:
      // The oval hangs half a row below the point of the code line.
      return with([](const FormatStyle& s, L l, P, double w, const double* v,
                     Drawing& out) { circgate_drawing(out, s, l, w, v[0], v[1] - 0.5); });
    case SymbolKind::Box:
      return with(
          [](const FormatStyle& s, L, P, double w, const double* v, Drawing& out) {
            out.push_back(gate_rectangle(s, w, v[0], v[1]));
            out.push_back(FillStroke{s.backgroundcolor});
          });
    case SymbolKind::CLabel:
      return with(
          [](const FormatStyle& s, L l, P, double, const double* v, Drawing& out) {
            // The text box reaches maxlabelwidth to each side of x, with a fixed baseline of -0.5.
            const double x = v[0], yl = v[1], m = s.maxlabelwidth;
            out.push_back(text(Alignment::Center, s.labelfont, s.labelcolor, x - m, yl,
                               x + m, yl, -0.5, l));
          });
    case SymbolKind::RLabel:
      return with(
          [](const FormatStyle& s, L l, P, double, const double* v, Drawing& out) {
            const double x = v[0], yl = v[1];
            out.push_back(text(Alignment::Left, s.labelfont, s.labelcolor, x, yl,
                               x + s.maxlabelwidth, yl, -0.5, l));
          });
    case SymbolKind::CommentBeside:
    case SymbolKind::CommentCentred: {
      // The centred kind uses baseline 0.15 and the kind beside the wire uses -0.25. The text box
      // runs from y - maxh to y + 0.4 and ends at x on both sides, so the text is right-aligned at
      // x.
      const double base = kind == SymbolKind::CommentCentred ? 0.15 : -0.25;
      return with(
          [base](const FormatStyle& s, L l, P, double, const double* v, Drawing& out) {
            const double x = v[0], y = v[1], maxh = v[2];
            out.push_back(text(Alignment::Right, s.commentfont, s.commentcolor, x,
                               y - maxh, x, y + 0.4, base, l));
          });
    }
    case SymbolKind::LNumber:
      return with(
          [](const FormatStyle& s, L l, P, double, const double* v, Drawing& out) {
            const double x = v[0], y = v[1], m = s.maxnumberwidth;
            // The number stays 0.2 clear of x and keeps within maxnumberwidth of that point.
            out.push_back(text(Alignment::Right, s.numberfont, s.numbercolor, x - 0.2 - m,
                               y, x - 0.2, y, s.stringbase, l));
          });
    case SymbolKind::RNumber:
      return with(
          [](const FormatStyle& s, L l, P, double, const double* v, Drawing& out) {
            const double x = v[0], y = v[1], m = s.maxnumberwidth;
            out.push_back(text(Alignment::Left, s.numberfont, s.numbercolor, x + 0.2, y,
                               x + 0.2 + m, y, s.stringbase, l));
          });
  }
  // Reached only for a value outside the listed kinds, and returns an empty function.
  return {};
}

// The innermost live scope on this thread. Each scope keeps the one it replaced in outer_, so the
// scopes form a stack.
thread_local SymbolScope* current_scope = nullptr;

}  // namespace

SymbolTable::SymbolTable(const FormatStyle& style)
    : style_(std::make_shared<const FormatStyle>(style)) {}

// Returns a reference into the kind's map. A first request for Init, Term or DTerm first looks up
// the bar or D definition in its own kind's map, so that part is built and shared as well.
const SharedDef& SymbolTable::find(SymbolKind kind, std::string_view label) {
  auto& defs = defs_[static_cast<std::size_t>(kind)];
  auto it = defs.find(label);
  if (it != defs.end()) return it->second;
  const KindFacts& facts = kind_facts[static_cast<std::size_t>(kind)];
  // The bar that an initialisation or termination draws first.
  SharedDef part;
  if (kind == SymbolKind::Init || kind == SymbolKind::Term)
    part = find(SymbolKind::Bar, "");
  if (kind == SymbolKind::DTerm) part = find(SymbolKind::DBar, "");
  auto def = std::make_shared<SymbolDef>();
  def->procedure = facts.procedure;
  def->has_operand = facts.labelled;
  // The label is escaped once per definition; unlabelled kinds keep no operand.
  if (facts.labelled) def->operand = ps_escape(label);
  def->count = facts.count;
  def->generic = generic_of(style_, kind, std::string(label), std::move(part));
  // Every kind draws around its point, whatever the point.
  def->movable = true;
  // The key is copied into a std::string because the view may not outlive the call. emplace
  // returns the new entry, whose value is then returned by reference.
  return defs.emplace(std::string(label), std::move(def)).first->second;
}

// The constructor makes this scope current and the destructor restores the outer one, so scopes on
// a thread must end in the reverse order of their creation.
SymbolScope::SymbolScope(const FormatStyle& style)
    : style_(style), table_(style), outer_(current_scope) {
  current_scope = this;
}

SymbolScope::~SymbolScope() { current_scope = outer_; }

Step symbol(const FormatStyle& style, SymbolKind kind, std::string_view label,
            std::initializer_list<double> numbers) {
  Symbol sym;
  std::copy(numbers.begin(), numbers.end(), sym.numbers.begin());
  // The style must be the scope's own object, compared by address. A copy with equal values takes
  // the other branch, and its definitions are then not shared with the scope's.
  if (current_scope && &current_scope->style_ == &style) {
    sym.def = current_scope->table_.find(kind, label);
  } else {
    // The table is temporary, but the definition outlives it through the shared pointer held in
    // sym.
    SymbolTable table(style);
    sym.def = table.find(kind, label);
  }
  return sym;
}

Step line_symbol(double x0, double y0, double x1, double y1) {
  // Built on the first call and shared by every line. It has no string operand and takes four
  // numbers: the two end points.
  static const SharedDef def = [] {
    auto d = std::make_shared<SymbolDef>();
    d->procedure = "line";
    d->count = 4;
    d->generic = [](const double* v, Drawing& out) {
      out.push_back(Moveto{v[0], v[1]});
      out.push_back(Lineto{v[2], v[3]});
      out.push_back(Stroke{});
    };
    return d;
  }();
  return Symbol{def, {x0, y0, x1, y1}};
}

}  // namespace zemble::drawing_detail
