#include "zemble/qasm/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <ostream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "decomposition.hpp"
#include "program_writer.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble::qasm {

namespace {

// The writer's own gates (the x around a negative control, the p of a
// controlled phase) are spelled as the table spells them.
std::string spelling(std::string_view row, bool rotation, int controls) {
  return qasm_name(row, rotation, controls);
}

// The bit flip of a qubit, as the table spells it.
std::string flip(const std::string& qubit) {
  static const std::string x = spelling(gate_names::qnot, false, 0);
  return x + " " + qubit;
}

// Whether a comment is a register declaration that the reader keeps.
bool is_declaration(const Comment& c) { return register_declaration(c).has_value(); }

// The register of a labelled wire's element and its index (the labels the
// writer keeps name elements).
std::pair<std::string_view, std::int64_t> element_of(std::string_view label) {
  const auto e = register_element(label);
  return {e->name, e->index};
}

// The gate as messages name it: its own name where it has one.
std::string gate_description(const Gate& g) {
  if (const auto* q = std::get_if<QGate>(&g))
    return "gate \"" + utf8_sanitize(q->name) + "\"";
  if (const auto* r = std::get_if<QRot>(&g))
    return "rotation \"" + utf8_sanitize(r->name) + "\"";
  if (const auto* c = std::get_if<Subroutine>(&g))
    return "the call of " + string_of_boxid((*c)->subroutine);
  return std::string("a ") + gate_kind_name(g);
}

}  // namespace

std::string real_text(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  std::string s(buf, end);
  const auto e = s.find('e');
  if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
  return s;
}

// Whether every control on a qubit (a wire not known as a bit) is positive.
bool positive_qubit_controls(const std::map<Wire, Wiretype>& kinds,
                             const Controls& controls) {
  for (const Signed& c : controls) {
    auto k = kinds.find(c.value);
    if ((k == kinds.end() || k->second == Wiretype::Qbit) && !c.sign) return false;
  }
  return true;
}

std::string Writer::qubit(Scope& s, Wire w) {
  if (!s.main) {
    auto it = s.formals.find(w);
    if (it == s.formals.end()) {
      no_form(s,
              "wire " + std::to_string(w) + ", which is not an input of the subroutine,");
    }
    return it->second;
  }
  if (auto it = qubit_name_.find(w); it != qubit_name_.end()) return it->second;
  generated_qubits_ = true;
  return element_text(qubit_register_, w);
}

// An unlabelled bit wire w is the register c<w> of one element (with '_'
// appended while that name is declared otherwise); a labelled one is its
// register element. The result is the register's name.
std::string Writer::bit(Scope& s, Wire w) {
  if (!s.main) no_form(s, "a bit wire inside a subroutine");
  if (auto it = bit_name_.find(w); it != bit_name_.end()) return it->second;
  bits_.insert(w);
  std::string name = "c" + std::to_string(w);
  while (registers_.count(name)) name += '_';
  return name;
}

// The element of a measured list that the measurement of wire w (gates[i],
// the main circuit's gate number main_.gate) writes, when it is one; the
// list's register grows with each of its measurements.
const std::string* Writer::list_element(const std::vector<Gate>& gates, std::size_t i,
                                        Wire w) {
  const std::size_t number = main_.gate;
  if (lists_.empty() || lists_.back().next != number) {
    // A list begins where a measurement is followed by another of a qubit
    // without a label.
    if (lone_lists_.count(number) || i + 1 >= gates.size()) return nullptr;
    const auto* next = std::get_if<QMeas>(&gates[i + 1]);
    if (!next || label_at(gates, i + 2, next->wire)) return nullptr;
    std::string name = "c";
    while (registers_.count(name) || used_names_.count(name)) name += '_';
    lists_.push_back({name, 0, number, number});
  }
  MeasuredList& l = lists_.back();
  const std::string element = element_text(l.name, l.size++);
  registers_[l.name] = {false, l.size};
  l.next = number + 1;
  list_of_wire_[w] = lists_.size() - 1;
  return &(bit_name_[w] = element);
}

// Whether a condition reads bits of measured lists that it cannot name as
// whole registers: those lists are then written bit by bit in another pass.
bool Writer::lone_bits(const std::vector<Signed>& bits) {
  bool lone = false;
  for (const Signed& b : bits) {
    if (auto it = list_of_wire_.find(b.value); it != list_of_wire_.end()) {
      lone_lists_.insert(lists_[it->second].first);
      lone = again_ = true;
    }
  }
  return lone;
}

// The "if (...) " of gates controlled by bits: all the elements of one
// register, with the value the signs give, or one unlabelled bit.
std::string Writer::condition(Scope& s, const std::vector<Signed>& bits,
                              const std::string& what) {
  if (bits.empty()) return "";
  if (bits.size() == 1 && !bit_name_.count(bits[0].value)) {
    return "if (" + bit(s, bits[0].value) + " == " + (bits[0].sign ? "1" : "0") + ") ";
  }
  std::string_view reg;
  mpz_class value = 0;
  std::set<std::int64_t> seen;
  for (const Signed& b : bits) {
    auto it = bit_name_.find(b.value);
    if (it == bit_name_.end()) no_form(s, what + " with more than one control on bits");
    const auto [r, index] = element_of(it->second);
    if (!reg.empty() && r != reg) {
      if (lone_bits(bits)) return "if (" + std::string(r) + " == 0) ";  // written again
      no_form(s, what + " with controls on bits of several registers");
    }
    reg = r;
    seen.insert(index);
    if (b.sign) mpz_setbit(value.get_mpz_t(), static_cast<mp_bitcnt_t>(index));
  }
  const auto declared = registers_.find(std::string(reg));
  if (declared == registers_.end() ||
      static_cast<std::int64_t>(seen.size()) != declared->second.second ||
      seen.size() != bits.size()) {
    if (lone_bits(bits)) return "if (" + std::string(reg) + " == 0) ";  // written again
    no_form(s, what + " with controls on some bits of register " + std::string(reg));
  }
  return "if (" + std::string(reg) + " == " + value.get_str() + ") ";
}

// Takes a register declaration (its labels name the qubits' wires).
void Writer::declare(const RegisterDeclaration& d) {
  if (registers_.emplace(d.name, std::make_pair(d.quantum, d.size)).second)
    declarations_.push_back(d);
}

// Takes the labels of a comment without text ("c[1]" on a wire: the wire
// now holds that element); false when it is not such a comment.
bool Writer::apply_labels(const Comment& c) {
  if (!is_declaration(c) && !is_element_label(c)) return false;
  for (const auto& [w, name] : c.labels) {
    const auto e = register_element(name);
    if (!e || !registers_.count(std::string(e->name))) return false;
  }
  for (const auto& [w, name] : c.labels) {
    const bool quantum = registers_.at(std::string(element_of(name).first)).first;
    (quantum ? qubit_name_ : bit_name_)[w] = name;
    if (quantum) collapsed_on_.erase(name);
  }
  return true;
}

// The element that a label comment at gates[j] gives wire w, if there is one.
const std::string* Writer::label_at(const std::vector<Gate>& gates, std::size_t j,
                                    Wire w) {
  if (j >= gates.size()) return nullptr;
  const auto* c = std::get_if<Comment>(&gates[j]);
  if (!c || !is_element_label(*c)) return nullptr;
  for (const auto& [lw, name] : c->labels) {
    if (lw == w) return &name;
  }
  return nullptr;
}

// Writes head on the targets with the gate's controls: the first
// `wanted_quantum_controls` positive qubit controls are arguments of the
// standard gate (written before the targets); negative ones are turned
// positive by x gates around the gate; one bit control becomes an if.
void Writer::controlled(Scope& s, const std::string& head,
                        const std::vector<Wire>& targets, const Controls& controls,
                        int wanted_quantum_controls, const std::string& what) {
  std::vector<Signed> quantum;
  std::vector<Signed> classical;
  for (const Signed& c : controls) {
    auto k = s.kinds.find(c.value);
    if (k != s.kinds.end() && k->second == Wiretype::Cbit) {
      classical.push_back(c);
    } else {
      quantum.push_back(c);
    }
  }
  std::string text;
  if (v3_ && static_cast<int>(quantum.size()) > wanted_quantum_controls) {
    // The controls the spelling does not take are modifiers, first among
    // the arguments: "ctrl(2) @ negctrl @ h a, b, c, t".
    const std::size_t extra =
        quantum.size() - static_cast<std::size_t>(wanted_quantum_controls);
    for (std::size_t i = 0; i < extra;) {
      std::size_t j = i;
      while (j < extra && quantum[j].sign == quantum[i].sign) ++j;
      text += quantum[i].sign ? "ctrl" : "negctrl";
      if (j - i > 1) text += "(" + std::to_string(j - i) + ")";
      text += " @ ";
      i = j;
    }
  } else if (static_cast<int>(quantum.size()) != wanted_quantum_controls) {
    no_form(s, what + " with " + std::to_string(quantum.size()) + " qubit controls");
  }
  const std::string cond = condition(s, classical, what);
  const std::size_t flipped_from =
      quantum.size() - static_cast<std::size_t>(wanted_quantum_controls);
  for (std::size_t i = v3_ ? flipped_from : 0; i < quantum.size(); ++i) {
    if (!quantum[i].sign) line(s, "", flip(qubit(s, quantum[i].value)));
  }
  text += head;
  bool first = true;
  auto arg = [&](Wire w) {
    text += first ? " " : ",";
    first = false;
    text += qubit(s, w);
  };
  for (const Signed& c : quantum) arg(c.value);
  for (Wire t : targets) arg(t);
  line(s, cond, text);
  for (std::size_t i = v3_ ? flipped_from : 0; i < quantum.size(); ++i) {
    if (!quantum[i].sign) line(s, "", flip(qubit(s, quantum[i].value)));
  }
}

// Writes a one-target gate that no OpenQASM 2 name takes with its qubit
// controls as the standard gates of decompose_controlled, after a comment
// that names it; negative controls are turned positive by x gates around it,
// and bit controls make every gate of it conditional. False, writing
// nothing, when it has no such decomposition.
bool Writer::decomposed(Scope& s, const GateMatrix& u, Wire target,
                        const Controls& controls, const std::string& what) {
  std::vector<Signed> quantum, classical;
  for (const Signed& c : controls) {
    auto k = s.kinds.find(c.value);
    (k != s.kinds.end() && k->second == Wiretype::Cbit ? classical : quantum)
        .push_back(c);
  }
  const auto steps = decompose_controlled(u, static_cast<int>(quantum.size()));
  if (!steps) return false;
  const std::string cond = condition(s, classical, what);
  std::vector<std::string> names;
  for (const Signed& c : quantum) names.push_back(qubit(s, c.value));
  names.push_back(qubit(s, target));
  *s.out += std::string(s.main ? "" : "  ") + "// " + what + " with " +
            std::to_string(quantum.size()) + " qubit controls, decomposed\n";
  for (std::size_t k = 0; k < quantum.size(); ++k)
    if (!quantum[k].sign) line(s, "", flip(names[k]));
  for (const Step& step : *steps) {
    std::string text = step.name;
    if (step.parameter) text += "(" + real_text(*step.parameter) + ")";
    for (std::size_t k = 0; k < step.qubits.size(); ++k)
      text += (k ? "," : " ") + names[static_cast<std::size_t>(step.qubits[k])];
    line(s, cond, text);
  }
  for (std::size_t k = 0; k < quantum.size(); ++k)
    if (!quantum[k].sign) line(s, "", flip(names[k]));
  return true;
}

void Writer::write_gate(Scope& s, const std::vector<Gate>& gates, std::size_t& i) {
  const Gate& gate = gates[i];
  const std::size_t first = i;
  const std::vector<Wire> wires = wires_of_gate(gate);
  if (s.main) {
    // Main-circuit wires are elements of registers numbered 0..wire_count-1.
    for (Wire w : wires) {
      if (!main_wire_ok(w)) {
        no_form(s, gate_description(gate) + " on wire " + std::to_string(w) +
                       ", outside the circuit's wires 0.." +
                       std::to_string(wire_count_ - 1) + ",");
      }
    }
  }
  std::visit(
      Overload{
          [&](const QGate& g) {
            const std::string what = "gate \"" + utf8_sanitize(g.name) + "\"";
            if (!g.generalized_controls.empty())
              no_form(s, what + " with generalized controls");
            int qc = 0;
            for (const Signed& c : g.controls) {
              auto k = s.kinds.find(c.value);
              if (k == s.kinds.end() || k->second == Wiretype::Qbit) ++qc;
            }
            // A kept OpenQASM gate has no inverted spelling: written inverted only when
            // it is its own inverse.
            const auto r = resolve_gate(g.name, false, 0);
            const GateMeaning* row = r ? r->meaning : nullptr;
            const bool kept = row && row->origin == Origin::OpenQasm;
            const bool inverse = g.inverse && row && !row->own_inverse;
            // OpenQASM 3 says what has no spelling with modifiers: the
            // inverse, and controls beyond the spelling's (all of them when
            // some are negative).
            std::string modifiers;
            const QasmSpelling* sp = nullptr;
            if (row && v3_) {
              const bool positive = positive_qubit_controls(s.kinds, g.controls);
              for (const bool inv : {inverse && !kept, false}) {
                for (const int spelled : {positive ? qc : 0, 0}) {
                  if (!sp && (sp = qasm_spelling_of(*row, spelled, inv))) {
                    if (inverse && !inv) modifiers = "inv @ ";
                    qc = spelled;
                  }
                }
              }
            } else if (row) {
              sp = qasm_spelling_of(*row, qc, inverse && !kept);
            }
            if (sp && row->targets == static_cast<int>(g.targets.size())) {
              if (kept && inverse && !v3_) no_form(s, "the inverse of " + what);
              for (int k = 0; k < r->count; ++k) {
                const double p = r->values[static_cast<std::size_t>(k)];
                if (!std::isfinite(p))
                  no_form(s, what + " with parameter " + num_text(p));
              }
              std::string text = modifiers + std::string(sp->name);
              if (r->count) {
                text += '(';
                for (int k = 0; k < r->count; ++k)
                  text +=
                      (k ? "," : "") + real_text(r->values[static_cast<std::size_t>(k)]);
                text += ')';
              }
              controlled(s, text, g.targets, g.controls, qc, what);
              return;
            }
            if (r && row->targets == 1 && g.targets.size() == 1 &&
                decomposed(s, g.inverse ? adjoint(r->unitary()) : r->unitary(),
                           g.targets[0], g.controls, what))
              return;
            if (!r && opaque(s, g.name, nullptr, g.targets, g.controls, qc, g.inverse, what))
              return;
            no_form(s, what + (g.inverse ? " (inverted)" : "") + " on " +
                           std::to_string(g.targets.size()) + " targets with " +
                           std::to_string(qc) + " qubit controls");
          },
          [&](const QRot& g) {
            const std::string what = "rotation \"" + utf8_sanitize(g.name) + "\"";
            if (!g.generalized_controls.empty())
              no_form(s, what + " with generalized controls");
            if (!std::isfinite(g.parameter))
              no_form(s, what + " with parameter " + num_text(g.parameter));
            int qc = 0;
            for (const Signed& c : g.controls) {
              auto k = s.kinds.find(c.value);
              if (k == s.kinds.end() || k->second == Wiretype::Qbit) ++qc;
            }
            std::string_view name = g.name;
            double t = g.inverse ? -g.parameter : g.parameter;
            if (name == gate_names::exp_z) {
              name = gate_names::rotation_z;
              t *= 2;
            } else if (name == gate_names::phase_2pi_over) {
              name = gate_names::phase_shift;
              t = (g.inverse ? -2 : 2) * std::numbers::pi / g.parameter;
            }
            const GateMeaning* row = find_gate_meaning(name, true);
            const QasmSpelling* sp = row ? qasm_spelling_of(*row, qc, false) : nullptr;
            if (v3_ && row) {
              const bool positive = positive_qubit_controls(s.kinds, g.controls);
              if (!sp || !positive) {
                sp = qasm_spelling_of(*row, 0, false);
                qc = 0;
              }
            }
            if (!sp || row->targets != static_cast<int>(g.targets.size())) {
              if (row && row->targets == 1 && g.targets.size() == 1 &&
                  decomposed(s, resolve_gate(name, true, t)->unitary(), g.targets[0],
                             g.controls, what))
                return;
              if (!row && opaque(s, g.name, &g.parameter, g.targets, g.controls, qc,
                                 g.inverse, what))
                return;
              no_form(s, what + " on " + std::to_string(g.targets.size()) +
                             " targets with " + std::to_string(qc) + " qubit controls");
            }
            controlled(s, std::string(sp->name) + "(" + real_text(t) + ")", g.targets,
                       g.controls, qc, what);
          },
          [&](const GPhase& g) {
            if (!std::isfinite(g.t)) no_form(s, "a global phase of " + num_text(g.t));
            if (v3_) {
              // Under a controlled call, a phase in a body is observable.
              controlled(s, "gphase(" + real_text(std::numbers::pi * g.t) + ")", {},
                         g.controls, 0, "a global phase");
              return;
            }
            if (g.controls.empty()) {
              *s.out += (s.main ? "// global phase exp(" : "  // global phase exp(") +
                        real_text(g.t) + " i pi)\n";
              return;
            }
            // A controlled phase is a phase shift on one of its controls.
            Signed first = g.controls[0];
            Controls rest(g.controls.begin() + 1, g.controls.end());
            int qc = 0;
            for (const Signed& c : rest) {
              auto k = s.kinds.find(c.value);
              if (k == s.kinds.end() || k->second == Wiretype::Qbit) ++qc;
            }
            auto k = s.kinds.find(first.value);
            if (k != s.kinds.end() && k->second == Wiretype::Cbit) {
              no_form(s, "a global phase controlled by a bit");
            }
            if (qc > 1) {
              // The phase on the first control, under the others.
              GateMatrix phase;
              phase.entries[0] = 1.0;
              phase.entries[3] = std::polar(1.0, std::numbers::pi * g.t);
              if (!first.sign) line(s, "", flip(qubit(s, first.value)));
              if (!decomposed(s, phase, first.value, rest, "a global phase"))
                no_form(s, "a global phase with more than two qubit controls");
              if (!first.sign) line(s, "", flip(qubit(s, first.value)));
              return;
            }
            if (!first.sign) line(s, "", flip(qubit(s, first.value)));
            controlled(s,
                       spelling(gate_names::phase_shift, true, qc) + "(" +
                           real_text(std::numbers::pi * g.t) + ")",
                       {first.value}, rest, qc, "a global phase");
            if (!first.sign) line(s, "", flip(qubit(s, first.value)));
          },
          [&](const CNot&) { no_form(s, "a classical not"); },
          [&](const CGate& g) {
            no_form(s, "classical gate \"" + utf8_sanitize(g.name) + "\"");
          },
          [&](const CGateInv& g) {
            no_form(s, "classical gate \"" + utf8_sanitize(g.name) + "\" (inverted)");
          },
          [&](const CSwap&) { no_form(s, "a classical swap"); },
          [&](const QPrep&) { no_form(s, "a preparation of a qubit from a bit"); },
          [&](const QUnprep&) { no_form(s, "an unpreparation"); },
          [&](const QInit& g) {
            // A labelled new qubit takes the place of an earlier one: a reset.
            const std::string* element =
                s.main ? label_at(gates, i + 1, g.wire) : nullptr;
            if (element) qubit_name_[g.wire] = *element;
            const std::string q = qubit(s, g.wire);
            if (element || s.seen.count(g.wire)) line(s, "", "reset " + q);
            if (g.value) line(s, "", flip(q));
          },
          [&](const CInit& g) {
            // The copy of a measured bit into a new qubit: CInit 0, CNot from
            // the bit, Prep; written as a qubit set to the bit's value.
            if (const auto copied = bit_copy_at(gates, i)) {
              const Wire from = *copied;
              const std::string* element = label_at(gates, i + 3, g.wire);
              if (element) {
                qubit_name_[g.wire] = *element;
                // The element measured into that bit and not used since
                // is still in the measured state: nothing to write.
                auto held = collapsed_on_.find(*element);
                if (held != collapsed_on_.end() && held->second == from) {
                  collapsed_on_.erase(held);
                  s.seen.insert(g.wire);
                  s.kinds[g.wire] = Wiretype::Qbit;
                  i += 2;
                  return;
                }
              }
              const std::string q = qubit(s, g.wire);
              if (element || s.seen.count(g.wire)) line(s, "", "reset " + q);
              line(s, condition(s, {{from, true}}, "the preparation of a qubit"),
                   flip(q));
              s.seen.insert(g.wire);
              s.kinds[g.wire] = Wiretype::Qbit;
              i += 2;
              return;
            }
            no_form(s, "an initialisation of a bit");
          },
          [&](const QTerm&) {},
          [&](const CTerm&) {},
          [&](const QMeas& g) {
            const std::string q = qubit(s, g.wire);
            const std::string* element =
                s.main ? label_at(gates, i + 1, g.wire) : nullptr;
            if (!element && s.main && dropped_at_.count(i) && !bit_name_.count(g.wire)) {
              line(s, "", "measure " + q);  // the result is dropped
            } else {
              if (element) bit_name_[g.wire] = *element;
              if (!element && s.main) {
                element = list_element(gates, i, g.wire);
                // A wire measured alone holds no element of an earlier list.
                if (!element && list_of_wire_.erase(g.wire)) bit_name_.erase(g.wire);
              }
              line(s, "",
                   "measure " + q + " -> " +
                       (element ? *element : element_text(bit(s, g.wire), 0)));
            }
            if (auto it = qubit_name_.find(g.wire); it != qubit_name_.end()) {
              collapsed_on_[it->second] = g.wire;
              qubit_name_.erase(it);
            }
          },
          [&](const QDiscard&) {},
          [&](const CDiscard&) {},
          [&](const DTerm&) {},
          [&](const Subroutine& g) { write_call(s, *g); },
          [&](const Comment& g) {
            if (s.main && apply_labels(g)) return;
            if (is_barrier(g)) {
              if (s.main) {
                std::string args;
                for (const auto& d : declarations_) {
                  if (d.quantum) args += (args.empty() ? "" : ",") + d.name;
                }
                if (args.empty() && wire_count_ != 0) {
                  args = qubit_register_;
                  generated_qubits_ = true;
                }
                if (!args.empty()) line(s, "", "barrier " + args);
              } else {
                std::string args;
                for (const auto& [w, name] : s.formals)
                  args += (args.empty() ? "" : ",") + name;
                line(s, "", "barrier " + args);
              }
              return;
            }
            std::string text;
            for (char c : utf8_sanitize(g.text))
              text += (c == '\n' || c == '\r') ? ' ' : c;
            *s.out += (s.main ? "// " : "  // ") + text + "\n";
          },
      },
      gate);
  const Gate& last = gates[i];
  const GateArity arity = gate_arity(last);
  for (const auto& [w, kind] : arity.in) s.kinds.erase(w);
  for (const auto& [w, kind] : arity.out) s.kinds[w] = kind;
  for (Wire w : i == first ? wires : wires_of_gate(last)) s.seen.insert(w);
}

void Writer::start(std::string* body) {
  main_.where = "main circuit";
  main_.out = body;
  while (registers_.count(qubit_register_)) qubit_register_ += '_';
  for (const auto& [w, kind] : inputs_) {
    if (!main_wire_ok(w)) {
      throw Error("write_qasm: main circuit: input wire " + std::to_string(w) +
                  " is outside the circuit's wires 0.." +
                  std::to_string(wire_count_ - 1));
    }
    main_.kinds.emplace(w, kind);
    main_.seen.insert(w);
  }
}

void Writer::main_gate(const std::vector<Gate>& gates, std::size_t& i,
                       std::size_t number) {
  main_.gate = number;
  write_gate(main_, gates, i);
}

std::string Writer::head() {
  // An input bit is declared even when no gate uses it, unless it is a
  // register element.
  for (const auto& [w, kind] : inputs_) {
    if (kind == Wiretype::Cbit && !bit_name_.count(w)) bits_.insert(w);
  }
  if (generated_qubits_ && wire_count_ > max_register_elements)
    throw Error("write_qasm: the circuit's wires 0.." + std::to_string(wire_count_ - 1) +
                " would need a register of " + std::to_string(wire_count_) +
                " qubits, more than the " + std::to_string(max_register_elements) +
                " a register may hold");
  // A register of n qubits is declared "qubit[n] q;" in OpenQASM 3, of bits
  // "bit[n] c;"; "qreg q[n];" and "creg c[n];" in OpenQASM 2.
  const auto declared = [this](const RegisterDeclaration& d) {
    if (!v3_) return declaration_text(d) + ";\n";
    return std::string(d.quantum ? "qubit[" : "bit[") + std::to_string(d.size) + "] " +
           d.name + ";\n";
  };
  std::string text = v3_ ? "OPENQASM 3.0;\ninclude \"stdgates.inc\";\n"
                         : "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";
  for (const RegisterDeclaration& d : declarations_) text += declared(d);
  if (generated_qubits_) text += declared({true, qubit_register_, wire_count_});
  for (const MeasuredList& l : lists_) text += declared({false, l.name, l.size});
  for (Wire w : bits_) text += declared({false, bit(main_, w), 1});
  return text + definitions_;
}

void Writer::find_dropped_results(const std::vector<Gate>& gates, const Arity& outputs) {
  // The CNots of copies of bits into qubits.
  std::vector<bool> copy(gates.size(), false);
  for (std::size_t i = 0; i + 1 < gates.size(); ++i) {
    if (std::holds_alternative<CInit>(gates[i]) && bit_copy_at(gates, i))
      copy[i + 1] = true;
  }
  // Backwards: the wires that gates after this one read (of the wire's
  // life that this gate sees), and the outputs.
  std::unordered_set<Wire> read;
  for (const auto& [w, kind] : outputs) read.insert(w);
  for (std::size_t i = gates.size(); i-- > 0;) {
    const Gate& g = gates[i];
    // A comment never acts on a wire (a label names it).
    if (copy[i] || annotation(g) || std::holds_alternative<CDiscard>(g)) continue;
    if (const auto* m = std::get_if<QMeas>(&g)) {
      if (!read.count(m->wire)) dropped_at_.insert(i);
      read.erase(m->wire);  // before, the wire is a qubit
    } else if (const auto* q = std::get_if<QInit>(&g)) {
      read.erase(q->wire);  // before, the wire is another's or none
    } else if (const auto* c = std::get_if<CInit>(&g)) {
      read.erase(c->wire);
    } else {
      for (Wire w : wires_of_gate(g)) read.insert(w);
    }
  }
}

void Writer::declare_register(const Comment& c) {
  if (const auto d = register_declaration(c)) declare(*d);
}

}  // namespace zemble::qasm
