#include "zemble/printing/quantikz.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zemble/ascii/printer.hpp"
#include "zemble/core/output.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/drawing/drawn_layout.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/drawing/gates.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/gates/vocabulary.hpp"

namespace zemble {

namespace {

constexpr std::string_view writer_name = "quantikz output";

// The most cells of one quantikz matrix: LaTeX typesets a few thousand
// comfortably; past this the document could not be compiled anyway.
constexpr std::int64_t max_cells = 1'000'000;

// What a wire is at a point of the circuit.
enum class Kind : std::uint8_t { None, Qbit, Cbit };

Kind kind_of(Wiretype t) { return t == Wiretype::Qbit ? Kind::Qbit : Kind::Cbit; }

// Greek letters by their code point, as LaTeX names them.
const std::map<char32_t, std::string_view>& greek() {
  static const std::map<char32_t, std::string_view> names = {
      {U'α', "alpha"},   {U'β', "beta"},  {U'γ', "gamma"},   {U'δ', "delta"},
      {U'ε', "epsilon"}, {U'ζ', "zeta"},  {U'η', "eta"},     {U'θ', "theta"},
      {U'ι', "iota"},    {U'κ', "kappa"}, {U'λ', "lambda"},  {U'μ', "mu"},
      {U'ν', "nu"},      {U'ξ', "xi"},    {U'π', "pi"},      {U'ρ', "rho"},
      {U'σ', "sigma"},   {U'τ', "tau"},   {U'υ', "upsilon"}, {U'φ', "phi"},
      {U'χ', "chi"},     {U'ψ', "psi"},   {U'ω', "omega"},   {U'Γ', "Gamma"},
      {U'Δ', "Delta"},   {U'Θ', "Theta"}, {U'Λ', "Lambda"},  {U'Ξ', "Xi"},
      {U'Π', "Pi"},      {U'Σ', "Sigma"}, {U'Φ', "Phi"},     {U'Ψ', "Psi"},
      {U'Ω', "Omega"},
  };
  return names;
}

// The text as LaTeX text: the special characters escaped, Greek letters as
// math symbols, Latin-1 letters as they are (UTF-8, which LaTeX reads), any
// other character (and a malformed byte) as "?".
std::string latex_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '\\':
          out += "\\textbackslash{}";
          break;
        case '{':
          out += "\\{";
          break;
        case '}':
          out += "\\}";
          break;
        case '$':
          out += "\\$";
          break;
        case '&':
          out += "\\&";
          break;
        case '#':
          out += "\\#";
          break;
        case '%':
          out += "\\%";
          break;
        case '_':
          out += "\\_";
          break;
        case '^':
          out += "\\textasciicircum{}";
          break;
        case '~':
          out += "\\textasciitilde{}";
          break;
        case '<':
          out += "\\textless{}";
          break;
        case '>':
          out += "\\textgreater{}";
          break;
        case '|':
          out += "\\textbar{}";
          break;
        default:
          if (c < 0x20 || c == 0x7f)
            out += '?';
          else
            out += static_cast<char>(c);
      }
      continue;
    }
    // A UTF-8 sequence: its length from the first byte, then its code point.
    const std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    char32_t code = n == 4 ? c & 0x07 : n == 3 ? c & 0x0f : c & 0x1f;
    bool valid = n > 1 && i + n <= s.size();
    for (std::size_t k = 1; valid && k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      valid = (b & 0xc0) == 0x80;
      code = code << 6 | (b & 0x3f);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    if (const auto g = greek().find(code); g != greek().end()) {
      out += "\\ensuremath{\\";
      out += g->second;
      out += '}';
    } else if (code >= 0xa0 && code <= 0xff) {
      out.append(s, i, n);
    } else {
      out += '?';
    }
    i += n;
  }
  return out;
}

// A gate label in math mode: one letter as itself (H, X, T), any other label
// as text; an inverse with a dagger.
std::string math_label(std::string_view label, bool inverse) {
  const bool letter = label.size() == 1 && ((label[0] >= 'A' && label[0] <= 'Z') ||
                                            (label[0] >= 'a' && label[0] <= 'z'));
  std::string out = letter ? std::string(label) : "\\text{" + latex_text(label) + "}";
  if (inverse) out = (letter ? out : "{" + out + "}") + "^\\dagger";
  return out;
}

// One part of a gate: a cell at `top`, spanning down to `bottom` for a box
// of several wires.
struct Part {
  Wire top = 0;
  Wire bottom = 0;
  std::string text;
};

// The cells of one gate, made with the kinds of the wires before it.
class GateCells {
 public:
  GateCells(const FormatStyle& style, const std::vector<Kind>& before)
      : style_(style), before_(before) {}

  std::vector<Part> parts;
  bool classical_line = false;     // the vertical wire joins bits only
  bool controlled = false;         // the gate has controls
  bool classical_controls = true;  // ... and every one of them is a bit

  Kind before(Wire w) const { return before_[static_cast<std::size_t>(w)]; }

  // A symbol of quantikz on the wire: its command where a qubit comes in,
  // else its node style with the wire that comes in (none, or classical).
  void symbol(Wire w, std::string_view node, std::string_view command) {
    const Kind k = before(w);
    if (k == Kind::Qbit)
      add(w, w, std::string(command));
    else
      add(w, w, "|[" + std::string(node) + "]| {}" + (k == Kind::Cbit ? " \\cw" : ""));
  }

  // A box on the wires: one box over adjacent wires in ascending order,
  // else a box per wire labelled "label 1", "label 2", ... as the drawing
  // numbers them.
  void boxes(const std::string& label, bool inverse, const std::vector<Wire>& wires,
             bool rounded = false) {
    if (wires.empty()) return;
    bool adjacent = true;
    for (std::size_t i = 1; i < wires.size(); ++i)
      adjacent = adjacent && wires[i] == wires[i - 1] + 1;
    if (adjacent) {
      box(math_label(label, inverse), wires.front(), wires.back(), rounded);
      return;
    }
    for (std::size_t i = 0; i < wires.size(); ++i)
      box(math_label(label + " " + int_text(static_cast<std::int64_t>(i + 1)), inverse),
          wires[i], wires[i], rounded);
  }

  // A box with a math label over the wires top..bottom; the wires that come
  // in classical or not at all are drawn so (cwires, nwires).
  void box(const std::string& label, Wire top, Wire bottom, bool rounded) {
    std::string cwires, nwires;
    for (Wire w = top; w <= bottom; ++w) {
      const std::string index = int_text(w - top + 1);
      std::string& list = before(w) == Kind::Cbit ? cwires : nwires;
      if (before(w) != Kind::Qbit) list += (list.empty() ? "" : ",") + index;
    }
    std::string options;
    auto option = [&](const std::string& o) {
      options += (options.empty() ? "" : ",") + o;
    };
    if (bottom > top) option(int_text(bottom - top + 1));
    if (!cwires.empty()) option("cwires={" + cwires + "}");
    if (!nwires.empty()) option("nwires={" + nwires + "}");
    if (rounded) option("style={rounded corners}");
    add(top, bottom,
        "\\gate" + (options.empty() ? "" : "[" + options + "]") + "{" + label + "}");
  }

  void controls(const Controls& cs) {
    for (const Signed& c : cs) {
      c.sign ? symbol(c.value, "phase", "\\control{}")
             : symbol(c.value, "ophase", "\\ocontrol{}");
      classical_controls = classical_controls && before(c.value) == Kind::Cbit;
    }
    controlled = controlled || !cs.empty();
  }

  // Text of its own on the wire, after the wire that comes in.
  void text(Wire w, const std::string& t) {
    const Kind k = before(w);
    add(w, w, t + (k == Kind::Qbit ? " \\qw" : k == Kind::Cbit ? " \\cw" : ""));
  }

  // Rounded boxes on the wires with the names paired to them (a wire met
  // twice shows both, joined by ","), in ascending wire order.
  void named_ovals(const std::vector<Wire>& wires,
                   const std::vector<std::string>& names) {
    std::map<Wire, std::string> texts;
    for (std::size_t i = 0; i < std::min(wires.size(), names.size()); ++i) {
      auto [it, fresh] = texts.try_emplace(wires[i], names[i]);
      if (!fresh) it->second += "," + names[i];
    }
    for (const auto& [w, t] : texts)
      box(t.empty() ? "\\phantom{x}" : math_label(t, false), w, w, true);
  }

  const FormatStyle& style() const { return style_; }

 private:
  void add(Wire top, Wire bottom, std::string text) {
    for (const Part& p : parts)
      if (top <= p.bottom && p.top <= bottom) return;  // the place is taken
    parts.push_back(Part{top, bottom, std::move(text)});
  }

  const FormatStyle& style_;
  const std::vector<Kind>& before_;
};

std::vector<Wire> wires(const WireList& ws) { return {ws.begin(), ws.end()}; }

// The names 1, 2, ... of the generalized controls.
template <class G>
std::vector<std::string> ordinal_names(const G& gate) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= gate.generalized_controls.size(); ++i)
    names.push_back(int_text(static_cast<std::int64_t>(i)));
  return names;
}

// A classical gate: rounded boxes on the inputs, a box on the output; "if"
// of three inputs is the box > (< inverted) with its inputs named.
void classical_gate(GateCells& g, const std::string& name, bool inverted, Wire output,
                    const WireList& inputs) {
  std::string box = name;
  std::vector<std::string> names(inputs.size());
  if (name == "if" && inputs.size() == 3) {
    names = {"if", "then", "else"};
    box = inverted ? "<" : ">";
    inverted = false;
  }
  g.boxes(box, inverted, {output});
  g.named_ovals(wires(inputs), names);
  g.classical_line = true;
}

// The parts of a gate (a comment gives none: see comment_slice).
void gate_parts(GateCells& g, const Gate& gate, std::int64_t wire_count) {
  std::visit(
      Overload{
          [&](const QGate& q) {
            switch (drawn_as(q)) {
              case Drawn::Oplus:
                for (Wire w : q.targets) g.symbol(w, "circlewc", "\\targ{}");
                break;
              case Drawn::Cross:
                for (Wire w : q.targets) g.symbol(w, "crossx2", "\\targX{}");
                break;
              case Drawn::Box:
                if (q.name == "trace") return;
                g.boxes(
                    q.name,
                    q.inverse && !self_inverse(q.name, q.targets, q.generalized_controls),
                    wires(q.targets));
                g.named_ovals(wires(q.generalized_controls), ordinal_names(q));
                break;
            }
            g.controls(q.controls);
          },
          [&](const QRot& r) {
            g.boxes(rotation_label(r.name, r.parameter), r.inverse, wires(r.targets));
            g.named_ovals(wires(r.generalized_controls), ordinal_names(r));
            g.controls(r.controls);
          },
          [&](const GPhase& p) {
            const std::string label = math_label(dshow(p.t), false);
            if (!p.anchors.empty()) {
              const Wire w = *std::max_element(p.anchors.begin(), p.anchors.end());
              g.box(label, w, w, true);
            } else if (p.controls.empty()) {
              if (wire_count > 0) g.box(label, 0, 0, true);
            } else {
              // The phase labels its lowest control, next to which the
              // drawing puts it.
              const Signed lowest = *std::max_element(
                  p.controls.begin(), p.controls.end(),
                  [](const Signed& a, const Signed& b) { return a.value < b.value; });
              if (lowest.sign && g.before(lowest.value) == Kind::Qbit)
                g.symbol(lowest.value, "phase", "\\phase{" + label + "}");
            }
            g.controls(p.controls);
          },
          [&](const CNot& c) {
            g.symbol(c.target, "circlewc", "\\targ{}");
            g.controls(c.controls);
          },
          [&](const CGate& c) { classical_gate(g, c.name, false, c.output, c.inputs); },
          [&](const CGateInv& c) { classical_gate(g, c.name, true, c.output, c.inputs); },
          [&](const CSwap& s) {
            g.symbol(s.first, "crossx2", "\\targX{}");
            g.symbol(s.second, "crossx2", "\\targX{}");
            g.controls(s.controls);
          },
          [&](const QPrep& p) { g.boxes("prep", false, {p.wire}); },
          [&](const QUnprep& p) { g.boxes("unprep", false, {p.wire}); },
          [&](const QInit& i) { g.text(i.wire, i.value ? "\\ket{1}" : "\\ket{0}"); },
          [&](const CInit& i) { g.text(i.wire, i.value ? "1" : "0"); },
          [&](const QTerm& t) { g.text(t.wire, t.value ? "\\bra{1}" : "\\bra{0}"); },
          [&](const CTerm& t) { g.text(t.wire, t.value ? "1" : "0"); },
          [&](const DTerm& t) {
            g.text(t.wire, g.before(t.wire) == Kind::Qbit
                               ? (t.value ? "\\bra{1}" : "\\bra{0}")
                               : (t.value ? "1" : "0"));
          },
          [&](const QMeas& m) { g.symbol(m.wire, "meter", "\\meter{}"); },
          [&](const QDiscard& d) { g.symbol(d.wire, "trash", "\\trash{}"); },
          [&](const CDiscard& d) { g.symbol(d.wire, "trash", "\\trash{}"); },
          [&](const Subroutine& s) {
            g.boxes(subroutine_call_label(g.style(), s), s->inverse,
                    subroutine_call_wires(s));
            g.controls(s->controls);
          },
          [&](const Comment&) {},
      },
      gate);
}

// A circuit with the orders of its inputs and outputs, by reference.
struct CircuitRef {
  const std::vector<Wire>& input_wires;
  const Circuit& circuit;
  const std::vector<Wire>& output_wires;
};

// The wire that comes in to a cell of text of its own.
std::string_view wire_in(Kind k) {
  return k == Kind::Qbit ? "\\qw" : k == Kind::Cbit ? "\\cw" : "";
}

// The vertical wire of a gate of several parts, from its topmost part down
// to the top of its lowest: on a control, \ctrl and \octrl say it at once.
// It is classical when the gate joins bits only, or is controlled by bits
// only.
void join_parts(GateCells& g) {
  if (g.parts.size() < 2) return;
  auto by_top = [](const Part& a, const Part& b) { return a.top < b.top; };
  Part& top = *std::min_element(g.parts.begin(), g.parts.end(), by_top);
  const Wire lowest = std::max_element(g.parts.begin(), g.parts.end(), by_top)->top;
  const std::string d = int_text(lowest - top.top);
  bool classical = g.classical_line || (g.controlled && g.classical_controls);
  if (!classical) {
    classical = true;
    for (const Part& p : g.parts) classical = classical && g.before(p.top) == Kind::Cbit;
  }
  if (!classical && top.text == "\\control{}")
    top.text = "\\ctrl{" + d + "}";
  else if (!classical && top.text == "\\ocontrol{}")
    top.text = "\\octrl{" + d + "}";
  else
    top.text += (classical ? " \\vcw{" : " \\vqw{") + d + "}";
}

class Writer {
 public:
  Writer(OutputSink& sink, std::int64_t columns) : sink_(sink), columns_(columns) {}

  // `in_program`: a subroutine of a program read from OpenQASM.
  void circuit(const std::optional<BoxId>& id, const CircuitRef& oc, bool in_program) {
    const Circuit& c = oc.circuit;
    const FormatStyle& style = pdf();
    const Rows rows(c.wire_count,
                    id ? "subroutine " + string_of_boxid(*id) : "the main circuit");
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(c.wire_count, 0));
    if (c.wire_count > max_cells)
      throw Error("cannot write " + rows.circuit() + " for quantikz: its " +
                  int_text(c.wire_count) + " wires are more than a matrix of " +
                  int_text(max_cells) + " cells holds");
    std::vector<Kind> state(n, Kind::None);
    for (const auto& [w, k] : c.inputs) {
      rows.row(w);  // an input outside the wires is an Error naming it
      state[static_cast<std::size_t>(w)] = kind_of(k);
    }
    // What tells the wires apart on the left: the labels of the comments
    // before the first gate on the main circuit's first band, the input
    // numbers on a subroutine's, and later the latest label of each wire.
    std::map<Wire, std::string> labels;
    std::map<Wire, std::string> left;
    // The comments before the first gate (a program's declarations, a
    // caption) label the wires and draw nothing.
    std::size_t leading = 0;
    while (leading < c.gates.size() &&
           std::holds_alternative<zemble::Comment>(c.gates[leading]))
      ++leading;
    if (id) {
      for (std::size_t k = 0; k < oc.input_wires.size(); ++k)
        left[oc.input_wires[k]] = int_text(static_cast<std::int64_t>(k + 1));
    } else {
      for (std::size_t i = 0; i < leading; ++i)
        for (const auto& [w, label] : std::get<zemble::Comment>(c.gates[i]).labels)
          left[w] = label;
    }
    std::map<Wire, std::string> right;
    if (id)
      for (std::size_t k = 0; k < oc.output_wires.size(); ++k)
        right[oc.output_wires[k]] = int_text(static_cast<std::int64_t>(k + 1));

    if (id) {
      sink_.buffer() += "\\medskip\\noindent Subroutine " +
                        latex_text(id->shape.empty() ? id->name : string_of_boxid(*id)) +
                        ":\\par\n\n";
    }
    const DrawnLayout drawn = drawn_layout(style, c, columns_, in_program);
    const FoldedLayout& layout = drawn.layout;
    const std::span<const Gate> gates(c.gates);
    for (std::size_t b = 0; b < layout.bands.size(); ++b) {
      const Band& band = layout.bands[b];
      const auto columns =
          static_cast<std::int64_t>(std::llround(band.xend / style.xoff));
      if (c.wire_count * (columns + 2) > max_cells)
        throw Error("cannot write " + rows.circuit() + " for quantikz: a matrix of " +
                    int_text(c.wire_count) + " wires by " + int_text(columns + 2) +
                    " columns is more than " + int_text(max_cells) +
                    " cells; fold it into narrower bands");
      if (b > 0) {
        left.clear();
        for (std::size_t w = 0; w < n; ++w) {
          if (state[w] == Kind::None) continue;
          const auto label = labels.find(static_cast<Wire>(w));
          left[static_cast<Wire>(w)] =
              label != labels.end() ? label->second : int_text(static_cast<Wire>(w));
        }
      }
      const std::vector<Kind> start = state;
      std::vector<std::vector<std::pair<std::int64_t, std::string>>> cells(n);
      std::vector<std::vector<std::pair<std::int64_t, Kind>>> changes(n);
      for (std::size_t i = band.first; i < band.last; ++i) {
        const Gate& gate = gates[i];
        const auto col =
            static_cast<std::int64_t>(std::llround(layout.x[i] / style.xoff)) + 1;
        for (Wire w : wires_of_gate(gate)) rows.row(w);
        const DrawnRole role = drawn.roles.empty() ? DrawnRole::Plain : drawn.roles[i];
        if (role == DrawnRole::Barrier && n > 0) {
          cells[0].emplace_back(col, std::string(wire_in(state[0])) +
                                         (state[0] == Kind::None ? "" : " ") +
                                         "\\slice{}");
          continue;
        }
        if (const auto* comment = std::get_if<zemble::Comment>(&gate)) {
          for (const auto& [w, label] : comment->labels) labels[w] = label;
          if (!comment->text.empty() && n > 0 && i >= leading && role == DrawnRole::Plain)
            cells[0].emplace_back(
                col, std::string(wire_in(state[0])) +
                         (state[0] == Kind::None ? "" : " ") + "\\slice{" +
                         latex_text(comment->text + (comment->inverse ? "*" : "")) + "}");
          continue;
        }
        GateCells g(style, state);
        // The reader's bookkeeping is not drawn: it only changes the wires.
        if (role == DrawnRole::Plain) gate_parts(g, gate, c.wire_count);
        join_parts(g);
        for (Part& p : g.parts) {
          cells[static_cast<std::size_t>(p.top)].emplace_back(col, std::move(p.text));
          for (Wire w = p.top + 1; w <= p.bottom; ++w)
            cells[static_cast<std::size_t>(w)].emplace_back(col, "");
        }
        const GateArity a = gate_arity(gate);
        for (const auto& [w, k] : a.in) state[static_cast<std::size_t>(w)] = Kind::None;
        for (const auto& [w, k] : a.out) state[static_cast<std::size_t>(w)] = kind_of(k);
        for (const auto& [w, k] : a.in) {
          changes[static_cast<std::size_t>(w)].emplace_back(
              col, state[static_cast<std::size_t>(w)]);
          if (state[static_cast<std::size_t>(w)] == Kind::None) labels.erase(w);
        }
        for (const auto& [w, k] : a.out)
          changes[static_cast<std::size_t>(w)].emplace_back(
              col, state[static_cast<std::size_t>(w)]);
      }
      const bool last = b + 1 == layout.bands.size();
      write_band(start, cells, changes, columns, left, last ? right : no_labels_);
    }
  }

 private:
  // One quantikz environment: a row per wire, the left labels, the band's
  // columns, then the column where the wires end (with the right labels).
  void write_band(
      const std::vector<Kind>& start,
      const std::vector<std::vector<std::pair<std::int64_t, std::string>>>& cells,
      const std::vector<std::vector<std::pair<std::int64_t, Kind>>>& changes,
      std::int64_t columns, const std::map<Wire, std::string>& left,
      const std::map<Wire, std::string>& right) {
    std::string& out = sink_.buffer();
    // Rows a fixed distance apart, as the drawing's wires are: a row of
    // wires alone is otherwise drawn closer than a row of boxes.
    out += "\\begin{quantikz}[row sep={0.9cm,between origins}]\n";
    for (std::size_t r = 0; r < start.size(); ++r) {
      const auto w = static_cast<Wire>(r);
      if (const auto l = left.find(w); l != left.end())
        out += "\\lstick{" + latex_text(l->second) + "}";
      Kind k = start[r];
      std::size_t cell = 0, change = 0;
      const auto& row_cells = cells[r];
      const auto& row_changes = changes[r];
      for (std::int64_t col = 1; col <= columns; ++col) {
        out += " & ";
        if (cell < row_cells.size() && row_cells[cell].first == col) {
          out += row_cells[cell].second;
          while (cell < row_cells.size() && row_cells[cell].first == col) ++cell;
        } else {
          out += wire_in(k);
        }
        for (; change < row_changes.size() && row_changes[change].first == col; ++change)
          k = row_changes[change].second;
      }
      out += " & ";
      out += wire_in(k);
      if (const auto l = right.find(w); l != right.end())
        out += " \\rstick{" + latex_text(l->second) + "}";
      out += r + 1 < start.size() ? " \\\\\n" : "\n";
      sink_.flush();
    }
    out += "\\end{quantikz}\n\n";
  }

  OutputSink& sink_;
  std::int64_t columns_;
  const std::map<Wire, std::string> no_labels_;
};

constexpr std::string_view preamble =
    "\\documentclass[border=6pt,varwidth=500cm]{standalone}\n"
    "\\usepackage[T1]{fontenc}\n"
    "\\usepackage{quantikz}\n"
    "\\begin{document}\n";

void write_quantikz(OutputSink& sink, const BCircuit& bc,
                    const QuantikzOptions& options) {
  Writer writer(sink, fold_columns(pdf(), options.fold));
  if (!options.fragment) sink.buffer() += preamble;
  static const std::vector<Wire> no_order;
  writer.circuit(std::nullopt, {no_order, bc.circuit, no_order}, false);
  const bool program = drawn_as_program(bc.circuit);
  for (const auto& [id, def] : bc.subroutines)
    writer.circuit(id, {def->body.input_wires, def->body.circuit, def->body.output_wires},
                   program);
  if (!options.fragment) sink.buffer() += "\\end{document}\n";
  sink.flush(true);
}

}  // namespace

std::string quantikz_of_bcircuit(const BCircuit& circuit,
                                 const QuantikzOptions& options) {
  OutputSink sink(nullptr, writer_name);
  write_quantikz(sink, circuit, options);
  return sink.take();
}

void print_dbcircuit_quantikz(const QuantikzOptions& options, const ErrMsgFn& errmsg,
                              const DBCircuit<Unit>& circuit, std::ostream& out) {
  const BCircuit bc = bcircuit_of_static_dbcircuit(
      errmsg_prefix("operation not permitted during graphical rendering: ", errmsg),
      circuit);
  OutputSink sink(&out, writer_name);
  write_quantikz(sink, bc, options);
}

}  // namespace zemble
