// The choice of a simulator: a run of the circuit that only looks at its
// gates (classical values pass through as in the basis-state simulator, so
// that calls and classical gates run as they would) and notes whether every
// one is a basis-state gate and whether every one is a Clifford gate.
#include <span>

#include "zemble/simulation/run.hpp"
#include "zemble/simulation/stabilizer_transformer.hpp"
#include "work_budget.hpp"

namespace zemble {

namespace {

struct Kinds {
  bool basis = true;
  bool clifford = true;
  bool reads = false;
};

std::size_t qubit_controls(std::span<const SignedEndpoint<bool, bool>> cs) {
  std::size_t n = 0;
  for (const auto& s : cs) n += std::holds_alternative<Endpoint_Qubit<bool>>(s.value);
  return n;
}

struct KindTransformer : BitSemantics<bool> {
  using BitSemantics<bool>::operator();
  using E = B_Endpoint<bool, bool>;
  using S = SignedEndpoint<bool, bool>;

  Kinds* kinds;
  // Calls run under the result's budget: a call repeated 10^30 times is
  // refused here as it would be by the simulator.
  WorkBudget* budget;
  WorkBudget* work_budget() const { return budget; }

 private:
  template <class Alt>
  auto named(const Alt& g, bool rotation, double parameter) const {
    return g.binder([this, &g, rotation, parameter](std::span<bool> t, std::span<bool> gc,
                                                    std::span<S> cs) {
      const auto r = resolve_gate(g.name, rotation, parameter);
      const int targets = r ? r->meaning->targets : 0;
      if (!r || !gc.empty() ||
          (targets ? t.size() != static_cast<std::size_t>(targets) : t.empty())) {
        // Only the state vector words the error.
        kinds->basis = kinds->clifford = false;
        return;
      }
      if (r->meaning->basis == BasisAction::None) kinds->basis = false;
      if (kinds->clifford && !detail::clifford_action(*r, g.inverse, qubit_controls(cs)))
        kinds->clifford = false;
    });
  }
  template <class Alt>
  static auto unchecked(const Alt& g) {
    return g.binder([](const bool&) {});
  }
  template <class Alt>
  static auto same(const Alt& g) {
    return g.binder([](const bool& v) { return v; });
  }

 public:
  auto operator()(const T_QGate<bool, bool>& g) const { return named(g, false, 0.0); }
  auto operator()(const T_QRot<bool, bool>& g) const {
    return named(g, true, g.parameter);
  }
  auto operator()(const T_GPhase<bool, bool>& g) const {
    return g.binder([this, &g](std::span<const E>, std::span<S> cs) {
      if (!detail::clifford_phase(g.parameter, qubit_controls(cs)))
        kinds->clifford = false;
    });
  }
  auto operator()(const T_QPrep<bool, bool>& g) const { return same(g); }
  auto operator()(const T_QUnprep<bool, bool>& g) const { return same(g); }
  auto operator()(const T_QMeas<bool, bool>& g) const { return same(g); }
  auto operator()(const T_QInit<bool, bool>& g) const {
    return g.binder([&g] { return g.value; });
  }
  auto operator()(const T_QTerm<bool, bool>& g) const {
    return g.binder([](const bool&) {});
  }
  auto operator()(const T_QDiscard<bool, bool>& g) const {
    return g.binder([](const bool&) {});
  }
  // Classical values here are not those of a real run: assertions on them
  // are left to the simulator.
  auto operator()(const T_CTerm<bool, bool>& g) const { return unchecked(g); }
  auto operator()(const T_DTerm<bool, bool>& g) const { return unchecked(g); }
  auto operator()(const T_CGateInv<bool, bool>& g) const {
    return g.binder([](const bool&, std::span<bool>) {});
  }
  auto operator()(const T_Subroutine<bool, bool>& g) const {
    return g.binder(
        [this, &g](const Namespace& ns, std::span<const E> in, std::span<S> cs) {
          return run_subroutine(*this, g, ns, in, cs);
        });
  }
};

}  // namespace

std::string_view simulator_name(Simulator s) {
  switch (s) {
    case Simulator::StateVector:
      return "statevector";
    case Simulator::BasisState:
      return "basis";
    case Simulator::Stabilizer:
      return "stabilizer";
    case Simulator::Auto:
      return "auto";
  }
  return "auto";
}

std::optional<Simulator> simulator_of_name(std::string_view name) {
  for (Simulator s : {Simulator::StateVector, Simulator::BasisState,
                      Simulator::Stabilizer, Simulator::Auto})
    if (simulator_name(s) == name) return s;
  return std::nullopt;
}

Simulator chosen_simulator(const Simulation& sim, const SimulationOptions& options) {
  if (options.simulator != Simulator::Auto) return options.simulator;
  Kinds kinds;
  WorkBudget budget = detail::simulation_work_budget(options);
  auto dt = DT(
      KindTransformer{{}, &kinds, &budget}, [](const BoxId&, const SharedSubroutine&) {},
      [&kinds](const bool& v) {
        kinds.reads = true;
        return v;
      });
  Bindings<bool, bool> b;
  std::size_t i = 0;
  for (const auto& [w, kind] : sim.circuit.inputs) {
    const bool v = i < sim.inputs.size() && sim.inputs[i];
    ++i;
    if (kind == Wiretype::Qbit)
      b.emplace_hint(b.end(), w, Endpoint_Qubit<bool>{v});
    else
      b.emplace_hint(b.end(), w, Endpoint_Bit<bool>{v});
  }
  detail::TransformConsumer<decltype(dt), bool, bool> consumer(dt, b, {});
  sim.circuit.stream(consumer);
  if (kinds.reads) return Simulator::StateVector;
  if (kinds.basis) return Simulator::BasisState;
  if (kinds.clifford) return Simulator::Stabilizer;
  return Simulator::StateVector;
}

}  // namespace zemble
