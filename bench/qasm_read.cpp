// Reading and counting an OpenQASM program of the kind the common toolkits
// export: 2*10^6 gate statements (h, cx, rz with a constant expression, t,
// ccx, measure) on 64 qubits, read into a boxed circuit and counted, or
// streamed and counted; and, beside them, the same circuit written once in
// the ASCII format (outside the timing), streamed and counted by the same
// consumer. The counters give gates per second (gate statements of the
// program) and the peak heap of reading relative to the text's size.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>

#include "counting_alloc.hpp"
#include "qasm_program.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/qasm/reader.hpp"

using namespace zemble;

namespace {

constexpr int gate_total = 2'000'000;

const std::string& program() {
  static const std::string text =
      bench::qasm_program(gate_total, 64, 7, 10,
                          [](unsigned k, const std::string& a, const std::string& b,
                             const std::string& c, std::mt19937& rng) -> std::string {
                            if (k < 3) return "h " + a + ";\n";
                            if (k < 6) return "cx " + a + "," + b + ";\n";
                            if (k < 8)
                              return "rz(pi/" + std::to_string(1 + rng() % 8) + ") " + a +
                                     ";\n";
                            if (k < 9) return "t " + a + ";\n";
                            return "ccx " + a + "," + b + "," + c + ";\n";
                          }) +
      "measure q -> c;\n";
  return text;
}

// Runs `read_and_count` over the program and reports gates per second and
// the peak heap of the run relative to the program's size.
template <class Work>
void measure(benchmark::State& state, Work read_and_count,
             const std::string& text = program()) {
  long long peak = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    read_and_count(text);
    peak = heap.peak();
  }
  state.counters["gates/s"] = benchmark::Counter(
      static_cast<double>(gate_total) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["peak heap / program size"] =
      static_cast<double>(peak) / static_cast<double>(text.size());
  state.counters["program MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_ReadAndCountQasm(benchmark::State& state) {
  measure(state, [](const std::string& text) {
    const Gatecount counts =
        aggregate_gatecounts_of_bcircuit(read_qasm(text, "bench.qasm"));
    benchmark::DoNotOptimize(counts.size());
  });
}

// The same program streamed as counts read it: in one pass, each gate
// counted as its statement is read, so the circuit is never held.
struct Counter : ReadWriteConsumer {
  std::map<AnnGatetype, long long> counts;
  void write(const Gate& g) override { ++counts[gatetype(g)]; }
  bool read(Wire) override { return false; }
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
};

void BM_StreamAndCountQasm(benchmark::State& state) {
  measure(state, [](const std::string& text) {
    Counter counter;
    qasm_dbcircuit_one_pass(text, "bench.qasm").stream(counter);
    benchmark::DoNotOptimize(counter.counts.size());
  });
}

// Streamed as the printers that write as they go read it: the whole program
// checked first, then read again as it streams.
void BM_CheckAndStreamAndCountQasm(benchmark::State& state) {
  measure(state, [](const std::string& text) {
    Counter counter;
    qasm_dbcircuit(text, "bench.qasm").stream(counter);
    benchmark::DoNotOptimize(counter.counts.size());
  });
}
BENCHMARK(BM_CheckAndStreamAndCountQasm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StreamAndCountQasm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The circuit the program reads as, in the ASCII format: the figure that the
// OpenQASM stream is compared with.
const std::string& ascii_document() {
  static const std::string doc = ascii_of_bcircuit(read_qasm(program(), "bench.qasm"));
  return doc;
}

void BM_StreamAndCountSameCircuitAscii(benchmark::State& state) {
  measure(
      state,
      [](const std::string& text) {
        Counter counter;
        ascii_dbcircuit(text).stream(counter);
        benchmark::DoNotOptimize(counter.counts.size());
      },
      ascii_document());
}
BENCHMARK(BM_StreamAndCountSameCircuitAscii)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK(BM_ReadAndCountQasm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
