/// @file
/// Simulating circuits: the entry points users call, and their results.
///
/// A Simulation is a dynamic circuit with the values of its inputs. It is made
/// from a circuit function as the printing entry points make their circuits,
/// from a boxed circuit, or from a dynamic circuit:
///
///   simulate_unary(f, shape, value)        f(builder, x) on the value of x
///   simulate_generic(f, shape...)(value...) f(builder, a1, ..., ak)
///   simulate_simple(f)(value...)           f's arguments have one shape each
///   simulate_bcircuit(circuit, values)     values of the inputs, ascending wires
///   simulate_dbcircuit(circuit, values)    the same for a dynamic circuit
///
/// A value has the structure of its shape with a bool for every qubit and bit
/// (a std::vector<bool> for a std::vector<Qubit>, a pair of bools for a pair
/// of qubits, ...). Inputs not given to the circuit forms start at 0.
///
/// Results, computed by either simulator (SimulationOptions::simulator):
///
///   final_state(sim)                 the state at the end of one run
///   probabilities(sim)               the exact probability of each outcome of
///                                    the measured bits (of the output qubits
///                                    when no output is a bit)
///   marginal_probabilities(sim, w)   the same for the chosen output wires
///   sample(sim, shots)               `shots` outcomes drawn with the seed
///
/// Wire order. An outcome is a text of '0' and '1' with one character per
/// observed wire, the highest wire number first: for the wires {0, 1, 3}
/// the outcome "100" means wire 3 is 1 and wires 1 and 0 are 0. The observed
/// wires themselves are listed in ascending order in the result.
///
/// Measurements. The state-vector simulator measures a qubit by collapsing
/// the state. For probabilities and samples, a measurement or discard that
/// nothing uses afterwards (it ends the circuit's part after its last read)
/// is deferred: the qubit stays in the state and its outcome is read from the
/// final probabilities, so a circuit measured at its end costs one run. Any
/// other measurement (its bit controls a gate, is read by a dynamic_lift, or
/// the qubit's wire is used again) branches: both outcomes are followed, each
/// by a run of its own, and the results are weighted by their probabilities,
/// so the probabilities stay exact. More than SimulationOptions::max_branches
/// runs is an Error for probabilities; sample then runs the circuit once per
/// shot, drawing the outcomes. A dynamic read is answered by the outcome of
/// the run it is in.
///
/// Sampling is reproducible: the generator is std::mt19937_64 seeded with the
/// seed, and a draw is the top 53 bits of its next number divided by 2^53
/// (the standard distributions differ between platforms). An outcome is drawn
/// by walking the outcomes in ascending text order, adding their
/// probabilities, to the first whose running sum exceeds draw * total.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/gates/vocabulary.hpp"

namespace zemble {

/// The simulator that computes the results of a simulation.
enum class Simulator {
  StateVector,  ///< any gate of the gate table; up to max_qubits qubits alive
  BasisState,   ///< basis states only (reversible and classical circuits); any size
  Stabilizer,   ///< Clifford circuits (stabilizer.hpp); any size
  Auto,         ///< the first of BasisState, Stabilizer, StateVector that runs
                ///< every gate of the circuit (chosen_simulator)
};

/// The simulator's name as the tools spell it: "statevector", "basis",
/// "stabilizer", "auto"; and back (nothing for another text).
///@{
std::string_view simulator_name(Simulator s);
std::optional<Simulator> simulator_of_name(std::string_view name);
///@}

/// The largest number of qubits alive at once that the state vector holds
/// unless told otherwise: 2^28 amplitudes take 4 GiB.
inline constexpr int default_max_qubits = 28;

/// How a simulation runs.
struct SimulationOptions {
  Simulator simulator = Simulator::Auto;  ///< the simulator
  std::uint64_t seed = 0;                 ///< the seed of the generator of outcomes
  /// The largest number of qubits alive at once for the state vector.
  int max_qubits = default_max_qubits;
  /// The largest number of runs that exact probabilities may take.
  std::uint64_t max_branches = 4096;
  /// The work budget of one result: gates applied, runs of subroutine
  /// bodies and shots, over all runs; Error once it is spent, so that a call
  /// repeated 10^30 times or 10^18 shots are refused instead of running
  /// for ever.
  std::uint64_t max_work = 100'000'000;
};

/// A dynamic circuit and its input values, in ascending input wire order.
struct Simulation {
  DBCircuit<Unit> circuit;   ///< the circuit
  std::vector<bool> inputs;  ///< the values of its inputs, ascending wires
};

/// The state after one run. The amplitudes are those of the output qubits:
/// amplitudes[i] is the amplitude of the basis state in which qubits[k] holds
/// bit k of i (qubits[0] is the least significant bit). The output bits hold
/// bit_values (the outcomes drawn in this run, with the seed).
struct FinalState {
  std::vector<Wire> qubits;  ///< ascending
  std::vector<Amplitude> amplitudes;  ///< by basis state, as said above
  std::vector<Wire> bits;  ///< ascending
  std::vector<bool> bit_values;  ///< the values of the output bits
};

/// Outcomes of the observed wires with their probabilities (those that are
/// not 0).
struct Probabilities {
  std::vector<Wire> wires;  ///< ascending; outcome texts list them last first
  std::map<std::string, double> outcomes;  ///< each outcome with its probability
};

/// Sampled outcomes with the number of times each occurred.
struct Counts {
  std::vector<Wire> wires;  ///< ascending; outcome texts list them last first
  std::map<std::string, std::uint64_t>
      counts;  ///< each outcome with the number of times it occurred
};

/// The state at the end of one run.
FinalState final_state(const Simulation& sim, const SimulationOptions& options = {});
/// The exact probability of each outcome of the observed wires.
Probabilities probabilities(const Simulation& sim, const SimulationOptions& options = {});
/// Error when a chosen wire is not an output of the circuit.
Probabilities marginal_probabilities(const Simulation& sim, std::vector<Wire> wires,
                                     const SimulationOptions& options = {});
/// `shots` outcomes drawn with the seed, counted.
Counts sample(const Simulation& sim, std::uint64_t shots,
              const SimulationOptions& options = {});
/// The same, for the chosen output wires.
Counts sample(const Simulation& sim, std::uint64_t shots, std::vector<Wire> wires,
              const SimulationOptions& options = {});

/// The simulator that Auto takes for the simulation: BasisState when every
/// gate maps basis states to basis states (the inputs are basis states),
/// else Stabilizer when every gate is a Clifford gate, else StateVector; also
/// StateVector when the circuit reads a measured bit while it runs (the
/// gates after a read depend on it). Any other option is returned as it is.
Simulator chosen_simulator(const Simulation& sim, const SimulationOptions& options);

/// The wires an outcome lists by default: the output bits, or the output
/// qubits when there is no output bit.
std::vector<Wire> default_observed_wires(const Arity& outputs);

/// The largest number of qubits alive at once while the circuit runs: its
/// input qubits, the qubits its gates make, and inside a call the scratch
/// qubits its body (and the bodies it calls) make on top of its inputs.
std::int64_t peak_qubits(const BCircuit& circuit);

/// A boxed circuit on input values in ascending input wire order; inputs not
/// given start at 0. Error when more values than inputs are given.
Simulation simulate_bcircuit(BCircuit circuit, std::vector<bool> inputs = {});
/// The same for a dynamic circuit.
Simulation simulate_dbcircuit(DBCircuit<Unit> circuit, std::vector<bool> inputs = {});

namespace detail {

/// The leaves of a value in the leaf order of its shape.
template <QCDataType In, class V>
std::vector<bool> input_values(const In& inputs, const V& value) {
  std::vector<bool> out;
  auto leaf = [&out](const auto& wire, const auto& v) {
    using L = std::decay_t<decltype(wire)>;
    if constexpr (std::is_same_v<L, Qubit> || std::is_same_v<L, Bit>)
      out.push_back(static_cast<bool>(v));
    return 0;
  };
  QCData<In>::zip(inputs, value, leaf);
  return out;
}

template <class F, QCDataType In, class V>
Simulation simulation_of(F f, const In& shape, const V& value) {
  auto [inputs, circuit] = encapsulate_dynamic(std::move(f), shape);
  std::vector<bool> values = input_values(inputs, value);
  return simulate_dbcircuit(erase_result(std::move(circuit)), std::move(values));
}

/// The shape of an argument type T from a value of it with bool leaves.
template <class T>
struct shape_from_value {
  template <class V>
  static T make(const V&) {
    return T{};
  }
};
template <class T>
struct shape_from_value<std::vector<T>> {
  template <class V>
  static std::vector<T> make(const V& v) {
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(shape_from_value<T>::make(e));
    return out;
  }
};
template <class A, class B>
struct shape_from_value<std::pair<A, B>> {
  template <class V>
  static std::pair<A, B> make(const V& v) {
    return {shape_from_value<A>::make(v.first), shape_from_value<B>::make(v.second)};
  }
};
template <class... T>
struct shape_from_value<std::tuple<T...>> {
  template <class V>
  static std::tuple<T...> make(const V& v) {
    return std::apply(
        [](const auto&... e) {
          return std::tuple<T...>{shape_from_value<T>::make(e)...};
        },
        v);
  }
};

}  // namespace detail

/// f(builder, x) on the value of x, for inputs of the shape.
template <class F, QCDataType In, class V>
Simulation simulate_unary(F f, const In& shape, const V& value) {
  return detail::simulation_of(std::move(f), shape, value);
}

/// For f(builder, a1, ..., ak) and the shapes of its k arguments: a function
/// of the k values. With k = 0 the simulation is made at once.
template <class F, class... S>
auto simulate_generic(F f, const S&... shapes) {
  auto with_values = [f = std::move(f),
                      shape = shape_tuple(shapes...)](const auto&... values) {
    return detail::simulation_of(
        quncurry(f), shape, std::tuple<std::decay_t<decltype(values)>...>(values...));
  };
  if constexpr (sizeof...(S) == 0) {
    return with_values();
  } else {
    return with_values;
  }
}

/// For f(builder, a1, ..., ak) whose arguments take their shape from their
/// values (qubits, bits, and vectors, pairs, tuples and arrays of them): a
/// function of the k values. f must not be generic.
template <class F>
auto simulate_simple(F f) {
  using Args = typename detail::circuit_args<std::decay_t<F>>::type;
  return [f = std::move(f)](const auto&... values) {
    const auto value = std::tuple<std::decay_t<decltype(values)>...>(values...);
    return detail::simulation_of(quncurry(f), detail::shape_from_value<Args>::make(value),
                                 value);
  };
}

}  // namespace zemble
