/// @file
/// State-vector simulation of small circuits (24 qubits at most by default).
///
/// StateVector holds the 2^n amplitudes of n qubits and a seeded random
/// generator for measurements. A qubit is a position in the vector
/// (QubitIndex); a position whose qubit ended is reset to |0> and reused by
/// the next new qubit, so n is the largest number of qubits alive at once.
///
/// The circuit's gates have the meanings of the gate table
/// (gates/vocabulary.hpp); <zemble/simulation/state_vector_transformer.hpp>
/// has the transformer that gives them, for use with the transformers.
///
///   StateVector sv(seed);
///   auto [a, b] = simulate_state_vector(sv, bell, std::pair{qubit, qubit},
///                                       std::pair{false, false});
///   sv.amplitude({a, b}, 0b11);  // 1/sqrt 2
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/gates/vocabulary.hpp"

namespace zemble {

struct WorkBudget;  // transformer/transform.hpp

/// A qubit of a state vector: its position in the vector.
using QubitIndex = std::int64_t;

/// Chooses the outcome of a measurement from the probability of 1: a
/// simulation that enumerates the outcomes answers from its own list.
struct OutcomeChooser {
  virtual ~OutcomeChooser() = default;
  /// Whether the outcome is 1, given its probability.
  virtual bool choose(double probability_of_one) = 0;
};

/// A number in [0, 1) from 53 bits of the generator's output: the same on
/// every platform, which the standard distributions are not.
inline double unit_interval(std::mt19937_64& rng) {
  return static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

/// The memory the amplitudes of that many qubits take, in the largest unit
/// that keeps a whole number: "16 GiB" for 30 qubits.
std::string state_memory_text(int qubits);

/// Refuses a state of that many qubits, before it is allocated, when they are
/// more than `limit` or their state would not fit in the machine's memory:
/// an Error giving the number of qubits, the memory they would need, and the
/// limit or the machine's memory. The one check of the qubit limit, for every
/// caller.
void check_state_vector_size(std::int64_t qubits, int limit);

/// The amplitudes of the qubits alive, and the generator of measurement outcomes.
class StateVector {
 public:
  /// At most max_qubits qubits alive at once: a new qubit beyond is refused
  /// before the larger state is allocated, with an Error giving the number of
  /// qubits and the memory they would need.
  explicit StateVector(std::uint64_t seed = 0, int max_qubits = 24);

  /// Measurement outcomes come from the chooser instead of the generator
  /// (nullptr: the generator again). The chooser must outlive its use.
  void set_chooser(OutcomeChooser* chooser) { chooser_ = chooser; }

  /// The work budget that calls and gates run under (none when null); it
  /// must outlive its use.
  void set_work_budget(WorkBudget* budget) { budget_ = budget; }
  /// The work budget, or null.
  WorkBudget* work_budget() const { return budget_; }

  /// A new qubit in the basis state `value`.
  QubitIndex add_qubit(bool value);

  /// Applies the unitary to the targets (first target the most significant
  /// bit of the matrix's index) where every qubit of control_mask holds the
  /// bit of control_values.
  void apply(const GateMatrix& u, std::span<const QubitIndex> targets,
             std::uint64_t control_mask = 0, std::uint64_t control_values = 0);
  /// Multiplies the amplitudes where the controls hold by the phase.
  void apply_phase(Amplitude phase, std::uint64_t control_mask = 0,
                   std::uint64_t control_values = 0);

  /// The probability that measuring the qubit gives `value`.
  double probability(QubitIndex q, bool value) const;
  /// Measures the qubit and ends it: the outcome, drawn with its probability.
  bool measure(QubitIndex q);
  /// Whether the qubit is in a state of its own, not entangled with the
  /// others (the state is a product with it).
  bool separable(QubitIndex q) const;
  /// Ends a discarded qubit: one in a state of its own is traced out without
  /// a measurement (the others keep their state, and nothing is drawn);
  /// an entangled one is measured and the outcome forgotten.
  void discard(QubitIndex q);
  /// Ends a qubit that must hold `value`; Error naming the gate and the wire
  /// when the other value has a probability above 1e-9.
  void terminate(QubitIndex q, bool value, std::string_view gate, Wire wire);

  /// The number of positions (alive or free) and the amplitudes, indexed by
  /// the positions' bits (position k is bit k of the index).
  ///@{
  int positions() const { return positions_; }
  std::span<const Amplitude> amplitudes() const { return amplitudes_; }
  ///@}
  /// The amplitude of the basis state whose qubits `qubits` hold the bits of
  /// `basis` (the first qubit the most significant bit) and whose other
  /// positions are 0.
  ///@{
  Amplitude amplitude(std::initializer_list<QubitIndex> qubits,
                      std::uint64_t basis) const;
  Amplitude amplitude(std::span<const QubitIndex> qubits, std::uint64_t basis) const;
  ///@}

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
/// Runs a dynamic circuit on the state vector: the input wires (in leaf order,
/// with their kinds) are bound to new qubits in the basis states of `values`
/// and to bits of those values; after the run, the output wires in
/// `outputs` (filled by the circuit's stream when it ends) are looked up, and
/// their values returned in that order: a QubitIndex for a qubit, 0 or 1 for a
/// bit.
std::vector<std::int64_t> run_state_vector(
    StateVector& sv, const DBCircuit<Unit>& circuit,
    const std::vector<std::pair<Wire, Wiretype>>& inputs, const std::vector<bool>& values,
    const std::vector<std::pair<Wire, Wiretype>>& outputs);
}  // namespace detail

/// The circuit function f(builder, inputs) on the basis state `input` (a
/// value of the shape's structure with bool leaves): its output data with a
/// QubitIndex for each qubit and a bool for each bit.
///
///     StateVector sv;
///     auto [a, b] = simulate_state_vector(sv, bell, std::pair{qubit, qubit},
///                                         std::pair{false, false});
template <class F, class In, class V>
auto simulate_state_vector(StateVector& sv, F f, const In& shape, const V& input) {
  // Named parts rather than a structured binding, which a lambda below
  // captures (some compilers refuse to capture a binding).
  auto encapsulated = encapsulate_dynamic(std::move(f), shape);
  auto& inputs = std::get<0>(encapsulated);
  auto& circuit = std::get<1>(encapsulated);
  using Out = decltype(circuit.stream(std::declval<ReadWriteConsumer&>()).value);
  const std::vector<bool> values = detail::input_values(inputs, input);
  // The stream keeps its output data and wires here when it ends.
  std::optional<Out> out;
  std::vector<std::pair<Wire, Wiretype>> outputs;
  DBCircuit<Unit> run{circuit.inputs, [&](ReadWriteConsumer& k) {
                        auto r = circuit.stream(k);
                        outputs = qcdata_wires(r.value);
                        out.emplace(std::move(r.value));
                        return DBResult<Unit>{std::move(r.outputs), r.wire_count, Unit{}};
                      }};
  const auto found =
      detail::run_state_vector(sv, run, qcdata_wires(inputs), values, outputs);
  std::size_t next = 0;
  return qcdata_map(*out, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, Qubit>) {
      return static_cast<QubitIndex>(found[next++]);
    } else if constexpr (std::is_same_v<L, Bit>) {
      return found[next++] != 0;
    } else {
      return leaf;
    }
  });
}

}  // namespace zemble
