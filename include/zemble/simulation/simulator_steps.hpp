// What the transformers of the state-vector and stabilizer simulators share:
// the steps of every gate kind on a machine that holds qubits (QubitIndex)
// beside classical bits (bool), written once.
//
//   struct MyTransformer : SimulatorSteps<MyTransformer> {
//     using SimulatorSteps::operator();
//     Machine& machine() const;      add_qubit, measure, discard, terminate,
//                                    work_budget
//     void gate(name, rotation, inverse, parameter, targets,
//               generalized_controls, controls) const;
//     void phase(parameter, controls) const;   a global phase e^(i pi t)
//   };
//
// QInit and QPrep make a qubit; QMeas and QUnprep measure it; QDiscard
// discards it; QTerm checks the value it asserts; the classical gates as in
// classical_bits.hpp; subroutine calls through run_subroutine, under the
// machine's work budget.
#pragma once

#include <span>

#include "zemble/simulation/classical_bits.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble {

template <class Derived>
struct SimulatorSteps : BitSemantics<QubitIndex> {
  using BitSemantics<QubitIndex>::operator();
  using E = B_Endpoint<QubitIndex, bool>;
  using S = SignedEndpoint<QubitIndex, bool>;

  WorkBudget* work_budget() const { return self().machine().work_budget(); }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }

  template <class Alt>
  auto named(const Alt& g, bool rotation, double parameter) const {
    return g.binder([this, &g, rotation, parameter](std::span<QubitIndex> t,
                                                    std::span<QubitIndex> gc,
                                                    std::span<S> cs) {
      self().gate(g.name, rotation, g.inverse, parameter, t, gc.size(), cs);
    });
  }
  template <class Alt>
  auto measured(const Alt& g) const {
    return g.binder([this](const QubitIndex& q) { return self().machine().measure(q); });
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
      self().phase(g.parameter, cs);
    });
  }
  auto operator()(const T_QPrep<QubitIndex, bool>& g) const {
    return g.binder([this](const bool& v) { return self().machine().add_qubit(v); });
  }
  auto operator()(const T_QUnprep<QubitIndex, bool>& g) const { return measured(g); }
  auto operator()(const T_QMeas<QubitIndex, bool>& g) const { return measured(g); }
  auto operator()(const T_QInit<QubitIndex, bool>& g) const {
    return g.binder([this, &g] { return self().machine().add_qubit(g.value); });
  }
  auto operator()(const T_QTerm<QubitIndex, bool>& g) const {
    return g.binder([this, &g](const QubitIndex& q) {
      self().machine().terminate(q, g.value, record_text(g), g.binder.gate().wire);
    });
  }
  auto operator()(const T_QDiscard<QubitIndex, bool>& g) const {
    return g.binder([this](const QubitIndex& q) { self().machine().discard(q); });
  }
  auto operator()(const T_Subroutine<QubitIndex, bool>& g) const {
    return g.binder(
        [this, &g](const Namespace& ns, std::span<const E> in, std::span<S> cs) {
          return run_subroutine(self(), g, ns, in, cs);
        });
  }
};

}  // namespace zemble
