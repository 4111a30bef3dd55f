// Text diagrams of big circuits: a random circuit of 10^4 and 10^5 gates of
// every kind on 16 or 64 wires, drawn with box-drawing characters (and in
// ASCII art) and folded to 80 columns. Besides the time, each run reports
// the bytes written per gate and the peak of heap memory the drawing needed
// per gate (counted by counting_alloc.hpp), beside the circuit it draws.
#include "zemble/terminal/diagram.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <streambuf>
#include <utility>

#include "counting_alloc.hpp"
#include "counting_buf.hpp"
#include "random_circuit.hpp"

using namespace zemble;

namespace {

const BCircuit& circuit(int gates, Wire wires) {
  static std::map<std::pair<int, Wire>, BCircuit> made;
  auto it = made.find({gates, wires});
  if (it == made.end())
    it = made.emplace(std::pair{gates, wires}, bench::random_circuit(gates, wires)).first;
  return it->second;
}

// Draws the circuit once per iteration; the bytes written and the peak of
// the heap, in the last one.
std::pair<std::size_t, long long> measure(benchmark::State& state, const BCircuit& bc,
                                          const DiagramOptions& options) {
  std::size_t bytes = 0;
  long long peak = 0;
  for (auto _ : state) {
    const bench::heap::Measure heap;
    bench::CountingBuf buf;
    std::ostream out(&buf);
    print_diagram_bcircuit(bc, options, out);
    bytes = buf.received;
    peak = heap.peak();
  }
  return {bytes, peak};
}

// state.range(0) gates on state.range(1) wires.
template <bool AsciiArt>
void BM_Diagram(benchmark::State& state) {
  const int gates = static_cast<int>(state.range(0));
  const BCircuit& bc = circuit(gates, static_cast<Wire>(state.range(1)));
  DiagramOptions options;
  options.width = 80;
  options.ascii_art = AsciiArt;
  const auto [bytes, peak] = measure(state, bc, options);
  state.counters["gates/s"] = benchmark::Counter(
      static_cast<double>(gates) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["bytes/gate"] = static_cast<double>(bytes) / gates;
  state.counters["peak heap/gate"] = static_cast<double>(peak) / gates;
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({10'000, 16})
      ->Args({100'000, 16})
      ->Args({100'000, 64})
      ->Unit(benchmark::kMillisecond);
}

// 1000 gates between wire 0 and one wire numbered state.range(0): the time
// and the output follow the wires in use, not the largest number.
void BM_DiagramFarWire(benchmark::State& state) {
  const Wire far = static_cast<Wire>(state.range(0));
  Circuit c;
  c.inputs = {{0, Wiretype::Qbit}, {far, Wiretype::Qbit}};
  c.outputs = c.inputs;
  c.wire_count = far + 1;
  for (int i = 0; i < 1000; ++i) {
    QGate g;
    g.name = "H";
    g.targets = {i % 2 ? far : 0};
    g.controls = {{i % 2 ? 0 : far, true}};
    c.gates.push_back(std::move(g));
  }
  const BCircuit bc{std::move(c), {}};
  DiagramOptions options;
  options.width = 80;
  const auto [bytes, peak] = measure(state, bc, options);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["peak heap"] = static_cast<double>(peak);
}
BENCHMARK(BM_DiagramFarWire)
    ->Arg(3)
    ->Arg(1 << 16)
    ->Arg(std::int64_t{1} << 31)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK(BM_Diagram<false>)->Name("BM_Diagram")->Apply(sizes);
BENCHMARK(BM_Diagram<true>)->Name("BM_DiagramAsciiArt")->Apply(sizes);

BENCHMARK_MAIN();
