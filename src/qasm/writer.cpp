#include "zemble/qasm/writer.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <ostream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "gates.hpp"
#include "zemble/services.hpp"
#include "zemble/text.hpp"

namespace zemble {

namespace {

using qasm::StdGate;
using qasm::StdKind;

// A real number in OpenQASM syntax: the shortest digits that read back to
// the same double, with a decimal point before any exponent.
std::string real_text(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  std::string s(buf, end);
  const auto e = s.find('e');
  if (e != std::string::npos && s.find('.') == std::string::npos) s.insert(e, ".0");
  return s;
}

bool self_inverse_name(std::string_view n) {
  return n == "not" || n == "X" || n == "Y" || n == "Z" || n == "H" || n == "swap" ||
         n == "id";
}

// The standard gate for our gate name, inverse flag and number of controls.
const StdGate* std_for(std::string_view name, StdKind kind, bool inverse, int controls) {
  if (name == "X") name = "not";
  if (kind == StdKind::Named && self_inverse_name(name)) inverse = false;
  const auto table = qasm::std_gates();
  // Later entries are the lower-case names (cx after CX, p after u1).
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    if (it->kind == kind && it->ours == name && it->inverse == inverse &&
        it->controls == controls) {
      return &*it;
    }
  }
  return nullptr;
}

// A kept name with its parameters, "u3(0.5,1,2)": the name and the checked
// parameter texts; nothing when the name is not of that form.
bool split_kept(std::string_view name, std::string_view& head,
                std::vector<double>& params) {
  const auto open = name.find('(');
  if (open == std::string_view::npos || name.back() != ')') return false;
  head = name.substr(0, open);
  std::string_view rest = name.substr(open + 1, name.size() - open - 2);
  params.clear();
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    double v = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    if (item.empty() || ec != std::errc() || ptr != item.data() + item.size())
      return false;
    params.push_back(v);
    if (comma == std::string_view::npos) return true;
    rest = rest.substr(comma + 1);
  }
}

class Writer {
 public:
  explicit Writer(const BCircuit& bc) : bc_(bc) {}
  std::string run();

 private:
  struct Scope {
    std::string where;  // "main circuit" or "subroutine f, shape s"
    bool main = true;
    std::unordered_map<Wire, std::string> formals;  // in a definition
    std::map<Wire, Wiretype> kinds;                 // wire kinds along the circuit
    std::unordered_set<Wire> seen;                  // wires used so far
    std::string* out = nullptr;
    std::size_t gate = 0;
  };

  [[noreturn]] void no_form(const Scope& s, const std::string& what) const {
    throw Error("write_qasm: " + s.where + ", gate " + std::to_string(s.gate + 1) + ": " +
                what + " has no OpenQASM 2 form");
  }
  std::string qubit(Scope& s, Wire w) const;
  std::string bit(Scope& s, Wire w);
  void line(Scope& s, const std::string& condition, const std::string& text) const {
    *s.out += s.main ? "" : "  ";
    *s.out += condition;
    *s.out += text;
    *s.out += ";\n";
  }
  void controlled(Scope& s, const std::string& head, const std::vector<Wire>& targets,
                  const Controls& controls, int wanted_quantum_controls,
                  const std::string& what);
  void write_gate(Scope& s, const std::vector<Gate>& gates, std::size_t& i);
  void write_call(Scope& s, const SubroutineCall& call);
  const std::string& definition_name(const BoxId& id);
  void define(const BoxId& id);

  const BCircuit& bc_;
  std::set<Wire> bits_;  // main-circuit wires that are bits at some point
  std::map<BoxId, std::string> def_names_;
  std::set<std::string> used_names_;
  std::string definitions_;
  std::set<BoxId> defined_;
};

std::string Writer::qubit(Scope& s, Wire w) const {
  if (!s.main) {
    auto it = s.formals.find(w);
    if (it == s.formals.end()) {
      no_form(s,
              "wire " + std::to_string(w) + ", which is not an input of the subroutine,");
    }
    return it->second;
  }
  return "q[" + std::to_string(w) + "]";
}

std::string Writer::bit(Scope& s, Wire w) {
  if (!s.main) no_form(s, "a bit wire inside a subroutine");
  bits_.insert(w);
  return "c" + std::to_string(w);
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
  if (static_cast<int>(quantum.size()) != wanted_quantum_controls) {
    no_form(s, what + " with " + std::to_string(quantum.size()) + " qubit controls");
  }
  if (classical.size() > 1) no_form(s, what + " with more than one control on bits");
  std::string condition;
  if (!classical.empty()) {
    condition = "if (" + bit(s, classical[0].value) +
                " == " + (classical[0].sign ? "1" : "0") + ") ";
  }
  for (const Signed& c : quantum) {
    if (!c.sign) line(s, "", "x " + qubit(s, c.value));
  }
  std::string text = head;
  bool first = true;
  auto arg = [&](Wire w) {
    text += first ? " " : ",";
    first = false;
    text += qubit(s, w);
  };
  for (const Signed& c : quantum) arg(c.value);
  for (Wire t : targets) arg(t);
  line(s, condition, text);
  for (const Signed& c : quantum) {
    if (!c.sign) line(s, "", "x " + qubit(s, c.value));
  }
}

const std::string& Writer::definition_name(const BoxId& id) {
  auto it = def_names_.find(id);
  if (it != def_names_.end()) return it->second;
  std::string base;
  for (char c : id.name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_';
    base += ok ? c : '_';
  }
  if (base.empty() || !(base[0] >= 'a' && base[0] <= 'z')) base = "g_" + base;
  static const std::set<std::string> reserved = {
      "OPENQASM", "include", "qreg", "creg", "gate", "opaque", "measure",
      "reset",    "barrier", "if",   "pi",   "sin",  "cos",    "tan",
      "exp",      "ln",      "sqrt", "q",    "U",    "CX"};
  std::string name = base;
  for (int n = 2; reserved.count(name) || used_names_.count(name) ||
                  qasm::find_std_gate(name, true) ||
                  (name.size() > 1 && name[0] == 'c' &&
                   std::isdigit(static_cast<unsigned char>(name[1])));
       ++n) {
    name = base + "_" + std::to_string(n);
  }
  used_names_.insert(name);
  return def_names_.emplace(id, name).first->second;
}

// Writes the definition of a subroutine and, before it, those of the
// subroutines its body calls; an explicit stack, no recursion.
void Writer::define(const BoxId& root) {
  std::vector<std::pair<BoxId, bool>> stack{{root, false}};
  std::set<BoxId> on_stack;
  while (!stack.empty()) {
    auto [id, expanded] = stack.back();
    stack.pop_back();
    if (defined_.count(id)) continue;
    auto it = bc_.subroutines.find(id);
    if (it == bc_.subroutines.end()) {
      throw Error("write_qasm: subroutine " + string_of_boxid(id) + " is not defined");
    }
    const TypedSubroutine& def = *it->second;
    if (!expanded) {
      if (on_stack.count(id)) {
        throw Error("write_qasm: subroutine " + string_of_boxid(id) + " calls itself");
      }
      on_stack.insert(id);
      stack.push_back({id, true});
      for (const Gate& g : def.body.circuit.gates) {
        if (auto* call = std::get_if<Subroutine>(&g)) {
          const BoxId& callee = (*call)->subroutine;
          if (!defined_.count(callee)) stack.push_back({callee, false});
        }
      }
      continue;
    }
    on_stack.erase(id);
    defined_.insert(id);
    Scope s;
    s.where = "subroutine " + string_of_boxid(id);
    s.main = false;
    const OCircuit& body = def.body;
    if (body.input_wires != body.output_wires || body.input_wires.empty()) {
      throw Error(
          "write_qasm: " + s.where +
          ": a subroutine whose outputs are not its inputs has no OpenQASM 2 form");
    }
    std::string head = "gate " + definition_name(id) + " ";
    for (std::size_t i = 0; i < body.input_wires.size(); ++i) {
      const Wire w = body.input_wires[i];
      auto k = body.circuit.inputs.find(w);
      if (k == body.circuit.inputs.end() || k->second != Wiretype::Qbit) {
        throw Error("write_qasm: " + s.where +
                    ": an input that is not a qubit has no OpenQASM 2 form");
      }
      s.formals.emplace(w, "a" + std::to_string(i));
      s.kinds.emplace(w, Wiretype::Qbit);
      head += (i ? "," : "") + s.formals[w];
    }
    std::string text = head + " {\n";
    s.out = &text;
    const auto& gates = body.circuit.gates;
    for (std::size_t i = 0; i < gates.size(); ++i) {
      s.gate = i;
      const Gate& g = gates[i];
      if (!std::holds_alternative<QGate>(g) && !std::holds_alternative<QRot>(g) &&
          !std::holds_alternative<GPhase>(g) && !std::holds_alternative<Comment>(g) &&
          !std::holds_alternative<Subroutine>(g)) {
        no_form(s, std::string("a ") + gate_kind_name(g) + " inside a subroutine");
      }
      write_gate(s, gates, i);
    }
    text += "}\n";
    definitions_ += text;
  }
}

void Writer::write_call(Scope& s, const SubroutineCall& call) {
  const std::string what = "the call of " + string_of_boxid(call.subroutine);
  if (call.inverse) no_form(s, "the inverted " + what.substr(4));
  if (call.input_wires != call.output_wires) {
    no_form(s, what + ", whose outputs are not its inputs,");
  }
  if (call.repetitions.count < 0 || call.repetitions.count > 1000000) {
    no_form(s, what + " repeated " + call.repetitions.count.get_str() + " times");
  }
  define(call.subroutine);
  const std::string& name = definition_name(call.subroutine);
  const long times = call.repetitions.count.get_si();
  for (long r = 0; r < times; ++r) {
    controlled(s, name, call.input_wires, call.controls, 0, what);
  }
}

// The gate as messages name it: its own name where it has one.
std::string gate_description(const Gate& g) {
  if (const auto* q = std::get_if<QGate>(&g)) return "gate \"" + utf8_sanitize(q->name) + "\"";
  if (const auto* r = std::get_if<QRot>(&g))
    return "rotation \"" + utf8_sanitize(r->name) + "\"";
  if (const auto* c = std::get_if<Subroutine>(&g))
    return "the call of " + string_of_boxid((*c)->subroutine);
  return std::string("a ") + gate_kind_name(g);
}

void Writer::write_gate(Scope& s, const std::vector<Gate>& gates, std::size_t& i) {
  const Gate& gate = gates[i];
  if (s.main) {
    // Main-circuit wires are elements of registers numbered 0..wire_count-1.
    for (Wire w : wires_of_gate(gate)) {
      if (w < 0 || w >= bc_.circuit.wire_count) {
        no_form(s, gate_description(gate) + " on wire " + std::to_string(w) +
                       ", outside the circuit's wires 0.." +
                       std::to_string(bc_.circuit.wire_count - 1) + ",");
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
            if (const StdGate* sg = std_for(g.name, StdKind::Named, g.inverse, qc);
                sg && sg->qubits - sg->controls == static_cast<int>(g.targets.size())) {
              controlled(s, std::string(sg->qasm), g.targets, g.controls, qc, what);
              return;
            }
            std::string_view head = g.name;
            std::vector<double> params;
            const bool with_params = split_kept(g.name, head, params);
            for (const StdGate& sg : qasm::std_gates()) {
              if (sg.kind != StdKind::Keep || sg.ours != head || sg.controls != qc ||
                  sg.params != static_cast<int>(params.size()) ||
                  sg.qubits - sg.controls != static_cast<int>(g.targets.size()) ||
                  (with_params && params.empty())) {
                continue;
              }
              if (g.inverse && head != "id") no_form(s, "the inverse of " + what);
              for (double p : params) {
                if (!std::isfinite(p)) no_form(s, what + " with parameter " + num_text(p));
              }
              std::string text(sg.qasm);
              if (!params.empty()) {
                text += '(';
                for (std::size_t k = 0; k < params.size(); ++k) {
                  text += (k ? "," : "") + real_text(params[k]);
                }
                text += ')';
              }
              controlled(s, text, g.targets, g.controls, qc, what);
              return;
            }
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
            std::string name = g.name;
            double t = g.inverse ? -g.parameter : g.parameter;
            if (name == "exp(-i%Z)") {
              name = "Rz(%)";
              t *= 2;
            } else if (name == "R(2pi/%)") {
              name = "P(%)";
              t = (g.inverse ? -2 : 2) * std::numbers::pi / g.parameter;
            }
            const StdGate* sg = std_for(name, StdKind::Rotation, false, qc);
            if (!sg && name.size() > 3 && name.ends_with("(%)")) {
              for (const StdGate& k : qasm::std_gates()) {
                if (k.kind == StdKind::Keep && k.params == 1 && k.controls == qc &&
                    name == std::string(k.ours) + "(%)") {
                  sg = &k;
                }
              }
            }
            if (!sg || sg->qubits - sg->controls != static_cast<int>(g.targets.size())) {
              no_form(s, what + " on " + std::to_string(g.targets.size()) +
                             " targets with " + std::to_string(qc) + " qubit controls");
            }
            controlled(s, std::string(sg->qasm) + "(" + real_text(t) + ")", g.targets,
                       g.controls, qc, what);
          },
          [&](const GPhase& g) {
            if (!std::isfinite(g.t)) no_form(s, "a global phase of " + num_text(g.t));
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
            if (qc > 1) no_form(s, "a global phase with more than two qubit controls");
            if (!first.sign) line(s, "", "x " + qubit(s, first.value));
            controlled(s, (qc ? "cp(" : "p(") + real_text(std::numbers::pi * g.t) + ")",
                       {first.value}, rest, qc, "a global phase");
            if (!first.sign) line(s, "", "x " + qubit(s, first.value));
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
            const std::string q = qubit(s, g.wire);
            if (s.seen.count(g.wire)) line(s, "", "reset " + q);
            if (g.value) line(s, "", "x " + q);
          },
          [&](const CInit& g) {
            // The copy of a measured bit into a new qubit: CInit 0, CNot from
            // the bit, Prep; written as a qubit set to the bit's value.
            if (!g.value && i + 2 < gates.size()) {
              const auto* copy = std::get_if<CNot>(&gates[i + 1]);
              const auto* prep = std::get_if<QPrep>(&gates[i + 2]);
              if (copy && prep && copy->target == g.wire && prep->wire == g.wire &&
                  copy->controls.size() == 1 && copy->controls[0].sign) {
                const std::string q = qubit(s, g.wire);
                if (s.seen.count(g.wire)) line(s, "", "reset " + q);
                line(s, "if (" + bit(s, copy->controls[0].value) + " == 1) ", "x " + q);
                s.seen.insert(g.wire);
                s.kinds[g.wire] = Wiretype::Qbit;
                i += 2;
                return;
              }
            }
            no_form(s, "an initialisation of a bit");
          },
          [&](const QTerm&) {},
          [&](const CTerm&) {},
          [&](const QMeas& g) {
            line(s, "", "measure " + qubit(s, g.wire) + " -> " + bit(s, g.wire) + "[0]");
          },
          [&](const QDiscard&) {},
          [&](const CDiscard&) {},
          [&](const DTerm&) {},
          [&](const Subroutine& g) { write_call(s, *g); },
          [&](const Comment& g) {
            if (g.text == "barrier" && g.labels.empty()) {
              if (s.main) {
                if (bc_.circuit.wire_count > 0) line(s, "", "barrier q");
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
  for (const auto& [w, kind] : gate_arity(last).in) s.kinds.erase(w);
  for (const auto& [w, kind] : gate_arity(last).out) s.kinds[w] = kind;
  for (Wire w : wires_of_gate(last)) s.seen.insert(w);
}

std::string Writer::run() {
  Scope s;
  s.where = "main circuit";
  std::string body;
  s.out = &body;
  for (const auto& [w, kind] : bc_.circuit.inputs) {
    if (w < 0 || w >= bc_.circuit.wire_count) {
      throw Error("write_qasm: main circuit: input wire " + std::to_string(w) +
                  " is outside the circuit's wires 0.." +
                  std::to_string(bc_.circuit.wire_count - 1));
    }
    s.kinds.emplace(w, kind);
    s.seen.insert(w);
    if (kind == Wiretype::Cbit) bits_.insert(w);
  }
  const auto& gates = bc_.circuit.gates;
  for (std::size_t i = 0; i < gates.size(); ++i) {
    s.gate = i;
    write_gate(s, gates, i);
  }
  std::string text = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";
  if (bc_.circuit.wire_count > 0) {
    text += "qreg q[" + std::to_string(bc_.circuit.wire_count) + "];\n";
  }
  for (Wire w : bits_) text += "creg c" + std::to_string(w) + "[1];\n";
  return text + definitions_ + body;
}

}  // namespace

std::string qasm_of_bcircuit(const BCircuit& circuit) { return Writer(circuit).run(); }

void write_qasm(std::ostream& out, const BCircuit& circuit) {
  const std::string text = qasm_of_bcircuit(circuit);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (!out) throw Error("write_qasm: writing the output failed");
}

}  // namespace zemble
