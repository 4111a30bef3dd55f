// Speed of the ASCII printer on a big circuit: a random circuit of 10^6 gates
// of every kind on 64 wires, printed to a stream that discards what it gets.
// Beside it, the time to write the same bytes from memory in one go to the
// same stream: the limit a printer could reach; and the time to merely visit
// the gates' fields.
#include <benchmark/benchmark.h>

#include <sstream>

#include "discard_buf.hpp"
#include "random_circuit.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/core/services.hpp"

using namespace zemble;

namespace {

constexpr int gate_total = 1'000'000;
constexpr Wire wire_total = 64;

const BCircuit& circuit() {
  static const BCircuit bc = bench::random_circuit(gate_total, wire_total);
  return bc;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.counters["gates/s"] = benchmark::Counter(
      static_cast<double>(gate_total) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The static printer, writing as it renders.
void BM_PrintAscii(benchmark::State& state) {
  const BCircuit& bc = circuit();
  bench::DiscardBuf buf;
  std::ostream out(&buf);
  for (auto _ : state) write_ascii_bcircuit(out, bc);
  report(state, buf.received / static_cast<std::size_t>(state.iterations()));
}

// The dynamic printer that the ASCII format goes through, on the replay of
// the same circuit.
void BM_PrintDynamicAscii(benchmark::State& state) {
  const DBCircuit<Unit> dbc = dbcircuit_of_bcircuit(circuit());
  bench::DiscardBuf buf;
  std::ostream out(&buf);
  std::istringstream in;
  for (auto _ : state) print_dbcircuit_ascii(errmsg_identity(), dbc, out, in);
  report(state, buf.received / static_cast<std::size_t>(state.iterations()));
}

// The same bytes, already in memory, written in one go: the limit.
void BM_WriteSameBytesInOneGo(benchmark::State& state) {
  const std::string text = ascii_of_bcircuit(circuit());
  bench::DiscardBuf buf;
  std::ostream out(&buf);
  for (auto _ : state) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
  }
  report(state, text.size());
}

// Reading every gate's fields without writing anything: the cost of walking
// the records alone, which no printer can go below.
void BM_VisitGatesOnly(benchmark::State& state) {
  const BCircuit& bc = circuit();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const Gate& g : bc.circuit.gates)
      std::visit(
          [&](const auto& x) {
            if constexpr (requires { x.controls; })
              for (const Signed& c : x.controls) sum += c.value;
            if constexpr (requires { x.targets; })
              for (Wire w : x.targets) sum += w;
            if constexpr (requires { x.name; })
              sum += static_cast<std::int64_t>(x.name.size());
          },
          g);
    benchmark::DoNotOptimize(sum);
  }
  report(state, 0);
}

}  // namespace

BENCHMARK(BM_PrintAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintDynamicAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytesInOneGo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisitGatesOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
