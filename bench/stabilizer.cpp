// The stabilizer simulator at scale: a random Clifford circuit of n qubits
// and g gates (H, S, S inverted, X, Z, controlled not, controlled Z, swap),
// every qubit measured at the end, sampled 1000 times through the entry
// point users call (sample). The figure is the time of one whole sampling,
// circuit run included; the aim for 1000 qubits and 10^5 gates is under a
// second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "peak_rss.hpp"
#include "zemble/simulation/run.hpp"

using namespace zemble;

namespace {

BCircuit random_clifford(Wire n, int gates) {
  std::mt19937_64 rng(20261214);
  auto wire = [&] { return static_cast<Wire>(rng() % static_cast<std::uint64_t>(n)); };
  BCircuit bc;
  for (Wire w = 0; w < n; ++w) bc.circuit.inputs[w] = Wiretype::Qbit;
  bc.circuit.wire_count = n;
  auto& gs = bc.circuit.gates;
  gs.reserve(static_cast<std::size_t>(gates + n));
  for (int i = 0; i < gates; ++i) {
    const Wire t = wire();
    Wire u = wire();
    while (u == t) u = wire();
    switch (rng() % 8) {
      case 0:
        gs.push_back(QGate{"H", false, {t}, {}, {}, false});
        break;
      case 1:
        gs.push_back(QGate{"S", false, {t}, {}, {}, false});
        break;
      case 2:
        gs.push_back(QGate{"S", true, {t}, {}, {}, false});
        break;
      case 3:
        gs.push_back(QGate{"X", false, {t}, {}, {}, false});
        break;
      case 4:
        gs.push_back(QGate{"Z", false, {t}, {}, {}, false});
        break;
      case 5:
        gs.push_back(QGate{"not", false, {t}, {}, {{u, true}}, false});
        break;
      case 6:
        gs.push_back(QGate{"Z", false, {t}, {}, {{u, true}}, false});
        break;
      default:
        gs.push_back(QGate{"swap", false, {t, u}, {}, {}, false});
    }
  }
  for (Wire w = 0; w < n; ++w) {
    gs.push_back(QMeas{w});
    bc.circuit.outputs[w] = Wiretype::Cbit;
  }
  return bc;
}

void BM_StabilizerSample(benchmark::State& state) {
  const Wire n = state.range(0);
  const int gates = static_cast<int>(state.range(1));
  const Simulation sim = simulate_bcircuit(random_clifford(n, gates));
  SimulationOptions o;
  o.simulator = Simulator::Stabilizer;
  for (auto _ : state) {
    Counts c = sample(sim, 1000, o);
    benchmark::DoNotOptimize(c);
  }
  state.counters["gates/s"] = benchmark::Counter(
      static_cast<double>(gates) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_StabilizerSample)
    ->Args({1000, 100000})
    ->Args({100, 10000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
