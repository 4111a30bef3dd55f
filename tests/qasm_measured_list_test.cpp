// A measured list (consecutive measurements of qubits without register
// labels) is written as one classical register of the list's size, unless a
// condition reads one of its bits alone, which OpenQASM 2 cannot say of a
// bit of a larger register.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/writer.hpp"

using namespace zemble;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using zemble::testing::pos;

BCircuit circuit_of(int qubits, std::vector<Gate> gates,
                    const std::vector<Wire>& measured) {
  Arity in, out;
  for (Wire w = 0; w < qubits; ++w) in[w] = out[w] = Wiretype::Qbit;
  for (Wire w : measured) out[w] = Wiretype::Cbit;
  return BCircuit{Circuit{in, std::move(gates), out, qubits}, {}};
}

// The program written whole and written as a stream: the same text.
std::string written(const BCircuit& bc) {
  const std::string whole = qasm_of_bcircuit(bc);
  std::ostringstream streamed;
  write_qasm_dbcircuit(streamed,
                       dbcircuit_of_bcircuit(std::make_shared<const BCircuit>(bc)));
  EXPECT_EQ(streamed.str(), whole);
  return whole;
}

const std::string head = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[4];\n";

TEST(QasmMeasuredList, IsOneRegister) {
  const BCircuit bc =
      circuit_of(4,
                 {QGate{.name = "H", .targets = {0}}, QMeas{.wire = 0}, QMeas{.wire = 2},
                  QMeas{.wire = 1}, QGate{.name = "H", .targets = {3}}, QMeas{.wire = 3}},
                 {0, 1, 2, 3});
  const std::string program = written(bc);
  EXPECT_EQ(program, head +
                         "creg c[3];\ncreg c3[1];\n"
                         "h q[0];\nmeasure q[0] -> c[0];\nmeasure q[2] -> c[1];\n"
                         "measure q[1] -> c[2];\nh q[3];\nmeasure q[3] -> c3[0];\n");
  // Read back, the register holds the three bits, and is written the same.
  EXPECT_EQ(qasm_of_bcircuit(read_qasm(program)), program);
}

TEST(QasmMeasuredList, ConditionsOnTheWholeRegisterOrOnOneBit) {
  // A condition on every bit of the list names the register.
  const BCircuit whole =
      circuit_of(4,
                 {QMeas{.wire = 0}, QMeas{.wire = 1},
                  QGate{.name = "not", .targets = {3}, .controls = {pos(0), {1, false}}}},
                 {0, 1});
  EXPECT_EQ(written(whole),
            head +
                "creg c[2];\nmeasure q[0] -> c[0];\nmeasure q[1] -> c[1];\n"
                "if (c == 1) x q[3];\n");
  // A condition on one bit: that list is written bit by bit; the other
  // list stays one register.
  const BCircuit lone =
      circuit_of(4,
                 {QMeas{.wire = 0}, QMeas{.wire = 1},
                  QGate{.name = "not", .targets = {3}, .controls = {pos(1)}},
                  QMeas{.wire = 2}, QMeas{.wire = 3}},
                 {0, 1, 2, 3});
  EXPECT_EQ(written(lone), head +
                               "creg c[2];\ncreg c0[1];\ncreg c1[1];\n"
                               "measure q[0] -> c0[0];\nmeasure q[1] -> c1[0];\n"
                               "if (c1 == 1) x q[3];\n"
                               "measure q[2] -> c[0];\nmeasure q[3] -> c[1];\n");
}

}  // namespace
