// The definitions of a program's subroutines and opaque gates, their names,
// and the calls of subroutines.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kept_definition.hpp"
#include "program_writer.hpp"
#include "zemble/core/call_graph.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/qasm/program.hpp"
#include "zemble/qasm/reader.hpp"

namespace zemble::qasm {

const std::string& Writer::definition_name(const BoxId& id) {
  auto it = def_names_.find(id);
  if (it != def_names_.end()) return it->second;
  if (const Parametrised* p = parametrised(id))
    return def_names_.emplace(id, p->name).first->second;
  return def_names_.emplace(id, fresh_name(id.name)).first->second;
}

// A name for a definition: `wanted` made an identifier, with a number
// appended while it is reserved, standard or taken.
std::string Writer::fresh_name(const std::string& wanted) {
  std::string base;
  for (char c : wanted) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_';
    base += ok ? c : '_';
  }
  // Names "c" and a digit are left to the controlled gates of the standard
  // include file; they are prefixed like names that do not start with a
  // small letter (a suffix would not make them free).
  if (base.empty() || !(base[0] >= 'a' && base[0] <= 'z') ||
      (base.size() > 1 && base[0] == 'c' &&
       std::isdigit(static_cast<unsigned char>(base[1]))))
    base = "g_" + base;
  // The words of the language and the register of unlabelled qubits; the
  // gate names (U and CX among them) are the table's.
  static const std::set<std::string> reserved = {
      "OPENQASM", "include", "qreg",    "creg", "gate", "opaque",
      "measure",  "reset",   "barrier", "if",   "pi",   "sin",
      "cos",      "tan",     "exp",     "ln",   "sqrt", "q"};
  static const std::set<std::string> reserved3 = {
      "qubit", "bit",     "for",   "in",     "def",  "ctrl",   "negctrl", "inv",
      "pow",   "gphase",  "const", "int",    "uint", "float",  "angle",   "bool",
      "while", "else",    "tau",   "euler",  "true", "false",  "return",  "box",
      "delay", "extern",  "input", "output", "let",  "arcsin", "arccos",  "arctan",
      "log",   "ceiling", "floor", "mod"};
  std::string name = base;
  for (int n = 2; reserved.count(name) || (v3_ && reserved3.count(name)) ||
                  (v3_ && find_qasm3_gate(name, true)) || used_names_.count(name) ||
                  find_qasm_gate(name, true);
       ++n) {
    name = base + "_" + std::to_string(n);
  }
  used_names_.insert(name);
  return name;
}

// A definition with parameters written as it was defined, "gate g(theta) a
// { rz(theta) a; }" and calls "g(0.5) q[0];": when every subroutine of that
// name holds the same kept definition, and reading that definition again
// with each one's values gives each one's body (otherwise each is written as
// a gate of its own, without parameters). Decided once per name.
Writer::Parametrised* Writer::parametrised(const BoxId& id) {
  auto [slot, fresh] = parametrised_.try_emplace(id.name);
  Parametrised& p = slot->second;
  if (!fresh) return p.ok ? &p : nullptr;
  // Kept definitions are OpenQASM 2 text, whose `^` OpenQASM 3 reads otherwise.
  if (v3_) return nullptr;
  const auto first = subroutines_.lower_bound(BoxId{id.name, ""});
  if (first == subroutines_.end() || first->first.name != id.name) return nullptr;
  const std::string* kept = kept_definition(first->first, *first->second);
  if (!kept) return nullptr;
  const std::string name = fresh_name(id.name);
  // The name goes back when the definition is not written so.
  const auto fail = [&]() -> Parametrised* {
    used_names_.erase(name);
    return nullptr;
  };
  const std::string text = "gate " + name + kept->substr(5 + id.name.size());
  for (auto it = first; it != subroutines_.end() && it->first.name == id.name; ++it) {
    const std::string* other = kept_definition(it->first, *it->second);
    const auto values = shape_values(it->first);
    const std::size_t n = it->second->body.input_wires.size();
    if (!other || *other != *kept || !values || n == 0) return fail();
    std::string program = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n" + text + "\n" +
                          declaration_text({true, "q", static_cast<std::int64_t>(n)}) +
                          ";\n" + name + it->first.shape;
    for (std::size_t i = 0; i < n; ++i)
      program += (i ? "," : " ") + element_text("q", static_cast<std::int64_t>(i));
    program += ";\n";
    try {
      const BCircuit again = read_qasm(program, "the definition of " + id.name);
      const auto made = again.subroutines.find(BoxId{name, it->first.shape});
      if (made == again.subroutines.end() ||
          !same_after_definition(*made->second, *it->second))
        return fail();
    } catch (const Error&) {
      return fail();
    }
  }
  p = Parametrised{true, name, text, false};
  return &p;
}

// Writes the definition of a subroutine and, before it, those of the
// subroutines its body calls; an explicit stack, no recursion.
void Writer::define(const BoxId& root) {
  struct Frame {
    const BoxId* id;
    const TypedSubroutine* def;
    std::size_t next = 0;
  };
  CallStack<Frame> stack;
  // Pushes the body of `id` unless it is written already or written as a
  // parametrised definition; true when pushed.
  const auto enter = [&](const BoxId& id) {
    if (defined_.count(id)) return false;
    auto it = subroutines_.find(id);
    if (it == subroutines_.end()) {
      throw Error("write_qasm: subroutine " + string_of_boxid(id) + " is not defined");
    }
    if (Parametrised* p = parametrised(id)) {
      // One definition for every subroutine of the name; its body calls
      // only standard gates.
      if (!p->written) definitions_ += p->text + "\n";
      p->written = true;
      defined_.insert(id);
      return false;
    }
    if (stack.active(it->first)) throw Error("write_qasm: " + stack.cycle_text(id));
    stack.push(&it->first, Frame{&it->first, &*it->second});
    return true;
  };
  // A body waits for the definitions of the subroutines it calls, which are
  // written from its last call back to its first.
  const auto step = [&](Frame& f) {
    const auto& gates = f.def->body.circuit.gates;
    for (; f.next < gates.size(); ++f.next) {
      const Gate& g = gates[gates.size() - 1 - f.next];
      if (auto* call = std::get_if<Subroutine>(&g)) {
        if (enter((*call)->subroutine)) return true;
      }
    }
    return false;
  };
  const auto done = [&](Frame& f) {
    const BoxId& id = *f.id;
    const TypedSubroutine& def = *f.def;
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
    // A kept definition that could not be used is not written.
    for (std::size_t i = kept_definition(id, def) ? 1 : 0; i < gates.size(); ++i) {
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
  };
  if (enter(root)) walk_calls(stack, step, done);
}

void Writer::write_call(Scope& s, const SubroutineCall& call) {
  const std::string what = "the call of " + string_of_boxid(call.subroutine);
  if (call.inverse && !v3_) no_form(s, "the inverted " + what.substr(4));
  if (call.input_wires != call.output_wires) {
    no_form(s, what + ", whose outputs are not its inputs,");
  }
  if (v3_) {
    // One line: the modifiers say how often, inverted and controlled.
    if (call.repetitions.count <= 0) {
      if (call.repetitions.count < 0)
        no_form(s, what + " repeated " + call.repetitions.count.get_str() + " times");
      return;
    }
    define(call.subroutine);
    std::string head;
    if (call.inverse) head += "inv @ ";
    if (call.repetitions.count != 1)
      head += "pow(" + call.repetitions.count.get_str() + ") @ ";
    controlled(s, head + definition_name(call.subroutine), call.input_wires,
               call.controls, 0, what);
    return;
  }
  if (call.repetitions.count < 0 || call.repetitions.count > 1000000) {
    no_form(s, what + " repeated " + call.repetitions.count.get_str() + " times");
  }
  define(call.subroutine);
  std::string name = definition_name(call.subroutine);
  if (parametrised(call.subroutine)) {
    const auto values = shape_values(call.subroutine);
    for (std::size_t k = 0; k < values->size(); ++k)
      name += (k ? "," : "(") + real_text((*values)[k]);
    name += ")";
  }
  const long times = call.repetitions.count.get_si();
  for (long r = 0; r < times; ++r) {
    controlled(s, name, call.input_wires, call.controls, 0, what);
  }
}

// A gate that no table knows is written as an opaque gate of its name,
// declared before its first use ("opaque magic(p0) a0,a1;"), as the reader
// keeps an opaque gate: a QGate "name" or "name(p1,p2,...)", a QRot
// "name(%)". Only OpenQASM 2 has opaque gates, and only a gate that is not
// inverted, has no qubit controls, and whose name is an identifier that is
// free and always used with one shape is written so; false otherwise.
bool Writer::opaque(Scope& s, std::string_view name, const double* rotation,
                    const std::vector<Wire>& targets, const Controls& controls,
                    int qubit_controls, bool inverse, const std::string& what) {
  if (v3_ || inverse || qubit_controls != 0 || targets.empty()) return false;
  std::string_view head = name;
  std::vector<double> params;
  if (rotation) {
    if (!name.ends_with("(%)")) return false;
    head = name.substr(0, name.size() - 3);
    params = {*rotation};
  } else if (name.find('(') != std::string_view::npos &&
             !parse_parameter_gate_name(name, head, params)) {
    return false;
  }
  const std::pair<std::size_t, std::size_t> shape{params.size(), targets.size()};
  auto known = opaque_.find(std::string(head));
  if (known == opaque_.end()) {
    // The name must come back from fresh_name unchanged: an identifier of a
    // small letter that is no word of the language, no standard gate and no
    // other definition's name.
    const std::string free = fresh_name(std::string(head));
    if (free != head) {
      used_names_.erase(free);
      return false;
    }
    known = opaque_.emplace(free, shape).first;
    std::string declaration = "opaque " + free;
    for (std::size_t k = 0; k < params.size(); ++k)
      declaration += (k ? ",p" : "(p") + std::to_string(k);
    declaration += params.empty() ? " " : ") ";
    for (std::size_t k = 0; k < targets.size(); ++k)
      declaration += (k ? ",a" : "a") + std::to_string(k);
    definitions_ += declaration + ";\n";
  } else if (known->second != shape) {
    return false;
  }
  std::string text = known->first;
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (!std::isfinite(params[k])) no_form(s, what + " with parameter " + num_text(params[k]));
    text += (k ? "," : "(") + real_text(params[k]);
  }
  if (!params.empty()) text += ')';
  controlled(s, text, targets, controls, 0, what);
  return true;
}

}  // namespace zemble::qasm
