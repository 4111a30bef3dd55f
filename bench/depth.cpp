// Circuit depth at scale: the depth (and the T-depth) of a deep hierarchy of
// repeated calls, far beyond 2^64 gates, computed from the summaries of its
// bodies; the depth of a long flat circuit held in memory; and the depth of a
// long circuit taken gate by gate as the builder emits it, whose peak
// resident memory stays that of the wires, not of the gates.
#include "zemble/printing/depth.hpp"
#include "zemble/printing/gatecount.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "hierarchy.hpp"
#include "zemble/builder/builder.hpp"

using namespace zemble;
using namespace bench;

namespace {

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

// A 500-wire subroutine called 1000 times and inverted, and a chain of
// repeated calls on 200 wires: the depth beside the gate count of the same
// circuit, which bounds what the depth may cost.
const BCircuit& wide_call() {
  static const BCircuit bc = make_wide_call(500);
  return bc;
}
const BCircuit& wide_chain() {
  static const BCircuit bc = make_wide_chain(200);
  return bc;
}

void BM_DepthWideCall(benchmark::State& state) {
  const BCircuit& bc = wide_call();
  for (auto _ : state) benchmark::DoNotOptimize(depth_of_bcircuit(bc));
}
BENCHMARK(BM_DepthWideCall)->Unit(benchmark::kMillisecond);

void BM_GatecountWideCall(benchmark::State& state) {
  const BCircuit& bc = wide_call();
  for (auto _ : state) benchmark::DoNotOptimize(aggregate_gatecounts_of_bcircuit(bc));
}
BENCHMARK(BM_GatecountWideCall)->Unit(benchmark::kMillisecond);

void BM_DepthWideChain(benchmark::State& state) {
  const BCircuit& bc = wide_chain();
  for (auto _ : state) benchmark::DoNotOptimize(depth_of_bcircuit(bc));
}
BENCHMARK(BM_DepthWideChain)->Unit(benchmark::kMillisecond);

void BM_GatecountWideChain(benchmark::State& state) {
  const BCircuit& bc = wide_chain();
  for (auto _ : state) benchmark::DoNotOptimize(aggregate_gatecounts_of_bcircuit(bc));
}
BENCHMARK(BM_GatecountWideChain)->Unit(benchmark::kMillisecond);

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
