// Basis-state simulation: every qubit and every bit is a boolean.
//
// The transformer BasisStateTransformer (Q = C = bool) runs circuits whose
// quantum gates map basis states to basis states, the usual case of
// reversible and classical circuits:
//
// - the gates of the gate table that flip their targets ("not", "X", "Y",
//   "multinot"), "swap", and the relative-phase Toffolis "rccx" and "rc3x",
//   under controls of both signs;
// - the gates and rotations that change only the phase of a basis state ("Z",
//   "S", "T", "Rz(%)", "P(%)", "R(2pi/%)", "exp(-i%Z)", "id", "u0(%)",
//   "rzz(%)", a global phase): the state is kept up to its phase, so they
//   leave it as it is;
// - initialisations, terminations (a termination that finds the other value
//   is an Error naming the wire), measurements (the qubit's value),
//   preparations, discards, the classical gates (classical_bits.hpp);
// - subroutine calls, run from the namespace through run_subroutine:
//   repeated, inverted and controlled as the call says;
// - reads of a dynamic circuit, answered by the bit's value.
//
// A gate that makes superpositions ("H", "V", "W", "Rx(%)", "Ry(%)", "u3"), a name
// the gate table does not know, and a gate with generalized controls are
// Errors naming the gate: never a silent identity.
//
// Use it on a circuit record with transform_circuit, transform_bcircuit_rec
// or transform_dbcircuit (with basis_state_dynamic()), or on a circuit
// function with simulate_basis:
//
//   // b += a on 3-qubit registers a = 5, b = 1: returns (5, 6)
//   auto [a, b] = simulate_basis(add, std::pair{Register(3), Register(3)},
//                                std::pair{to_bits(5), to_bits(1)});
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zemble/simulation/classical_bits.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble {

namespace detail {
// The new target values of a QGate or QRot on basis states; Error when it has
// no meaning here.
void basis_gate(std::string_view name, bool rotation, std::span<bool> targets,
                std::size_t generalized_controls);
}  // namespace detail

struct BasisStateTransformer : BitSemantics<bool> {
  using BitSemantics<bool>::operator();
  using S = SignedEndpoint<bool, bool>;

  // The budget that calls run under; none when null.
  WorkBudget* budget = nullptr;
  WorkBudget* work_budget() const { return budget; }

 private:
  template <class Alt>
  static auto named(const Alt& g, bool rotation) {
    return g.binder(
        [&g, rotation](std::span<bool> t, std::span<bool> gc, std::span<S> cs) {
          if (classical_controls_hold<bool>(cs, g.name))
            detail::basis_gate(g.name, rotation, t, gc.size());
        });
  }

 public:
  auto operator()(const T_QGate<bool, bool>& g) const { return named(g, false); }
  auto operator()(const T_QRot<bool, bool>& g) const { return named(g, true); }
  auto operator()(const T_GPhase<bool, bool>& g) const {
    return g.binder([](std::span<const B_Endpoint<bool, bool>>, std::span<S>) {});
  }
  auto operator()(const T_QPrep<bool, bool>& g) const {
    return g.binder([](const bool& v) { return v; });
  }
  auto operator()(const T_QUnprep<bool, bool>& g) const {
    return g.binder([](const bool& v) { return v; });
  }
  auto operator()(const T_QMeas<bool, bool>& g) const {
    return g.binder([](const bool& v) { return v; });
  }
  auto operator()(const T_QInit<bool, bool>& g) const {
    return g.binder([&g] { return g.value; });
  }
  auto operator()(const T_QTerm<bool, bool>& g) const { return asserted(g); }
  auto operator()(const T_QDiscard<bool, bool>& g) const {
    return g.binder([](const bool&) {});
  }
  auto operator()(const T_Subroutine<bool, bool>& g) const {
    return g.binder(
        [this, &g](const Namespace& ns, std::span<const B_Endpoint<bool, bool>> in,
                   std::span<S> cs) { return run_subroutine(*this, g, ns, in, cs); });
  }
};

// The dynamic transformer of basis-state simulation: definitions need
// nothing, a read is the bit's value.
inline auto basis_state_dynamic(WorkBudget* budget = nullptr) {
  BasisStateTransformer t;
  t.budget = budget;
  return DT(
      t, [](const BoxId&, const TypedSubroutine&) {}, [](const bool& v) { return v; });
}

// The circuit function f(builder, inputs) on the basis state `input` (a value
// of the shape's structure with bool leaves): its output data with bool
// leaves.
template <class F, class In, class V>
auto simulate_basis(F f, const In& shape, const V& input) {
  auto dt = basis_state_dynamic();
  return transform_circ(dt, std::move(f), shape, input, [](bool v) { return v; });
}

// A boxed circuit on input values given in ascending input wire order: the
// output values in ascending output wire order. Error when the number of
// values is not the number of inputs.
std::vector<bool> simulate_basis_bcircuit(const BCircuit& circuit,
                                          const std::vector<bool>& inputs);

}  // namespace zemble
