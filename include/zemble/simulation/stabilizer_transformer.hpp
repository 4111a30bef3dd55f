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
// QUnprep and QDiscard measure it; QTerm checks the value it asserts; the
// classical gates as in classical_bits.hpp; subroutine calls through
// run_subroutine.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zemble/gates/vocabulary.hpp"
#include "zemble/simulation/classical_bits.hpp"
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

struct StabilizerTransformer : BitSemantics<QubitIndex> {
  using BitSemantics<QubitIndex>::operator();
  using E = B_Endpoint<QubitIndex, bool>;
  using S = SignedEndpoint<QubitIndex, bool>;

  Tableau* tableau;

  // The qubit controls with their signs; false when a control on a bit fails,
  // so that the gate does nothing.
  static bool qubit_controls(std::span<const S> cs,
                             std::vector<std::pair<QubitIndex, bool>>& out);
  WorkBudget* work_budget() const { return tableau->work_budget(); }

 private:
  template <class Alt>
  auto named(const Alt& g, bool rotation, double parameter) const {
    return g.binder([this, &g, rotation, parameter](std::span<QubitIndex> t,
                                                    std::span<QubitIndex> gc,
                                                    std::span<S> cs) {
      std::vector<std::pair<QubitIndex, bool>> controls;
      if (qubit_controls(cs, controls))
        detail::stabilizer_gate(*tableau, g.name, rotation, g.inverse, parameter, t,
                                gc.size(), controls);
    });
  }
  template <class Alt>
  auto measured(const Alt& g) const {
    return g.binder([this](const QubitIndex& q) { return tableau->measure(q); });
  }

 public:
  auto operator()(const T_QGate<QubitIndex, bool>& g) const {
    return named(g, false, 0.0);
  }
  auto operator()(const T_QRot<QubitIndex, bool>& g) const {
    return named(g, true, g.parameter);
  }
  auto operator()(const T_GPhase<QubitIndex, bool>& g) const {
    return g.binder([this, &g](std::span<const E>, std::span<S> cs) {
      std::vector<std::pair<QubitIndex, bool>> controls;
      if (qubit_controls(cs, controls))
        detail::stabilizer_phase(*tableau, g.parameter, controls);
    });
  }
  auto operator()(const T_QPrep<QubitIndex, bool>& g) const {
    return g.binder([this](const bool& v) { return tableau->add_qubit(v); });
  }
  auto operator()(const T_QUnprep<QubitIndex, bool>& g) const { return measured(g); }
  auto operator()(const T_QMeas<QubitIndex, bool>& g) const { return measured(g); }
  auto operator()(const T_QInit<QubitIndex, bool>& g) const {
    return g.binder([this, &g] { return tableau->add_qubit(g.value); });
  }
  auto operator()(const T_QTerm<QubitIndex, bool>& g) const {
    return g.binder([this, &g](const QubitIndex& q) {
      tableau->terminate(q, g.value, record_text(g), g.binder.gate().wire);
    });
  }
  auto operator()(const T_QDiscard<QubitIndex, bool>& g) const {
    return g.binder([this](const QubitIndex& q) { tableau->measure(q); });
  }
  auto operator()(const T_Subroutine<QubitIndex, bool>& g) const {
    return g.binder(
        [this, &g](const Namespace& ns, std::span<const E> in, std::span<S> cs) {
          return run_subroutine(*this, g, ns, in, cs);
        });
  }
};

}  // namespace zemble
