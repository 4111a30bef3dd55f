// The structure of a program read from OpenQASM, as its circuit keeps it.
// This module alone knows what the reader's comments and bookkeeping gates
// mean; the gate count, the depth, the writer, the simulator and the tools
// ask it instead of reading comments themselves.
//
// What the reader keeps besides the program's gates:
//   - a declaration comment per register: text "qreg q[2]" with one label per
//     qubit naming the wire that holds it ("q[0]", "q[1]"), or "creg c[2]"
//     without labels (a bit has a wire only once something writes it);
//   - an element label: a comment without text and with one label, put
//     after the gate that makes a wire hold a register element ("c[1]" after
//     a measurement into c[1], "q[0]" after a reset of q[0]);
//   - a barrier: a comment "barrier" without labels;
//   - bookkeeping gates that no statement shows: a measured qubit used again
//     is made anew from a copy of its bit (CInit 0, CNot from the bit, QPrep),
//     a reset ends the qubit's wire (QDiscard), and a bit measured again has
//     its old wire ended (CDiscard).
//
// The API:
//   declaration_text(d), element_text(reg, i)    the texts, as the reader writes them
//   declaration_comment(d, wires), element_label(w, reg, i), barrier_comment()
//   register_declaration(c), register_element(label), is_element_label(c), is_barrier(c)
//   declares_registers(circuit)                  is the circuit such a program?
//   annotation(g)                                a comment: it never acts on any wire
//   bookkeeping_of(g), bookkeeping_gate_forms(), bit_copy_at(gates, i)
//   classical_registers(circuit)                 the bits of each classical register
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

// The most elements a register holds: the readers refuse a larger one, so
// the writers never declare one.
inline constexpr std::int64_t max_register_elements = std::int64_t{1} << 24;

struct RegisterDeclaration {
  bool quantum = false;
  std::string name;
  std::int64_t size = 0;
};

// A register element a label names: register `name`, element `index`.
struct RegisterElement {
  std::string_view name;  // a view into the label
  std::int64_t index = 0;
};

// "qreg q[2]" / "creg c[2]": the comment's text, which is also the
// program's declaration statement without its ';'.
std::string declaration_text(const RegisterDeclaration& d);
// "q[0]": the label of element `index` of register `name`.
std::string element_text(std::string_view name, std::int64_t index);

// The declaration comment of a register; a quantum one labels its qubits'
// wires, `wires[i]` holding element i (wires.size() == d.size).
Comment declaration_comment(const RegisterDeclaration& d, const std::vector<Wire>& wires);
// The comment saying that wire w now holds element `index` of register `name`.
Comment element_label(Wire w, std::string_view name, std::int64_t index);
// The comment of a barrier statement.
Comment barrier_comment();

// The register that a comment declares; nothing for any other comment, and
// for a declaration that a reader would refuse (a name that does not start
// with a letter or '_', a size beyond max_register_elements).
std::optional<RegisterDeclaration> register_declaration(const Comment& comment);
// The register element a label text names ("c[1]"); nothing for any other text.
std::optional<RegisterElement> register_element(std::string_view label);
// Whether a comment is an element label (no text, labels naming elements).
bool is_element_label(const Comment& comment);
// Whether a comment is a barrier.
bool is_barrier(const Comment& comment);

// Whether a circuit declares registers: it is a program read from OpenQASM
// (or written as one), and its bookkeeping gates are not statements.
bool declares_registers(const Circuit& circuit);

// A comment of any kind: it never acts on a wire, so a label naming a
// measured bit is no use of the bit.
inline bool annotation(const Gate& g) { return std::holds_alternative<Comment>(g); }

// What a gate of such a program is, for the reader's bookkeeping.
enum class Bookkeeping {
  None,     // a statement's gate (or a comment)
  BitCopy,  // CInit, CNot or QPrep: part of the copy of a bit into a new qubit
  WireEnd,  // QDiscard or CDiscard: a wire replaced by a new one
};
Bookkeeping bookkeeping_of(const Gate& g);
// One gate of each form the reader writes for bookkeeping (keys of counts
// are made from these).
const std::vector<Gate>& bookkeeping_gate_forms();
// When gates[i..i+2] copy a bit into a new qubit (CInit 0 of the new wire, a
// CNot controlled by the bit, QPrep): the bit's wire.
std::optional<Wire> bit_copy_at(const std::vector<Gate>& gates, std::size_t i);

// A classical register and, for each element, the wire that holds it at the
// end of the circuit (the last one labelled with it), or nothing when no
// gate wrote it.
struct ClassicalRegister {
  std::string name;
  std::vector<std::optional<Wire>> bits;  // by index
};
// The classical registers a circuit declares, in order of declaration.
std::vector<ClassicalRegister> classical_registers(const Circuit& circuit);

}  // namespace zemble
