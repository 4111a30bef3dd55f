// Gate counting at scale: the aggregated count and the peak of live wires of
// a deep hierarchy of repeated calls, and the flat count and peak of a long
// flat circuit.
#include "zemble/printing/gatecount.hpp"

#include <benchmark/benchmark.h>

#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "counting_alloc.hpp"
#include "counting_buf.hpp"
#include "hierarchy.hpp"

using namespace zemble;
using namespace bench;

namespace {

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

// The report of a stream of 2*10^6 random H, CNOT, T and Rz gates on 50
// qubits whose Rz angles take 5*10^5 distinct values: most keys are distinct
// rotations. The heap counted is what the report allocates through new.
void BM_ReportOfManyRotationKeys(benchmark::State& state) {
  const std::size_t n = 2000000;
  const DBCircuit<Unit> stream{
      qubits(50), [n](ReadWriteConsumer& k) {
        std::mt19937_64 rng(25);
        for (std::size_t i = 0; i < n; ++i) {
          const Wire a = static_cast<Wire>(rng() % 50);
          switch (rng() % 4) {
            case 0:
              k.write(named("H", {a}));
              break;
            case 1:
              k.write(named("not", {(a + 1 + static_cast<Wire>(rng() % 49)) % 50},
                            {{a, true}}));
              break;
            case 2:
              k.write(named("T", {a}));
              break;
            default: {
              QRot r;
              r.name = "Rz(%)";
              r.parameter = 1e-6 * static_cast<double>(rng() % 500000);
              r.targets = {a};
              k.write(r);
            }
          }
        }
        return DBResult<Unit>{qubits(50), 50, Unit{}};
      }};
  std::size_t bytes = 0;
  long long peak = 0;
  for (auto _ : state) {
    const heap::Measure measure;
    CountingBuf buf;
    std::ostream out(&buf);
    print_gatecounts_dbcircuit(errmsg_identity(), stream, out);
    bytes = buf.received;
    peak = measure.peak();
  }
  state.counters["report bytes"] = static_cast<double>(bytes);
  state.counters["peak heap MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_ReportOfManyRotationKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
