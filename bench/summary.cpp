// The summary at scale: a deep hierarchy of repeated calls (far beyond 2^64
// gates), summarised without expanding a call, and a program read from
// OpenQASM with a distinct rotation angle on almost every statement.
#include "zemble/analysis/summary.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "hierarchy.hpp"
#include "qasm_program.hpp"
#include "zemble/qasm/reader.hpp"

using namespace zemble;
using namespace bench;

namespace {

void BM_SummaryHierarchy(benchmark::State& state) {
  const BCircuit& bc = hierarchy();
  for (auto _ : state) benchmark::DoNotOptimize(summary(bc));
}
BENCHMARK(BM_SummaryHierarchy)->Unit(benchmark::kMillisecond);

void BM_SummaryControlledHierarchy(benchmark::State& state) {
  const BCircuit& bc = controlled_hierarchy();
  for (auto _ : state) benchmark::DoNotOptimize(summary(bc));
}
BENCHMARK(BM_SummaryControlledHierarchy)->Unit(benchmark::kMillisecond);

// 10^5 statements: u3 with random angles, cx, ccx, t and measurements.
void BM_SummaryProgram(benchmark::State& state) {
  static const std::string text =
      qasm_program(100000, 64, 7, 5,
                   [](unsigned kind, const std::string& a, const std::string& b,
                      const std::string& c, std::mt19937& rng) -> std::string {
                     switch (kind) {
                       case 0:
                         return "u3(" + std::to_string(rng() % 100000 / 1000.0) +
                                ",0.1,0.2) " + a + ";\n";
                       case 1:
                         return "cx " + a + "," + b + ";\n";
                       case 2:
                         return "ccx " + a + "," + b + "," + c + ";\n";
                       case 3:
                         return "t " + a + ";\n";
                       default:
                         return "measure " + a + " -> c[0];\n";
                     }
                   });
  const DBCircuit<Unit> stream = qasm_dbcircuit_one_pass(text, "bench.qasm");
  for (auto _ : state)
    benchmark::DoNotOptimize(summary_dbcircuit(errmsg_identity(), stream));
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SummaryProgram)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
