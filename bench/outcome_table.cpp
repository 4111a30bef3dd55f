// Outcome tables of wide registers, read from OpenQASM 2 as users write them
// and gathered through the entry point zemble-sim uses (probability_table):
//
// BM_UniformTable/n/method: `h q; measure q -> c;` on n qubits, 2^n equally
// likely outcomes; method 0 is the stabilizer, 1 the state vector. The aim
// at 20 qubits, printing included (zemble-sim), is under a second.
//
// BM_QftTable/n: the quantum Fourier transform of n qubits on |0...0> (no
// measurement: the qubits are observed), every amplitude nonzero. The
// counter peak_rss_mib is the process's peak (the state of 24 qubits is
// 256 MiB); the aim is at most twice the state.
//
// BM_IsingTable: 100 Trotter steps of a 10-qubit Ising chain (zz couplings
// as cx, rz, cx; a transverse field as rx), every qubit measured.
// BM_RandomTable: 400 random gates (h, t, rz, u3, cx) on 20 qubits, every
// qubit measured. Gates on 2^18 amplitudes and more use the second core:
// run under `taskset -c 0` to see the time with one core.
#include "zemble/simulation/outcome_table.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "peak_rss.hpp"
#include "qasm_program.hpp"
#include "zemble/qasm/reader.hpp"

using namespace zemble;

namespace {

std::string header(int n) {
  const std::string k = std::to_string(n);
  return "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[" + k + "];\ncreg c[" + k +
         "];\n";
}

// The program's simulation and its observed wires, the highest first.
std::pair<Simulation, std::vector<Wire>> simulation_of(const std::string& program) {
  BCircuit bc = read_qasm(program, "bench.qasm");
  std::vector<Wire> wires = default_observed_wires(bc.circuit.outputs);
  std::reverse(wires.begin(), wires.end());
  return {simulate_bcircuit(std::move(bc)), std::move(wires)};
}

// The table of the program's measured bits on the state vector.
void table_of(benchmark::State& state, const std::string& program) {
  const auto [sim, wires] = simulation_of(program);
  SimulationOptions o;
  o.simulator = Simulator::StateVector;
  std::size_t rows = 0;
  for (auto _ : state) {
    const OutcomeTable t = probability_table(sim, wires, o);
    rows = t.size();
    benchmark::DoNotOptimize(t.values.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_UniformTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto [sim, wires] = simulation_of(header(n) + "h q;\nmeasure q -> c;\n");
  SimulationOptions o;
  o.simulator = state.range(1) == 0 ? Simulator::Stabilizer : Simulator::StateVector;
  for (auto _ : state) {
    const OutcomeTable t = probability_table(sim, wires, o);
    benchmark::DoNotOptimize(t.values.data());
  }
}
BENCHMARK(BM_UniformTable)
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The quantum Fourier transform of n qubits, without its final swaps.
std::string qft(int n) {
  std::string s = header(n);
  for (int i = n - 1; i >= 0; --i) {
    s += "h q[" + std::to_string(i) + "];\n";
    for (int j = i - 1; j >= 0; --j)
      s += "cu1(pi/" + std::to_string(1 << std::min(i - j, 30)) + ") q[" +
           std::to_string(j) + "],q[" + std::to_string(i) + "];\n";
  }
  return s;
}

void BM_QftTable(benchmark::State& state) {
  table_of(state, qft(static_cast<int>(state.range(0))));
  state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_QftTable)->Arg(18)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IsingTable(benchmark::State& state) {
  std::string s = header(10);
  for (int step = 0; step < 100; ++step) {
    for (int i = 0; i + 1 < 10; ++i) {
      const std::string a = "q[" + std::to_string(i) + "]",
                        b = "q[" + std::to_string(i + 1) + "]";
      s += "cx " + a + "," + b + ";\nrz(0.1) " + b + ";\ncx " + a + "," + b + ";\n";
    }
    s += "rx(0.2) q;\n";
  }
  table_of(state, s + "measure q -> c;\n");
}
BENCHMARK(BM_IsingTable)->Unit(benchmark::kMillisecond);

void BM_RandomTable(benchmark::State& state) {
  const std::string s =
      bench::qasm_program(400, 20, 20261215, 5,
                          [](unsigned kind, const std::string& a, const std::string& b,
                             const std::string&, std::mt19937&) -> std::string {
                            switch (kind) {
                              case 0:
                                return "h " + a + ";\n";
                              case 1:
                                return "t " + a + ";\n";
                              case 2:
                                return "rz(0.3) " + a + ";\n";
                              case 3:
                                return "u3(0.1,0.2,0.3) " + a + ";\n";
                              default:
                                return "cx " + a + "," + b + ";\n";
                            }
                          });
  table_of(state, s + "measure q -> c;\n");
}
BENCHMARK(BM_RandomTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
