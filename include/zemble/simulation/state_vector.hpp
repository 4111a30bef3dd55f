// State-vector simulation of small circuits (24 qubits at most by default).
//
// StateVector holds the 2^n amplitudes of n qubits and a seeded random
// generator for measurements. A qubit is a position in the vector
// (QubitIndex); a position whose qubit ended is reset to |0> and reused by
// the next new qubit, so n is the largest number of qubits alive at once.
//
// StateVectorTransformer (Q = QubitIndex, C = bool) gives the gates the
// meanings of the gate table (gates/vocabulary.hpp): the named gates and rotations,
// inverted as the adjoint, under controls of both signs on qubits and bits; a
// global phase multiplies by e^(i pi t) where its controls hold; QInit and
// QPrep make a qubit; QMeas, QUnprep and QDiscard measure it, with an outcome
// drawn from the generator with the Born probabilities; QTerm checks that the
// qubit holds the asserted value (an Error naming the wire when the other
// value has a probability above 1e-9); the classical gates as in
// classical_bits.hpp; subroutine calls through run_subroutine; a read of a
// dynamic circuit is answered by the measured value. A gate or rotation name
// the table does not know is an Error naming it.
//
//   StateVector sv(seed);
//   auto [a, b] = simulate_state_vector(sv, bell, std::pair{qubit, qubit},
//                                       std::pair{false, false});
//   sv.amplitude({a, b}, 0b11);  // 1/sqrt 2
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zemble/gates/vocabulary.hpp"
#include "zemble/simulation/classical_bits.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble {

using QubitIndex = std::int64_t;

// Chooses the outcome of a measurement from the probability of 1: a
// simulation that enumerates the outcomes answers from its own list.
struct OutcomeChooser {
  virtual ~OutcomeChooser() = default;
  virtual bool choose(double probability_of_one) = 0;
};

// A number in [0, 1) from 53 bits of the generator's output: the same on
// every platform, which the standard distributions are not.
inline double unit_interval(std::mt19937_64& rng) {
  return static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

// The memory the amplitudes of that many qubits take, in the largest unit
// that keeps a whole number: "16 GiB" for 30 qubits.
std::string state_memory_text(int qubits);

class StateVector {
 public:
  // At most max_qubits qubits alive at once: a new qubit beyond is refused
  // before the larger state is allocated, with an Error giving the number of
  // qubits and the memory they would need.
  explicit StateVector(std::uint64_t seed = 0, int max_qubits = 24);

  // Measurement outcomes come from the chooser instead of the generator
  // (nullptr: the generator again). The chooser must outlive its use.
  void set_chooser(OutcomeChooser* chooser) { chooser_ = chooser; }

  // The work budget that calls and gates run under (none when null); it
  // must outlive its use.
  void set_work_budget(WorkBudget* budget) { budget_ = budget; }
  WorkBudget* work_budget() const { return budget_; }

  // A new qubit in the basis state `value`.
  QubitIndex add_qubit(bool value);

  // Applies the unitary to the targets (first target the most significant
  // bit of the matrix's index) where every qubit of control_mask holds the
  // bit of control_values.
  void apply(const GateMatrix& u, std::span<const QubitIndex> targets,
             std::uint64_t control_mask = 0, std::uint64_t control_values = 0);
  // Multiplies the amplitudes where the controls hold by the phase.
  void apply_phase(Amplitude phase, std::uint64_t control_mask = 0,
                   std::uint64_t control_values = 0);

  // The probability that measuring the qubit gives `value`.
  double probability(QubitIndex q, bool value) const;
  // Measures the qubit and ends it: the outcome, drawn with its probability.
  bool measure(QubitIndex q);
  // Ends a qubit that must hold `value`; Error naming the gate and the wire
  // when the other value has a probability above 1e-9.
  void terminate(QubitIndex q, bool value, std::string_view gate, Wire wire);

  // The number of positions (alive or free) and the amplitudes, indexed by
  // the positions' bits (position k is bit k of the index).
  int positions() const { return positions_; }
  std::span<const Amplitude> amplitudes() const { return amplitudes_; }
  // The amplitude of the basis state whose qubits `qubits` hold the bits of
  // `basis` (the first qubit the most significant bit) and whose other
  // positions are 0.
  Amplitude amplitude(std::initializer_list<QubitIndex> qubits,
                      std::uint64_t basis) const;
  Amplitude amplitude(std::span<const QubitIndex> qubits, std::uint64_t basis) const;

 private:
  void collapse(QubitIndex q, bool value);
  void check(QubitIndex q) const;

  std::vector<Amplitude> amplitudes_;
  int positions_ = 0;
  int max_qubits_;
  std::vector<QubitIndex> free_;
  std::vector<bool> alive_;
  std::mt19937_64 rng_;
  OutcomeChooser* chooser_ = nullptr;
  WorkBudget* budget_ = nullptr;
};

namespace detail {
// A named gate or rotation under qubit controls; Error when it has no
// meaning.
void state_vector_gate(StateVector& sv, std::string_view name, bool rotation,
                       bool inverse, double parameter,
                       std::span<const QubitIndex> targets,
                       std::size_t generalized_controls, std::uint64_t mask,
                       std::uint64_t values);
}  // namespace detail

struct StateVectorTransformer : BitSemantics<QubitIndex> {
  using BitSemantics<QubitIndex>::operator();
  using E = B_Endpoint<QubitIndex, bool>;
  using S = SignedEndpoint<QubitIndex, bool>;

  StateVector* sv;

  // The controls as a mask of qubit positions and their values; false when a
  // classical control fails, so that the gate does nothing.
  static bool quantum_controls(std::span<const S> cs, std::uint64_t& mask,
                               std::uint64_t& values);
  WorkBudget* work_budget() const { return sv->work_budget(); }

 private:
  template <class Alt>
  auto named(const Alt& g, bool rotation, double parameter) const {
    return g.binder([this, &g, rotation, parameter](std::span<QubitIndex> t,
                                                    std::span<QubitIndex> gc,
                                                    std::span<S> cs) {
      std::uint64_t mask = 0, values = 0;
      if (quantum_controls(cs, mask, values))
        detail::state_vector_gate(*sv, g.name, rotation, g.inverse, parameter, t,
                                  gc.size(), mask, values);
    });
  }
  template <class Alt>
  auto measured(const Alt& g) const {
    return g.binder([this](const QubitIndex& q) { return sv->measure(q); });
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
      std::uint64_t mask = 0, values = 0;
      if (quantum_controls(cs, mask, values))
        sv->apply_phase(std::polar(1.0, 3.14159265358979323846 * g.parameter), mask,
                        values);
    });
  }
  auto operator()(const T_QPrep<QubitIndex, bool>& g) const {
    return g.binder([this](const bool& v) { return sv->add_qubit(v); });
  }
  auto operator()(const T_QUnprep<QubitIndex, bool>& g) const { return measured(g); }
  auto operator()(const T_QMeas<QubitIndex, bool>& g) const { return measured(g); }
  auto operator()(const T_QInit<QubitIndex, bool>& g) const {
    return g.binder([this, &g] { return sv->add_qubit(g.value); });
  }
  auto operator()(const T_QTerm<QubitIndex, bool>& g) const {
    return g.binder([this, &g](const QubitIndex& q) {
      sv->terminate(q, g.value, record_text(g), g.binder.gate().wire);
    });
  }
  auto operator()(const T_QDiscard<QubitIndex, bool>& g) const {
    return g.binder([this](const QubitIndex& q) { sv->measure(q); });
  }
  auto operator()(const T_Subroutine<QubitIndex, bool>& g) const {
    return g.binder(
        [this, &g](const Namespace& ns, std::span<const E> in, std::span<S> cs) {
          return run_subroutine(*this, g, ns, in, cs);
        });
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

// The circuit function f(builder, inputs) on the basis state `input` (a value
// of the shape's structure with bool leaves): its output data with a
// QubitIndex for each qubit and a bool for each bit.
template <class F, class In, class V>
auto simulate_state_vector(StateVector& sv, F f, const In& shape, const V& input) {
  auto dt = state_vector_dynamic(sv);
  return transform_circ(dt, std::move(f), shape, input,
                        [&sv](bool v) { return sv.add_qubit(v); });
}

}  // namespace zemble
