// The OpenQASM writer's state while it writes one program: the registers,
// the names of definitions and wires, and the text of the definitions. The
// rules are in zemble/qasm/writer.hpp; the entry points in writing.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble::qasm {

// A real number in OpenQASM syntax: the shortest digits that read back to
// the same double, with a decimal point before any exponent.
std::string real_text(double x);

// Writes one program: a Writer is made per program and used once.
class Writer {
 public:
  // A circuit with these inputs and wires 0..wire_count-1, whose calls are
  // of `subroutines`. With `unknown_wires`, the wires are not checked but
  // their range is kept (wire_range), and set_wire_count comes before head.
  static constexpr std::int64_t unknown_wires = -1;
  // `v3`: writes OpenQASM 3, where modifiers say what OpenQASM 2 cannot:
  // inverted, repeated and controlled calls and gates, and global phases.
  Writer(const Arity& inputs, std::int64_t wire_count, const Namespace& subroutines,
         bool v3 = false)
      : inputs_(inputs), wire_count_(wire_count), subroutines_(subroutines), v3_(v3) {}
  void set_wire_count(std::int64_t n) { wire_count_ = n; }
  // The lowest and highest main-circuit wire met (lowest > highest: none).
  std::pair<Wire, Wire> wire_range() const { return {lowest_, highest_}; }
  // Whether the writing of subroutines named `name` has been decided, from
  // the subroutines of that name known then.
  bool decided(const std::string& name) const { return parametrised_.count(name) != 0; }

  // The main circuit is written in three steps: every register declaration
  // comment first (they may stand anywhere among the gates), then the gates
  // in order, then the head of the program, which the gates decide.
  void declare_register(const Comment& c);
  // Starts the main circuit; its text goes to *body.
  void start(std::string* body);
  // Writes gates[i], the main circuit's gate number `number`, looking at
  // most three gates ahead; i moves to the last gate it took.
  void main_gate(const std::vector<Gate>& gates, std::size_t& i, std::size_t number);
  // The program before the main circuit's gates: version, include,
  // registers and definitions.
  std::string head();

  // A measured list (consecutive measurements of qubits without labels in
  // the main circuit) writes its bits into one register of the list's size.
  // OpenQASM 2 conditions only on whole registers, so a list one of whose
  // bits a condition reads alone is written bit by bit: the lists so written,
  // by the number of their first gate, come from an earlier pass over the
  // same circuit, which `again` asks for when it met one not yet known.
  void set_lone_lists(std::set<std::size_t> lists) { lone_lists_ = std::move(lists); }
  // OpenQASM 3 only, with the whole main circuit: a measurement whose bit no
  // later gate reads (besides the copy of the bit into a qubit and its
  // discard) and that is no output is written without a bit,
  // `measure q[0];`, as the reader reads it.
  void find_dropped_results(const std::vector<Gate>& gates, const Arity& outputs);
  const std::set<std::size_t>& lone_lists() const { return lone_lists_; }
  bool again() const { return again_; }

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
    throw Error(std::string(v3_ ? "write_qasm3: " : "write_qasm: ") + s.where +
                ", gate " + std::to_string(s.gate + 1) + ": " + what +
                " has no OpenQASM " + (v3_ ? "3" : "2") + " form");
  }
  std::string qubit(Scope& s, Wire w);
  std::string bit(Scope& s, Wire w);
  std::string condition(Scope& s, const std::vector<Signed>& bits,
                        const std::string& what);
  const std::string* list_element(const std::vector<Gate>& gates, std::size_t i, Wire w);
  bool lone_bits(const std::vector<Signed>& bits);
  void declare(const RegisterDeclaration& d);
  bool apply_labels(const Comment& c);
  static const std::string* label_at(const std::vector<Gate>& gates, std::size_t j,
                                     Wire w);
  void line(Scope& s, const std::string& condition, const std::string& text) const {
    *s.out += s.main ? "" : "  ";
    *s.out += condition;
    *s.out += text;
    *s.out += ";\n";
  }
  void controlled(Scope& s, const std::string& head, const std::vector<Wire>& targets,
                  const Controls& controls, int wanted_quantum_controls,
                  const std::string& what);
  bool decomposed(Scope& s, const GateMatrix& u, Wire target, const Controls& controls,
                  const std::string& what);
  bool opaque(Scope& s, std::string_view name, const double* rotation,
              const std::vector<Wire>& targets, const Controls& controls, int qubit_controls,
              bool inverse, const std::string& what);
  void write_gate(Scope& s, const std::vector<Gate>& gates, std::size_t& i);
  void write_call(Scope& s, const SubroutineCall& call);
  const std::string& definition_name(const BoxId& id);
  std::string fresh_name(const std::string& wanted);
  struct Parametrised {
    bool ok = false;
    std::string name;  // as written
    std::string text;  // the definition, under that name
    bool written = false;
  };
  Parametrised* parametrised(const BoxId& id);
  void define(const BoxId& id);

  const Arity& inputs_;
  std::int64_t wire_count_;
  Wire lowest_ = 0, highest_ = -1;
  // Checks that a main-circuit wire is one of 0..wire_count-1, or keeps
  // its range while the count is unknown.
  bool main_wire_ok(Wire w) {
    if (wire_count_ != unknown_wires) return w >= 0 && w < wire_count_;
    if (lowest_ > highest_) lowest_ = highest_ = w;
    lowest_ = std::min(lowest_, w);
    highest_ = std::max(highest_, w);
    return true;
  }
  const Namespace& subroutines_;
  bool v3_ = false;
  Scope main_;
  std::set<Wire> bits_;  // unlabelled main-circuit bit wires (a register each)
  std::unordered_set<std::size_t> dropped_at_;  // main-circuit gates
  struct MeasuredList {
    std::string name;
    std::int64_t size = 0;
    std::size_t first = 0,
                next = 0;  // numbers of its first gate and of the gate after it
  };
  std::vector<MeasuredList> lists_;
  std::unordered_map<Wire, std::size_t> list_of_wire_;  // index in lists_
  std::set<std::size_t> lone_lists_;
  bool again_ = false;
  bool generated_qubits_ = false;  // a qubit without a label was written

  // Registers declared by the circuit's declaration comments, in their
  // order, and the register element each labelled wire holds.
  std::vector<RegisterDeclaration> declarations_;
  std::unordered_map<std::string, std::pair<bool, std::int64_t>>
      registers_;  // quantum, size
  std::unordered_map<Wire, std::string> qubit_name_, bit_name_;
  // A measured qubit stays in the measured state until its element is used
  // otherwise: element -> the bit wire that holds that state.
  std::unordered_map<std::string, Wire> collapsed_on_;
  std::string qubit_register_ = "q";  // the register of unlabelled qubits
  std::map<BoxId, std::string> def_names_;
  std::map<std::string, Parametrised> parametrised_;  // by subroutine name
  std::set<std::string> used_names_;
  // The opaque gates declared: name -> (parameters, qubits).
  std::map<std::string, std::pair<std::size_t, std::size_t>> opaque_;
  std::string definitions_;
  std::set<BoxId> defined_;
};

}  // namespace zemble::qasm
