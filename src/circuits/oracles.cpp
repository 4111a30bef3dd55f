/*
 * Builds an oracle by compute, copy and uncompute: the compute gates, then a not on each target
 * controlled by the matching result wire, then the reversed compute gates. Every gate that has a
 * no-control flag gets it set. The oracle's inputs and outputs are both the given arity.
 */
#include "zemble/circuits/oracles.hpp"

#include "zemble/gates/vocabulary.hpp"
#include "zemble/core/services.hpp"

namespace zemble::detail {

namespace {

// The gate with its no-control flag set, for the kinds that have one.
Gate uncontrolled(Gate g) {
  // Only alternatives with a no_control field are changed; the rest pass through as they are.
  std::visit(
      [](auto& alt) {
        if constexpr (requires { alt.no_control; }) alt.no_control = true;
      },
      g);
  return g;
}

}  // namespace

Circuit oracle_circuit(const BCircuit& compute, const std::vector<Wire>& results,
                       const std::vector<Wire>& targets, Arity arity) {
  Circuit c;
  c.inputs = arity;
  c.outputs = std::move(arity);
  // Each target adds one wire on top of the compute circuit's wires. results[i] controls the flip
  // of targets[i].
  c.wire_count = compute.circuit.wire_count + static_cast<std::int64_t>(targets.size());
  const std::vector<Gate> back = reverse_bcircuit(compute).circuit.gates;
  c.gates.reserve(2 * back.size() + targets.size());
  for (const Gate& g : compute.circuit.gates) c.gates.push_back(uncontrolled(g));
  for (std::size_t i = 0; i < targets.size(); ++i)
    c.gates.push_back(QGate{std::string(gate_names::qnot),
                            false,
                            {targets[i]},
                            {},
                            {{results[i], true}},
                            false});
  for (const Gate& g : back) c.gates.push_back(uncontrolled(g));
  return c;
}

}  // namespace zemble::detail
