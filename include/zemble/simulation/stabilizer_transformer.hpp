// The transformer of stabilizer simulation: the gates of a circuit on a
// Tableau (stabilizer.hpp).
//
// Which gates are Clifford comes from the gate table's unitaries
// (gates/vocabulary.hpp): a gate on one target is run when its unitary, or
// its adjoint when inverted, maps the Pauli operators to Pauli operators;
// with one qubit control, when it is a Pauli operator times a power of i
// (CNOT, CY, CZ and controlled phases of multiples of pi/2); "swap" without
// qubit controls; a gate that is the identity under any number of controls;
// a global phase under at most one qubit control when it is a power of i.
// Controls on bits decide whether the gate acts. Any other gate is an Error
// naming it and the stabilizer method. QInit and QPrep make a qubit; QMeas,
// QUnprep and QDiscard measure it (a discard forgets the outcome); QTerm checks the value
// it asserts; the classical gates as in classical_bits.hpp; subroutine calls through
// run_subroutine.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zemble/gates/vocabulary.hpp"
#include "zemble/simulation/classical_bits.hpp"
#include "zemble/simulation/simulator_steps.hpp"
#include "zemble/simulation/stabilizer.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble {

namespace detail {

// A gate's action on the tableau, from the gate table: nothing when the gate
// with that many qubit controls is not Clifford.
struct CliffordAction;
const CliffordAction* clifford_action(const ResolvedGate& gate, bool inverse,
                                      std::size_t qubit_controls);
// Whether a global phase of e^(i pi t) under that many qubit controls is a
// Clifford operation.
bool clifford_phase(double t, std::size_t qubit_controls);

// A named gate or rotation on the tableau under qubit controls (positions
// and their signs); Error naming the gate when it is not Clifford.
void stabilizer_gate(Tableau& t, std::string_view name, bool rotation, bool inverse,
                     double parameter, std::span<const QubitIndex> targets,
                     std::size_t generalized_controls,
                     std::span<const std::pair<QubitIndex, bool>> controls);
void stabilizer_phase(Tableau& t, double parameter,
                      std::span<const std::pair<QubitIndex, bool>> controls);

}  // namespace detail

struct StabilizerTransformer : SimulatorSteps<StabilizerTransformer> {
  using SimulatorSteps::operator();

  Tableau* tableau;

  // The qubit controls with their signs; false when a control on a bit fails,
  // so that the gate does nothing.
  static bool qubit_controls(std::span<const S> cs,
                             std::vector<std::pair<QubitIndex, bool>>& out);

  Tableau& machine() const { return *tableau; }
  void gate(std::string_view name, bool rotation, bool inverse, double parameter,
            std::span<const QubitIndex> targets, std::size_t generalized_controls,
            std::span<const S> cs) const {
    std::vector<std::pair<QubitIndex, bool>> controls;
    if (qubit_controls(cs, controls))
      detail::stabilizer_gate(*tableau, name, rotation, inverse, parameter, targets,
                              generalized_controls, controls);
  }
  void phase(double parameter, std::span<const S> cs) const {
    std::vector<std::pair<QubitIndex, bool>> controls;
    if (qubit_controls(cs, controls))
      detail::stabilizer_phase(*tableau, parameter, controls);
  }
};

}  // namespace zemble
