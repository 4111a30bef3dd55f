// The two simulators of the library on the three kinds of circuits:
//
// - a boxed circuit with its namespace: the adder example, extracted into a
//   circuit record and run by the basis-state simulator on a few inputs;
// - a static circuit: a GHZ state on three qubits, run by the state-vector
//   simulator, which prints its amplitudes;
// - a dynamic circuit that reads bits: the teleportation example, run by
//   the state-vector simulator, which answers each read with the measured
//   value; Bob ends with the state Alice started with.
//
//   simulate
#include <cmath>
#include <complex>
#include <cstdio>
#include <iostream>
#include <vector>

#include "adder.hpp"
#include "teleport.hpp"
#include "zemble/simulation/basis_state.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"
#include "zemble/zemble.hpp"

using namespace zemble;

namespace {

void print_amplitude(std::uint64_t basis, int n, Amplitude a) {
  std::printf("  |");
  for (int k = n - 1; k >= 0; --k) std::printf("%d", int((basis >> k) & 1));
  std::printf(">  %+.6f %+.6fi\n", a.real(), a.imag());
}

void boxed_adder() {
  using adder_example::Register;
  const int n = 3;
  const auto shape = shape_tuple(Register(n), Register(n), qubit);
  const BCircuit bc = bcircuit_of_static_dbcircuit(
      errmsg_identity(),
      erase_result(encapsulate_dynamic(quncurry(adder_example::program), shape).second));
  std::cout << "== basis-state simulation of the adder (" << bc.subroutines.size()
            << " subroutines): b + 3a, plus a when the control is 1, modulo 8\n";
  for (unsigned a : {1u, 5u})
    for (unsigned b : {2u, 7u})
      for (bool ctl : {false, true}) {
        std::vector<bool> in;  // the inputs in wire order: a, b, control
        for (int i = 0; i < n; ++i) in.push_back((a >> i) & 1);
        for (int i = 0; i < n; ++i) in.push_back((b >> i) & 1);
        in.push_back(ctl);
        const std::vector<bool> out = simulate_basis_bcircuit(bc, in);
        unsigned sum = 0;
        for (int i = 0; i < n; ++i) sum |= unsigned(out[n + i]) << i;
        std::cout << "  a=" << a << " b=" << b << " control=" << ctl << "  ->  b=" << sum
                  << "\n";
      }
}

std::vector<Qubit> ghz(Builder& b, std::vector<Qubit> q) {
  b.hadamard(q[0]);
  for (std::size_t i = 1; i < q.size(); ++i) b.qnot_at(q[i], q[i - 1]);
  return q;
}

void static_ghz() {
  const int n = 3;
  const BCircuit bc = bcircuit_of_static_dbcircuit(
      errmsg_identity(),
      erase_result(encapsulate_dynamic(ghz, std::vector<Qubit>(n)).second));
  StateVector sv(1);
  Bindings<QubitIndex, bool> in;
  for (const auto& [w, kind] : bc.circuit.inputs)
    in = bind_qubit_wire<QubitIndex, bool>(w, sv.add_qubit(false), std::move(in));
  const auto out = transform_circuit(StateVectorTransformer{{}, &sv}, bc.circuit, in);
  std::vector<QubitIndex> qs;
  for (const auto& [w, kind] : bc.circuit.outputs)
    qs.push_back(unbind_qubit_wire(out, w));
  std::cout << "== state-vector simulation of a GHZ circuit\n";
  for (std::uint64_t basis = 0; basis < (1u << n); ++basis)
    print_amplitude(basis, n, sv.amplitude(qs, basis));
}

void dynamic_teleport() {
  std::cout << "== state-vector simulation of the teleportation, which reads two bits\n";
  const double theta = 1.2;
  for (std::uint64_t seed = 0; seed < 4; ++seed) {
    StateVector sv(seed);
    std::vector<bool> reads;
    auto dt = state_vector_dynamic(sv, [&](bool v) { reads.push_back(v); });
    auto alice = [&](Builder& b, Qubit q) {
      return teleport_example::teleport(b, b.rotation_y(q, theta));
    };
    const QubitIndex bob =
        transform_circ(dt, alice, qubit, false, [&](bool v) { return sv.add_qubit(v); });
    std::cout << "  seed " << seed << ": measured " << reads[1] << reads[0]
              << ", Bob holds Ry(" << theta << ")|0>:\n";
    for (std::uint64_t basis = 0; basis < 2; ++basis)
      print_amplitude(basis, 1, sv.amplitude({bob}, basis));
  }
}

}  // namespace

int main() {
  try {
    boxed_adder();
    static_ghz();
    dynamic_teleport();
  } catch (const std::exception& e) {
    std::cerr << "simulate: " << e.what() << "\n";
    return 1;
  }
}
