// The zemble-sim program, run as a separate process: its output, its error
// lines and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_support.hpp"

namespace {

// The path of the built program, joined at compile time from the ZEMBLE_BIN_DIR macro and the
// program's name.
const std::string program = ZEMBLE_BIN_DIR "/zemble-sim";

// Runs zemble-sim as a child process with `args` and feeds `input` on its standard input (empty by
// default). The tests read the exit status, standard output and standard error of the returned
// outcome.
zemble::testing::ProgramOutcome sim(const std::vector<std::string>& args,
                                    const std::string& input = "") {
  return zemble::testing::run_program(program, args, input);
}

// A GHZ state of three qubits with a rotation that makes the outcomes
// unequal.
const std::string qasm_ghz = R"(OPENQASM 2.0;
include "qelib1.inc";
qreg q[3];
creg c[3];
h q[0];
cx q[0],q[1];
cx q[1],q[2];
ry(pi/3) q[0];
measure q[0] -> c[0];
measure q[1] -> c[1];
measure q[2] -> c[2];
)";

// Each row gives a document on standard input with no FILE argument, and the exact standard output
// expected. Worked for qasm_ghz: outcome 000 is 1/2 × 3/4 = 0.375, and 001, where only qubit 0
// (the last digit) disagrees, is 1/2 × 1/4 = 0.125.
TEST(ZembleSim, ProbabilitiesOfDocuments) {
  // The probabilities by hand. GHZ then ry(pi/3) on qubit 0: qubits 1 and 2
  // agree; qubit 0 agrees with them with probability cos^2(pi/6) = 3/4.
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string expected;
  };
  // In the second row b is printed before a: b[0] holds q[2] = 1, and a reads "10" because a[1]
  // holds q[0] = 1 and a[0] is never measured. In the third row the first column is b (qubit 0, 0
  // with probability 3/4). In the fourth row the later measurement into c[1] wins, giving 10. The
  // last row expects 1/3 and 2/3 printed to 12 significant digits.
  const std::vector<Row> rows = {
      {"OpenQASM, bits highest wire first",
       {},
       qasm_ghz,
       "000 0.375\n001 0.125\n110 0.125\n111 0.375\n"},
      {"OpenQASM, registers in reverse order of declaration, an element never "
       "measured reads 0",
       {},
       "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[3];\ncreg a[2];\ncreg b[1];\n"
       "x q[0];\nx q[2];\nmeasure q[2] -> b[0];\nmeasure q[0] -> a[1];\n",
       "1 10 1\n"},
      {"OpenQASM, lines sorted as written when the registers' order is not the wires'",
       {},
       "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[2];\ncreg a[1];\ncreg b[1];\n"
       "ry(pi/3) q[0];\nh q[1];\nmeasure q[0] -> b[0];\nmeasure q[1] -> a[0];\n",
       "0 0 0.375\n0 1 0.375\n1 0 0.125\n1 1 0.125\n"},
      {"OpenQASM, a measurement into a register element that is measured again",
       {},
       "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[2];\ncreg c[2];\n"
       "x q[1];\nmeasure q[0] -> c[1];\nmeasure q[1] -> c[1];\n",
       "10 1\n"},
      {"ASCII, nothing measured: the output qubits",
       {"--from", "ascii"},
       "Inputs: 0:Qbit, 1:Qbit\nQGate[\"H\"](0)\nQGate[\"not\"](1) with controls=[+0]\n"
       "QRot[\"Ry(%)\",1.0471975511965976](1)\nOutputs: 0:Qbit, 1:Qbit\n",
       "00 0.375\n01 0.125\n10 0.125\n11 0.375\n"},
      {"ASCII, one output bit among qubits",
       {},
       "Inputs: 0:Qbit, 1:Qbit\nQGate[\"H\"](0)\nQMeas(0)\nOutputs: 0:Cbit, 1:Qbit\n",
       "0 0.5\n1 0.5\n"},
      {"ASCII, wire -1 is a wire like any other",
       {},
       "Inputs: -1:Qbit, 0:Qbit\nQGate[\"not\"](-1)\nQMeas(-1)\nQMeas(0)\n"
       "Outputs: -1:Cbit, 0:Cbit\n",
       "01 1\n"},
      {"a third, rounded to 12 digits",
       {},
       "Inputs: 0:Qbit\nQRot[\"Ry(%)\",1.9106332362490186](0)\nQMeas(0)\n"
       "Outputs: 0:Cbit\n",
       "0 0.333333333333\n1 0.666666666667\n"},
  };
  // Each run must succeed with the exact table and an empty standard error; appending r.err to the
  // failure message shows why a run failed.
  for (const Row& row : rows) {
    const auto r = sim(row.args, row.input);
    EXPECT_EQ(r.status, 0) << row.name << r.err;
    EXPECT_EQ(r.out, row.expected) << row.name;
    EXPECT_EQ(r.err, "") << row.name;
  }
}

// Samples 4000 shots with seed 5, then checks that the same seed gives the same output whatever
// the option spelling and order.
TEST(ZembleSim, SampledCountsAreReproducible) {
  const auto a = sim({"--shots", "4000", "--seed", "5"}, qasm_ghz);
  ASSERT_EQ(a.status, 0) << a.err;
  // Four outcome lines; the counts add up to the shots, and each is within
  // five standard deviations of its expectation (1500 or 500).
  std::istringstream in(a.out);
  std::string outcome;
  // Each output line is read as an outcome and its count; reading stops at the first line that
  // does not parse.
  long count, total = 0;
  std::map<std::string, long> counts;
  while (in >> outcome >> count) {
    counts[outcome] = count;
    total += count;
  }
  // The counts must cover every shot, and all four outcomes of the exact table must appear.
  EXPECT_EQ(total, 4000);
  ASSERT_EQ(counts.size(), 4u) << a.out;
  // The tolerance is five binomial standard deviations, 5·sqrt(n·p·(1−p)). For 000 that is
  // 5·sqrt(4000 × 0.375 × 0.625) ≈ 5 × 30.6 ≈ 153 around 1500.
  EXPECT_NEAR(counts["000"], 1500, 5 * std::sqrt(4000 * 0.375 * 0.625));
  EXPECT_NEAR(counts["001"], 500, 5 * std::sqrt(4000 * 0.125 * 0.875));
  // The "=" form with the options swapped must reproduce the first run byte for byte.
  EXPECT_EQ(sim({"--seed=5", "--shots=4000"}, qasm_ghz).out, a.out);
  // A different seed is expected to give different output.
  EXPECT_NE(sim({"--shots", "4000", "--seed", "6"}, qasm_ghz).out, a.out);
}

// Each row expects an exit status and the start of standard error: 1 for a document or run that
// fails, 2 for a usage error. Standard output must stay empty.
TEST(ZembleSim, Errors) {
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;  // the first line of standard error
  };
  // Hadamard and T: only the state vector runs it.
  std::string wide =
      "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[40];\nh q[0];\nt q[0];\n";
  // One qubit in the main circuit, 40 scratch qubits in the body it calls
  // (inverted, so the body runs from its outputs).
  std::string scratch =
      "Inputs: 0:Qbit\nSubroutine[\"s\", shape \"Q\"]* (0) -> (0)\nOutputs: 0:Qbit\n\n"
      "Subroutine: \"s\"\nShape: \"Q\"\nControllable: yes\nInputs: 0:Qbit\n";
  // Wires 1 to 40 are all initialised before any is terminated, so with wire 0 the body holds 41
  // qubits at once. The "scratch qubits of a body" row expects that count.
  for (int w = 1; w <= 40; ++w) scratch += "QInit0(" + std::to_string(w) + ")\n";
  for (int w = 1; w <= 40; ++w) scratch += "QTerm0(" + std::to_string(w) + ")\n";
  scratch += "Outputs: 0:Qbit\n";
  // The memory figures work out to 16 bytes of state per amplitude. Forty qubits take 2^40 × 16
  // bytes = 16 TiB against 2^28 × 16 = 4 GiB, and with --max-qubits 2, three qubits take 8 × 16 =
  // 128 bytes against 64. The repeated call and the 10^18 shots both hit the same step limit.
  const std::vector<Row> rows = {
      {"malformed OpenQASM",
       {},
       "OPENQASM 2.0;\nqreg q[1];\nfoo q[0];\n",
       1,
       "zemble-sim: <stdin>:3:"},
      {"malformed ASCII",
       {},
       "Inputs: 0:Qbit\nQGate[\"H\"](7)\n",
       1,
       "zemble-sim: <stdin>:"},
      {"too many qubits",
       {},
       wide,
       1,
       "zemble-sim: state-vector simulation: 40 qubits alive at once would need 16 TiB "
       "of memory for their state; the limit is 28 qubits (4 GiB)"},
      {"fewer qubits allowed",
       {"--max-qubits", "2"},
       qasm_ghz,
       1,
       "zemble-sim: state-vector simulation: 3 qubits alive at once would need 128 bytes "
       "of memory for their state; the limit is 2 qubits (64 bytes)"},
      {"a method that cannot run a gate",
       {"--method", "basis"},
       qasm_ghz,
       1,
       "zemble-sim: basis-state simulation: the gate \"H\" makes superpositions of basis "
       "states"},
      {"not a Clifford circuit",
       {"--method=stabilizer"},
       qasm_ghz,
       1,
       "zemble-sim: stabilizer simulation: the rotation \"Ry(%)\" with parameter"},
      {"unknown method",
       {"--method", "fast"},
       "",
       2,
       "zemble-sim: unknown method \"fast\""},
      {"no qubit limit", {"--max-qubits", "0"}, "", 2, "zemble-sim: --max-qubits needs"},
      {"a state whose numbers overflowed: no table rather than an empty one",
       {"--method", "statevector"},
       "Inputs: 0:Qbit\nGPhase() with t=1.0e308\nQGate[\"H\"](0)\nOutputs: 0:Qbit\n",
       1,
       "zemble-sim: the simulated state is not normalised (its probabilities add up to "
       "no "
       "number), so no outcome is printed"},
      {"a call repeated 10^30 times",
       {},
       "Inputs: 0:Qbit\nSubroutine(x1000000000000000000000000000000)[\"g\", shape \"Q\"] "
       "(0) -> (0)\nOutputs: 0:Qbit\n\nSubroutine: \"g\"\nShape: \"Q\"\n"
       "Controllable: yes\nInputs: 0:Qbit\nOutputs: 0:Qbit\n",
       1,
       "zemble-sim: simulation: the circuit needs more than 100000000 steps of work"},
      {"10^18 shots",
       {"--shots", "1000000000000000000"},
       qasm_ghz,
       1,
       "zemble-sim: simulation: the circuit needs more than 100000000 steps of work"},
      {"scratch qubits of a body",
       {"--method", "statevector"},
       scratch,
       1,
       "zemble-sim: state-vector simulation: 41 qubits alive at once would need"},
      {"missing file",
       {"/nonexistent/x.qasm"},
       "",
       1,
       "zemble-sim: /nonexistent/x.qasm: cannot open: No such file or directory"},
      {"no shots",
       {"--shots", "0"},
       "",
       2,
       "zemble-sim: --shots needs a number of shots"},
      {"bad seed", {"--seed", "-1"}, "", 2, "zemble-sim: --seed needs a number"},
      {"no language", {"--from"}, "", 2, "zemble-sim: --from needs ascii, qasm or qasm3"},
      {"bad language",
       {"--from", "c"},
       "",
       2,
       "zemble-sim: unknown input language \"c\""},
      {"unknown option",
       {"--format", "pdf"},
       "",
       2,
       "zemble-sim: unknown option --format"},
      {"two files", {"a", "b"}, "", 2, "zemble-sim: more than one FILE given"},
  };
  for (const Row& row : rows) {
    const auto r = sim(row.args, row.input);
    EXPECT_EQ(r.status, row.status) << row.name;
    // Only the prefix the row gives is compared, so rows like "<stdin>:3:" accept any detail after
    // it. When r.err is shorter than the prefix, substr returns all of it, which then fails to
    // match.
    EXPECT_EQ(r.err.substr(0, row.err.size()), row.err) << row.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << row.name;
  }
}

// The method auto takes, said with --verbose, and the exact probabilities of
// the basis-state and stabilizer methods on circuits far wider than a state
// vector.
TEST(ZembleSim, MethodsOfWideCircuits) {
  // Builds an n-qubit OpenQASM 2.0 program with a classical register of the same size and measures
  // the whole register at the end.
  auto program_of = [](int n, const std::string& gates) {
    return "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[" + std::to_string(n) +
           "];\ncreg c[" + std::to_string(n) + "];\n" + gates + "measure q -> c;\n";
  };
  std::string ghz = "h q[0];\n", adder = "x q[0];\nx q[1];\n";
  // The GHZ chain on 127 qubits is one Hadamard followed by 126 CNOTs, each from wire i−1 to wire
  // i.
  for (int i = 1; i < 127; ++i)
    ghz += "cx q[" + std::to_string(i - 1) + "],q[" + std::to_string(i) + "];\n";
  // The loop runs i from 0 to 57, adding a Toffoli and a CNOT for each. Only X, CNOT and Toffoli
  // gates are used, so the result is one basis state with probability 1.
  for (int i = 0; i + 2 < 60; ++i) {
    const std::string a = std::to_string(i), b = std::to_string(i + 1),
                      c = std::to_string(i + 2);
    adder +=
        "ccx q[" + a + "],q[" + b + "],q[" + c + "];\ncx q[" + a + "],q[" + b + "];\n";
  }
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string out, err;
  };
  // With --verbose, standard error is exactly one line naming the method chosen. The expected
  // lines show the stabilizer method for Clifford-only GHZ, the basis method for the Toffoli
  // ripple, and the state vector for the rotation.
  const std::vector<Row> rows = {
      {"GHZ on 127 qubits",
       {"--verbose"},
       program_of(127, ghz),
       std::string(127, '0') + " 0.5\n" + std::string(127, '1') + " 0.5\n",
       "zemble-sim: the stabilizer method runs\n"},
      {"two Hadamards: exact quarters",
       {"--verbose", "--method", "stabilizer"},
       program_of(2, "h q[0];\nh q[1];\n"),
       "00 0.25\n01 0.25\n10 0.25\n11 0.25\n",
       "zemble-sim: the stabilizer method runs\n"},
      {"a ripple of Toffolis on 60 qubits",
       {"--verbose"},
       program_of(60, adder),
       "011111111111111111111111111111111111111111111111111111111101 1\n",
       "zemble-sim: the basis method runs\n"},
      {"GHZ with a rotation",
       {"--verbose"},
       qasm_ghz,
       "000 0.375\n001 0.125\n110 0.125\n111 0.375\n",
       "zemble-sim: the statevector method runs\n"},
  };
  for (const Row& row : rows) {
    const auto r = sim(row.args, row.input);
    EXPECT_EQ(r.status, 0) << row.name << r.err;
    EXPECT_EQ(r.out, row.out) << row.name;
    EXPECT_EQ(r.err, row.err) << row.name;
  }
  // A table of 2^30 outcomes is refused; samples are drawn.
  std::string plus = "Inputs: ", measured, outputs = "Outputs: ";
  // Builds 30 wires, each given a Hadamard and then measured, so the outcomes number 2^30, beyond
  // the 2^20 that may be listed.
  for (int i = 0; i < 30; ++i) {
    // The separator is empty for the first wire, so the lists read "0:Qbit, 1:Qbit, …".
    const std::string w = std::to_string(i), sep = i ? ", " : "";
    plus += sep + w + ":Qbit";
    measured += "QGate[\"H\"](" + w + ")\nQMeas(" + w + ")\n";
    outputs += sep + w + ":Cbit";
  }
  plus += "\n" + measured + outputs + "\n";
  // Without --shots the table is refused with status 1 and this exact single line.
  const auto refused = sim({}, plus);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(
      refused.err,
      "zemble-sim: simulation: the observed wires have 2^30 equally likely outcomes, "
      "more than 2^20 to list; sample them instead (--shots)\n");
  const auto sampled = sim({"--shots", "3"}, plus);
  EXPECT_EQ(sampled.status, 0) << sampled.err;
  // With three shots, standard output is expected to hold exactly three lines.
  EXPECT_EQ(std::count(sampled.out.begin(), sampled.out.end(), '\n'), 3) << sampled.out;
}

// --help exits 0 and writes to standard output.
TEST(ZembleSim, Help) {
  const auto r = sim({"--help"});
  EXPECT_EQ(r.status, 0);
  // rfind(…, 0) returns 0 only when the output starts with these two usage lines.
  EXPECT_EQ(
      r.out.rfind(
          "usage: zemble-sim [--shots N] [--seed S] [--from ascii|qasm|qasm3] [--method M]\n"
          "                  [--max-qubits N] [--verbose] [FILE]\n",
          0),
      0u);
  EXPECT_NE(r.out.find("--shots N"), std::string::npos);
}

}  // namespace
