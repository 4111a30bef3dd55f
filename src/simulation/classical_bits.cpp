/*
 * Shared helpers for the simulators. They raise the assertion and quantum-control errors, evaluate
 * a classical gate through its table entry, and resolve a named gate while checking its controls
 * and target count. Each error message names the simulator or the gate, so failures say where they
 * came from.
 */
#include "zemble/simulation/classical_bits.hpp"

#include "zemble/gates/vocabulary.hpp"

namespace zemble::detail {

void throw_assertion(std::string_view gate, Wire wire, bool found) {
  // For example: simulation: X on wire 3 finds the value 0.
  throw Error("simulation: " + std::string(gate) + " on wire " + int_text(wire) +
              " finds the value " + (found ? "1" : "0"));
}

void throw_quantum_control(std::string_view gate) {
  throw Error("simulation: the classical gate " + std::string(gate) +
              " is controlled by a qubit");
}

bool classical_gate_value(std::string_view name, std::span<const bool> inputs) {
  // A null result means the name is not in the table.
  const ClassicalGateMeaning* g = find_classical_gate_meaning(name);
  if (!g)
    throw Error("simulation: the classical gate \"" + std::string(name) +
                "\" is not in the gate table");
  // A negative input count in the table accepts any number of inputs; otherwise the number must
  // match exactly.
  if (g->inputs >= 0 && static_cast<std::size_t>(g->inputs) != inputs.size())
    throw Error("simulation: the classical gate \"" + std::string(name) + "\" takes " +
                int_text(g->inputs) + " inputs, not " +
                int_text(static_cast<std::int64_t>(inputs.size())));
  return g->value(inputs);
}

std::string gate_text(std::string_view name, bool rotation) {
  return std::string(rotation ? "rotation \"" : "gate \"") + std::string(name) + "\"";
}

ResolvedGate checked_gate_meaning(std::string_view simulator, std::string_view name,
                                  bool rotation, double parameter, std::size_t targets,
                                  std::size_t generalized_controls) {
  // The message is made only for a failure: this runs once per gate.
  auto fail = [&](const std::string& why) {
    // fail always throws, so none of the checks below runs after a failure.
    throw Error(std::string(simulator) + ": the " + gate_text(name, rotation) + why);
  };
  const auto r = resolve_gate(name, rotation, parameter);
  if (!r) fail(" is not in the gate table");
  const GateMeaning* g = r->meaning;
  // Any nonzero number of generalized controls fails.
  if (generalized_controls) fail(" has generalized controls, which have no meaning here");
  // A table count of 0 means one or more targets; any other count must match exactly. For example,
  // a table count of 2 with 3 targets reports "takes 2 targets, not 3".
  if (g->targets ? targets != static_cast<std::size_t>(g->targets) : targets == 0)
    fail(" takes " + (g->targets ? int_text(g->targets) : std::string("one or more")) +
         " targets, not " + int_text(static_cast<std::int64_t>(targets)));
  return *r;
}

}  // namespace zemble::detail
