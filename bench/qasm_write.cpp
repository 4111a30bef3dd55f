// Writing OpenQASM: a program of 10^6 statements on 32 qubits (h, cx,
// rz(pi/k), ccx, a measurement and a conditional x now and then) read and
// written back, held as a circuit and written whole, and written as it is
// read again, as zemble-print --format qasm writes. "peak heap / program" is
// the heap the work needs at its peak, relative to the program's size.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "counting_alloc.hpp"
#include "counting_buf.hpp"
#include "qasm_program.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/writer.hpp"

using namespace zemble;

namespace {

constexpr int statement_total = 1'000'000;

const std::string& program() {
  static const std::string text = bench::qasm_program(
      statement_total, 32, 11, 100,
      [](unsigned k, const std::string& a, const std::string& b, const std::string& c,
         std::mt19937& rng) -> std::string {
        if (k < 30) return "h " + a + ";\n";
        if (k < 60) return "cx " + a + "," + b + ";\n";
        if (k < 85) return "rz(pi/" + std::to_string(1 + rng() % 8) + ") " + a + ";\n";
        if (k < 95) return "ccx " + a + "," + b + "," + c + ";\n";
        if (k < 98) return "measure " + a + " -> c[" + std::to_string(rng() % 32) + "];\n";
        return "if (c == " + std::to_string(rng() % 4) + ") x " + a + ";\n";
      });
  return text;
}

template <class Work>
void measure(benchmark::State& state, Work write) {
  const std::string& text = program();
  long long peak = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    bench::CountingBuf buf;
    std::ostream out(&buf);
    write(text, out);
    bytes = buf.received;
    peak = heap.peak();
  }
  state.counters["statements/s"] = benchmark::Counter(
      static_cast<double>(statement_total) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["peak heap / program"] =
      static_cast<double>(peak) / static_cast<double>(text.size());
  state.counters["written / program"] =
      static_cast<double>(bytes) / static_cast<double>(text.size());
}

void BM_ReadAndWriteQasm(benchmark::State& state) {
  measure(state, [](const std::string& text, std::ostream& out) {
    write_qasm(out, read_qasm(text, "bench.qasm"));
  });
}

void BM_StreamAndWriteQasm(benchmark::State& state) {
  measure(state, [](const std::string& text, std::ostream& out) {
    write_qasm_dbcircuit(out, qasm_dbcircuit(text, "bench.qasm"));
  });
}

BENCHMARK(BM_ReadAndWriteQasm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamAndWriteQasm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
