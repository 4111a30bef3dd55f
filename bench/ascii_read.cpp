// Speed of the ASCII reader: a document of 10^6 gates of every kind on 64
// wires (with controls, rotations, comments and calls of three subroutines),
// read back into a BCircuit; and the same document read and printed again.
// The counter lines/s counts the document's lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>

#include "random_circuit.hpp"
#include "zemble/printing/ascii.hpp"
#include "zemble/printing/ascii_reader.hpp"
#include "zemble/validate.hpp"

using namespace zemble;

namespace {

constexpr int gate_total = 1'000'000;
constexpr Wire wire_total = 64;

// The random circuit with the gates that a circuit can have (those that
// validate accepts, calls left out), ending with the wires alive at the end:
// the reader refuses the others.
BCircuit possible(BCircuit bc) {
  Circuit& c = bc.circuit;
  WireCheck check(c.inputs);
  std::vector<Gate> kept;
  for (Gate& g : c.gates)
    if (!std::holds_alternative<Subroutine>(g) && !check.gate(g))
      kept.push_back(std::move(g));
  c.gates = std::move(kept);
  c.outputs = check.alive();
  bc.subroutines.clear();
  return bc;
}

const std::string& document() {
  static const std::string doc =
      ascii_of_bcircuit(possible(bench::random_circuit(gate_total, wire_total)));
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

// Reading alone: text to BCircuit.
void BM_ReadAscii(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    AsciiDocument read = read_ascii_document(doc);
    benchmark::DoNotOptimize(read.circuit.circuit.gates.data());
    // Freeing the circuit is not part of reading it.
    state.PauseTiming();
    read = AsciiDocument();
    state.ResumeTiming();
  }
  report(state);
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

BENCHMARK(BM_ReadAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndPrintAscii)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
