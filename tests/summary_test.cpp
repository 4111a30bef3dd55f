/*
 * Tests the circuit summary: how unitaries from the gate table are classed as Clifford or T-like,
 * and the counts for a program read from OpenQASM. They also cover exact big-integer counts for a
 * box hierarchy with 2^70 leaf calls, the full text and JSON output, JSON escaping, and the
 * errors. Summaries come either from summary on a BCircuit or from summary_dbcircuit on a dynamic
 * stream, and depths are checked against depth_of_bcircuit. The expected family lists show the
 * ordering rule: larger counts first, ties in byte order of the name.
 */
#include "zemble/printing/summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zemble/analysis/depth.hpp"
#include "zemble/builder/builder.hpp"
#include "zemble/core/services.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/qasm/reader.hpp"

using namespace zemble;

namespace {

using zemble::testing::error_message;

using Families = std::vector<GateFamilyCount>;

// Resolves the name, with the rotation flag and angle, to its gate meaning and returns its matrix;
// the result is dereferenced, so the name must resolve.
GateMatrix matrix_of(std::string_view name, bool rotation = false, double t = 0) {
  return resolve_gate(name, rotation, t)->unitary();
}

// Every row that is Clifford for every parameter or for none says so of its
// unitary, and a row's T gates are those of its unitary.
TEST(Summary, CliffordColumnAgreesWithTheUnitaries) {
  int checked = 0;
  for (const GateMeaning& g : gate_table()) {
    // Rows whose Clifford status depends on the angle are skipped; the rest are tested with every
    // parameter at 0.
    if (g.clifford == Clifford::ByParameters) continue;
    const std::vector<double> zeros(static_cast<std::size_t>(g.parameters), 0.0);
    const GateMatrix m = g.unitary(zeros);
    EXPECT_EQ(is_clifford(m), g.clifford == Clifford::Always) << g.name;
    ++checked;
  }
  // Guards against the loop passing vacuously on a nearly empty table.
  EXPECT_GT(checked, 10);
  EXPECT_TRUE(is_t_like(matrix_of("T")));
  // The adjoint of T also counts as T-like.
  EXPECT_TRUE(is_t_like(adjoint(matrix_of("T"))));
}

TEST(Summary, CliffordAndTOfUnitaries) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* what;
    GateMatrix m;
    bool clifford, t_like;
  };
  const GateMatrix x = matrix_of("X"), h = matrix_of("H"), z = matrix_of("Z");
  const Case cases[] = {
      {"rz(pi/2)", matrix_of("Rz(%)", true, pi / 2), true, false},
      {"rz(-pi)", matrix_of("Rz(%)", true, -pi), true, false},
      {"p(pi/4)", matrix_of("P(%)", true, pi / 4), false, true},
      {"u1(-3pi/4)", matrix_of("u1(%)", true, -3 * pi / 4), false, true},
      {"rz(0.3)", matrix_of("Rz(%)", true, 0.3), false, false},
      {"rx(pi/2)", matrix_of("Rx(%)", true, pi / 2), true, false},
      {"u3(pi/2,0,pi) = H", matrix_of("u3(1.5707963267948966,0,3.141592653589793)"), true,
       false},
      {"u3(0.1,0.2,0.3)", matrix_of("u3(0.1,0.2,0.3)"), false, false},
      {"rzz(pi/2)", matrix_of("rzz(%)", true, pi / 2), true, false},
      {"cx", *with_controls(x, 1), true, false},
      {"cz", *with_controls(z, 1), true, false},
      {"ch", *with_controls(h, 1), false, false},
      {"ccx", *with_controls(x, 2), false, false},
      {"cswap", *with_controls(matrix_of("swap"), 1), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_clifford(c.m), c.clifford) << c.what;
    EXPECT_EQ(is_t_like(c.m), c.t_like) << c.what;
  }
  // Four controls on X yield no matrix, while the dereferences above rely on one and two controls
  // yielding one.
  EXPECT_FALSE(with_controls(x, 4).has_value());
}

// A program read from OpenQASM: families by OpenQASM name, register qubits
// and the wires made anew apart, the reader's bookkeeping left out.
TEST(Summary, ProgramReadFromOpenQasm) {
  const BCircuit bc = read_qasm(
      "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[4];\ncreg c[4];\n"
      "h q[0];\ncx q[0],q[1];\nccx q[0],q[1],q[2];\nccx q[2],q[1],q[0];\n"
      "t q[0];\ntdg q[1];\nu1(pi/4) q[2];\nrz(pi/2) q[2];\nrz(0.3) q[2];\nrz(0.3) q[1];\n"
      "c3x q[0],q[1],q[2],q[3];\n"
      "measure q[0] -> c[0];\nh q[0];\nreset q[1];\nmeasure q[1] -> c[1];\n",
      "p.qasm");
  const CircuitSummary s = summary(bc);
  const Families families = {{"rz", 3},  {"ccx", 2}, {"h", 2},     {"measure", 2},
                             {"c3x", 1}, {"cx", 1},  {"reset", 1}, {"t", 1},
                             {"tdg", 1}, {"u1", 1}};
  EXPECT_EQ(s.families, families);
  EXPECT_TRUE(s.program);
  // Fifteen statements: the measures and the reset count as gates, so 4 Clifford + 8 non-Clifford
  // + 2 measurements + 1 reset = 15.
  EXPECT_EQ(s.total_gates, 15);
  EXPECT_EQ(s.t_count, 2 * 7 + 3);  // two ccx; t, tdg and u1(pi/4)
  EXPECT_EQ(s.clifford, 4);         // h twice, cx, rz(pi/2)
  // ccx twice, t, tdg, u1(pi/4), rz(0.3) twice and c3x.
  EXPECT_EQ(s.non_clifford, 8);
  EXPECT_EQ(s.outside_clifford_t, 3);  // rz(0.3) twice, c3x
  // h twice, t, tdg, u1 and rz three times; cx is the only two-qubit gate, and ccx twice plus c3x
  // are multi-qubit.
  EXPECT_EQ(s.one_qubit, 8);
  EXPECT_EQ(s.two_qubit, 1);
  EXPECT_EQ(s.multi_qubit, 3);
  EXPECT_EQ(s.measurements, 2);
  EXPECT_EQ(s.qubits, 4);
  EXPECT_EQ(s.reprepared_wires, 2);  // q[0] used after its measurement, q[1] reset
  EXPECT_EQ(s.depth, depth_of_bcircuit(bc));
  EXPECT_EQ(s.t_depth, depth_of_bcircuit(bc, GateName{"T"}));
  EXPECT_GT(s.depth, 5);
}

// The T-count of a Toffoli is that of the gates OpenQASM's library writes it
// with: the same program with ccx spelled out by its definition counts the
// same T gates.
TEST(Summary, ToffoliCountsAsItsStandardDecomposition) {
  const std::string head = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[3];\n";
  const std::string decomposed =
      "gate toffoli a,b,c { h c; cx b,c; tdg c; cx a,c; t c; cx b,c; tdg c; cx a,c; t b; "
      "t c; "
      "h c; cx a,b; t a; tdg b; cx a,b; }\n";
  std::string with_ccx = head, spelled = head + decomposed;
  // Fifty Toffolis with the argument order alternating, so the count cannot depend on which qubit
  // is the target.
  for (int i = 0; i < 50; ++i) {
    const std::string args = i % 2 ? "q[0],q[1],q[2];\n" : "q[2],q[0],q[1];\n";
    with_ccx += "ccx " + args;
    spelled += "toffoli " + args;
  }
  const CircuitSummary a = summary(read_qasm(with_ccx)), b = summary(read_qasm(spelled));
  // Each Toffoli counts 7: its definition holds four t and three tdg, and 50 times 7 is 350.
  EXPECT_EQ(a.t_count, 350);
  EXPECT_EQ(b.t_count, 350);
  EXPECT_EQ(a.families, (Families{{"ccx", 50}}));
  // A user-defined gate is counted by its body and not as a family; per call, 6 cx, 4 t, 3 tdg and
  // 2 h, times 50.
  EXPECT_EQ(b.families, (Families{{"cx", 300}, {"t", 200}, {"tdg", 150}, {"h", 100}}));
  // The 300 cx plus 100 h.
  EXPECT_EQ(b.clifford, 400);
  EXPECT_EQ(b.outside_clifford_t, 0);
}

using Qubits = std::vector<Qubit>;

Qubits leaf(Builder& b, Qubits q) {
  b.gate_T(q[0]);
  b.qnot_at(q[2], {q[0], q[1]});
  b.hadamard(q[1]);
  return q;
}

// 2^70 calls of the leaf through seven levels of calls repeated 1024 times,
// one inverted call and one controlled call.
Qubits hierarchy(Builder& b, Qubits q) {
  // Each level wraps the one below in a box repeated 1024 times, so seven levels give 1024^7 =
  // 2^70 leaf calls.
  std::function<Qubits(Builder&, Qubits, int)> level = [&](Builder& b, Qubits x, int k) {
    if (k == 0) return leaf(b, std::move(x));
    return b.box(
        "level" + std::to_string(k),
        [&, k](Builder& b, Qubits y) { return level(b, y, k - 1); }, std::move(x),
        BoxCall{.repetitions = 1024});
  };
  const Qubits three = {q[0], q[1], q[2]};
  level(b, three, 7);
  // The inverted leaf adds T*, one more Toffoli and one more H; the controlled one adds T and H
  // with one control and not with three.
  b.box("leaf", leaf, three, BoxCall{.inverse = true});
  b.controlled(q[3], [&] { b.box("leaf", leaf, three); });
  return q;
}

TEST(Summary, HierarchyOfTwoToTheSeventyGatesIsExact) {
  // 2^70 does not fit in 64 bits, so the counts are compared as big integers.
  const mpz_class n = mpz_class(1) << 70;
  std::ostringstream text, json;
  print_unary(Summary{}, hierarchy, Qubits(4), text);
  print_unary(SummaryJSON{}, hierarchy, Qubits(4), json);
  // The same circuit as a dynamic stream, counted directly and also turned into a BCircuit for the
  // depth checks.
  const DBCircuit<Unit> stream =
      erase_result(encapsulate_dynamic(hierarchy, Qubits(4)).second);
  const CircuitSummary s = summary_dbcircuit(errmsg_identity(), stream);
  const BCircuit bc = bcircuit_of_static_dbcircuit(errmsg_identity(), stream);
  const Families families = {{"H", n + 1},
                             {"not, controls 2", n + 1},
                             {"T", n},
                             {"H, controls 1", 1},
                             {"T*", 1},
                             {"T, controls 1", 1},
                             {"not, controls 3", 1}};
  EXPECT_EQ(s.families, families);
  EXPECT_FALSE(s.program);
  EXPECT_EQ(s.total_gates, 3 * n + 6);
  // n leaf T, 7 for each of the n + 1 Toffolis, and 1 for T*; the controlled T and the
  // three-control not add nothing.
  EXPECT_EQ(s.t_count, n + 7 * (n + 1) + 1);
  EXPECT_EQ(s.clifford, n + 1);
  // n T, n + 1 Toffolis, T*, and the three controlled gates.
  EXPECT_EQ(s.non_clifford, 2 * n + 5);
  EXPECT_EQ(s.outside_clifford_t, 3);  // controlled T, controlled H, three controls
  EXPECT_EQ(s.one_qubit, 2 * n + 2);
  EXPECT_EQ(s.two_qubit, 2);
  EXPECT_EQ(s.multi_qubit, n + 2);
  EXPECT_EQ(s.qubits, 4);
  EXPECT_EQ(s.depth, depth_of_bcircuit(bc));
  EXPECT_EQ(s.t_depth, depth_of_bcircuit(bc, GateName{"T"}));
  // The n leaf T gates all sit on q[0], in sequence.
  EXPECT_GT(s.t_depth, n);
  // Counting the BCircuit gives the same summary as counting the stream.
  EXPECT_EQ(summary(bc), s);
  // 3 * 2^70 + 6 in decimal; JSON must carry it as a string, being beyond 2^53 - 1.
  const std::string big = mpz_class(3 * n + 6).get_str();
  EXPECT_NE(text.str().find("Total gates: " + big + "\n"), std::string::npos)
      << text.str();
  EXPECT_NE(json.str().find("\"total_gates\": \"" + big + "\""), std::string::npos)
      << json.str();
  EXPECT_NE(json.str().find("\"T*\": 1,"), std::string::npos) << json.str();
}

// The whole text and JSON of a small circuit.
TEST(Summary, TextAndJson) {
  // H, CNOT, T and two measurements: 5 gates, a depth of 4 along the second qubit, and a T-count
  // of 1.
  auto bell = [](Builder& b, std::pair<Qubit, Qubit> q) {
    b.hadamard(q.first);
    b.qnot_at(q.second, q.first);
    b.gate_T(q.second);
    return b.measure(q);
  };
  std::ostringstream text, json;
  print_unary(Summary{}, bell, std::pair{qubit, qubit}, text);
  print_unary(SummaryJSON{}, bell, std::pair{qubit, qubit}, json);
  EXPECT_EQ(text.str(),
            "Gates by family:\n"
            "    2  Meas\n"
            "    1  H\n"
            "    1  T\n"
            "    1  not, controls 1\n"
            "Total gates: 5\n"
            "T-count: 1\n"
            "Clifford gates: 2\n"
            "Non-Clifford gates: 1\n"
            "Outside Clifford+T: 0\n"
            "One-qubit gates: 2\n"
            "Two-qubit gates: 1\n"
            "Multi-qubit gates: 0\n"
            "Measurements: 2\n"
            "Wires alive at once: 2\n"
            "Depth: 4\n"
            "T-depth: 1\n");
  EXPECT_EQ(json.str(),
            "{\"gates\": {\"Meas\": 2, \"H\": 1, \"T\": 1, \"not, controls 1\": 1}, "
            "\"total_gates\": 5, \"t_count\": 1, \"clifford\": 2, \"non_clifford\": 1, "
            "\"outside_clifford_t\": 0, \"one_qubit\": 2, \"two_qubit\": 1, "
            "\"multi_qubit\": 0, \"measurements\": 2, \"wires\": 2, \"depth\": 4, "
            "\"t_depth\": 1, \"openqasm\": false}\n");
}

// JSON strings escape what JSON needs; a count beyond 2^53 - 1 is a string.
TEST(Summary, JsonEscapesNamesAndWritesBigCountsAsStrings) {
  CircuitSummary s;
  s.families = {{"a\"b\\c\nd", (mpz_class(1) << 53) - 1}, {"e", mpz_class(1) << 53}};
  const std::string json = summary_json(s);
  EXPECT_TRUE(
      json.starts_with("{\"gates\": {\"a\\\"b\\\\c\\u000ad\": 9007199254740991, \"e\": "
                       "\"9007199254740992\"}, "))
      << json;
}

TEST(Summary, Errors) {
  auto reads = [](Builder& b, Qubit q) {
    const Bit c = b.measure(q);
    // Reading a measured bit at run time cannot happen while gates are only being counted.
    b.dynamic_lift(c);
    return c;
  };
  std::ostringstream out;
  EXPECT_EQ(
      error_message([&] { print_unary(Summary{}, reads, qubit, out); }),
      "print_unary: operation not permitted during gate count: reading the value of "
      "wire 0 at run time");
  // The failure leaves no partial output in the stream.
  EXPECT_EQ(out.str(), "");
  // Folding to paper is refused for a summary printer.
  EXPECT_EQ(error_message([&] {
              print_dbcircuit(Summary{}, FoldToPaper{}, errmsg_identity(),
                              erase_result(encapsulate_dynamic(leaf, Qubits(3)).second),
                              out);
            }),
            "cannot fold Summary output: only drawings fold");
}

}  // namespace
