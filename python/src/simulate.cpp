// Simulation of a circuit record through the simulation entry points of the
// library (zemble/simulation/run.hpp): the probabilities of the outcomes of
// its outputs, counts sampled with a seed, marginal probabilities of chosen
// wires and the final state vector, as C++ code gets them.
//
// An outcome is a string with one character per observed wire (the output
// bits, or the output qubits when no output is a bit), '0' or '1', the
// highest wire first, as C++ and zemble-sim write it: x on wire 0 of three
// output qubits is "001"; a program read from OpenQASM lists its classical
// registers as zemble-sim does (outcome_groups.hpp), "1 01" for two. A measurement during
// the run branches as it does in C++: both outcomes are followed, weighted by their
// probabilities (or, past the library's limit of branches, counts() draws them run by
// run). `method` names the simulator ("auto", "basis", "stabilizer",
// "statevector") and `max_qubits` the most qubits the state vector holds at
// once; a circuit above it is refused before anything is allocated, with the
// message zemble-sim gives.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "module.hpp"
#include "zemble/simulation/outcome_groups.hpp"
#include "zemble/simulation/outcome_table.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/simulation/state_vector.hpp"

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

// The options with the method that runs, checked against the qubit limit
// when it is the state vector.
SimulationOptions options_for(const BCircuit& c, const Simulation& sim,
                              const PySimulationOptions& py) {
  SimulationOptions o;
  o.seed = py.seed;
  o.max_qubits = py.max_qubits;
  const auto method = simulator_of_name(py.method);
  if (!method)
    throw Error("simulation: unknown method \"" + py.method +
                "\" (auto, basis, stabilizer or statevector)");
  o.simulator = *method;
  o.simulator = chosen_simulator(sim, o);
  if (o.simulator == Simulator::StateVector)
    check_state_vector_size(peak_qubits(c), o.max_qubits);
  return o;
}

// The outcomes of a table with their texts, in row order (sorted as
// zemble-sim sorts its lines); the layout writes a row's text, or without
// one the wires' characters, the first wire first.
template <class Value>
py::dict outcome_dict(const OutcomeRows<Value>& rows, const OutcomeLayout* layout) {
  py::dict out;
  std::string line = layout ? layout->text : std::string();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if constexpr (std::is_same_v<Value, double>)
      if (rows.values[r] < negligible) continue;
    if (layout)
      layout->write(rows, r, line);
    else
      line = rows.text(r);
    out[py::str(line)] = rows.values[r];
  }
  return out;
}

}  // namespace

py::dict probabilities_of(const BCircuit& c, const std::vector<bool>& inputs,
                          const PySimulationOptions& py) {
  const Simulation sim = simulation_of(c, inputs);
  const OutcomeLayout layout = outcome_layout(outcome_groups(c));
  return outcome_dict(probability_table(sim, layout.wires, options_for(c, sim, py)),
                      &layout);
}

py::dict marginal_probabilities_of(const BCircuit& c, const std::vector<Wire>& wires,
                                   const std::vector<bool>& inputs,
                                   const PySimulationOptions& py) {
  const Simulation sim = simulation_of(c, inputs);
  // The chosen wires once each, the highest first, as marginal_probabilities
  // lists them.
  std::vector<Wire> observed(wires.begin(), wires.end());
  std::sort(observed.begin(), observed.end(), std::greater<>());
  observed.erase(std::unique(observed.begin(), observed.end()), observed.end());
  return outcome_dict(probability_table(sim, observed, options_for(c, sim, py)), nullptr);
}

py::dict counts_of(const BCircuit& c, std::int64_t shots, const std::vector<bool>& inputs,
                   const PySimulationOptions& py) {
  if (shots < 0) throw Error("simulation: the number of shots must not be negative");
  const Simulation sim = simulation_of(c, inputs);
  const OutcomeLayout layout = outcome_layout(outcome_groups(c));
  return outcome_dict(sample_table(sim, static_cast<std::uint64_t>(shots), layout.wires,
                                   options_for(c, sim, py)),
                      &layout);
}

py::array state_vector_of(const BCircuit& c, const std::vector<bool>& inputs,
                          const PySimulationOptions& py) {
  const Simulation sim = simulation_of(c, inputs);
  SimulationOptions o = options_for(c, sim, py);
  if (o.simulator == Simulator::Stabilizer && py.method == "auto") {
    // Amplitudes need the state vector: auto takes it for a Clifford circuit.
    o.simulator = Simulator::StateVector;
    check_state_vector_size(peak_qubits(c), o.max_qubits);
  }
  const FinalState f = final_state(sim, o);
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(f.amplitudes.size()));
  auto a = out.mutable_unchecked<1>();
  for (std::size_t i = 0; i < f.amplitudes.size(); ++i)
    a(static_cast<py::ssize_t>(i)) = f.amplitudes[i];
  return out;
}

}  // namespace zemble::python
