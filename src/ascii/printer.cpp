/*
 * Writes circuits, subroutine sections and single gate lines as ASCII text, runs dynamic circuits
 * that print gates and ask for wire values, and formats numbers with dshow. Text gathers in a
 * string buffer. With an output stream, the buffer is handed to send_output once it reaches
 * chunk_size and flushed at the end; without one, the buffer is the result. A control on a
 * classical wire is printed with a "c" suffix, so each gate list carries a wire-kind map (an Arity
 * or the faster WireKinds). Each gate's line is rendered from the kinds before that gate, and
 * update_kinds then applies the gate's effect. write_ascii_bcircuit checks the subroutines' wire
 * lists before writing anything.
 */
#include "zemble/ascii/printer.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "zemble/core/output.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/gates/vocabulary.hpp"

namespace zemble {

namespace {

// Text is handed to the stream once this much has gathered.
constexpr std::size_t chunk_size = OutputSink::chunk;

constexpr std::string_view writer_name = "ASCII output";

// Hands the buffer to the stream and empties it (and flushes the stream,
// with `flush`); Error when the stream has gone bad.
void write_buffer(std::ostream& out, std::string& buffer, bool flush = false) {
  send_output(out, buffer, writer_name, flush);
}

// Appends text that is written raw, with invalid UTF-8 bytes replaced.
void append_raw(std::string& out, std::string_view s) {
  // utf8_sanitize runs only when an invalid byte is found; valid text is appended as it is.
  if (utf8_first_invalid(s))
    out += utf8_sanitize(s);
  else
    out += s;
}

// The text that an append_ function writes, as a string of its own.
template <class F>
std::string rendered(F&& append) {
  // Lets each ascii_render_ function reuse the matching append_ function on a fresh string.
  std::string out;
  append(out);
  return out;
}

// Where a document goes: text gathers in `buffer`; with a stream it is
// written out in chunks, without one it is the result.
struct Sink {
  std::string buffer;
  std::ostream* out = nullptr;

  // Writes only when there is a stream and the buffer has reached chunk_size; without a stream the
  // buffer keeps growing and the caller takes it as the result.
  void drain() {
    if (out && buffer.size() >= chunk_size) write_buffer(*out, buffer);
  }
  // Called once at the end: writes whatever remains and flushes, even when the buffer is empty;
  // without a stream it does nothing.
  void finish() {
    if (out) write_buffer(*out, buffer, true);
  }
};

// ---------------------------------------------------------------------------
// Pieces of a gate line.

void append_wires(std::string& o, const std::vector<Wire>& ws, std::string_view sep) {
  // The separator goes only between wires: {3, 5} with "," gives "3,5", and an empty list gives
  // nothing.
  for (std::size_t i = 0; i < ws.size(); ++i) {
    if (i) o += sep;
    append_int(o, ws[i]);
  }
}

void append_wirelist(std::string& o, const std::vector<Wire>& ws) {
  o += '(';
  append_wires(o, ws, ",");
  o += ')';
}

// An empty list writes nothing; {4, 7} writes "; [4,7]".
void append_genctl(std::string& o, const std::vector<Wire>& ws) {
  if (ws.empty()) return;
  o += "; [";
  append_wires(o, ws, ",");
  o += ']';
}

// The kind lookups and updates, for an Arity and for the faster WireKinds
// that the printers carry along a gate list.
bool is_cbit(const Arity& kinds, Wire w) {
  // A wire missing from the map counts as not classical, so its control gets no "c".
  const auto it = kinds.find(w);
  return it != kinds.end() && it->second == Wiretype::Cbit;
}
bool is_cbit(const WireKinds& kinds, Wire w) { return kinds.is_cbit(w); }
// insert_or_assign replaces any kind recorded earlier for the wire.
void set_kind(Arity& kinds, Wire w, Wiretype t) { kinds.insert_or_assign(w, t); }
void set_kind(WireKinds& kinds, Wire w, Wiretype t) { kinds.set(w, t); }

template <class K>
void append_control(std::string& o, const K& kinds, const Signed& c) {
  // A positive control on classical wire 2 prints "+2c"; a negative control on qubit 3 prints
  // "-3".
  o += c.sign ? '+' : '-';
  append_int(o, c.value);
  if (is_cbit(kinds, c.value)) o += 'c';
}

template <class K>
void append_controls(std::string& o, const K& kinds, const Controls& cs) {
  // An empty list writes nothing at all, not "with controls=[]".
  if (cs.empty()) return;
  o += " with controls=[";
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (i) o += ", ";
    append_control(o, kinds, cs[i]);
  }
  o += ']';
}

void append_nocontrol(std::string& o, bool f) {
  if (f) o += " with nocontrol";
}

template <class K>
void append_controls_nocontrol(std::string& o, const K& kinds, const Controls& cs,
                               bool no_control) {
  append_controls(o, kinds, cs);
  append_nocontrol(o, no_control);
}

void append_star(std::string& o, bool f) {
  if (f) o += '*';
}

// The end of a QGate or QRot line: targets, generalized controls, controls.
template <class K, class G>
void append_qubit_gate_tail(std::string& o, const K& kinds, const G& g) {
  // The order is fixed: target list, then generalized controls, then controls and nocontrol.
  append_wirelist(o, g.targets);
  append_genctl(o, g.generalized_controls);
  append_controls_nocontrol(o, kinds, g.controls, g.no_control);
}

void append_anchors(std::string& o, const std::vector<Wire>& ws) {
  if (ws.empty()) return;
  o += " with anchors=[";
  append_wires(o, ws, ", ");
  o += ']';
}

// With no outputs, "()" follows the input list directly: inputs (1,2) give "(1,2)()". With output
// 3 the text is "(1,2) -> (3)".
void append_outputs(std::string& o, const std::vector<Wire>& ws) {
  if (ws.empty()) {
    o += "()";
    return;
  }
  o += " -> (";
  append_wires(o, ws, ",");
  o += ')';
}

// Each label is written as wire:string, e.g. "(0:..., 2:...)", with the string passed through
// append_str.
void append_labels(std::string& o, const std::vector<std::pair<Wire, std::string>>& ls) {
  o += '(';
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (i) o += ", ";
    append_int(o, ls[i].first);
    o += ':';
    append_str(o, ls[i].second);
  }
  o += ')';
}

void append_boxid(std::string& o, const BoxId& id) {
  append_str(o, id.name);
  o += ", shape ";
  append_str(o, id.shape);
}

// "CGate[name]" or "CGate[name]*", then the output and the inputs.
void append_cgate(std::string& o, const std::string& name, bool inverse, Wire output,
                  const std::vector<Wire>& inputs, bool no_control) {
  // The output wire comes first and each input is preceded by a comma: output 5 with inputs 1 and
  // 2, inverse, gives "CGate[...]*(5,1,2)".
  o += "CGate[";
  append_str(o, name);
  o += ']';
  append_star(o, inverse);
  o += '(';
  append_int(o, output);
  for (Wire w : inputs) {
    o += ',';
    append_int(o, w);
  }
  o += ')';
  append_nocontrol(o, no_control);
}

// The one-wire gates: the name (with its bit, if any), then "(wire)".
void append_one_wire(std::string& o, std::string_view name, std::optional<bool> bit,
                     Wire wire) {
  // A bit is printed straight after the name: QInit with value true on wire 4 gives "QInit1(4)";
  // nullopt gives no digit, as in "QMeas(2)".
  o += name;
  if (bit) o += *bit ? '1' : '0';
  o += '(';
  append_int(o, wire);
  o += ')';
}

// The line of a gate, the kinds looked up in an Arity or a WireKinds.
template <class K>
void append_gate(std::string& o, const K& kinds, const Gate& gate) {
  std::visit(
      Overload{
          [&](const QGate& g) {
            // A QGate named "trace" adds no text; the gate-list writers still append its newline.
            if (g.name == "trace") return;
            o += "QGate[";
            append_str(o, g.name);
            o += ']';
            // The star is printed only when the gate is inverted and self_inverse says that this
            // name, with these targets and generalized controls, is not its own inverse.
            append_star(
                o, g.inverse && !self_inverse(g.name, g.targets, g.generalized_controls));
            append_qubit_gate_tail(o, kinds, g);
          },
          [&](const QRot& g) {
            o += "QRot[";
            append_str(o, g.name);
            o += ',';
            append_num(o, g.parameter);
            o += ']';
            append_star(o, g.inverse);
            append_qubit_gate_tail(o, kinds, g);
          },
          [&](const GPhase& g) {
            // GPhase has an empty target list; t comes next, then the controls, and the anchors
            // come last.
            o += "GPhase() with t=";
            append_num(o, g.t);
            append_controls_nocontrol(o, kinds, g.controls, g.no_control);
            append_anchors(o, g.anchors);
          },
          [&](const CNot& g) {
            append_one_wire(o, "CNot", std::nullopt, g.target);
            append_controls_nocontrol(o, kinds, g.controls, g.no_control);
          },
          [&](const CGate& g) {
            append_cgate(o, g.name, false, g.output, g.inputs, g.no_control);
          },
          [&](const CGateInv& g) {
            append_cgate(o, g.name, true, g.output, g.inputs, g.no_control);
          },
          [&](const CSwap& g) {
            o += "CSwap(";
            append_int(o, g.first);
            o += ',';
            append_int(o, g.second);
            o += ')';
            append_controls_nocontrol(o, kinds, g.controls, g.no_control);
          },
          [&](const QPrep& g) {
            append_one_wire(o, "QPrep", std::nullopt, g.wire);
            append_nocontrol(o, g.no_control);
          },
          [&](const QUnprep& g) {
            append_one_wire(o, "QUnprep", std::nullopt, g.wire);
            append_nocontrol(o, g.no_control);
          },
          [&](const QInit& g) {
            append_one_wire(o, "QInit", g.value, g.wire);
            append_nocontrol(o, g.no_control);
          },
          [&](const CInit& g) {
            append_one_wire(o, "CInit", g.value, g.wire);
            append_nocontrol(o, g.no_control);
          },
          [&](const QTerm& g) {
            append_one_wire(o, "QTerm", g.value, g.wire);
            append_nocontrol(o, g.no_control);
          },
          [&](const CTerm& g) {
            append_one_wire(o, "CTerm", g.value, g.wire);
            append_nocontrol(o, g.no_control);
          },
          [&](const QMeas& g) { append_one_wire(o, "QMeas", std::nullopt, g.wire); },
          [&](const QDiscard& g) {
            // No nocontrol text is written for QMeas, QDiscard, CDiscard or DTerm.
            append_one_wire(o, "QDiscard", std::nullopt, g.wire);
          },
          [&](const CDiscard& g) {
            append_one_wire(o, "CDiscard", std::nullopt, g.wire);
          },
          [&](const DTerm& g) { append_one_wire(o, "DTerm", g.value, g.wire); },
          [&](const Subroutine& g) {
            o += "Subroutine";
            // The repetition count is printed in base 10, and only when it is not 1: a count of 3
            // gives "Subroutine(x3)[...]".
            if (g->repetitions.count != 1) {
              o += "(x";
              o += g->repetitions.count.get_str(10);
              o += ')';
            }
            o += '[';
            append_boxid(o, g->subroutine);
            o += ']';
            append_star(o, g->inverse);
            // A space separates the bracketed id from the input wire list.
            o += ' ';
            append_wirelist(o, g->input_wires);
            append_outputs(o, g->output_wires);
            append_controls_nocontrol(o, kinds, g->controls, g->no_control);
          },
          [&](const Comment& g) {
            o += "Comment[";
            append_str(o, g.text);
            o += ']';
            append_star(o, g.inverse);
            append_labels(o, g.labels);
          },
      },
      gate);
}

// The kinds after a gate, in an Arity or a WireKinds.
template <class K>
void update_kinds(K& kinds, const Gate& gate) {
  // Only gates that create or change a wire's kind update the map. Each other gate, terminations
  // and discards included, leaves it as it was through the generic lambda.
  const auto set = [&](Wire w, Wiretype t) { set_kind(kinds, w, t); };
  std::visit(Overload{
                 [&](const CGate& g) { set(g.output, Wiretype::Cbit); },
                 [&](const CGateInv& g) { set(g.output, Wiretype::Cbit); },
                 [&](const QPrep& g) { set(g.wire, Wiretype::Qbit); },
                 [&](const QUnprep& g) { set(g.wire, Wiretype::Cbit); },
                 [&](const QInit& g) { set(g.wire, Wiretype::Qbit); },
                 [&](const CInit& g) { set(g.wire, Wiretype::Cbit); },
                 [&](const QMeas& g) { set(g.wire, Wiretype::Cbit); },
                 [&](const Subroutine& g) {
                   // Every wire in the subroutine's output arity takes its listed kind; input
                   // wires that are not among the outputs keep their entries.
                   for (const auto& [w, t] : g->output_arity) set(w, t);
                 },
                 [](const auto&) {},
             },
             gate);
}

// ---------------------------------------------------------------------------
// Documents.

const char* controllable_word(ControllableFlag f) {
  // The three flags map to "no", "yes" and "classically"; the return after the switch gives "yes"
  // for any other value.
  switch (f) {
    case ControllableFlag::NoCtl:
      return "no";
    case ControllableFlag::AllCtl:
      return "yes";
    case ControllableFlag::OnlyClassicalCtl:
      return "classically";
  }
  return "yes";
}

// Wire 3 of kind Cbit is written "3:Cbit"; any kind other than Cbit is written ":Qbit".
void append_typeas(std::string& o, Wire w, Wiretype t) {
  append_int(o, w);
  o += t == Wiretype::Cbit ? ":Cbit" : ":Qbit";
}

// The wires come in the Arity's own iteration order; an empty arity gives, for example, "Inputs:
// none".
void append_arity(std::string& o, std::string_view header, const Arity& arity) {
  append_raw(o, header);
  o += ": ";
  if (arity.empty()) o += "none";
  bool first = true;
  for (const auto& [w, t] : arity) {
    if (!first) o += ", ";
    first = false;
    append_typeas(o, w, t);
  }
  o += '\n';
}

// The kind of a wire listed in a wire-kind line; Error when it has none.
Wiretype listed_kind(std::string_view header, Wire w, const Arity& arity) {
  // A wire in an ordered wire list must have an entry in the matching arity; otherwise the Error
  // names the wire and the header.
  const auto it = arity.find(w);
  if (it == arity.end())
    throw Error("ASCII output: wire " + int_text(w) + " listed in " + str_text(header) +
                " is not in the arity");
  return it->second;
}

// Wires come in the order of the given list, not the Arity's order. Each kind is looked up as the
// line is built, so a missing wire throws after part of the line is already in the buffer.
void append_oarity(std::string& o, std::string_view header,
                   const std::vector<Wire>& wires, const Arity& arity) {
  append_raw(o, header);
  o += ": ";
  if (wires.empty()) o += "none";
  for (std::size_t i = 0; i < wires.size(); ++i) {
    if (i) o += ", ";
    append_typeas(o, wires[i], listed_kind(header, wires[i], arity));
  }
  o += '\n';
}

// Checks the wire lists of an ordered circuit before anything of it is
// written, so that a stream never receives half a document for a record that
// is inconsistent.
void check_ocircuit(const OCircuit& c) {
  // Only the throw matters here; the kinds found are discarded.
  for (Wire w : c.input_wires) listed_kind("Inputs", w, c.circuit.inputs);
  for (Wire w : c.output_wires) listed_kind("Outputs", w, c.circuit.outputs);
}

// Only the subroutine bodies are checked: the main circuit's arity lines are written from its
// Arity alone, so they have no lookup that can fail.
void check_bcircuit(const BCircuit& bc) {
  for (const auto& [id, def] : bc.subroutines) check_ocircuit(def->body);
}

// The kinds are copied once into a WireKinds. Each line is rendered before its gate's update, so a
// "QMeas(2)" line is written while 2 is still a qubit, and later controls on 2 carry the "c".
void write_gatelist(Sink& s, const Arity& start, const std::vector<Gate>& gates) {
  WireKinds kinds(start);
  for (const Gate& g : gates) {
    append_gate(s.buffer, kinds, g);
    s.buffer += '\n';
    update_kinds(kinds, g);
    s.drain();
  }
}

void write_ocircuit(Sink& s, const OCircuit& c) {
  append_oarity(s.buffer, "Inputs", c.input_wires, c.circuit.inputs);
  write_gatelist(s, c.circuit.inputs, c.circuit.gates);
  append_oarity(s.buffer, "Outputs", c.output_wires, c.circuit.outputs);
  s.drain();
}

// The main circuit, with the wires of its arities in ascending order.
void write_circuit(Sink& s, const Circuit& c) {
  append_arity(s.buffer, "Inputs", c.inputs);
  write_gatelist(s, c.inputs, c.gates);
  append_arity(s.buffer, "Outputs", c.outputs);
  s.drain();
}

// Each section starts with an empty line, then the Subroutine, Shape and Controllable lines, then
// the body with its ordered Inputs and Outputs lines.
void write_subroutine(Sink& s, const BoxId& id, const TypedSubroutine& def) {
  s.buffer += "\nSubroutine: ";
  append_str(s.buffer, id.name);
  s.buffer += "\nShape: ";
  append_str(s.buffer, id.shape);
  s.buffer += "\nControllable: ";
  s.buffer += controllable_word(def.controllable);
  s.buffer += '\n';
  write_ocircuit(s, def.body);
}

// The subroutine sections and the final empty line.
void write_namespace(Sink& s, const Namespace& ns) {
  // One section is written per namespace entry, in the namespace's iteration order; the newline
  // afterwards is the document's final empty line.
  for (const auto& [id, def] : ns) write_subroutine(s, id, *def);
  s.buffer += '\n';
}

void write_bcircuit(Sink& s, const BCircuit& bc) {
  write_circuit(s, bc.circuit);
  write_namespace(s, bc.subroutines);
}

// ---------------------------------------------------------------------------
// Reading answers.

// White space by the Unicode classification.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The next character of the input, decoded from UTF-8, or nothing at the end
// of the input. A byte that does not start a well-formed sequence reads as
// U+FFFD; only the bytes of the sequence it started are consumed.
std::optional<char32_t> next_char(std::istream& in) {
  using traits = std::istream::traits_type;
  // get returns an int_type, so end of input is detected through the traits before the value is
  // narrowed to a byte.
  const auto first = in.get();
  if (traits::eq_int_type(first, traits::eof())) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(traits::to_char_type(first));
  if (b0 < 0x80) return b0;
  std::size_t len = 0;
  // Lead bytes C2–DF start two-byte sequences, E0–EF three-byte and F0–F4 four-byte. Any other
  // byte at or above 0x80 leaves len at 0 and reads as U+FFFD after only that byte is consumed.
  if (b0 >= 0xC2 && b0 <= 0xDF)
    len = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF)
    len = 3;
  else if (b0 >= 0xF0 && b0 <= 0xF4)
    len = 4;
  if (len == 0) return replacement_character;
  std::string seq(1, static_cast<char>(b0));
  // peek comes before get, so a byte that is not a continuation stays in the stream for the next
  // call; a truncated sequence stops early.
  while (seq.size() < len) {
    const auto next = in.peek();
    if (traits::eq_int_type(next, traits::eof()) || (next & 0xC0) != 0x80) break;
    seq += traits::to_char_type(in.get());
  }
  std::size_t i = 0;
  const char32_t c = utf8_next(seq, i);
  // When utf8_next does not use every byte read (a short or ill-formed sequence), the result is
  // U+FFFD; the bytes read stay consumed either way.
  return i == seq.size() ? c : replacement_character;
}

void skip_line(std::istream& in) {
  // Discards everything up to and including the next newline, or to the end of input.
  in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

}  // namespace

// ---------------------------------------------------------------------------
// Gate lines.

std::string ascii_render_gate(const Arity& kinds, const Gate& gate) {
  return rendered([&](std::string& o) { append_ascii_gate(o, kinds, gate); });
}

void append_ascii_gate(std::string& o, const Arity& kinds, const Gate& gate) {
  append_gate(o, kinds, gate);
}

void update_wiretype(Arity& kinds, const Gate& gate) { update_kinds(kinds, gate); }
void update_wiretype(WireKinds& kinds, const Gate& gate) { update_kinds(kinds, gate); }

// The kinds are taken by value; the updated copy is returned and the caller's map is left alone.
Arity track_wiretype(Arity kinds, const Gate& gate) {
  update_wiretype(kinds, gate);
  return kinds;
}

// A Sink with no stream never writes in drain, so the whole gate list comes back as one string.
std::string ascii_render_gatelist(Arity kinds, const std::vector<Gate>& gates) {
  Sink s;
  write_gatelist(s, kinds, gates);
  return std::move(s.buffer);
}

std::string ascii_render_controls(const Arity& kinds, const Controls& controls) {
  return rendered([&](std::string& o) { append_controls(o, kinds, controls); });
}

std::string ascii_render_control(const Arity& kinds, const Signed& control) {
  return rendered([&](std::string& o) { append_control(o, kinds, control); });
}

std::string ascii_render_nocontrolflag(bool no_control) {
  return rendered([&](std::string& o) { append_nocontrol(o, no_control); });
}

std::string ascii_render_wiretype(Wiretype kind) { return string_of_wiretype(kind); }

std::string ascii_render_typeas(Wire wire, Wiretype kind) {
  return rendered([&](std::string& o) { append_typeas(o, wire, kind); });
}

std::string ascii_render_arity(std::string_view header, const Arity& arity) {
  return rendered([&](std::string& o) { append_arity(o, header, arity); });
}

std::string ascii_render_oarity(std::string_view header, const std::vector<Wire>& wires,
                                const Arity& arity) {
  return rendered([&](std::string& o) { append_oarity(o, header, wires, arity); });
}

std::string ascii_of_boxid(const BoxId& id) {
  return rendered([&](std::string& o) { append_boxid(o, id); });
}

// ---------------------------------------------------------------------------
// Documents.

std::string ascii_of_ocircuit(const OCircuit& circuit) {
  Sink s;
  write_ocircuit(s, circuit);
  return std::move(s.buffer);
}

std::string ascii_of_circuit(const Circuit& circuit) {
  Sink s;
  write_circuit(s, circuit);
  return std::move(s.buffer);
}

std::string ascii_of_subroutine(const BoxId& id, const TypedSubroutine& def) {
  Sink s;
  write_subroutine(s, id, def);
  return std::move(s.buffer);
}

std::string ascii_of_bcircuit(const BCircuit& circuit) {
  Sink s;
  write_bcircuit(s, circuit);
  return std::move(s.buffer);
}

void write_ascii_circuit(std::ostream& out, const Circuit& circuit) {
  // With the stream set, drain writes the text in chunks as the gates are rendered, and finish
  // writes the rest and flushes.
  Sink s{{}, &out};
  write_circuit(s, circuit);
  s.finish();
}

void write_ascii_bcircuit(std::ostream& out, const BCircuit& circuit) {
  // The check runs before the Sink exists, so an inconsistent subroutine throws before any text
  // reaches the stream.
  check_bcircuit(circuit);
  Sink s{{}, &out};
  write_bcircuit(s, circuit);
  s.finish();
}

// ---------------------------------------------------------------------------
// Dynamic runs.

WireKinds::WireKinds(const Arity& kinds) {
  for (const auto& [w, t] : kinds) set(w, t);
}

void WireKinds::set(Wire w, Wiretype t) {
  // Wires from 0 to dense_limit - 1 go into the dense_ vector; negative and larger wires go into
  // the sparse_ map.
  if (w >= 0 && w < dense_limit) {
    const auto i = static_cast<std::size_t>(w);
    // The vector at least doubles, capped at dense_limit: with size 4, setting wire 5 grows it to
    // max(6, 8) = 8 entries.
    if (i >= dense_.size())
      dense_.resize(
          std::min(std::max(i + 1, 2 * dense_.size()), std::size_t{dense_limit}));
    dense_[i] = t == Wiretype::Cbit ? cbit : qbit;
  } else {
    sparse_.insert_or_assign(w, t);
  }
}

AsciiRun::AsciiRun(Arity kinds, Namespace subroutines, std::ostream& out,
                   std::istream& in)
    : kinds_(kinds),
      subroutines_(std::move(subroutines)),
      out_(out),
      in_(in),
      line_flush_(&out == &std::cout && isatty(STDOUT_FILENO) == 1) {}

AsciiRun::~AsciiRun() = default;

void AsciiRun::write(const Gate& gate) {
  // Works like write_gatelist, but kinds_ persists between calls, so kinds set by one gate apply
  // to gates written later.
  append_gate(buffer_, kinds_, gate);
  buffer_ += '\n';
  update_kinds(kinds_, gate);
  drain();
}

bool AsciiRun::read(Wire wire) {
  // Everything the circuit printed so far is on the screen before the user
  // answers.
  buffer_ += "# Value of wire ";
  append_int(buffer_, wire);
  buffer_ += ": ";
  // The flush puts the prompt on screen before getBit waits for input.
  write_buffer(out_, buffer_, true);
  const bool b = getBit(in_, out_);
  // The answer is echoed as a comment line, so the output records each value that was read.
  buffer_ += b ? "# Value: True\n" : "# Value: False\n";
  drain();
  return b;
}

void AsciiRun::subroutine(const BoxId& id, const SharedSubroutine& def) {
  // The definition is recorded in subroutines_ through map_provide.
  map_provide(subroutines_, id, def);
}

void AsciiRun::finish() { write_buffer(out_, buffer_, true); }

void AsciiRun::salvage() noexcept {
  // Called while another error travels; a failure to write here is dropped so
  // that the first error is the one reported.
  try {
    // write_buffer is called without its flush, and the stream is flushed separately; a throw from
    // either is swallowed by the catch.
    write_buffer(out_, buffer_);
    out_.flush();
  } catch (...) {
  }
}

void AsciiRun::drain() {
  // On a terminal, every write flushes; otherwise text is written only once chunk_size has
  // gathered.
  if (line_flush_) {
    write_buffer(out_, buffer_, true);
  } else if (buffer_.size() >= chunk_size) {
    write_buffer(out_, buffer_);
  }
}

void print_dbcircuit_ascii(const ErrMsgFn&, const DBCircuit<Unit>& circuit,
                           std::ostream& out, std::istream& in) {
  // The Inputs line is written at once, without a flush, so it comes before the gate lines that
  // the run writes to the same stream. write_buffer empties the buffer, so the Outputs line and
  // the sections gathered by the run start a fresh buffer.
  Sink s{ascii_render_arity("Inputs", circuit.inputs), &out};
  write_buffer(out, s.buffer);
  auto [result, subroutines] =
      run_readwrite_ascii(circuit.inputs, circuit.stream, Namespace{}, out, in);
  append_arity(s.buffer, "Outputs", result.outputs);
  write_namespace(s, subroutines);
  s.finish();
}

bool getBit(std::istream& in, std::ostream& out) {
  for (;;) {
    // Reads one character at a time until a 0 or 1 is found; "1" gives true and "0" gives false.
    const auto c = next_char(in);
    if (!c) {
      if (in.bad()) throw Error("getBit: reading the input failed");
      throw Error("getBit: end of input while waiting for a bit (0 or 1)");
    }
    if (*c == U'1') return true;
    if (*c == U'0') return false;
    // "#" starts a comment, and the rest of its line is skipped without a new prompt.
    if (*c == U'#') {
      skip_line(in);
    } else if (!is_unicode_space(*c)) {
      skip_line(in);
      prompt("# Expecting 0 or 1. Please try again: ", out);
    }
  }
}

// The text is sanitized like other raw output and flushed straight away.
void prompt(std::string_view text, std::ostream& out) {
  std::string s;
  append_raw(s, text);
  write_buffer(out, s, true);
}

// ---------------------------------------------------------------------------
// dshow

std::string dshow_strip(std::string reversed) {
  // The input is reversed, so its leading zeros are the number's trailing decimals. A point is
  // dropped only when it is reached after them: "2.500" reversed is "005.2", giving "5.2", which
  // reads "2.5" once reversed again. "10.000" gives "01", which becomes "10" once reversed again.
  std::size_t i = 0;
  while (i < reversed.size() && reversed[i] == '0') ++i;
  if (i < reversed.size() && reversed[i] == '.') ++i;
  reversed.erase(0, i);
  return reversed;
}

std::string dshow(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  // Magnitudes of at least 0.01 use fixed notation with three decimals, then the trailing zeros
  // are stripped: 3.14159 becomes "3.142". Smaller values, zero included, take the scientific
  // branch.
  if (std::fabs(x) >= 0.01) {
    // Up to 309 integer digits, the point and three decimals.
    std::array<char, 330> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x,
                                 std::chars_format::fixed, 3);
    std::string s(buf.data(), r.ptr);
    std::reverse(s.begin(), s.end());
    s = dshow_strip(std::move(s));
    std::reverse(s.begin(), s.end());
    return s;
  }
  // d.de(+|-)xx, rewritten with a plain integer exponent.
  std::array<char, 32> buf;
  // One decimal in scientific form: 0.005 gives "5.0e-03", which is rewritten as "5.0e-3"; zero
  // gives "0.0e0".
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x,
                               std::chars_format::scientific, 1);
  const std::string_view s(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
  const std::size_t epos = s.find('e');
  std::string_view es = s.substr(epos + 1);
  // from_chars for an int accepts a leading "-" but not "+", so a "+" is removed first; "+00"
  // becomes "00", which reads as 0.
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  int e10 = 0;
  std::from_chars(es.data(), es.data() + es.size(), e10);
  std::string out(s.substr(0, epos));
  out += 'e';
  append_int(out, e10);
  return out;
}

}  // namespace zemble
