// The simulators at scale.
//
// Basis-state simulation: 10^6 gates on 64 qubits (not gates with up to two
// controls of either sign, swaps, phase gates) run through
// transform_bcircuit_rec; the figure is gates per second, the aim at least
// 10^7.
//
// State-vector simulation: random gates on n qubits, a mix of one- and
// two-qubit gates (BM_StateVector), one-qubit gates (BM_StateVectorOneQubit)
// and controlled gates (BM_StateVectorControlled). A gate without controls
// touches all 2^n amplitudes, so the reference on paper is one pass over the
// vector per gate: BM_AmplitudePass times that pass (a multiply per
// amplitude) alone, and the amplitudes/s of the others against it shows what
// the simulator adds. The aim is at least half of the reference at 16 and 24
// qubits.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "peak_rss.hpp"
#include "zemble/simulation/basis_state.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"

using namespace zemble;

namespace {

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

// Runs the circuit on n qubits once per iteration and reports the amplitudes
// per second, counting all 2^n amplitudes for every gate (a controlled gate
// visits only those where its controls hold, and counts as a whole pass).
void run_state_vector(benchmark::State& state, int n, const Circuit& c) {
  StateVector sv(1, n);
  Bindings<QubitIndex, bool> in;
  for (Wire w = 0; w < n; ++w)
    in.emplace(w, Endpoint_Qubit<QubitIndex>{sv.add_qubit(false)});
  for (auto _ : state) {
    auto out = transform_circuit(StateVectorTransformer{{}, &sv}, c, in);
    benchmark::DoNotOptimize(out);
  }
  const double gates = static_cast<double>(c.gates.size());
  const double amplitudes = static_cast<double>(std::uint64_t{1} << n);
  state.counters["gates/s"] = benchmark::Counter(
      gates * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["amplitudes/s"] =
      benchmark::Counter(gates * amplitudes * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// Random wires: a target and a different wire.
struct Wires {
  explicit Wires(int qubits) : n(qubits) {}
  std::mt19937_64 rng{7};
  int n;
  Wire target() { return static_cast<Wire>(rng() % static_cast<unsigned>(n)); }
  Wire other(Wire t) {
    return (t + 1 + static_cast<Wire>(rng() % static_cast<unsigned>(n - 1))) % n;
  }
};

// H, not, Rz and W in turn.
void BM_StateVector(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Wires r(n);
  Circuit c;
  for (int i = 0; i < 64; ++i) {
    const Wire t = r.target();
    const Wire u = r.other(t);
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
  run_state_vector(state, n, c);
}
BENCHMARK(BM_StateVector)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

// One-qubit gates without controls on random targets: with the second
// argument 0, H, Ry, Rz, not, T and V in turn; with 1, only the gates whose
// matrix has no zero entry (H, Ry, V), which every amplitude pair multiplies
// out in full.
void BM_StateVectorOneQubit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool dense_only = state.range(1) != 0;
  Wires r(n);
  Circuit c;
  for (int i = 0; i < 24; ++i) {
    const Wire t = r.target();
    switch (dense_only ? (i % 3) * 2 : i % 6) {
      case 0:
        c.gates.push_back(QGate{"H", false, {t}, {}, {}, false});
        break;
      case 1:
        c.gates.push_back(QRot{"Rz(%)", false, 0.3, {t}, {}, {}, false});
        break;
      case 2:
        c.gates.push_back(QRot{"Ry(%)", false, 0.3, {t}, {}, {}, false});
        break;
      case 3:
        c.gates.push_back(QGate{"not", false, {t}, {}, {}, false});
        break;
      case 4:
        c.gates.push_back(QGate{"V", false, {t}, {}, {}, false});
        break;
      default:
        c.gates.push_back(QGate{"T", false, {t}, {}, {}, false});
    }
  }
  run_state_vector(state, n, c);
}
BENCHMARK(BM_StateVectorOneQubit)
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({24, 0})
    ->Args({24, 1})
    ->Unit(benchmark::kMillisecond);

// Controlled gates on random wires, controls of both signs: a controlled
// not, H, Rz, Ry and Z with one control, and a not with two.
void BM_StateVectorControlled(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Wires r(n);
  Circuit c;
  for (int i = 0; i < 24; ++i) {
    const Wire t = r.target();
    const Wire u = r.other(t);
    Controls cs{{u, (i & 1) == 0}};
    switch (i % 6) {
      case 0:
        c.gates.push_back(QGate{"not", false, {t}, {}, cs, false});
        break;
      case 1:
        c.gates.push_back(QGate{"H", false, {t}, {}, cs, false});
        break;
      case 2:
        c.gates.push_back(QRot{"Rz(%)", false, 0.3, {t}, {}, cs, false});
        break;
      case 3:
        c.gates.push_back(QRot{"Ry(%)", false, 0.3, {t}, {}, cs, false});
        break;
      case 4:
        c.gates.push_back(QGate{"Z", false, {t}, {}, cs, false});
        break;
      default: {
        Wire v = r.other(t);
        while (v == u) v = r.other(t);
        cs.push_back({v, false});
        c.gates.push_back(QGate{"not", false, {t}, {}, cs, false});
      }
    }
  }
  run_state_vector(state, n, c);
}
BENCHMARK(BM_StateVectorControlled)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_AmplitudePass)
    ->Arg(12)
    ->Arg(16)
    ->Arg(20)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
