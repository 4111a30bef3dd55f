// Emitting gates through the builder into a consumer that only counts them:
// the cost of the builder itself (handle checks, control lists, assembling
// each gate) without any printer behind it. Reports gates per second and the
// peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "zemble/builder/builder.hpp"

namespace {

using namespace zemble;

struct Counter final : ReadWriteConsumer {
  std::int64_t gates = 0;
  void write(const Gate&) override { ++gates; }
  bool read(Wire) override { return false; }
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
};

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

constexpr std::int64_t gates_per_run = 10'000'000;

// Ten gates per round on eight qubits: one-qubit gates, controlled nots,
// a swap, a rotation, and gates with a negative control.
void emit_round(Builder& b, const std::vector<Qubit>& q, std::size_t i) {
  const Qubit a = q[i % 8], c = q[(i + 3) % 8], d = q[(i + 5) % 8];
  b.hadamard(a);
  b.qnot_at(c, a);
  b.gate_T(d);
  b.qnot_at(d, {a, controls_equal(c, false)});
  b.gate_S_inv(a);
  b.swap(c, d);
  b.rotation("exp(-i%Z)", 0.125, {a});
  b.gate_Z(c, d);
  b.gate_X(d);
  b.hadamard(c);
}

void set_counters(benchmark::State& state, std::int64_t gates) {
  state.counters["gates/s"] =
      benchmark::Counter(static_cast<double>(gates), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_EmitGates(benchmark::State& state) {
  std::int64_t total = 0;
  for (auto _ : state) {
    Counter counter;
    Builder b(counter);
    const auto q = b.qinit(std::vector<bool>(8, false));
    for (std::size_t i = 0; counter.gates < gates_per_run; ++i) emit_round(b, q, i);
    total += counter.gates;
    benchmark::DoNotOptimize(counter.gates);
  }
  set_counters(state, total);
}
BENCHMARK(BM_EmitGates)->Unit(benchmark::kMillisecond);

// The same gates inside two nested controlled blocks: every gate gets the
// surrounding list merged into its own.
void BM_EmitControlledGates(benchmark::State& state) {
  std::int64_t total = 0;
  for (auto _ : state) {
    Counter counter;
    Builder b(counter);
    const auto q = b.qinit(std::vector<bool>(8, false));
    const auto ctl = b.qinit(std::vector<bool>(2, false));
    b.controlled(ctl[0], [&] {
      b.controlled(controls_equal(ctl[1], false), [&] {
        for (std::size_t i = 0; counter.gates < gates_per_run; ++i) emit_round(b, q, i);
      });
    });
    total += counter.gates;
    benchmark::DoNotOptimize(counter.gates);
  }
  set_counters(state, total);
}
BENCHMARK(BM_EmitControlledGates)->Unit(benchmark::kMillisecond);

// Ancillas that start and end all the time: wire allocation and reuse.
void BM_EmitWireChurn(benchmark::State& state) {
  std::int64_t total = 0;
  for (auto _ : state) {
    Counter counter;
    Builder b(counter);
    const auto q = b.qinit(std::vector<bool>(8, false));
    for (std::size_t i = 0; counter.gates < gates_per_run; ++i) {
      const Qubit a = b.qinit(false);
      b.qnot_at(a, {q[i % 8], q[(i + 1) % 8]});
      b.gate_Z(q[(i + 2) % 8], a);
      b.qnot_at(a, {q[i % 8], q[(i + 1) % 8]});
      b.qterm(false, a);
    }
    total += counter.gates;
    benchmark::DoNotOptimize(counter.gates);
  }
  set_counters(state, total);
}
BENCHMARK(BM_EmitWireChurn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
