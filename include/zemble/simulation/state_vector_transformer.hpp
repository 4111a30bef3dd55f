// The transformer of state-vector simulation.
//
// StateVectorTransformer (Q = QubitIndex, C = bool) gives the gates the
// meanings of the gate table (gates/vocabulary.hpp): the named gates and rotations,
// inverted as the adjoint, under controls of both signs on qubits and bits; a
// global phase multiplies by e^(i pi t) where its controls hold; QInit and
// QPrep make a qubit; QMeas and QUnprep measure it, with an outcome drawn
// from the generator with the Born probabilities; QDiscard traces it out
// (StateVector::discard); QTerm checks that the
// qubit holds the asserted value (an Error naming the wire when the other
// value has a probability above 1e-9); the classical gates as in
// classical_bits.hpp; subroutine calls through run_subroutine; a read of a
// dynamic circuit is answered by the measured value. A gate or rotation name
// the table does not know is an Error naming it.
#pragma once

#include <cstdint>
#include <span>

#include "zemble/gates/vocabulary.hpp"
#include "zemble/simulation/classical_bits.hpp"
#include "zemble/simulation/simulator_steps.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble {

namespace detail {
// A named gate or rotation under qubit controls; Error when it has no
// meaning.
void state_vector_gate(StateVector& sv, std::string_view name, bool rotation,
                       bool inverse, double parameter,
                       std::span<const QubitIndex> targets,
                       std::size_t generalized_controls, std::uint64_t mask,
                       std::uint64_t values);
}  // namespace detail

struct StateVectorTransformer : SimulatorSteps<StateVectorTransformer> {
  using SimulatorSteps::operator();

  StateVector* sv;

  // The controls as a mask of qubit positions and their values; false when a
  // classical control fails, so that the gate does nothing.
  static bool quantum_controls(std::span<const S> cs, std::uint64_t& mask,
                               std::uint64_t& values);

  StateVector& machine() const { return *sv; }
  void gate(std::string_view name, bool rotation, bool inverse, double parameter,
            std::span<const QubitIndex> targets, std::size_t generalized_controls,
            std::span<const S> cs) const {
    std::uint64_t mask = 0, values = 0;
    if (quantum_controls(cs, mask, values))
      detail::state_vector_gate(*sv, name, rotation, inverse, parameter, targets,
                                generalized_controls, mask, values);
  }
  void phase(double parameter, std::span<const S> cs) const {
    std::uint64_t mask = 0, values = 0;
    if (quantum_controls(cs, mask, values))
      sv->apply_phase(std::polar(1.0, 3.14159265358979323846 * parameter), mask, values);
  }
};

// The dynamic transformer of state-vector simulation: a read is the measured
// value, which on_read(bool) sees first (to follow the outcomes of a run).
template <class OnRead>
auto state_vector_dynamic(StateVector& sv, OnRead on_read) {
  return DT(
      StateVectorTransformer{{}, &sv}, [](const BoxId&, const SharedSubroutine&) {},
      [on_read](const bool& v) mutable {
        on_read(v);
        return v;
      });
}
inline auto state_vector_dynamic(StateVector& sv) {
  return state_vector_dynamic(sv, [](bool) {});
}

}  // namespace zemble
