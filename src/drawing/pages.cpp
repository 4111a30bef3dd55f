#include "zemble/drawing/pages.hpp"

#include <map>
#include <span>

#include "gate_run.hpp"
#include "program_view.hpp"
#include "symbols.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/drawing/gates.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/drawing/primitives.hpp"
#include "zemble/render/metrics.hpp"

namespace zemble {

using namespace render;

namespace {

// A subroutine as its page's heading names it: with its shape, or by its
// name alone when the shape is empty (a subroutine read from OpenQASM).
std::string heading_name(const BoxId& id) {
  return id.shape.empty() ? id.name : string_of_boxid(id);
}

std::string circuit_name(const std::optional<BoxId>& id) {
  return id ? "subroutine " + string_of_boxid(*id) : "the main circuit";
}

// Where a page's heading begins and ends, between the ends of its wires: the
// heading of a folded band keeps this far from the cut marks at either end.
struct HeadingSpan {
  double left, right;
};
constexpr double cut_clearance = 0.25;

// Where the comments of a page run: along the vertical of their column from
// maxh below the top row (n - 1) to 0.4 above it, their texts ending at the
// top. A page is n + 1 rows high, its bottom wire a row above its lower edge,
// so a text up to n + 0.4 long fits above that edge; a longer one would be
// shrunk to the room and still start 0.3 below the edge. For a longer text
// the comments' room is as long as that text, and the page reaches `below`
// further down, so that the whole text lies on the page at its full size,
// comment_margin above the lower edge.
struct CommentRoom {
  double maxh;
  double below;
};
constexpr double comment_margin = 0.3;

// Only comments drawn as text count (roles: see program_view.hpp).
CommentRoom comment_room(const FormatStyle& style, std::span<const Gate> gates,
                         std::span<const drawing_detail::Role> roles, double n) {
  double longest = 0;
  const Metric metric = metric_of(style.commentfont.base);
  for (std::size_t i = 0; i < gates.size(); ++i) {
    if (drawing_detail::role_at(roles, i) != drawing_detail::Role::Plain) continue;
    if (const auto* c = std::get_if<zemble::Comment>(&gates[i])) {
      double w = string_metric(metric, c->text);
      if (c->inverse) w += string_metric(metric, "*");
      longest = std::max(longest, style.commentfont.size * w);
    }
  }
  const double fits = n + 0.4;
  if (longest <= fits) return {n + 0.3, 0};
  return {longest - 0.4, longest - fits + comment_margin};
}

// A page of a circuit drawing of n wires whose wires end at xend: the frame
// (a subroutine's comment, the scale, the origin, the line width, a
// subroutine's heading over `heading`; `part` follows the subroutine's name in
// both), then the parts in order, moved in. The page reaches `below` further
// down than its n + 1 rows (see CommentRoom).
Page circuit_page(const FormatStyle& style, const std::optional<BoxId>& id,
                  const std::string& part, double n, double xend, double below,
                  HeadingSpan heading, std::initializer_list<Drawing*> parts) {
  std::size_t size = 5;
  for (const Drawing* p : parts) size += p->size();
  Drawing d;
  d.reserve(size);
  if (id)
    d.push_back(render::Comment{"drawing commands for " + string_of_boxid(*id) + part});
  d.push_back(Scale{10, 10});
  d.push_back(Translate{style.xoff + 1, 1 + below});
  d.push_back(SetLineWidth{style.linewidth});
  if (id)
    d.push_back(TextBox{Alignment::Left, style.gatefont, style.foregroundcolor,
                        heading.left, n - 0.25, heading.right, n - 0.25, style.stringbase,
                        "Subroutine " + heading_name(*id) + part + ":"});
  for (Drawing* p : parts) {
    d.insert(d.end(), std::make_move_iterator(p->begin()),
             std::make_move_iterator(p->end()));
    Drawing().swap(*p);
  }
  return Page{(xend + style.xoff + 2) * 10, (n + 1 + below) * 10, std::move(d)};
}

// The pages of a circuit folded into the bands of `layout` (two or more).
// A circuit with the orders of its input and output wires, by reference: the
// main circuit of a boxed circuit is drawn without being copied.
// `roles` are the roles of its gates when it is a program read from
// OpenQASM, else empty.
struct CircuitRef {
  const std::vector<Wire>& input_wires;
  const Circuit& circuit;
  const std::vector<Wire>& output_wires;
  std::vector<drawing_detail::Role> roles = drawing_detail::program_roles(circuit);
};

Document band_pages(const FormatStyle& style, const std::optional<BoxId>& id,
                    const CircuitRef& oc, const FoldedLayout& layout) {
  const Circuit& c = oc.circuit;
  const Rows rows(c.wire_count, circuit_name(id));
  const double height = static_cast<double>(c.wire_count);
  const double xl = -style.xoff;  // where the wires begin on the left
  // A cut is marked in the margins above the top wire and below the bottom
  // one: a mark costs the same however many wires cross the cut.
  const double top = rows.top();
  auto cut = [&](double x) {
    Drawing d = render_cut(x, top + 0.2, top + 0.9);
    drawing_detail::append(d, render_cut(x, -0.2, -0.9));
    return d;
  };
  // What tells the wires apart at the start of a band: the latest label of
  // each wire, and the number of each input still alive.
  std::map<Wire, std::string> labels;
  std::map<Wire, std::int64_t> inputs;
  for (std::size_t k = 0; k < oc.input_wires.size(); ++k)
    inputs.emplace(oc.input_wires[k], static_cast<std::int64_t>(k + 1));
  auto seen = [&](const Gate& g, const XarityUpdate& u) {
    for (const auto& [w, segment] : u.ended) {
      if (!u.after.contains(w)) {
        labels.erase(w);
        inputs.erase(w);
      }
    }
    if (const auto* comment = std::get_if<zemble::Comment>(&g))
      for (const auto& [w, label] : comment->labels) labels[w] = label;
  };

  const std::span<const Gate> gates(c.gates);
  const std::span<const double> xs(layout.x);
  const std::size_t count = layout.bands.size();
  Xarity state = initial_xarity(style, c.inputs);
  Document doc;
  doc.reserve(count);
  for (std::size_t b = 0; b < count; ++b) {
    const Band& band = layout.bands[b];
    Drawing left;
    if (b == 0) {
      left = render_ordering(style, xl, rows, false, oc.input_wires);
    } else {
      left = cut(xl);
      for (const auto& [w, k] : inputs)
        if (state.contains(w))
          left.push_back(render_number(style, k, false, xl, rows.row(w)));
      for (const auto& [w, segment] : state) {
        const auto label = labels.find(w);
        left.push_back(render_label(style, false,
                                    label != labels.end() ? label->second : int_text(w),
                                    xl + 0.1, rows.row(w)));
      }
    }
    GateDrawing body;
    const std::size_t n = band.last - band.first;
    const std::span<const drawing_detail::Role> roles =
        oc.roles.empty()
            ? std::span<const drawing_detail::Role>()
            : std::span<const drawing_detail::Role>(oc.roles).subspan(band.first, n);
    const CommentRoom room =
        comment_room(style, gates.subspan(band.first, n), roles, height);
    state = drawing_detail::draw_gate_run(
        style, std::move(state), gates.subspan(band.first, n), xs.subspan(band.first, n),
        rows, room.maxh, body, seen, roles);
    drawing_detail::append(body.lines, render_xarity(style, rows, state, band.xend));
    Drawing right = b + 1 == count
                        ? render_ordering(style, band.xend, rows, true, oc.output_wires)
                        : cut(band.xend);
    const std::string part = ", part " + int_text(static_cast<std::int64_t>(b + 1)) +
                             " of " + int_text(static_cast<std::int64_t>(count));
    // The heading stays clear of the cut marks on either side of the band.
    const HeadingSpan heading{b == 0 ? xl : xl + cut_clearance,
                              b + 1 == count ? band.xend : band.xend - cut_clearance};
    doc.push_back(circuit_page(style, id, part, height, band.xend, room.below, heading,
                               {&body.lines, &body.symbols, &left, &right}));
    // The wires go on from the left end of the next band.
    for (auto& [w, segment] : state) segment.start = xl;
  }
  return doc;
}

Document one_page(const FormatStyle& style, const std::optional<BoxId>& id,
                  const CircuitRef& oc) {
  const Circuit& c = oc.circuit;
  const ColumnLayout layout = drawing_detail::columns_in(style, c.gates, oc.roles, 0.0);
  const Rows rows(c.wire_count, circuit_name(id));
  const double height = static_cast<double>(c.wire_count);

  const CommentRoom room = comment_room(style, c.gates, oc.roles, height);
  GateDrawing body;
  const Xarity state = drawing_detail::draw_gate_run(
      style, initial_xarity(style, c.inputs), c.gates, layout.x, rows, room.maxh, body,
      [](const Gate&, const XarityUpdate&) {}, oc.roles);
  drawing_detail::append(body.lines, render_xarity(style, rows, state, layout.xend));
  Drawing inputs = render_ordering(style, -style.xoff, rows, false, oc.input_wires);
  Drawing outputs = render_ordering(style, layout.xend, rows, true, oc.output_wires);
  // The page is moved into the document: a braced list would copy it.
  Document doc;
  doc.push_back(circuit_page(style, id, "", height, layout.xend, room.below,
                             HeadingSpan{-style.xoff, layout.xend},
                             {&body.lines, &body.symbols, &inputs, &outputs}));
  return doc;
}

// The symbols of one circuit's pages share their definitions.
Document pages(const FormatStyle& style, const std::optional<BoxId>& id,
               const CircuitRef& oc, const Fold& fold) {
  const drawing_detail::SymbolScope symbols(style);
  const std::int64_t columns = fold_columns(style, fold);
  if (columns == 0) return one_page(style, id, oc);
  const FoldedLayout layout =
      drawing_detail::fold_layout_in(style, oc.circuit.gates, columns, oc.roles);
  if (layout.bands.size() == 1) return one_page(style, id, oc);
  return band_pages(style, id, oc, layout);
}

// `in_program`: the circuit is a subroutine of a program read from OpenQASM.
CircuitRef ref(const OCircuit& oc, bool in_program = false) {
  return {oc.input_wires, oc.circuit, oc.output_wires,
          drawing_detail::program_roles(oc.circuit, in_program)};
}

}  // namespace

Document page_of_ocircuit(const FormatStyle& style, const std::optional<BoxId>& id,
                          const OCircuit& oc) {
  return one_page(style, id, ref(oc));
}

Document pages_of_ocircuit(const FormatStyle& style, const std::optional<BoxId>& id,
                           const OCircuit& oc, const Fold& fold) {
  return pages(style, id, ref(oc), fold);
}

Document render_bcircuit(const FormatStyle& style, const BCircuit& bc, const Fold& fold) {
  // The main circuit's pages carry no orders of inputs and outputs.
  static const std::vector<Wire> no_order;
  const CircuitRef main{no_order, bc.circuit, no_order};
  const bool program = !main.roles.empty();
  Document doc = pages(style, std::nullopt, main, fold);
  for (const auto& [id, def] : bc.subroutines) {
    Document pages = zemble::pages(style, id, ref(def->body, program), fold);
    doc.insert(doc.end(), std::make_move_iterator(pages.begin()),
               std::make_move_iterator(pages.end()));
  }
  return doc;
}

Document render_dbcircuit(const FormatStyle& style, const ErrMsgFn& errmsg,
                          const DBCircuit<Unit>& circuit, const Fold& fold) {
  return render_bcircuit(
      style,
      bcircuit_of_static_dbcircuit(
          errmsg_prefix("operation not permitted during graphical rendering: ", errmsg),
          circuit),
      fold);
}

std::string ps_parameters(const FormatStyle& s) {
  std::string out = "% some parameters\n";
  append_fixed(out, s.linewidth);
  out += " setlinewidth\n";
  const std::pair<const char*, double> values[] = {
      {"gatepad", s.gatepad},
      {"gateheight", s.gateheight},
      {"stringbase", s.stringbase},
      {"dotradius", s.dotradius},
      {"oplusradius", s.oplusradius},
      {"crossradius", s.crossradius},
      {"barwidth", s.barwidth},
      {"barheight", s.barheight},
      {"dwidth", s.dwidth},
      {"dheight", s.dheight},
      {"maxgatelabelwidth", s.maxgatelabelwidth},
      {"maxlabelwidth", s.maxlabelwidth},
      {"maxnumberwidth", s.maxnumberwidth},
  };
  for (const auto& [name, value] : values) {
    out += '/';
    out += name;
    out += ' ';
    append_fixed(out, value);
    out += " def\n";
  }
  // The fonts are Times-Roman in the sizes of the style (written as ".5"
  // and ".3" at the default sizes).
  const std::pair<const char*, double> fonts[] = {{"gatefont", s.gatefont.size},
                                                  {"labelfont", s.labelfont.size},
                                                  {"commentfont", s.commentfont.size},
                                                  {"numberfont", s.numberfont.size}};
  for (const auto& [name, size] : fonts) {
    out += '/';
    out += name;
    out += " { /Times-Roman findfont ";
    if (size == 0.5 || size == 0.3) {
      out += size == 0.5 ? ".5" : ".3";
    } else {
      append_fixed(out, size);
    }
    out += " scalefont setfont } def\n";
  }
  out +=
      "/labelcolor { 0 0 1 setrgbcolor } def\n"
      "/commentcolor { 1 0.2 0.2 setrgbcolor } def\n"
      "/numbercolor { 0 0.7 0 setrgbcolor } def\n";
  return out;
}

// Each procedure keeps the graphics state it was called in: translations,
// scales, fonts and colours are undone by grestore. "fill white" is
// "gsave 1 setgray fill grestore", which keeps the path for the stroke.
// A label is measured in its font (w); a label too wide is shown scaled by
// 1/f so that it fits its room.
const std::string& ps_subroutines() {
  static const std::string text =
      "% subroutine definitions\n"
      // x0 y0 x1 y1
      "/line { newpath 4 2 roll moveto lineto stroke } bind def\n"
      "/dashedline { gsave [0.3 0.2] 0.15 setdash newpath 4 2 roll moveto lineto stroke "
      "grestore } bind def\n"
      // W H: the path of a rectangle centred on the origin, clockwise from
      // its top-left corner.
      "/rect { newpath 2 copy 2 div exch -2 div exch moveto exch dup 0 rlineto exch neg "
      "0 "
      "exch rlineto neg 0 rlineto closepath } bind def\n"
      // W H: the ellipse is built in scaled coordinates and stroked in the
      // caller's, so that its outline has the page's line width.
      "/oval { gsave newpath matrix currentmatrix 3 1 roll 2 div exch 2 div exch scale 0 "
      "0 1 "
      "0 360 arc setmatrix gsave 1 setgray fill grestore stroke grestore } bind def\n"
      // x y
      "/dot { newpath dotradius 0 360 arc fill } bind def\n"
      "/circ { newpath dotradius 0 360 arc gsave 1 setgray fill grestore stroke } bind "
      "def\n"
      "/oplus { gsave translate newpath 0 0 oplusradius 0 360 arc gsave 1 setgray fill "
      "grestore stroke 0 oplusradius neg 0 oplusradius line oplusradius neg 0 "
      "oplusradius 0 "
      "line grestore } bind def\n"
      "/cross { gsave translate crossradius neg dup crossradius dup line crossradius neg "
      "crossradius crossradius crossradius neg line grestore } bind def\n"
      "/bar { gsave translate barwidth barheight rect fill grestore } bind def\n"
      "/dbar { gsave exch barwidth 2 div add exch translate dwidth dheight scale newpath "
      "-1 "
      "-0.5 moveto -0.5 0 0.5 -90 90 arc -1 0.5 lineto closepath fill grestore } bind "
      "def\n"
      // (s) x y
      "/box { gsave translate gatefont stringwidth pop gatepad add gateheight rect gsave "
      "1 "
      "setgray fill grestore stroke grestore } bind def\n"
      "/gate { gsave translate gatefont dup stringwidth pop dup maxgatelabelwidth div 1 "
      "max "
      "2 copy div gatepad add gateheight rect gsave 1 setgray fill grestore stroke 1 "
      "exch div "
      "dup scale -2 div stringbase -2 div moveto show grestore } bind def\n"
      "/circgate { gsave translate gatefont dup stringwidth pop dup maxgatelabelwidth "
      "div 1 "
      "max 2 copy div gatepad add gateheight 0.8 mul oval 1 exch div dup scale -2 div "
      "stringbase -2 div moveto show grestore } bind def\n"
      "/gphase { gsave translate 0 -0.5 circgate grestore } bind def\n"
      "/init { gsave translate gatefont dup stringwidth pop dup gatepad add dup -2 div 0 "
      "translate 2 div 0 bar -2 div stringbase -2 div moveto show grestore } bind def\n"
      "/term { gsave translate gatefont dup stringwidth pop dup gatepad add dup 2 div 0 "
      "translate -2 div 0 bar -2 div stringbase -2 div moveto show grestore } bind def\n"
      "/dterm { gsave translate gatefont dup stringwidth pop dup gatepad add dup 2 div 0 "
      "translate -2 div 0 dbar -2 div stringbase -2 div moveto show grestore } bind def\n"
      // (s) x y maxh b: the text ends 0.4 above y, aligned to its end.
      "/comment { gsave commentfont commentcolor 5 1 roll 1 index exch sub exch 0.4 add "
      "2 "
      "index exch 1.0 7 -1 roll textbox grestore } bind def\n"
      "/clabel { gsave translate labelfont dup stringwidth pop dup maxlabelwidth 2 mul "
      "div 1 "
      "max 0 0.15 translate 1 exch div dup scale labelcolor -2 div 0 moveto show "
      "grestore } "
      "bind def\n"
      "/rlabel { gsave translate labelfont dup stringwidth pop dup maxlabelwidth div 1 "
      "max 0 "
      "0.15 translate 1 exch div dup scale labelcolor pop 0 0 moveto show grestore } "
      "bind "
      "def\n"
      "/lnumber { gsave translate numberfont dup stringwidth pop dup maxnumberwidth div "
      "1 "
      "max -0.2 -0.15 translate 1 exch div dup scale numbercolor neg 0 moveto show "
      "grestore "
      "} bind def\n"
      "/rnumber { gsave translate numberfont dup stringwidth pop dup maxnumberwidth div "
      "1 "
      "max 0.2 -0.15 translate 1 exch div dup scale numbercolor pop 0 0 moveto show "
      "grestore "
      "} bind def\n";
  return text;
}

Custom drawing_custom(const FormatStyle& style) {
  return Custom{"Zemble", ps_parameters(style) + ps_subroutines()};
}

}  // namespace zemble
