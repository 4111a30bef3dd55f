// OpenQASM 3 read with its structure: a program of nested loops and modifiers
// that expands to 10^20 gates, read, counted and measured in depth, each
// iteration from the text; the peak resident memory is reported beside it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "zemble/analysis/depth.hpp"
#include "zemble/analysis/gatecount.hpp"
#include "zemble/qasm/reader3.hpp"

using namespace zemble;

namespace {

// Five nested loops of 10^4 around a controlled, inverted, repeated call of
// a definition and two gates: 10^20 iterations.
const std::string& nested_program() {
  static const std::string text =
      "OPENQASM 3.0;\ninclude \"stdgates.inc\";\nqubit[3] q;\n"
      "gate g(t) a, b { rz(t) b; cx a, b; }\n"
      "for uint a in [1:10000] { for uint b in [1:10000] { for uint c in [1:10000] {\n"
      "  for uint d in [1:10000] { for uint e in [1:10000] {\n"
      "    ctrl @ inv @ pow(2) @ g(pi/4) q[2], q[0], q[1]; h q[0]; t q[1];\n"
      "} } } } }\n";
  return text;
}

void BM_Qasm3NestedLoopsCountAndDepth(benchmark::State& state) {
  for (auto _ : state) {
    const BCircuit bc = read_qasm3(nested_program(), "nested.qasm");
    benchmark::DoNotOptimize(aggregate_gatecounts_of_bcircuit(bc));
    benchmark::DoNotOptimize(depth_of_bcircuit(bc));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_Qasm3NestedLoopsCountAndDepth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
