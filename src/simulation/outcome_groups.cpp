#include "zemble/simulation/outcome_groups.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "zemble/qasm/program.hpp"
#include "zemble/simulation/run.hpp"

namespace zemble {

namespace {

// The classical registers of a program read from OpenQASM. Nothing when the
// circuit declares no classical register, nothing was measured, or an
// element's last wire is not an output bit.
std::optional<std::vector<std::vector<Wire>>> register_groups(const BCircuit& circuit) {
  const auto registers = classical_registers(circuit.circuit);
  if (registers.empty()) return std::nullopt;
  std::map<Wire, Wiretype> outputs(circuit.circuit.outputs.begin(),
                                   circuit.circuit.outputs.end());
  std::vector<std::vector<Wire>> groups;
  bool written = false;
  for (auto r = registers.rbegin(); r != registers.rend(); ++r) {
    std::vector<Wire> group;
    for (auto bit = r->bits.rbegin(); bit != r->bits.rend(); ++bit) {
      if (!*bit) {
        group.push_back(never_written);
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

std::vector<std::vector<Wire>> outcome_groups(const BCircuit& circuit) {
  if (auto groups = register_groups(circuit)) return *groups;
  std::vector<Wire> wires = default_observed_wires(circuit.circuit.outputs);
  return {std::vector<Wire>(wires.rbegin(), wires.rend())};
}

std::vector<Wire> group_wires(const std::vector<std::vector<Wire>>& groups) {
  std::vector<Wire> wires;
  for (const auto& g : groups)
    for (Wire w : g)
      if (w != never_written) wires.push_back(w);
  std::sort(wires.begin(), wires.end());
  wires.erase(std::unique(wires.begin(), wires.end()), wires.end());
  return wires;
}

std::string grouped_outcome(const std::string& outcome, const std::vector<Wire>& wires,
                            const std::vector<std::vector<Wire>>& groups) {
  std::map<Wire, char> value;
  for (std::size_t k = 0; k < wires.size(); ++k)
    value[wires[k]] = outcome[wires.size() - 1 - k];
  std::string s;
  for (const auto& g : groups) {
    if (!s.empty()) s += ' ';
    for (Wire w : g) s += w == never_written ? '0' : value.at(w);
  }
  return s;
}

}  // namespace zemble
