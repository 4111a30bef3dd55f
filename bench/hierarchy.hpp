// Circuits shared by the gate count and depth benchmarks: a deep hierarchy
// of repeated calls, plain or with controlled calls, and a long flat circuit.
#pragma once

#include <string>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble::bench {

inline Arity qubits(std::int64_t n) {
  Arity a;
  for (Wire w = 0; w < n; ++w) a[w] = Wiretype::Qbit;
  return a;
}

inline Gate named(std::string name, std::vector<Wire> targets, Controls controls = {}) {
  QGate g;
  g.name = std::move(name);
  g.targets = std::move(targets);
  g.controls = std::move(controls);
  return g;
}

// Ancillas are taken and given back outside the controls of the call.
inline Gate init(Wire w) {
  QInit g;
  g.wire = w;
  g.no_control = true;
  return g;
}

inline Gate term(Wire w) {
  QTerm g;
  g.wire = w;
  g.no_control = true;
  return g;
}

// 64 levels above a leaf; each level applies a few gates, takes an ancilla
// and calls the level below twice, each call repeated 10^6 times. The top
// level's count of every gate is far beyond 2^64. With `controlled`, the
// second call carries a control whose sign alternates from level to level, so
// the keys multiply: level k holds gates under about k^2/4 control counts.
inline BCircuit make_hierarchy(bool controlled_calls) {
  const int levels = 64;
  auto id = [](int k) { return BoxId{"level" + std::to_string(k), "(Qubit,Qubit)"}; };
  Namespace ns;
  TypedSubroutine leaf;
  leaf.body = ocircuit_of_circuit(
      Circuit{qubits(2), {named("T", {0}), named("X", {1}, {{0, true}})}, qubits(2), 2});
  ns[id(0)] = leaf;
  for (int k = 1; k <= levels; ++k) {
    SubroutineCall call;
    call.subroutine = id(k - 1);
    call.input_wires = {0, 2};
    call.input_arity = qubits(2);
    call.output_wires = {0, 2};
    call.output_arity = qubits(2);
    call.repetitions.count = 1000000;
    SubroutineCall second = call;
    if (controlled_calls) second.controls = {{1, k % 2 == 0}};
    TypedSubroutine level;
    level.body = ocircuit_of_circuit(Circuit{
        qubits(2),
        {named("H", {0}), init(2), call, second, term(2), named("S", {1}, {{0, false}})},
        qubits(2),
        3});
    ns[id(k)] = level;
  }
  SubroutineCall top;
  top.subroutine = id(levels);
  top.input_wires = {0, 1};
  top.input_arity = qubits(2);
  top.output_wires = {0, 1};
  top.output_arity = qubits(2);
  return BCircuit{Circuit{qubits(2), {top}, qubits(2), 2}, std::move(ns)};
}

inline const BCircuit& hierarchy() {
  static const BCircuit bc = make_hierarchy(false);
  return bc;
}

inline const BCircuit& controlled_hierarchy() {
  static const BCircuit bc = make_hierarchy(true);
  return bc;
}

// A call of every wire of a wide subroutine whose body touches few wires at
// a time (a layer of one-qubit gates and of CNOTs on neighbouring pairs),
// repeated 1000 times and inverted.
inline Gate call_of_all(const BoxId& id, std::int64_t wires, long repetitions,
                        bool inverse) {
  SubroutineCall call;
  call.subroutine = id;
  for (Wire w = 0; w < wires; ++w) {
    call.input_wires.push_back(w);
    call.output_wires.push_back(w);
  }
  call.input_arity = call.output_arity = qubits(wires);
  call.repetitions.count = repetitions;
  call.inverse = inverse;
  return call;
}

inline std::vector<Gate> pairwise_layer(std::int64_t wires) {
  std::vector<Gate> body;
  for (Wire w = 0; w < wires; ++w) body.push_back(named("H", {w}));
  for (Wire w = 0; w + 1 < wires; w += 2) body.push_back(named("X", {w + 1}, {{w, true}}));
  for (Wire w = 1; w < wires; w += 2) body.push_back(named("T", {w}));
  return body;
}

inline BCircuit make_wide_call(std::int64_t wires) {
  const BoxId id{"wide", "Q"};
  Namespace ns;
  TypedSubroutine def;
  def.body =
      ocircuit_of_circuit(Circuit{qubits(wires), pairwise_layer(wires), qubits(wires), wires});
  ns[id] = def;
  return BCircuit{
      Circuit{qubits(wires), {call_of_all(id, wires, 1000, true)}, qubits(wires), wires},
      std::move(ns)};
}

// A chain of 8 subroutines on the same wires, each calling the one below
// 1000 times between two gates, the leaf being the layer above.
inline BCircuit make_wide_chain(std::int64_t wires) {
  auto id = [](int k) { return BoxId{"chain" + std::to_string(k), "Q"}; };
  Namespace ns;
  TypedSubroutine leaf;
  leaf.body =
      ocircuit_of_circuit(Circuit{qubits(wires), pairwise_layer(wires), qubits(wires), wires});
  ns[id(0)] = leaf;
  const int levels = 8;
  for (int k = 1; k <= levels; ++k) {
    TypedSubroutine level;
    level.body = ocircuit_of_circuit(
        Circuit{qubits(wires),
                {named("H", {k % wires}), call_of_all(id(k - 1), wires, 1000, k % 2 == 0),
                 named("X", {(k + 1) % wires}, {{k % wires, true}})},
                qubits(wires),
                wires});
    ns[id(k)] = level;
  }
  return BCircuit{
      Circuit{qubits(wires), {call_of_all(id(levels), wires, 1, false)}, qubits(wires), wires},
      std::move(ns)};
}

// 10^7 gates on 16 wires: one-qubit gates, controlled gates, rotations and
// ancillas taken and given back.
inline const BCircuit& flat() {
  static const BCircuit bc = [] {
    const std::size_t n = 10000000;
    std::vector<Gate> gates;
    gates.reserve(n);
    for (std::size_t i = 0; gates.size() < n; ++i) {
      const Wire w = static_cast<Wire>(i % 15);
      gates.push_back(named("H", {w}));
      gates.push_back(named("X", {w + 1}, {{w, true}}));
      QRot r;
      r.name = "exp(-iZt)";
      r.parameter = 0.125 * static_cast<double>(i % 8);
      r.targets = {w};
      gates.push_back(std::move(r));
      gates.push_back(init(15));
      gates.push_back(named("Z", {15}, {{w, false}, {w + 1, true}}));
      gates.push_back(term(15));
      CNot c;
      c.target = w;
      gates.push_back(std::move(c));
      gates.push_back(named("T", {w}));
    }
    gates.resize(n);
    return BCircuit{Circuit{qubits(15), std::move(gates), qubits(15), 16}, {}};
  }();
  return bc;
}

}  // namespace zemble::bench
