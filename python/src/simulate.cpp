// Simulation of a circuit record on the state-vector simulator, through the
// simulation entry points of the library (zemble/simulation/run.hpp): the
// probabilities of the outcomes of its outputs and counts sampled with a
// seed, as C++ code gets them.
//
// An outcome is a string with one character per output wire, in ascending
// wire order: '0' or '1'. A measurement during the run branches as it does
// in C++: both outcomes are followed, weighted by their probabilities (or,
// past the library's limit of branches, counts() draws them run by run).
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "module.hpp"
#include "zemble/simulation/run.hpp"

namespace zemble::python {

namespace {

// Outcomes below this are the rounding dust of amplitudes that cancel.
constexpr double negligible = 1e-12;

// The simulation of the circuit from the basis state `inputs` (one bool per
// input, in ascending input wire order; all 0 when empty).
Simulation simulation_of(const BCircuit& c, const std::vector<bool>& inputs) {
  const Arity& in = c.circuit.inputs;
  if (!inputs.empty() && inputs.size() != in.size())
    throw Error("simulation: the circuit has " + std::to_string(in.size()) + " inputs, " +
                std::to_string(inputs.size()) + " values are given");
  return simulate_bcircuit(c, inputs);
}

// Every output wire, ascending.
std::vector<Wire> output_wires(const BCircuit& c) {
  std::vector<Wire> out;
  for (const auto& [w, kind] : c.circuit.outputs) out.push_back(w);
  return out;
}

// The library writes the highest wire first; Python lists them ascending.
std::string ascending(std::string outcome) {
  std::reverse(outcome.begin(), outcome.end());
  return outcome;
}

SimulationOptions options_with(std::uint64_t seed) {
  SimulationOptions o;
  o.seed = seed;
  return o;
}

}  // namespace

py::dict probabilities_of(const BCircuit& c, const std::vector<bool>& inputs,
                          std::uint64_t seed) {
  const Probabilities p =
      marginal_probabilities(simulation_of(c, inputs), output_wires(c), options_with(seed));
  std::map<std::string, double> sorted;
  for (const auto& [key, q] : p.outcomes)
    if (q >= negligible) sorted[ascending(key)] = q;
  py::dict out;
  for (const auto& [key, q] : sorted) out[py::str(key)] = q;
  return out;
}

py::dict counts_of(const BCircuit& c, std::int64_t shots, const std::vector<bool>& inputs,
                   std::uint64_t seed) {
  if (shots < 0) throw Error("simulation: the number of shots must not be negative");
  const Counts k = sample(simulation_of(c, inputs), static_cast<std::uint64_t>(shots),
                          output_wires(c), options_with(seed));
  std::map<std::string, std::uint64_t> sorted;
  for (const auto& [key, n] : k.counts) sorted[ascending(key)] = n;
  py::dict out;
  for (const auto& [key, n] : sorted) out[py::str(key)] = n;
  return out;
}

}  // namespace zemble::python
