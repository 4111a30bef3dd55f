// Gate counting at scale: the aggregated count and the peak of live wires of
// a deep hierarchy of repeated calls, and the flat count and peak of a long
// flat circuit.
#include "zemble/printing/gatecount.hpp"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

using namespace zemble;

namespace {

Arity qubits(std::int64_t n) {
  Arity a;
  for (Wire w = 0; w < n; ++w) a[w] = Wiretype::Qbit;
  return a;
}

Gate named(std::string name, std::vector<Wire> targets, Controls controls = {}) {
  QGate g;
  g.name = std::move(name);
  g.targets = std::move(targets);
  g.controls = std::move(controls);
  return g;
}

// Ancillas are taken and given back outside the controls of the call.
Gate init(Wire w) {
  QInit g;
  g.wire = w;
  g.no_control = true;
  return g;
}

Gate term(Wire w) {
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
BCircuit make_hierarchy(bool controlled_calls) {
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

const BCircuit& hierarchy() {
  static const BCircuit bc = make_hierarchy(false);
  return bc;
}

const BCircuit& controlled_hierarchy() {
  static const BCircuit bc = make_hierarchy(true);
  return bc;
}

// 10^7 gates on 16 wires: one-qubit gates, controlled gates, rotations and
// ancillas taken and given back.
const BCircuit& flat() {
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

void BM_AggregateHierarchy(benchmark::State& state) {
  const BCircuit& bc = hierarchy();
  for (auto _ : state) benchmark::DoNotOptimize(aggregate_gatecounts_of_bcircuit(bc));
}
BENCHMARK(BM_AggregateHierarchy)->Unit(benchmark::kMillisecond);

void BM_AggregateControlledHierarchy(benchmark::State& state) {
  const BCircuit& bc = controlled_hierarchy();
  for (auto _ : state) benchmark::DoNotOptimize(aggregate_gatecounts_of_bcircuit(bc));
}
BENCHMARK(BM_AggregateControlledHierarchy)->Unit(benchmark::kMillisecond);

void BM_MaxwiresHierarchy(benchmark::State& state) {
  const BCircuit& bc = hierarchy();
  for (auto _ : state) benchmark::DoNotOptimize(aggregate_maxwires_of_bcircuit(bc));
}
BENCHMARK(BM_MaxwiresHierarchy)->Unit(benchmark::kMicrosecond);

void BM_FlatCount(benchmark::State& state) {
  const Circuit& c = flat().circuit;
  for (auto _ : state) benchmark::DoNotOptimize(gatecount_of_circuit(c));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.gates.size()));
}
BENCHMARK(BM_FlatCount)->Unit(benchmark::kMillisecond);

void BM_MaxwiresFlat(benchmark::State& state) {
  const BCircuit& bc = flat();
  for (auto _ : state) benchmark::DoNotOptimize(aggregate_maxwires_of_bcircuit(bc));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(bc.circuit.gates.size()));
}
BENCHMARK(BM_MaxwiresFlat)->Unit(benchmark::kMillisecond);

// 10^4 calls of a body whose gates fall under 1000 distinct keys, the calls
// alternating between two controls and inversion.
const BCircuit& wide_calls() {
  static const BCircuit bc = [] {
    const BoxId id{"wide", "Q"};
    std::vector<Gate> body;
    for (int k = 0; k < 1000; ++k) body.push_back(named("G" + std::to_string(k), {0}));
    TypedSubroutine def;
    def.body = ocircuit_of_circuit(Circuit{qubits(2), std::move(body), qubits(2), 2});
    std::vector<Gate> gates;
    for (int i = 0; i < 10000; ++i) {
      SubroutineCall call;
      call.subroutine = id;
      call.input_wires = {0, 1};
      call.input_arity = qubits(2);
      call.output_wires = {0, 1};
      call.output_arity = qubits(2);
      call.repetitions.count = 1 + i % 3;
      call.inverse = i % 2 == 1;
      if (i % 4 >= 2) call.controls = {{2, true}};
      gates.push_back(std::move(call));
    }
    Namespace ns;
    ns[id] = def;
    return BCircuit{Circuit{qubits(3), std::move(gates), qubits(3), 3}, std::move(ns)};
  }();
  return bc;
}

void BM_AggregateManyCallsOfAWideBody(benchmark::State& state) {
  const BCircuit& bc = wide_calls();
  for (auto _ : state) benchmark::DoNotOptimize(aggregate_gatecounts_of_bcircuit(bc));
}
BENCHMARK(BM_AggregateManyCallsOfAWideBody)->Unit(benchmark::kMillisecond);

// The report of a stream of 10^6 gates, counted as the gates go by.
void BM_ReportOfAStream(benchmark::State& state) {
  const std::size_t n = 1000000;
  flat();  // made once, outside the measurement
  const DBCircuit<Unit> stream{qubits(16), [n](ReadWriteConsumer& k) {
                                 const Circuit& c = flat().circuit;
                                 for (std::size_t i = 0; i < n; ++i) k.write(c.gates[i]);
                                 return DBResult<Unit>{qubits(16), 16, Unit{}};
                               }};
  for (auto _ : state) {
    std::ostringstream out;
    print_gatecounts_dbcircuit(errmsg_identity(), stream, out);
    benchmark::DoNotOptimize(out.str().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_ReportOfAStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
