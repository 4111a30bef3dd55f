// Gates that no OpenQASM 2 name takes with their controls are written as
// standard gates: the program read back acts on every basis state exactly as
// the original circuit does.
#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/writer.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"
#include "zemble/transformer/transform.hpp"

using namespace zemble;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using zemble::testing::error_message;
using zemble::testing::neg;
using zemble::testing::pos;
using C = std::complex<double>;

// Arity maps each wire to its type; here wires 0 to n-1 all become qubits, so qubits(3) marks
// wires 0, 1 and 2 as Qbit.
Arity qubits(int n) {
  Arity a;
  for (Wire w = 0; w < n; ++w) a[w] = Wiretype::Qbit;
  return a;
}

// The state after the circuit, from the basis state whose bit k is wire k;
// indexed by the output wires in ascending order, bit k for the k-th.
std::vector<C> run(const BCircuit& bc, std::uint64_t basis) {
  StateVector sv(1);
  Bindings<QubitIndex, bool> b;
  // k counts input wires in the circuit's input order, so the k-th input takes bit k of basis:
  // basis 5 (binary 101) over inputs 0, 1, 2 prepares wires 0 and 2 as 1 and wire 1 as 0.
  int k = 0;
  for (const auto& [w, kind] : bc.circuit.inputs)
    b = bind_qubit_wire<QubitIndex, bool>(w, sv.add_qubit((basis >> k++) & 1),
                                          std::move(b));
  // The bindings are moved in and handed back, so b must be reassigned; afterwards they map each
  // output wire to the state-vector qubit that holds it.
  b = transform_bcircuit_rec(StateVectorTransformer{{}, &sv}, bc, std::move(b));
  // order lists the simulator's qubits in output-wire order, so amplitude j reads bit k of j as
  // the k-th output wire, matching how the input was prepared.
  std::vector<QubitIndex> order;
  for (const auto& [w, kind] : bc.circuit.outputs)
    order.push_back(unbind_qubit_wire(b, w));
  std::vector<C> state;
  // One amplitude per output basis state, 2^outputs in all: 8 for three qubits, 64 for six.
  for (std::uint64_t j = 0; j < (std::uint64_t{1} << order.size()); ++j)
    state.push_back(sv.amplitude(order, j));
  return state;
}

BCircuit circuit_of(int n, std::vector<Gate> gates) {
  // Inputs and outputs are the same qubit wires, so run gives vectors of equal size for the
  // original and the read-back circuit.
  return BCircuit{Circuit{qubits(n), std::move(gates), qubits(n), n}, {}};
}

Gate gate(const char* name, Wire target, Controls c, bool inverse = false) {
  return QGate{
      .name = name, .inverse = inverse, .targets = {target}, .controls = std::move(c)};
}
Gate rotation(const char* name, double t, Wire target, Controls c) {
  return QRot{
      .name = name, .parameter = t, .targets = {target}, .controls = std::move(c)};
}

TEST(QasmDecomposition, WrittenReadBackAndSimulatedEqualTheOriginal) {
  struct Case {
    const char* what;
    int qubits;
    Gate gate;
    bool direct = false;  // written as one standard gate
  };
  const Case cases[] = {
      {"Z, 2 controls", 3, gate("Z", 2, {pos(0), pos(1)})},
      {"Z, 3 controls", 4, gate("Z", 0, {pos(3), pos(1), pos(2)})},
      {"Z, 2+1 controls", 4, gate("Z", 1, {pos(0), neg(2), pos(3)})},
      {"X, 2 controls", 3, gate("X", 1, {pos(2), pos(0)}), true},
      {"X, 3 controls", 4, gate("X", 3, {pos(0), pos(1), neg(2)}), true},
      {"not, 5 controls", 6, gate("not", 2, {pos(0), pos(1), pos(3), pos(4), pos(5)})},
      {"Z, 5 controls", 6, gate("Z", 5, {pos(0), pos(1), pos(2), pos(3), neg(4)})},
      {"Y, 2 controls", 3, gate("Y", 0, {pos(1), pos(2)})},
      {"Y, 3 controls", 4, gate("Y", 3, {neg(0), pos(1), pos(2)})},
      {"phase, 2 controls", 3, rotation("P(%)", 0.7, 2, {pos(0), pos(1)})},
      {"phase, 3 controls", 4, rotation("P(%)", -1.3, 0, {pos(1), pos(2), pos(3)})},
      {"phase, 2+1 controls", 4, rotation("P(%)", 2.2, 3, {neg(0), pos(1), pos(2)})},
      {"u1, 2 controls", 3, rotation("u1(%)", 0.4, 1, {pos(0), pos(2)})},
      {"Rz, 3 controls", 4, rotation("Rz(%)", 0.9, 2, {pos(0), pos(1), pos(3)})},
      {"R(2pi/8), 2 controls", 3, rotation("R(2pi/%)", 8, 0, {pos(1), pos(2)})},
      {"T, 2 controls", 3, gate("T", 1, {pos(0), pos(2)})},
      {"S inverted, 3 controls", 4, gate("S", 0, {pos(1), pos(2), pos(3)}, true)},
      {"global phase, 3 controls", 3,
       GPhase{.t = 0.3, .controls = {pos(0), neg(1), pos(2)}}},
  };
  for (const Case& c : cases) {
    // Every basis input is compared, amplitudes and phases.
    const BCircuit original = circuit_of(c.qubits, {c.gate});
    const std::string program = qasm_of_bcircuit(original);
    // The writer marks each decomposed gate with this comment line; the check demands it exactly
    // when direct is false, so only the two X cases may come out as a single standard gate.
    EXPECT_EQ(program.find("qubit controls, decomposed\n") == std::string::npos, c.direct)
        << program;
    // Reading the written text back gives the circuit that is actually simulated, so this checks
    // the emitted gates rather than the writer's intent.
    const BCircuit back = read_qasm(program);
    for (std::uint64_t basis = 0; basis < (std::uint64_t{1} << c.qubits); ++basis) {
      const std::vector<C> want = run(original, basis), got = run(back, basis);
      ASSERT_EQ(got.size(), want.size()) << c.what;
      // The complex difference is compared, not the magnitude, so even a global phase difference
      // between original and read-back would fail.
      for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(std::abs(got[k] - want[k]), 0, 1e-9)
            << c.what << ", input " << basis << ", amplitude " << k << "\n"
            << program;
    }
  }
}

TEST(QasmDecomposition, CommentNamesTheGateAndBitControlsConditionEveryGate) {
  const std::string program =
      qasm_of_bcircuit(circuit_of(3, {gate("Z", 2, {pos(0), neg(1)})}));
  // The negative control on q[1] is wrapped in x before and after, and Z on q[2] becomes ccx
  // conjugated by h, since H X H equals Z.
  EXPECT_EQ(program,
            "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[3];\n"
            "// gate \"Z\" with 2 qubit controls, decomposed\n"
            "x q[1];\nh q[2];\nccx q[0],q[1],q[2];\nh q[2];\nx q[1];\n");
  Arity inputs = qubits(3);
  // Wire 3 becomes a classical bit, so pos(3) turns into an if condition on every emitted gate and
  // only wires 0 and 1 count as qubit controls, hence 2 in the comment.
  inputs[3] = Wiretype::Cbit;
  const std::string conditioned = qasm_of_bcircuit(
      BCircuit{Circuit{inputs, {gate("Z", 2, {pos(0), pos(1), pos(3)})}, inputs, 4}, {}});
  // With both qubit controls positive there are no x lines; the three h/ccx/h lines each carry the
  // condition.
  EXPECT_NE(conditioned.find("// gate \"Z\" with 2 qubit controls, decomposed\n"
                             "if (c3 == 1) h q[2];\nif (c3 == 1) ccx q[0],q[1],q[2];\n"
                             "if (c3 == 1) h q[2];\n"),
            std::string::npos)
      << conditioned;
}

TEST(QasmDecomposition, WhatHasNoDecompositionIsStillRefused) {
  EXPECT_EQ(
      error_message([] {
        // H has no decomposition for two qubit controls; the message counts gates from 1 and names
        // the main circuit.
        qasm_of_bcircuit(circuit_of(3, {gate("H", 2, {pos(0), pos(1)})}));
      }),
      "write_qasm: main circuit, gate 1: gate \"H\" on 1 targets with 2 qubit controls "
      "has no OpenQASM 2 form");
  // Nine positive controls on wires 1 to 9: although Z with two, three and five controls was
  // decomposed above, nine is refused.
  Controls nine;
  for (Wire w = 1; w <= 9; ++w) nine.push_back(pos(w));
  EXPECT_NE(error_message([&] {
              qasm_of_bcircuit(circuit_of(10, {gate("Z", 0, nine)}));
            }).find("with 9 qubit controls has no OpenQASM 2 form"),
            std::string::npos);
}

}  // namespace
