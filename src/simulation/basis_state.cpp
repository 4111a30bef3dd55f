/*
 * Runs a circuit on a single basis state, in which every wire holds one bool. basis_gate applies
 * one named gate to its target bits and throws for any gate whose action would create
 * superpositions. simulate_basis_bcircuit binds the given values to the input wires in arity
 * order, runs BasisStateTransformer over the circuit, and reads the outputs back in output-arity
 * order.
 */
#include "zemble/simulation/basis_state.hpp"

#include <utility>

#include "zemble/gates/vocabulary.hpp"

namespace zemble {

namespace detail {

void basis_gate(std::string_view name, bool rotation, std::span<bool> targets,
                std::size_t generalized_controls) {
  // This throws for an unknown gate, for any generalized controls, or for a wrong number of
  // targets, so the cases below can index targets.
  const GateMeaning* g = checked_gate_meaning("basis-state simulation", name, rotation, 0,
                                              targets.size(), generalized_controls)
                             .meaning;
  switch (g->basis) {
    case BasisAction::Flip:
      for (bool& t : targets) t = !t;
      return;
    case BasisAction::Swap:
      // The target check guarantees exactly two targets here.
      std::swap(targets[0], targets[1]);
      return;
    case BasisAction::Phase:
      return;
    case BasisAction::ControlledFlip: {
      bool all_set = true;
      // All targets but the last act as controls, and the last flips only when every control is
      // set. For example, {1,1,0} becomes {1,1,1}. With one target the loop is empty and the
      // target always flips.
      for (std::size_t k = 0; k + 1 < targets.size(); ++k) all_set = all_set && targets[k];
      if (all_set) targets.back() = !targets.back();
      return;
    }
    case BasisAction::None:
      break;
  }
  // Reached only for BasisAction::None.
  throw Error("basis-state simulation: the " + gate_text(name, rotation) +
              " makes superpositions of basis states");
}

}  // namespace detail

std::vector<bool> simulate_basis_bcircuit(const BCircuit& circuit,
                                          const std::vector<bool>& inputs) {
  const Arity& in = circuit.circuit.inputs;
  // The count must match exactly, because each input wire takes one value.
  if (in.size() != inputs.size())
    throw Error("basis-state simulation: the circuit has " +
                int_text(static_cast<std::int64_t>(in.size())) + " inputs, " +
                int_text(static_cast<std::int64_t>(inputs.size())) + " values are given");
  Bindings<bool, bool> b;
  std::size_t i = 0;
  for (const auto& [w, kind] : in) {
    if (kind == Wiretype::Qbit)
      b.emplace_hint(b.end(), w, Endpoint_Qubit<bool>{inputs[i++]});
    else
      b.emplace_hint(b.end(), w, Endpoint_Bit<bool>{inputs[i++]});
  }
  b = transform_bcircuit_rec(BasisStateTransformer{}, circuit, std::move(b));
  std::vector<bool> out;
  for (const auto& [w, kind] : circuit.circuit.outputs)
    out.push_back(kind == Wiretype::Qbit ? unbind_qubit_wire(b, w)
                                         : unbind_bit_wire(b, w));
  return out;
}

}  // namespace zemble
