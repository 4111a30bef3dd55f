// Circuit depth at scale: the depth (and the T-depth) of a deep hierarchy of
// repeated calls, far beyond 2^64 gates, computed from the summaries of its
// bodies; the depth of a long flat circuit held in memory; and the depth of a
// long circuit taken gate by gate as the builder emits it, whose peak
// resident memory stays that of the wires, not of the gates.
#include "zemble/printing/depth.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "zemble/builder.hpp"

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

// The hierarchy of the gate count benchmark: 64 levels above a leaf; each
// level applies a few gates, takes an ancilla and calls the level below
// twice, each call repeated 10^6 times. With `controlled`, the second call
// carries a control whose sign alternates from level to level.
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

const std::vector<DepthKind>& depth_and_t() {
  static const std::vector<DepthKind> kinds = {AnyGate{}, GateName{"T"}};
  return kinds;
}

void BM_DepthHierarchy(benchmark::State& state) {
  const BCircuit& bc = hierarchy();
  for (auto _ : state) benchmark::DoNotOptimize(depth_of_bcircuit(bc));
}
BENCHMARK(BM_DepthHierarchy)->Unit(benchmark::kMillisecond);

void BM_DepthAndTDepthHierarchy(benchmark::State& state) {
  const BCircuit& bc = hierarchy();
  for (auto _ : state) benchmark::DoNotOptimize(depths_of_bcircuit(bc, depth_and_t()));
}
BENCHMARK(BM_DepthAndTDepthHierarchy)->Unit(benchmark::kMillisecond);

void BM_DepthControlledHierarchy(benchmark::State& state) {
  const BCircuit& bc = controlled_hierarchy();
  for (auto _ : state) benchmark::DoNotOptimize(depths_of_bcircuit(bc, depth_and_t()));
}
BENCHMARK(BM_DepthControlledHierarchy)->Unit(benchmark::kMillisecond);

// The T-depth by a gate count key: every gate's key is checked.
void BM_KeyDepthHierarchy(benchmark::State& state) {
  const BCircuit& bc = controlled_hierarchy();
  const DepthKind key = Gatetype{GatetypeGate{"T, arity 1", {1, 0}}};
  for (auto _ : state) benchmark::DoNotOptimize(depth_of_bcircuit(bc, key));
}
BENCHMARK(BM_KeyDepthHierarchy)->Unit(benchmark::kMillisecond);

// 10^7 gates on 16 wires, as in the gate count benchmark.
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

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void set_counters(benchmark::State& state, std::int64_t gates) {
  state.counters["gates/s"] = benchmark::Counter(
      static_cast<double>(gates) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_DepthFlat(benchmark::State& state) {
  const BCircuit& bc = flat();
  for (auto _ : state) benchmark::DoNotOptimize(depth_of_bcircuit(bc));
  set_counters(state, static_cast<std::int64_t>(bc.circuit.gates.size()));
}
BENCHMARK(BM_DepthFlat)->Unit(benchmark::kMillisecond);

void BM_DepthAndTDepthFlat(benchmark::State& state) {
  const BCircuit& bc = flat();
  for (auto _ : state) benchmark::DoNotOptimize(depths_of_bcircuit(bc, depth_and_t()));
  set_counters(state, static_cast<std::int64_t>(bc.circuit.gates.size()));
}
BENCHMARK(BM_DepthAndTDepthFlat)->Unit(benchmark::kMillisecond);

// 10^7 gates from the builder straight into the counter: nothing holds the
// circuit. Run first in its own process (--benchmark_filter=Streamed) for a
// peak memory that is not the flat circuit's.
void BM_DepthStreamed(benchmark::State& state) {
  constexpr std::int64_t gates = 10'000'000;
  for (auto _ : state) {
    DepthCounter counter(depth_and_t(), errmsg_identity(), errmsg_identity());
    Builder b(counter);
    const auto q = b.qinit(std::vector<bool>(8, false));
    for (std::int64_t i = 0; i < gates / 4; ++i) {
      const Qubit a = q[static_cast<std::size_t>(i % 8)];
      const Qubit c = q[static_cast<std::size_t>((i + 3) % 8)];
      b.hadamard(a);
      b.qnot_at(c, a);
      b.gate_T(c);
      b.gate_T_inv(a);
    }
    benchmark::DoNotOptimize(counter.depths());
  }
  set_counters(state, gates);
}
BENCHMARK(BM_DepthStreamed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
