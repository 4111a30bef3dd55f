// The state a circuit leaves on its output qubits, simulated on the state
// vector from |0...0>: amplitude k has the first output wire as its most
// significant bit.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble::testing {

inline std::vector<std::complex<double>> output_state(const BCircuit& bc) {
  StateVector sv(1);
  Bindings<QubitIndex, bool> b;
  for (const auto& [w, kind] : bc.circuit.inputs)
    b = bind_qubit_wire<QubitIndex, bool>(w, sv.add_qubit(false), std::move(b));
  b = transform_bcircuit_rec(StateVectorTransformer{{}, &sv}, bc, std::move(b));
  std::vector<QubitIndex> order;
  for (const auto& [w, kind] : bc.circuit.outputs) order.push_back(unbind_qubit_wire(b, w));
  std::vector<std::complex<double>> state;
  for (std::uint64_t k = 0; k < (std::uint64_t{1} << order.size()); ++k)
    state.push_back(sv.amplitude(order, k));
  return state;
}

}  // namespace zemble::testing
