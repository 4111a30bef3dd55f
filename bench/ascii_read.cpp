// Speed of the ASCII reader: a document of 10^6 gates of every kind on 64
// wires (with controls, rotations, comments and calls of three subroutines),
// read back into a BCircuit; the same document read and printed again; the
// document checked and streamed gate by gate; and checked and printed as it
// is parsed again, as zemble-print prints the ASCII format. The
// counter lines/s counts the document's lines; "peak heap / document" is the
// heap the reading needs at its peak, relative to the document's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>

#include "counting_alloc.hpp"
#include "counting_buf.hpp"
#include "random_circuit.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/printing/formats.hpp"

using namespace zemble;

namespace {

constexpr int gate_total = 1'000'000;
constexpr Wire wire_total = 64;

const std::string& document() {
  static const std::string doc =
      ascii_of_bcircuit(bench::possible(bench::random_circuit(gate_total, wire_total)));
  return doc;
}

void report(benchmark::State& state) {
  const std::string& doc = document();
  const auto lines = static_cast<double>(std::count(doc.begin(), doc.end(), '\n'));
  state.counters["lines/s"] = benchmark::Counter(
      lines * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["lines"] = lines;
  state.SetBytesProcessed(static_cast<std::int64_t>(doc.size()) * state.iterations());
}

void report_peak(benchmark::State& state, long long peak) {
  state.counters["peak heap / document"] =
      static_cast<double>(peak) / static_cast<double>(document().size());
}

// Reading alone: text to BCircuit.
void BM_ReadAscii(benchmark::State& state) {
  const std::string& doc = document();
  long long peak = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    AsciiDocument read = read_ascii_document(doc);
    peak = heap.peak();
    benchmark::DoNotOptimize(read.circuit.circuit.gates.data());
    // Freeing the circuit is not part of reading it.
    state.PauseTiming();
    read = AsciiDocument();
    state.ResumeTiming();
  }
  report(state);
  report_peak(state, peak);
}

// Reading and printing the circuit back as ASCII.
void BM_ReadAndPrintAscii(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    std::ostringstream out;
    write_ascii_bcircuit(out, read_ascii_document(doc).circuit);
    if (out.str().size() != doc.size()) state.SkipWithError("printed text differs");
  }
  report(state);
}

// The document checked, then streamed gate by gate to a consumer that only
// counts them: the circuit is never held.
struct Tally : ReadWriteConsumer {
  std::int64_t gates = 0;
  void write(const Gate&) override { ++gates; }
  bool read(Wire) override { return false; }
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
};

void BM_StreamAscii(benchmark::State& state) {
  const std::string& doc = document();
  long long peak = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    Tally tally;
    ascii_dbcircuit(doc).stream(tally);
    benchmark::DoNotOptimize(tally.gates);
    peak = heap.peak();
  }
  report(state);
  report_peak(state, peak);
}

// Checked, then printed as it is parsed again: the heap stays a small part
// of the document, whatever its length.
void BM_StreamAndPrintAscii(benchmark::State& state) {
  const std::string& doc = document();
  long long peak = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    bench::CountingBuf buf;
    std::ostream out(&buf);
    print_dbcircuit(ASCII{}, errmsg_identity(), ascii_dbcircuit(doc), out);
    benchmark::DoNotOptimize(buf.received);
    peak = heap.peak();
  }
  report(state);
  report_peak(state, peak);
}

BENCHMARK(BM_ReadAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndPrintAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamAndPrintAscii)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
