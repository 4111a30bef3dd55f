/*
 * Turns each gate into a GateDrawing with two layers: lines, for control wires, and symbols, for
 * boxes, dots and ovals. Every gate is drawn at a given x, with y taken from Rows. render_gate
 * dispatches on the gate variant. render_gates draws a laid-out list through draw_gate_run, then
 * closes the wire segments still open at layout.xend. Subroutine calls are read only through
 * CallParts, so the drawn label and wires match subroutine_call_label and subroutine_call_wires.
 */
#include "zemble/drawing/gates.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "gate_run.hpp"
#include "ps_code.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/drawing/primitives.hpp"
#include "zemble/gates/vocabulary.hpp"

namespace zemble {

using drawing_detail::append;
using render::Drawing;

namespace {

// What the drawing reads of a subroutine call: every access to the call's
// fields is here.
struct CallParts {
  // These references point into the call, so a CallParts must not outlive the Subroutine it was
  // built from.
  const BoxId& id;
  bool inverse;
  const WireList& inputs;
  const WireList& outputs;
  const Controls& controls;
  const mpz_class& repetitions;
};

CallParts call_parts(const Subroutine& g) {
  const SubroutineCall& c = *g;
  return {c.subroutine,   c.inverse,  c.input_wires,
          c.output_wires, c.controls, c.repetitions.count};
}

// The name, "(x<count>)" when the call repeats other than once, and the
// shape when the style asks for it.
std::string call_label(const FormatStyle& style, const CallParts& call) {
  std::string label = call.id.name;
  // A count of 1 adds no suffix, and a count of 3 gives "name(x3)".
  if (call.repetitions != 1) label += "(x" + int_text(call.repetitions) + ")";
  // An empty shape (a subroutine read from OpenQASM) says nothing.
  if (style.subroutineshape && !call.id.shape.empty())
    label += ", shape " + call.id.shape;
  return label;
}

// The inputs, then each output that is not an input (once each).
std::vector<Wire> call_wires(const CallParts& call) {
  // Order matters because render_multi_gate numbers the boxes in list order. Example: inputs [2,
  // 5] and outputs [5, 7] give [2, 5, 7].
  std::vector<Wire> ws(call.inputs.begin(), call.inputs.end());
  std::set<Wire> seen(call.inputs.begin(), call.inputs.end());
  for (Wire w : call.outputs)
    if (seen.insert(w).second) ws.push_back(w);
  return ws;
}

std::vector<Wire> concat(const std::vector<Wire>& a, const std::vector<Wire>& b) {
  std::vector<Wire> ws(a.begin(), a.end());
  ws.insert(ws.end(), b.begin(), b.end());
  return ws;
}

// The drawing of a named quantum gate or rotation, boxes on the targets.
GateDrawing named_qubit_gate(const FormatStyle& s, double x, const Rows& rows,
                             const std::string& label, bool inverse,
                             const std::vector<Wire>& targets,
                             const std::vector<Wire>& generalized_controls,
                             const Controls& controls) {
  // The control line spans the targets, the generalized controls and the controls.
  GateDrawing d;
  d.symbols = render_multi_gate(s, x, rows, label, inverse, targets);
  append(d.symbols, render_controldots(s, x, rows, controls));
  append(d.symbols, render_multi_genctrl(s, x, rows, generalized_controls));
  d.lines = render_controlwire(x, rows, concat(targets, generalized_controls), controls);
  return d;
}

// The drawing of a classical gate: ovals on the inputs, a box on the output.
GateDrawing classical_gate(const FormatStyle& s, double x, const Rows& rows,
                           const std::string& name, bool inverted, Wire output,
                           const std::vector<Wire>& inputs) {
  GateDrawing d;
  std::string box = name;
  std::vector<std::string> names;
  // An "if" with three inputs labels its ovals if, then and else, and marks its box ">" or, when
  // inverted, "<". inverted is then cleared so the box carries no inverse mark. Any other
  // classical gate labels each oval "  ".
  if (name == "if" && inputs.size() == 3) {
    names = {"if", "then", "else"};
    box = inverted ? "<" : ">";
    inverted = false;
  } else {
    names.assign(inputs.size(), "  ");
  }
  d.symbols = render_multi_named_ctrl(s, x, rows, inputs, names);
  d.symbols.push_back(render_namedgate(s, box, inverted, x, rows.row(output)));
  std::vector<Wire> ws{output};
  ws.insert(ws.end(), inputs.begin(), inputs.end());
  // The output is listed first, and no controls are passed, so the line runs from the output
  // through the inputs.
  d.lines = render_controlwire(x, rows, ws, {});
  return d;
}

// Symbols at each listed wire, after the control dots; lines through them.
template <class Symbol>
GateDrawing controlled_symbols(const FormatStyle& s, double x, const Rows& rows,
                               const std::vector<Wire>& wires, const Controls& controls,
                               Symbol symbol) {
  GateDrawing d;
  d.symbols = render_controldots(s, x, rows, controls);
  for (Wire w : wires) d.symbols.push_back(symbol(s, x, rows.row(w)));
  d.lines = render_controlwire(x, rows, wires, controls);
  return d;
}

GateDrawing symbol_only(render::Step step) {
  GateDrawing d;
  d.symbols.push_back(std::move(step));
  return d;
}

const char* value_text(bool v) { return v ? "1" : "0"; }

// The height of a global phase: its highest anchor, else its highest
// control, else the top row.
double gphase_height(const Rows& rows, const GPhase& g) {
  if (!g.anchors.empty()) {
    double y = rows.row(g.anchors.front());
    for (Wire w : g.anchors) y = std::min(y, rows.row(w));
    return y;
  }
  if (!g.controls.empty()) {
    double y = rows.row(g.controls.front().value);
    for (const Signed& c : g.controls) y = std::min(y, rows.row(c.value));
    return y;
  }
  return rows.top();
}

}  // namespace

std::string subroutine_call_label(const FormatStyle& style, const Subroutine& call) {
  return call_label(style, call_parts(call));
}

std::vector<Wire> subroutine_call_wires(const Subroutine& call) {
  return call_wires(call_parts(call));
}

// Only the first '%' is replaced by dshow(parameter); a name without '%' is returned unchanged.
std::string rotation_label(const std::string& name, double parameter) {
  const auto p = name.find('%');
  if (p == std::string::npos) return name;
  return name.substr(0, p) + dshow(parameter) + name.substr(p + 1);
}

// A positive control is drawn as a filled dot, a negative one as an open circle.
Drawing render_controldots(const FormatStyle& style, double x, const Rows& rows,
                           const Controls& controls) {
  Drawing d;
  d.reserve(controls.size());
  for (const Signed& c : controls) {
    const double y = rows.row(c.value);
    d.push_back(c.sign ? render_dot(style, x, y) : render_circle(style, x, y));
  }
  return d;
}

// Draws one vertical line from the lowest to the highest row among the wires and controls. With no
// wires nothing is drawn, even when there are controls.
Drawing render_controlwire(double x, const Rows& rows, const std::vector<Wire>& wires,
                           const Controls& controls) {
  if (wires.empty()) return {};
  double lo = rows.row(wires.front());
  double hi = lo;
  auto see = [&](Wire w) {
    const double y = rows.row(w);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  };
  for (Wire w : wires) see(w);
  for (const Signed& c : controls) see(c.value);
  return render_line(x, lo, x, hi);
}

// The line starts at y - 0.5 and stretches to cover the controls. With no controls it has zero
// length.
Drawing render_controlwire_float(double x, const Rows& rows, double y,
                                 const Controls& controls) {
  double lo = y - 0.5;
  double hi = lo;
  for (const Signed& c : controls) {
    const double r = rows.row(c.value);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  return render_line(x, lo, x, hi);
}

// A single wire gets the bare label. Several wires get "label 1", "label 2" and so on, in list
// order.
Drawing render_multi_gate(const FormatStyle& style, double x, const Rows& rows,
                          const std::string& label, bool inverse,
                          const std::vector<Wire>& wires) {
  Drawing d;
  if (wires.size() == 1) {
    d.push_back(render_namedgate(style, label, inverse, x, rows.row(wires[0])));
    return d;
  }
  d.reserve(wires.size());
  for (std::size_t i = 0; i < wires.size(); ++i)
    d.push_back(render_namedgate(style,
                                 label + " " + int_text(static_cast<std::int64_t>(i + 1)),
                                 inverse, x, rows.row(wires[i])));
  return d;
}

// Pairs beyond the shorter of the two lists are ignored. Names for a repeated wire are joined with
// commas into one oval: wires [4, 4] with names ["if", "else"] give "if,else". Ovals are drawn in
// wire order.
Drawing render_multi_named_ctrl(const FormatStyle& style, double x, const Rows& rows,
                                const std::vector<Wire>& wires,
                                const std::vector<std::string>& names) {
  std::map<Wire, std::string> texts;
  const std::size_t n = std::min(wires.size(), names.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto [it, fresh] = texts.try_emplace(wires[i], names[i]);
    if (!fresh) it->second += "," + names[i];
  }
  Drawing d;
  d.reserve(texts.size());
  for (const auto& [w, text] : texts)
    d.push_back(render_circgate(style, text, x, rows.row(w)));
  return d;
}

Drawing render_multi_genctrl(const FormatStyle& style, double x, const Rows& rows,
                             const std::vector<Wire>& wires) {
  if (wires.empty()) return {};
  std::vector<std::string> names;
  names.reserve(wires.size());
  // Generalized controls are numbered from 1 in list order.
  for (std::size_t i = 1; i <= wires.size(); ++i)
    names.push_back(int_text(static_cast<std::int64_t>(i)));
  return render_multi_named_ctrl(style, x, rows, wires, names);
}

Drawing render_ordering(const FormatStyle& style, double x, const Rows& rows,
                        bool right_side, const std::vector<Wire>& wires) {
  Drawing d;
  d.reserve(wires.size());
  // Each wire is numbered k + 1 by its position in the list, on the side chosen by right_side.
  for (std::size_t k = 0; k < wires.size(); ++k)
    d.push_back(render_number(style, static_cast<std::int64_t>(k + 1), right_side, x,
                              rows.row(wires[k])));
  return d;
}

GateDrawing render_gate(const FormatStyle& s, const Gate& gate, double x,
                        const Rows& rows, double maxh) {
  return std::visit(
      Overload{
          [&](const QGate& g) -> GateDrawing {
            switch (drawn_as(g)) {
              case Drawn::Oplus:
                return controlled_symbols(s, x, rows, g.targets, g.controls, render_not);
              case Drawn::Cross:
                return controlled_symbols(s, x, rows, g.targets, g.controls, render_swap);
              case Drawn::Box:
                // Box falls through to the named-box drawing below.
                break;
            }
            // A gate named "trace" draws nothing.
            if (g.name == "trace") return {};
            return named_qubit_gate(
                s, x, rows, g.name,
                g.inverse && !self_inverse(g.name, g.targets, g.generalized_controls),
                g.targets, g.generalized_controls, g.controls);
          },
          [&](const QRot& g) {
            return named_qubit_gate(s, x, rows, rotation_label(g.name, g.parameter),
                                    g.inverse, g.targets, g.generalized_controls,
                                    g.controls);
          },
          [&](const GPhase& g) {
            const double yp = gphase_height(rows, g);
            GateDrawing d;
            d.symbols = render_controldots(s, x, rows, g.controls);
            d.symbols.push_back(render_gphasegate(s, dshow(g.t), x, yp));
            d.lines = render_controlwire_float(x, rows, yp, g.controls);
            return d;
          },
          [&](const CNot& g) {
            return controlled_symbols(s, x, rows, {g.target}, g.controls, render_not);
          },
          [&](const CGate& g) {
            return classical_gate(s, x, rows, g.name, false, g.output, g.inputs);
          },
          [&](const CGateInv& g) {
            return classical_gate(s, x, rows, g.name, true, g.output, g.inputs);
          },
          [&](const CSwap& g) {
            return controlled_symbols(s, x, rows, {g.first, g.second}, g.controls,
                                      render_swap);
          },
          [&](const QPrep& g) {
            return symbol_only(render_namedgate(s, "prep", false, x, rows.row(g.wire)));
          },
          [&](const QUnprep& g) {
            return symbol_only(render_namedgate(s, "unprep", false, x, rows.row(g.wire)));
          },
          [&](const QInit& g) {
            return symbol_only(render_init(s, value_text(g.value), x, rows.row(g.wire)));
          },
          [&](const CInit& g) {
            return symbol_only(render_init(s, value_text(g.value), x, rows.row(g.wire)));
          },
          [&](const QTerm& g) {
            return symbol_only(render_term(s, value_text(g.value), x, rows.row(g.wire)));
          },
          [&](const CTerm& g) {
            return symbol_only(render_term(s, value_text(g.value), x, rows.row(g.wire)));
          },
          [&](const QMeas& g) {
            return symbol_only(render_namedgate(s, "meas", false, x, rows.row(g.wire)));
          },
          [&](const QDiscard& g) {
            return symbol_only(render_bar(s, x, rows.row(g.wire)));
          },
          [&](const CDiscard& g) {
            return symbol_only(render_bar(s, x, rows.row(g.wire)));
          },
          [&](const DTerm& g) {
            return symbol_only(render_dterm(s, value_text(g.value), x, rows.row(g.wire)));
          },
          [&](const Subroutine& g) {
            const CallParts call = call_parts(g);
            const std::vector<Wire> ws = call_wires(call);
            GateDrawing d;
            d.symbols =
                render_multi_gate(s, x, rows, call_label(s, call), call.inverse, ws);
            append(d.symbols, render_controldots(s, x, rows, call.controls));
            d.lines = render_controlwire(x, rows, ws, call.controls);
            return d;
          },
          [&](const Comment& g) {
            GateDrawing d;
            d.symbols.reserve(g.labels.size() + 1);
            // The comment text goes at row 0, spanning maxh, with "*" added when the comment is
            // inverse. Each label is then drawn at its own wire, and each call is told whether the
            // other part is empty.
            d.symbols.push_back(render_comment(s, g.labels.empty(),
                                               g.inverse ? g.text + "*" : g.text, x,
                                               rows.row(0), maxh));
            for (const auto& [w, label] : g.labels)
              d.symbols.push_back(render_label(s, g.text.empty(), label, x, rows.row(w)));
            return d;
          },
      },
      gate);
}

// The per-gate callback does nothing here. Segments still open after the last gate are drawn up to
// layout.xend.
GateDrawing render_gates(const FormatStyle& style, Xarity initial,
                         const std::vector<Gate>& gates, const ColumnLayout& layout,
                         const Rows& rows, double maxh) {
  GateDrawing out;
  const Xarity state =
      drawing_detail::draw_gate_run(style, std::move(initial), gates, layout.x, rows,
                                    maxh, out, [](const Gate&, const XarityUpdate&) {});
  append(out.lines, render_xarity(style, rows, state, layout.xend));
  return out;
}

}  // namespace zemble
