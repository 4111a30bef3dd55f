// Memory of the circuit records: sizeof(Gate) and of each alternative, and the
// heap bytes per gate of a held static circuit of the typical gates of
// random_circuit.hpp (10^6 gates on 64 wires), counted by counting_alloc.hpp.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "counting_alloc.hpp"
#include "random_circuit.hpp"

using namespace zemble;

namespace {

constexpr int gate_total = 1'000'000;
constexpr Wire wire_total = 64;

// Holds the random circuit; bytes/gate is the heap it holds (gate array,
// names, wire lists, call payloads, namespace) divided by its gates.
void BM_HeldCircuit(benchmark::State& state) {
  double per_gate = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    BCircuit bc = bench::random_circuit(gate_total, wire_total);
    bc.circuit.gates.shrink_to_fit();
    per_gate = static_cast<double>(heap.held()) / gate_total;
    benchmark::DoNotOptimize(bc.circuit.gates.data());
  }
  state.counters["sizeof(Gate)"] = sizeof(Gate);
  state.counters["bytes/gate"] = per_gate;
}

// Handing a boxed circuit's namespace over: a copy of it.
void BM_CopyNamespace(benchmark::State& state) {
  const BCircuit bc = bench::random_circuit(1000, wire_total);
  long long bytes = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    Namespace copy = bc.subroutines;
    bytes = heap.held();
    benchmark::DoNotOptimize(&copy);
  }
  state.counters["bytes/copy"] = static_cast<double>(bytes);
}

BENCHMARK(BM_HeldCircuit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyNamespace);

template <class... G>
void print_sizes(const std::variant<G...>*) {
  std::printf("sizeof(Gate) = %zu\n", sizeof(Gate));
  ((std::printf("  %-10s %zu\n", gate_kind_name(Gate(G{})), sizeof(G))), ...);
}

}  // namespace

int main(int argc, char** argv) {
  print_sizes(static_cast<const Gate*>(nullptr));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
