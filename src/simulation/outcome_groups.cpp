#include "zemble/simulation/outcome_groups.hpp"

#include <map>
#include <optional>

#include "zemble/qasm/program.hpp"
#include "zemble/simulation/run.hpp"

namespace zemble {

namespace {

// The classical registers of a program read from OpenQASM. Nothing when the
// circuit declares no classical register, nothing was measured, or an
// element's last wire is not an output bit.
std::optional<OutcomeGroups> register_groups(const BCircuit& circuit) {
  const auto registers = classical_registers(circuit.circuit);
  if (registers.empty()) return std::nullopt;
  std::map<Wire, Wiretype> outputs(circuit.circuit.outputs.begin(),
                                   circuit.circuit.outputs.end());
  OutcomeGroups groups;
  bool written = false;
  for (auto r = registers.rbegin(); r != registers.rend(); ++r) {
    std::vector<std::optional<Wire>> group;
    for (auto bit = r->bits.rbegin(); bit != r->bits.rend(); ++bit) {
      if (!*bit) {
        group.emplace_back();
        continue;
      }
      const auto out = outputs.find(**bit);
      if (out == outputs.end() || out->second != Wiretype::Cbit) return std::nullopt;
      group.push_back(**bit);
      written = true;
    }
    groups.push_back(std::move(group));
  }
  if (!written) return std::nullopt;  // nothing measured: the qubits are observed
  return groups;
}

}  // namespace

OutcomeGroups outcome_groups(const BCircuit& circuit) {
  if (auto groups = register_groups(circuit)) return *groups;
  std::vector<Wire> wires = default_observed_wires(circuit.circuit.outputs);
  return {std::vector<std::optional<Wire>>(wires.rbegin(), wires.rend())};
}

OutcomeLayout outcome_layout(const OutcomeGroups& groups) {
  OutcomeLayout l;
  std::map<Wire, std::size_t> index;  // each wire's index in l.wires
  for (const auto& g : groups) {
    if (!l.text.empty()) l.text += ' ';
    for (const std::optional<Wire>& w : g) {
      if (w) {
        const auto [it, added] = index.emplace(*w, l.wires.size());
        if (added) l.wires.push_back(*w);
        l.places.emplace_back(l.text.size(), it->second);
      }
      l.text += '0';
    }
  }
  return l;
}

}  // namespace zemble
