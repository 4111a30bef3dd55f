// Oracles that clean up after themselves.
//
// A lifted boolean function (boolgen.hpp) leaves every intermediate result
// on a qubit of its own. The oracles here run it, copy its result, and run it
// backwards, so that every scratch qubit is returned to 0 and ended:
//
//   template <class B>
//   B marked(std::array<B, 3> x) { return x[0] && !x[1] && x[2]; }
//
//   auto f = decToCircMonad(marked<QBool>);       // (Builder&, array) -> Qubit
//   auto [x1, y1] = bit_oracle(b, f, x, y);        // y ^= f(x)
//   x = phase_oracle(b, f, x);                      // (-1)^f(x) on x
//
// bit_oracle(b, f, x, y) maps (x, y) to (x, y XOR f(x)): f(builder, x) is
// any circuit function whose result is a qubit or a structure of qubits, and
// y has the result's structure. The gates, in order: f's circuit (the
// computation), a controlled not from each result qubit onto the
// corresponding qubit of y (the copy), and f's circuit reversed, each gate
// inverted (the uncomputation). The oracle's outputs are its inputs, so it
// can be boxed and called inverted or repeated; under `controlled` only the
// copy takes the controls: the computation and its reversal cancel whatever
// the controls hold, so they carry the no-control flag.
//
// f must be reversible: a measurement or a discard in it cannot be run
// backwards (an Error names the gate).
//
// phase_oracle(b, f, x) multiplies the basis state x by (-1)^f(x), for an f
// that yields one qubit: bit_oracle on a scratch qubit in state |->, which is
// made from |1> by a Hadamard gate and returned to |1> and ended afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/gates/vocabulary.hpp"

namespace zemble {

namespace detail {

// The oracle circuit from the computation `compute` (whose result is on the
// wires `results`): the computation with the no-control flag, a not on
// targets[i] controlled by results[i] for each i, and the computation
// reversed with the no-control flag. The targets are wires above those of
// the computation; the inputs and outputs are `arity`.
Circuit oracle_circuit(const BCircuit& compute, const std::vector<Wire>& results,
                       const std::vector<Wire>& targets, Arity arity);

}  // namespace detail

template <class F, QCDataType X, QCDataType Y>
std::pair<X, Y> bit_oracle(Builder& b, F f, const X& x, const Y& y) {
  auto compute = b.extract_in_current_namespace(
      errmsg_prefix("bit_oracle: "),
      [&f](Builder& s, const X& in) { return detail::call_circ(f, s, in); }, x);
  using R = decltype(compute.outputs);
  static_assert(QCDataType<R>, "bit_oracle: f must yield qubits");
  std::vector<Wire> results;
  for (const auto& [w, kind] : qcdata_wires(compute.outputs)) {
    if (kind != Wiretype::Qbit)
      throw Error("bit_oracle: the function yields a bit, not a qubit");
    results.push_back(w);
  }
  // The targets, on wires above the computation's, in y's leaf order.
  std::int64_t next = compute.circuit.circuit.wire_count;
  std::vector<Wire> targets;
  const Y target_wires = qcdata_map(y, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    static_assert(std::is_same_v<L, Qubit>, "bit_oracle: the targets must be qubits");
    targets.push_back(next);
    return Qubit{next++, 1};
  });
  if (targets.size() != results.size())
    throw Error("bit_oracle: the function yields " + std::to_string(results.size()) +
                " qubits for " + std::to_string(targets.size()) + " target qubits");
  Arity arity;
  for (const auto& [w, kind] : qcdata_wires(compute.inputs)) arity[w] = kind;
  for (Wire w : targets) arity[w] = Wiretype::Qbit;
  Encapsulated<std::pair<X, Y>, std::pair<X, Y>> oracle{
      {compute.inputs, target_wires},
      BCircuit{detail::oracle_circuit(compute.circuit, results, targets, arity), {}},
      {compute.inputs, target_wires}};
  return b.unencapsulate_generic(oracle, std::pair<X, Y>{x, y});
}

template <class F, QCDataType X>
X phase_oracle(Builder& b, F f, const X& x) {
  const Qubit minus = b.qinit(true, no_control);
  b.named_gate(gate_names::hadamard, {minus}, {}, GateFlags{.no_control = true});
  auto [x1, y1] = bit_oracle(b, std::move(f), x, minus);
  b.named_gate(gate_names::hadamard, {y1}, {}, GateFlags{.no_control = true});
  b.qterm(true, y1, no_control);
  return x1;
}

}  // namespace zemble
