// Simulation of a circuit record on the state-vector simulator: the
// probabilities of its outputs and counts sampled with a seed.
//
// An outcome is a string with one character per output wire, in ascending
// wire order: '0' or '1'. A qubit output takes its Born probabilities in the
// final state; a bit output the value the run gave it. A circuit that
// measures while it runs has one final state per run: probabilities()
// describes the run drawn from the seed, and counts() runs the circuit once
// per shot, each time with a new draw.
#include <pybind11/stl.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "module.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble::python {

namespace {

struct Run {
  StateVector sv;
  Bindings<QubitIndex, bool> out;
};

// One run from the basis state `inputs` (one bool per input, in ascending
// input wire order; all 0 when empty).
Run run_once(const BCircuit& c, const std::vector<bool>& inputs, std::uint64_t seed) {
  const Arity& in = c.circuit.inputs;
  if (!inputs.empty() && inputs.size() != in.size())
    throw Error("simulation: the circuit has " + std::to_string(in.size()) + " inputs, " +
                std::to_string(inputs.size()) + " values are given");
  Run r{StateVector(seed), {}};
  std::size_t i = 0;
  for (const auto& [w, kind] : in) {
    const bool v = !inputs.empty() && inputs[i++];
    if (kind == Wiretype::Qbit)
      r.out.emplace_hint(r.out.end(), w, Endpoint_Qubit<QubitIndex>{r.sv.add_qubit(v)});
    else
      r.out.emplace_hint(r.out.end(), w, Endpoint_Bit<bool>{v});
  }
  r.out = transform_bcircuit_rec(StateVectorTransformer{{}, &r.sv}, c, std::move(r.out));
  return r;
}

// The outcomes of a run's final state with their probabilities.
std::map<std::string, double> outcome_probabilities(const BCircuit& c, const Run& r) {
  std::string fixed;  // the bits, '?' where a qubit goes
  std::vector<std::pair<std::size_t, QubitIndex>> qubits;
  for (const auto& [w, kind] : c.circuit.outputs) {
    if (kind == Wiretype::Qbit) {
      qubits.emplace_back(fixed.size(), unbind_qubit_wire(r.out, w));
      fixed += '?';
    } else {
      fixed += unbind_bit_wire(r.out, w) ? '1' : '0';
    }
  }
  std::map<std::string, double> out;
  const auto amplitudes = r.sv.amplitudes();
  for (std::size_t index = 0; index < amplitudes.size(); ++index) {
    const double p = std::norm(amplitudes[index]);
    if (p == 0) continue;
    std::string key = fixed;
    for (const auto& [at, q] : qubits) key[at] = (index >> q) & 1 ? '1' : '0';
    out[key] += p;
  }
  // Drop the rounding dust of amplitudes that cancel.
  std::erase_if(out, [](const auto& kv) { return kv.second < 1e-12; });
  return out;
}

// One outcome: the run's bits, and its qubits measured.
std::string sample(const BCircuit& c, Run& r) {
  std::string key;
  for (const auto& [w, kind] : c.circuit.outputs)
    key += (kind == Wiretype::Qbit ? r.sv.measure(unbind_qubit_wire(r.out, w))
                                   : unbind_bit_wire(r.out, w))
               ? '1'
               : '0';
  return key;
}

}  // namespace

py::dict probabilities_of(const BCircuit& c, const std::vector<bool>& inputs,
                          std::uint64_t seed) {
  py::dict out;
  for (const auto& [key, p] : outcome_probabilities(c, run_once(c, inputs, seed)))
    out[py::str(key)] = p;
  return out;
}

py::dict counts_of(const BCircuit& c, std::int64_t shots, const std::vector<bool>& inputs,
                   std::uint64_t seed) {
  if (shots < 0) throw Error("simulation: the number of shots must not be negative");
  std::map<std::string, std::int64_t> counts;
  std::mt19937_64 seeds(seed);
  for (std::int64_t i = 0; i < shots; ++i) {
    Run r = run_once(c, inputs, seeds());
    ++counts[sample(c, r)];
  }
  py::dict out;
  for (const auto& [key, n] : counts) out[py::str(key)] = n;
  return out;
}

}  // namespace zemble::python
