/*
 * Composes error-message functions, names each gate alternative, and converts a circuit to the
 * form that lists its input and output wires.
 */
#include "zemble/core/circuit.hpp"

#include <array>

namespace zemble {

ErrMsgFn errmsg_identity() {
  return [](std::string s) { return s; };
}

// The prefix is applied first and the outer function afterwards. So errmsg_prefix("a: ",
// errmsg_prefix("b: ")) applied to "x" yields "b: a: x".
ErrMsgFn errmsg_prefix(std::string prefix, ErrMsgFn outer) {
  return [prefix = std::move(prefix), outer = std::move(outer)](std::string s) {
    return outer(prefix + s);
  };
}

const char* gate_kind_name(const Gate& gate) {
  // The names follow the order of the Gate alternatives, and index() picks the name.
  static constexpr std::array<const char*, std::variant_size_v<Gate>> names = {
      "QGate", "QRot",  "GPhase", "CNot",  "CGate", "CGateInv", "CSwap",
      "QPrep", "QUnprep", "QInit", "CInit", "QTerm", "CTerm",   "QMeas",
      "QDiscard", "CDiscard", "DTerm", "Subroutine", "Comment"};
  return names[gate.index()];
}

OCircuit ocircuit_of_circuit(Circuit circuit) {
  OCircuit oc;
  // The wires are listed in the iteration order of the arity maps.
  for (const auto& [w, t] : circuit.inputs) oc.input_wires.push_back(w);
  for (const auto& [w, t] : circuit.outputs) oc.output_wires.push_back(w);
  oc.circuit = std::move(circuit);
  return oc;
}

}  // namespace zemble
