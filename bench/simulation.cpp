// The simulators at scale.
//
// Basis-state simulation: 10^6 gates on 64 qubits (not gates with up to two
// controls of either sign, swaps, phase gates) run through
// transform_bcircuit_rec; the figure is gates per second, the aim at least
// 10^7.
//
// State-vector simulation: random one- and two-qubit gates on n qubits. Every
// gate touches all 2^n amplitudes, so the reference on paper is one pass over
// the vector per gate: BM_AmplitudePass times that pass (a multiply per
// amplitude) alone, and the amplitudes/s of BM_StateVector against it shows
// what the simulator adds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zemble/simulation/basis_state.hpp"
#include "zemble/simulation/state_vector.hpp"

using namespace zemble;

namespace {

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

BCircuit reversible_circuit(int gates, Wire wires) {
  std::mt19937_64 rng(20261213);
  auto wire = [&] { return static_cast<Wire>(rng() % wires); };
  BCircuit bc;
  for (Wire w = 0; w < wires; ++w) bc.circuit.inputs[w] = Wiretype::Qbit;
  bc.circuit.outputs = bc.circuit.inputs;
  bc.circuit.wire_count = wires;
  auto& gs = bc.circuit.gates;
  gs.reserve(gates);
  for (int i = 0; i < gates; ++i) {
    const Wire t = wire();
    Controls cs;
    for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
      const Wire c = wire();
      if (c != t) cs.push_back({c, (rng() & 1) != 0});
    }
    switch (rng() % 8) {
      case 0:
        gs.push_back(
            QGate{"swap", false, {t, (t + 1) % wires}, {}, std::move(cs), false});
        break;
      case 1:
        gs.push_back(QGate{"T", false, {t}, {}, std::move(cs), false});
        break;
      default:
        gs.push_back(QGate{"not", false, {t}, {}, std::move(cs), false});
    }
  }
  return bc;
}

void BM_BasisState(benchmark::State& state) {
  const int gates = static_cast<int>(state.range(0));
  const BCircuit bc = reversible_circuit(gates, 64);
  Bindings<bool, bool> in;
  for (Wire w = 0; w < 64; ++w) in.emplace(w, Endpoint_Qubit<bool>{(w % 3) == 0});
  for (auto _ : state) {
    auto out = transform_bcircuit_rec(BasisStateTransformer{}, bc, in);
    benchmark::DoNotOptimize(out);
  }
  state.counters["gates/s"] = benchmark::Counter(
      static_cast<double>(gates) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
// 10^6 gates, and 10^4 gates whose circuit stays in the cache: the
// difference is the cost of reading the circuit from memory.
BENCHMARK(BM_BasisState)->Arg(1000000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_StateVector(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int gates = 64;
  std::mt19937_64 rng(7);
  Circuit c;
  for (int i = 0; i < gates; ++i) {
    const Wire t = static_cast<Wire>(rng() % n);
    const Wire u = (t + 1 + static_cast<Wire>(rng() % (n - 1))) % n;
    switch (i % 4) {
      case 0:
        c.gates.push_back(QGate{"H", false, {t}, {}, {}, false});
        break;
      case 1:
        c.gates.push_back(QGate{"not", false, {t}, {}, {{u, true}}, false});
        break;
      case 2:
        c.gates.push_back(QRot{"Rz(%)", false, 0.3, {t}, {}, {}, false});
        break;
      default:
        c.gates.push_back(QGate{"W", false, {t, u}, {}, {}, false});
    }
  }
  StateVector sv(1, n);
  Bindings<QubitIndex, bool> in;
  for (Wire w = 0; w < n; ++w)
    in.emplace(w, Endpoint_Qubit<QubitIndex>{sv.add_qubit(false)});
  for (auto _ : state) {
    auto out = transform_circuit(StateVectorTransformer{{}, &sv}, c, in);
    benchmark::DoNotOptimize(out);
  }
  const double amplitudes = static_cast<double>(std::uint64_t{1} << n);
  state.counters["gates/s"] = benchmark::Counter(
      gates * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["amplitudes/s"] =
      benchmark::Counter(gates * amplitudes * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_StateVector)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

// The reference: one pass over 2^n amplitudes, multiplying each.
void BM_AmplitudePass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Amplitude> v(std::size_t{1} << n, Amplitude(0.5, 0.25));
  const Amplitude f = std::polar(1.0, 0.001);
  for (auto _ : state) {
    for (Amplitude& a : v) a *= f;
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["amplitudes/s"] = benchmark::Counter(
      static_cast<double>(v.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AmplitudePass)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
