// OpenQASM 3: programs read with their loops, definitions and modifiers kept
// as repeated, inverted and controlled calls, counted, measured and
// simulated against flat programs of the same meaning.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output_state.hpp"
#include "zemble/analysis/depth.hpp"
#include "zemble/analysis/gatecount.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/reader3.hpp"
#include "zemble/qasm/writer.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"
#include "zemble/transformer/transform.hpp"

using namespace zemble;

namespace {

const std::string header = "OPENQASM 3.0;\ninclude \"stdgates.inc\";\n";

BCircuit read3(const std::string& program) {
  return read_qasm3(header + program, "t.qasm",
                    [](const std::string& path, const std::string&) -> std::string {
                      throw Error("cannot read included file \"" + path + "\"");
                    });
}

std::string error_of(const std::string& program) {
  try {
    read3(program);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

mpz_class total_gates(const BCircuit& bc) {
  mpz_class n = 0;
  for (const auto& [key, count] : aggregate_gatecounts_of_bcircuit(bc)) n += count;
  return n;
}

// The gates of the main circuit that are not comments.
std::size_t main_gates(const BCircuit& bc) {
  std::size_t n = 0;
  for (const Gate& g : bc.circuit.gates) n += !std::holds_alternative<Comment>(g);
  return n;
}

TEST(Qasm3Read, StructureIsKeptAndCountedExactly) {
  struct Case {
    const char* program;
    const char* total;  // aggregated gates
    const char* depth;
    std::size_t main;  // gates of the main circuit
  };
  const Case cases[] = {
      // A loop whose body ignores its variable: one repeated call.
      {"qubit[2] q; for uint i in [0:999] { h q[0]; cx q[0], q[1]; }", "2000", "2000", 1},
      // A step and a set count their values.
      {"qubit q; for int i in [10:-3:0] { x q; }", "4", "4", 1},
      {"qubit q; for i in {1, 5, 9} { x q; }", "3", "3", 1},
      {"qubit q; for int i in [3:1] { x q; }", "0", "0", 0},
      // A body that uses the variable: a gate per value, in place.
      {"qubit[3] q; for uint i in [0:2] { h q[i]; }", "3", "1", 3},
      // ... and bodies of several gates: a call per value, alike bodies shared.
      {"qubit[3] q; for uint i in [0:1] { h q[i]; cx q[i], q[i+1]; }", "4", "4", 2},
      // Modifiers of standard gates stay in the gate's record; a power is a
      // repeated call of a box of the one gate.
      {"qubit[3] q; inv @ s q[0]; ctrl @ negctrl @ x q[0], q[1], q[2];", "2", "2", 2},
      {"qubit q; pow(5) @ h q; pow(-2) @ t q; pow(0) @ x q;", "7", "7", 2},
      // A definition called under all modifiers at once.
      {"qubit[3] q; gate g a, b { h a; cx a, b; } ctrl @ inv @ pow(3) @ g q[0], q[1], "
       "q[2];",
       "6", "6", 1},
      // Nested loops of 10^4 each: 10^20 gates on two qubits side by side.
      {"qubit[2] q;\n"
       "for uint a in [1:10000] { for uint b in [1:10000] { for uint c in [1:10000] {\n"
       "  for uint d in [1:10000] { for uint e in [1:10000] { h q[0]; h q[1]; } } } } }",
       "200000000000000000000", "100000000000000000000", 1},
      // A loop of 2^40 around a modified call of a definition.
      {"qubit[2] q; gate g(t) a { rz(t) a; } for uint i in [1:2**40] { ctrl @ g(pi) "
       "q[0], q[1]; }",
       "1099511627776", "1099511627776", 1},
      // A subroutine of qubits and angles, boxed per angle.
      {"qubit[2] q; def f(angle t, qubit a, qubit b) { rx(t) a; cz a, b; }\n"
       "f(0.5, q[0], q[1]); f(0.5, q[1], q[0]); f(0.25, q[0], q[1]);",
       "6", "6", 3},
      // Broadcasting over registers.
      {"qubit[3] q; qubit[3] r; cx q, r; h q[1:2];", "5", "2", 5},
      // A condition on constants chooses its branch.
      {"const int n = 3; qubit q; if (n > 2) { x q; } else { h q; y q; }", "1", "1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const BCircuit bc = read3(c.program);
    EXPECT_EQ(total_gates(bc).get_str(), c.total);
    EXPECT_EQ(depth_of_bcircuit(bc).get_str(), c.depth);
    EXPECT_EQ(main_gates(bc), c.main);
  }
}

TEST(Qasm3Read, MeasurementsResetsAndConditionsAsIn20) {
  // The same program in both languages reads to the same circuit.
  const std::string v2 =
      "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[2];\ncreg c[2];\n"
      "h q[0];\nmeasure q[0] -> c[0];\nif (c == 1) x q[1];\nreset q[0];\n"
      "measure q -> c;\nh q[1];\n";
  const std::string v3 =
      "qubit[2] q;\nbit[2] c;\nh q[0];\nc[0] = measure q[0];\nif (c == 1) x q[1];\n"
      "reset q[0];\nmeasure q -> c;\nh q[1];\n";
  EXPECT_EQ(read3(v3), read_qasm(v2));
  // The old declarations and the assignment form read alike.
  const std::string old_form =
      "qreg q[2];\ncreg c[2];\nh q[0];\nmeasure q[0] -> c[0];\n"
      "if (c == 1) x q[1];\nreset q[0];\nc = measure q;\nh q[1];\n";
  EXPECT_EQ(read3(old_form), read_qasm(v2));
}

// ---------------------------------------------------------------------------
// Simulation: a structured program against a flat OpenQASM 2 program.

using zemble::testing::output_state;

TEST(Qasm3Read, SimulatesAsTheFlatProgram) {
  struct Case {
    const char* v3;    // after "qubit[3] q;"
    const char* flat;  // OpenQASM 2, after "qreg q[3];"
  };
  const Case cases[] = {
      {"pow(3) @ rx(0.3) q[0];", "rx(0.9) q[0];"},
      {"inv @ ctrl @ s q[0], q[1];", "cp(-pi/2) q[0],q[1];"},
      {"negctrl @ x q[0], q[1];", "x q[0]; cx q[0],q[1]; x q[0];"},
      {"ctrl(2) @ h q[0], q[1], q[2];", "x q[2]; x q[2];"},  // controls on |00>: nothing
      {"for uint i in [0:1] { ry(0.4 * (i + 1)) q[i]; cx q[i], q[i + 1]; }",
       "ry(0.4) q[0]; cx q[0],q[1]; ry(0.8) q[1]; cx q[1],q[2];"},
      {"gate g(t) a, b { rz(t) b; cx a, b; } h q[0]; inv @ pow(2) @ g(0.7) q[0], q[2];",
       "h q[0]; cx q[0],q[2]; rz(-0.7) q[2]; cx q[0],q[2]; rz(-0.7) q[2];"},
      {"h q[0]; ctrl @ gphase(pi/2) q[0];", "h q[0]; u1(pi/2) q[0];"},
      {"const float a = tau / 8; h q[1]; phase(a) q[1]; cphase(a * 2) q[1], q[2];",
       "h q[1]; p(pi/4) q[1]; cp(pi/2) q[1],q[2];"},
      {"def f(angle t, qubit[2] r) { ry(t) r[0]; cx r[0], r[1]; } f(1.2, q[1:2]);",
       "ry(1.2) q[1]; cx q[1],q[2];"},
      {"for uint i in [0:5] { h q[0]; } x q[1]; for uint i in [1:3] { sx q[1]; }",
       "x q[1]; sx q[1]; sx q[1]; sx q[1];"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v3);
    const auto got = output_state(read3(std::string("qubit[3] q;\nh q[1];\n") + c.v3));
    const auto want =
        output_state(read_qasm(std::string("OPENQASM 2.0;\ninclude \"qelib1.inc\";\n"
                                       "qreg q[3];\nh q[1];\n") +
                           c.flat));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].real(), want[k].real(), 1e-9) << k;
      EXPECT_NEAR(got[k].imag(), want[k].imag(), 1e-9) << k;
    }
  }
}

TEST(Qasm3Read, ProgramsAsExportersWriteThemReadAsTheirFlatForms) {
  // Whole programs in the style that toolkits' exporters write, against a
  // flat OpenQASM 2 program: the same counts, depth and state.
  struct Case {
    const char* v3;
    const char* flat;  // after the OpenQASM 2 header
  };
  const Case cases[] = {
      // Physical qubits: one register from $0 to the highest named.
      {"OPENQASM 3;\ninclude \"stdgates.inc\";\nh $0;\ncx $0, $2;\nrz(0.5) $2;\n",
       "qreg p[3]; h p[0]; cx p[0],p[2]; rz(0.5) p[2];"},
      // Comments of both kinds anywhere, a gate definition with generated
      // argument names, U and its inverse.
      {"OPENQASM 3.0;\n/* header\n comment */ include \"stdgates.inc\"; // line\n"
       "gate rzx_0(theta) _gate_q_0, /* c */ _gate_q_1 {\n  h _gate_q_1;\n"
       "  cx _gate_q_0, _gate_q_1;\n  rz(theta) _gate_q_1; // c\n"
       "  cx _gate_q_0, _gate_q_1;\n  h _gate_q_1;\n}\n"
       "qubit[2] /* c */ q;\nrzx_0(pi/4) q[0], q[1];\nU(pi/2, 0, pi) q[0];\n"
       "inv @ U(0.1, 0.2, 0.3) q[1];\n",
       "qreg q[2]; h q[1]; cx q[0],q[1]; rz(pi/4) q[1]; cx q[0],q[1]; h q[1];"
       "u3(pi/2,0,pi) q[0]; u3(-0.1,-0.3,-0.2) q[1];"},
      // Loops over stepped ranges and sets, typed loop variables.
      {"OPENQASM 3.0;\ninclude \"stdgates.inc\";\nqubit[5] q;\n"
       "for uint i in [0:2:4] { h q[i]; }\nfor int[32] i in {1, 3} { x q[i]; }\n"
       "for uint i in [3:-3:0] { cx q[i], q[i + 1]; }\n",
       "qreg q[5]; h q[0]; h q[2]; h q[4]; x q[1]; x q[3]; cx q[3],q[4]; cx q[0],q[1];"},
      // Stepped slices and index sets of registers.
      {"OPENQASM 3.0;\ninclude \"stdgates.inc\";\nqubit[4] q;\nh q[0:2:3];\n"
       "x q[{1, 3}];\ncx q[{0, 2}], q[{3, 1}];\nrx(0.3) q[3:-2:0];\n",
       "qreg q[4]; h q[0]; h q[2]; x q[1]; x q[3]; cx q[0],q[3]; cx q[2],q[1];"
       "rx(0.3) q[3]; rx(0.3) q[1];"},
  };
  const std::string v2 = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v3);
    const BCircuit got = read_qasm3(c.v3, "t.qasm");
    const BCircuit want = read_qasm(v2 + c.flat);
    EXPECT_EQ(total_gates(got), total_gates(want));
    EXPECT_EQ(depth_of_bcircuit(got), depth_of_bcircuit(want));
    const auto a = output_state(got), b = output_state(want);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
      EXPECT_NEAR(std::abs(a[k] - b[k]), 0, 1e-9);
  }
  // Measurements, resets of whole registers and physical qubits read as the
  // same program in OpenQASM 2 does.
  EXPECT_EQ(
      read3("bit[2] c;\nh $1;\nc[0] = measure $1;\nreset $1;\nc[1] = measure $0;\n"),
      read_qasm(v2 + "creg c[2]; qreg physical[2]; h physical[1];"
                     "measure physical[1] -> c[0]; reset physical[1];"
                     "measure physical[0] -> c[1];"));
  EXPECT_EQ(
      read3("qubit[3] q;\nbit[3] c;\nh q;\nreset q;\nc[{0, 2}] = measure q[0:2:2];\n"),
      read_qasm(v2 + "qreg q[3]; creg c[3]; h q; reset q;"
                     "measure q[0] -> c[0]; measure q[2] -> c[2];"));
}

TEST(Qasm3Read, BitRegistersStartWithTheirBitString) {
  // "10" sets c[1]: the first condition holds, the second too, so both
  // qubits are flipped and measured as 1. Reading the string the wrong way
  // round, or not at all, leaves at most one bit of m set.
  const BCircuit bc = read3(
      "qubit[2] q;\nbit[2] c = \"10\";\nbit[2] m;\nif (c[1]) x q[0];\n"
      "if (c == 2) x q[1];\nm = measure q;\n");
  const Probabilities p = probabilities(simulate_bcircuit(bc));
  ASSERT_EQ(p.outcomes.size(), 1u);
  const std::string outcome = p.outcomes.begin()->first;
  EXPECT_EQ(std::count(outcome.begin(), outcome.end(), '1'), 3);  // c[1], m[0], m[1]
  // All zeros is the bits' start anyway; underscores separate digits.
  EXPECT_EQ(read3("bit[3] c = \"0_00\";"), read3("bit[3] c;"));
}

TEST(Qasm3Read, ErrorsNameTheConstructAndPlace) {
  struct Case {
    const char* program;  // line 3 on
    const char* message;
  };
  const Case cases[] = {
      {"qubit q;\nwhile (true) { x q; }",
       "t.qasm:4:1: a while loop ('while') is not supported"},
      // Controls asked for by modifiers that the statement does not give.
      {"qubit[2] q;\nctrl @ negctrl @ gphase(1);",
       "t.qasm:4:1: the modifiers of 'gphase' ask for 2 control qubits, the statement "
       "gives 0"},
      {"extern f(int) -> int;",
       "t.qasm:3:1: an extern declaration ('extern') is not supported"},
      {"qubit q;\nbox { x q; }", "t.qasm:4:1: a box ('box') is not supported"},
      {"qubit q;\ndelay[100ns] q;", "t.qasm:4:1: a delay ('delay') is not supported"},
      {"input angle a;", "t.qasm:3:1: an input declaration ('input') is not supported"},
      {"qubit q;\npow(0.5) @ x q;",
       "t.qasm:4:5: pow(0.500000) is not supported: only integer powers can be "
       "represented"},
      {"qubit q;\nhh q;", "t.qasm:4:1: unknown gate 'hh'; did you mean 'h'?"},
      {"qubit[2] q;\nx q[2];", "t.qasm:4:5: index 2 is out of range for 'q' of size 2"},
      {"qubit[2] q;\nfor uint i in [0:2] { x q[i]; }",
       "t.qasm:4:27: index 2 is out of range for 'q' of size 2"},
      {"qubit q;\nfor uint i in [0:100000000] { rz(i) q; }",
       "t.qasm:4:1: the program expands to more than 4194304 gates and loop values read "
       "one "
       "by one; a loop whose body uses its variable, measures or tests bits is read once "
       "per "
       "value"},
      {"qubit[2] q;\nbit[2] c;\nif (c == 1) x q[0]; else x q[1];",
       "t.qasm:5:1: a branch taken when several bits differ from a value cannot be "
       "represented (only a branch on one bit, or on all bits equal to a value, can)"},
      {"qubit q;\nbit c;\nif (c) { c = measure q; }",
       "t.qasm:5:10: a conditional measure cannot be represented (only gates can be "
       "conditioned)"},
      {"qubit q;\nctrl @ x q;",
       "t.qasm:4:10: gate 'x' takes 2 qubits with its controls, found 1"},
      {"qubit[2] q;\ncx q[0], q[0];",
       "t.qasm:4:1: a qubit is used twice in one gate ('cx')"},
      {"qubit q;\ngate g a { h a; }\ngate g a { x a; }",
       "t.qasm:5:6: 'g' is already declared"},
      {"qubit q;\ngate g a { h q; }",
       "t.qasm:4:14: a definition may use only its own qubit arguments, not 'q'"},
      {"qubit q;\nrx(undefined) q;", "t.qasm:4:4: unknown name 'undefined'"},
      {"bit[2] c = \"012\";",
       "t.qasm:3:12: a bit string holds only '0', '1' and '_', not \"012\""},
      {"bit[2] c = \"101\";",
       "t.qasm:3:12: 'c' holds 2 bits, but its initial value has 3"},
      {"bit c = 1;",
       "t.qasm:3:9: an initial value of bits other than a bit string or a "
       "measurement is not supported"},
      {"qubit q;\n#pragma verbatim\nx q;",
       "t.qasm:4:1: a pragma ('#pragma') is not supported"},
      {"qubit[4] q;\nx q[1:0:3];", "t.qasm:4:7: a range's step cannot be 0"},
      {"qubit[4] q;\nx q[{0, 4}];",
       "t.qasm:4:9: index 4 is out of range for 'q' of size 4"},
      {"h $0;\ngate g a { x $1; }",
       "t.qasm:4:14: a definition may use only its own qubit arguments, not '$1'"},
      {"bit c;\nmeasure $0 -> $1;",
       "t.qasm:4:15: expected a bit or register, found physical qubit '$1'"},
      {"qubit physical;\nx $1;",
       "t.qasm:4:3: physical qubits are read as register 'physical', which the program "
       "declares itself"},
      {"x $1;\nqubit physical;",
       "t.qasm:4:7: 'physical' is already declared: the physical qubits are read as it"},
      {"x $16777216;",
       "t.qasm:3:3: physical qubit '$16777216' lies beyond the largest "
       "register (16777216 qubits)"},
      {"x $2a;", "t.qasm:3:3: malformed physical qubit '$2a'"},
      {"qubit[2 ** 60] q;", "t.qasm:3:7: a register size is too large"},
      {"qubit[2.5] q;", "t.qasm:3:7: a register size must be an integer"},
      // Neither a physical qubit nor a directive is a name to declare.
      {"qubit $3;", "t.qasm:3:7: expected a qubit register name, found '$3'"},
      {"bit#x;", "t.qasm:3:4: expected a bit register name, found '#x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(error_of(c.program), c.message);
  }
  // Nesting is bounded.
  std::string deep = "qubit q;\n";
  for (int i = 0; i < 100; ++i) deep += "for uint i" + std::to_string(i) + " in [0:1] {";
  EXPECT_EQ(error_of(deep), "t.qasm:4:1485: blocks are nested more than 64 deep");
}

TEST(Qasm3Read, ValuesThatAreNotFiniteNumbersAreRefusedWhereTheyArise) {
  // Each operation is checked as the OpenQASM 2.0 reader checks it: the
  // message names the operation's place and why it has no finite value.
  struct Case {
    const char* program;  // line 3 on
    const char* message;
  };
  const Case cases[] = {
      {"const int n = 1 / 0;", "t.qasm:3:17: division by zero"},
      {"qubit q;\nrx(0.5 + 1.0 / 0) q;", "t.qasm:4:14: division by zero"},
      {"qubit q;\nrx(mod(1.0, 0)) q;", "t.qasm:4:4: division by zero"},
      {"qubit q;\nrx(2 % 0) q;", "t.qasm:4:6: division by zero"},
      {"qubit q;\nrx(ln(0)) q;", "t.qasm:4:4: logarithm of zero"},
      {"qubit q;\nrx(log(-2)) q;", "t.qasm:4:4: logarithm of a negative number"},
      {"qubit q;\nrx(1 + sqrt(-1)) q;", "t.qasm:4:8: square root of a negative number"},
      {"qubit q;\nrx(arcsin(2)) q;", "t.qasm:4:4: arcsine of a number outside [-1, 1]"},
      {"qubit q;\nrx(arccos(-1.5)) q;",
       "t.qasm:4:4: arccosine of a number outside [-1, 1]"},
      {"qubit q;\nrx(0.0 ** -1) q;", "t.qasm:4:8: zero raised to a negative power"},
      {"qubit q;\nrx((-8.0) ** 0.5) q;",
       "t.qasm:4:11: negative number raised to a fractional power"},
      {"qubit q;\nrx(exp(1000)) q;", "t.qasm:4:4: overflow"},
      {"const float big = 1e300 * 1e300;", "t.qasm:3:25: overflow"},
      {"qubit q;\nfor uint i in [0:1] { rx(tan(pi / 2) ** 40) q; }",
       "t.qasm:4:38: overflow"},
      // A definition's body: which definition, with which parameters.
      {"qubit q;\ngate g(t) a { rx(1 / t) a; }\ng(0) q;",
       "t.qasm:4:20: division by zero in gate 'g' applied with parameters (0.0)"},
      // Integers past 2^53 are real numbers, refused by integer operators.
      {"const int n = ~int(1e30);", "t.qasm:3:15: the operator ~ needs integer operands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(error_of(c.program), c.message);
  }
}

TEST(Qasm3Read, VersionLines) {
  EXPECT_EQ(qasm_version_of("OPENQASM 3.0;\n"), 3);
  EXPECT_EQ(qasm_version_of("// c\nOPENQASM 3;\n"), 3);
  EXPECT_EQ(qasm_version_of("OPENQASM 2.0;\n"), 2);
  EXPECT_EQ(qasm_version_of("qubit q;\n"), 0);
  EXPECT_EQ(error_of("").find("no error"), 0u);
  EXPECT_EQ(read_qasm3("qubit q; U(pi, 0, pi) q;", "t").circuit.gates.size(), 2u);
  try {
    read_qasm3("OPENQASM 2.0;\n", "t");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "t:1:10: OpenQASM version 2.0 is not read as OpenQASM 3");
  }
}

// ---------------------------------------------------------------------------
// Round trips through the writer.

// Reads back what the writer wrote, checking the counts, the depth and, for
// circuits of qubits only, the state.
void expect_round_trip(const BCircuit& bc, bool simulate) {
  const std::string text = qasm3_of_bcircuit(bc);
  SCOPED_TRACE(text.substr(0, 2000));
  const BCircuit again = read_qasm3(text, "written.qasm");
  EXPECT_EQ(aggregate_gatecounts_of_bcircuit(again),
            aggregate_gatecounts_of_bcircuit(bc));
  EXPECT_EQ(depth_of_bcircuit(again), depth_of_bcircuit(bc));
  EXPECT_EQ(qasm3_of_bcircuit(again), text);  // written the same way again
  if (!simulate) return;
  const auto got = output_state(again), want = output_state(bc);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k)
    EXPECT_NEAR(std::abs(got[k] - want[k]), 0, 1e-9);
}

TEST(Qasm3Write, HandWrittenProgramsReadBackAlike) {
  const char* programs[] = {
      "qubit[3] q; h q[0]; inv @ s q[1]; ctrl @ negctrl @ x q[0], q[1], q[2]; "
      "ctrl(2) @ rz(0.3) q[2], q[0], q[1]; negctrl @ ry(0.2) q[0], q[2]; inv @ sx q[2];",
      "qubit[3] q; gate g(t) a, b { rz(t) b; cx a, b; gphase(0.25); } h q[0]; "
      "inv @ pow(3) @ g(0.7) q[0], q[2]; negctrl @ g(0.1) q[1], q[0], q[2];",
      "qubit[3] q; for uint i in [0:1] { ry(0.4 * (i + 1)) q[i]; cx q[i], q[i + 1]; } "
      "for uint j in [1:1000] { h q[0]; t q[0]; }",
      "qubit[2] q; ctrl @ gphase(pi/3) q[0]; pow(-2) @ t q[1]; u3(0.1, 0.2, 0.3) q[1];",
  };
  for (const char* p : programs) {
    SCOPED_TRACE(p);
    expect_round_trip(read3(p), true);
  }
  // Measurements whose results no bit holds (fuzz findings): the writer's
  // list of bits is declared, also beside a register of the name it wants;
  // a result dropped before its qubit is used again is written dropped.
  const char* measuring[] = {
      "qubit[6] q; bit[4] c; reset q[0]; measure q[1:4];",
      "qubit[3] q; measure q; h q[0];",
      "qubit[2] q; bit c; h q[0]; measure q[0]; if (c) x q[1]; reset q[0];",
      "qubit[2] q; measure q; barrier q[0];",
  };
  for (const char* p : measuring) {
    SCOPED_TRACE(p);
    expect_round_trip(read3(p), false);
  }
}

TEST(Qasm3Write, AHierarchyOf2To70GatesIsAFewLines) {
  std::string program = "qubit[2] q;\ngate g0 a, b { h a; cx a, b; }\n";
  for (int k = 1; k <= 69; ++k) {
    program += "gate g" + std::to_string(k) + " a, b { pow(2) @ g" +
               std::to_string(k - 1) + " a, b; }\n";
  }
  program += "ctrl @ inv @ g69 c, q[0], q[1];\n";
  const BCircuit bc = read3("qubit c;\n" + program);
  EXPECT_EQ(total_gates(bc), mpz_class(1) << 70);
  const std::string text = qasm3_of_bcircuit(bc);
  EXPECT_LT(text.size(), 4000u);
  expect_round_trip(bc, false);
}

TEST(Qasm3Write, OpenQasm2ProgramsReadBackAlike) {
  const std::filesystem::path data = ZEMBLE_TEST_DATA "/qasm";
  int read = 0;
  for (const auto& dir : {data, data / "roundtrip"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".qasm") continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const BCircuit bc = read_qasm(text.str(), entry.path().string());
      // Opaque gates have no form in either language.
      if (text.str().find("opaque") != std::string::npos) {
        EXPECT_THROW(qasm3_of_bcircuit(bc), Error);
        continue;
      }
      bool qubits_only = bc.circuit.outputs.size() <= 10;
      for (const auto& [w, kind] : bc.circuit.outputs)
        qubits_only &= kind == Wiretype::Qbit;
      expect_round_trip(bc, qubits_only);
      ++read;
    }
  }
  EXPECT_GE(read, 4);
}

TEST(Qasm3Write, WhatHasNoFormIsRefused) {
  BCircuit bc;
  bc.circuit.inputs = {{0, Wiretype::Cbit}};
  bc.circuit.gates = {CNot{0, {}, false}};
  bc.circuit.outputs = bc.circuit.inputs;
  bc.circuit.wire_count = 1;
  try {
    qasm3_of_bcircuit(bc);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "write_qasm3: main circuit, gate 1: a classical not has no OpenQASM 3 form");
  }
}

}  // namespace
