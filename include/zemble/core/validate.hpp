// Checks of circuit records: whether a gate list describes a circuit that
// can exist. The reader of the ASCII format, the consumers that stream a
// circuit and library users who build records by hand share one incremental
// checker, WireCheck, which follows the live wires and their kinds from gate
// to gate.
//
// A gate is refused when
//   - it uses a wire that was never created or has ended (its inputs, as
//     gate_arity gives them, and its controls);
//   - it uses a wire of the other kind (a quantum gate on a bit wire);
//   - it creates a wire that is alive (an initialisation of a live wire);
//   - one wire appears twice among the wires it acts on (two targets, a
//     generalized control equal to a target, a call given one wire twice);
//     wires that are only read may repeat (the inputs of a CGate);
//   - a control is on one of the wires it acts on.
// The wires of an "Outputs" list must be alive with the kind listed.
// The anchors of a phase and the wires of a comment's labels are not looked
// at: they are not acted on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble {

// What is wrong, as the two halves of "expected EXPECTED, found FOUND".
struct WireProblem {
  std::string expected;
  std::string found;
  std::string text() const { return "expected " + expected + ", found " + found; }
};

class WireCheck {
 public:
  // Starts with the input wires alive.
  explicit WireCheck(const Arity& inputs);

  // Checks one gate against the live wires and, when it passes, applies it.
  // A Subroutine call takes the kinds of its wires from its arities.
  std::optional<WireProblem> gate(const Gate& gate);

  // Checks a wire of an "Outputs" list.
  std::optional<WireProblem> output(Wire wire, Wiretype kind) const;

  // The kind of a live wire; nothing for a wire that is not alive.
  std::optional<Wiretype> kind(Wire wire) const;

  // The live wires with their kinds.
  Arity alive() const;

 private:
  static constexpr unsigned char never = 0, qbit = 1, cbit = 2, ended = 3;
  unsigned char state(Wire w) const;
  void set(Wire w, unsigned char s);
  std::optional<WireProblem> live(Wire w, std::optional<Wiretype> kind) const;

  static constexpr Wire dense_limit = Wire{1} << 24;
  std::vector<unsigned char> dense_;
  std::map<Wire, unsigned char> sparse_;
  // Scratch lists of the current gate, kept to avoid an allocation per gate.
  std::vector<Wire> acted_, in_;
};

// Checks every gate of the circuit, from its inputs, and its outputs. Raises
//   Error("validate: gate 4 of the main circuit: expected a live wire, found
//   wire 3, which has ended")
// counting gates from 1 (the "Outputs" list is named as such).
void validate(const Circuit& circuit);
// The main circuit and every subroutine body (named "subroutine f, shape s").
void validate(const BCircuit& circuit);

}  // namespace zemble
