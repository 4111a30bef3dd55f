// Programs read from OpenQASM counted and measured statement by statement,
// through the library and through zemble-print, and the spellings that
// writing keeps.
#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>
#include <filesystem>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "tool_support.hpp"
#include "zemble/analysis/depth.hpp"
#include "zemble/analysis/gatecount.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/writer.hpp"

using namespace zemble;

namespace {

const std::string header = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";

BCircuit read(const std::string& text) { return read_qasm(text, "t.qasm"); }

mpz_class total(const Gatecount& counts) {
  mpz_class n = 0;
  for (const auto& [key, c] : counts) n += c;
  return n;
}

std::string key_lines(const Gatecount& counts) {
  std::string s;
  for (const auto& [key, n] : counts) s += string_of_gatetype(key) + ": " + n.get_str() + "\n";
  return s;
}

zemble::testing::ProgramOutcome print(const std::string& format, const std::string& input) {
  return zemble::testing::run_program(ZEMBLE_BIN_DIR "/zemble-print", {"--format", format},
                                      input);
}

// Small programs whose depth and statement count are worked out by hand:
// every gate, measure and reset takes a layer on its qubits (a measure also
// on its bit), a barrier none, an if waits for every bit of its register.
struct Case {
  const char* what;
  const char* program;  // after the header
  int depth;
  int statements;
  const char* bookkeeping;  // the reader's gates kept out of the total
};

const Case cases[] = {
    {"a measured qubit used again goes on from its measurement",
     "qreg q[2]; creg c[2];\n"
     "h q[0];                 // q0: 1\n"
     "measure q[0] -> c[0];   // q0, c0: 2\n"
     "x q[0];                 // q0: 3\n"
     "cx q[0],q[1];           // q0, q1: 4\n",
     4, 4, "\"CInit0\": 1\n\"CNot\", controls 1: 1\n\"Prep\": 1\n"},
    {"a reset waits for the qubit's earlier gates",
     "qreg q[1];\n"
     "h q[0]; h q[0]; h q[0]; // 3\n"
     "reset q[0];             // 4\n"
     "h q[0];                 // 5\n",
     5, 5, "\"Discard\": 1\n"},
    {"a reset of a measured qubit",
     "qreg q[1]; creg c[1];\n"
     "h q[0];\n"
     "measure q[0] -> c[0];   // 2\n"
     "reset q[0];             // 3\n"
     "h q[0];                 // 4\n",
     4, 4, ""},
    {"a measurement waits for its bit's earlier measurement",
     "qreg q[2]; creg c[1];\n"
     "h q[0]; h q[0];\n"
     "measure q[0] -> c[0];   // 3\n"
     "measure q[1] -> c[0];   // 4, not 1\n",
     // The bit's old wire is discarded; q[0], measured into it, is made anew first.
     4, 4, "\"CDiscard\": 1\n\"CInit0\": 1\n\"CNot\", controls 1: 1\n\"Prep\": 1\n"},
    {"an if waits for every bit of its register",
     "qreg q[2]; creg c[2];\n"
     "h q[1]; h q[1]; h q[1];\n"
     "measure q[1] -> c[1];   // q1, c1: 4\n"
     "if (c == 2) x q[0];     // 5: waits for c[1], not only c[0]\n",
     5, 5, ""},
    {"a qubit does not wait for its bit's later conditions",
     "qreg q[2]; creg c[1];\n"
     "measure q[0] -> c[0];   // 1\n"
     "if (c == 1) x q[1];     // 2\n"
     "if (c == 1) x q[1];     // 3\n"
     "if (c == 1) x q[1];     // 4\n"
     "h q[0]; h q[0];         // q0: 2, 3\n",
     4, 6, "\"CInit0\": 1\n\"CNot\", controls 1: 1\n\"Prep\": 1\n"},
    {"a call of a definition is one statement; its body counts in the aggregated count",
     "gate r(t) a { rz(t) a; h a; }\n"
     "qreg q[1]; creg c[1];\n"
     "r(0.5) q[0];            // 2\n"
     "measure q[0] -> c[0];   // 3\n"
     "r(0.5) q[0];            // 5\n",
     5, 5, "\"CInit0\": 1\n\"CNot\", controls 1: 1\n\"Prep\": 1\n"},
    {"a barrier takes no layer",
     "qreg q[2];\n"
     "h q[0];\n"
     "barrier q;\n"
     "h q[1];\n",
     1, 2, ""},
};

TEST(QasmStatements, DepthAndCountsAreThoseOfTheStatements) {
  for (const Case& c : cases) {
    const BCircuit bc = read(header + c.program);
    EXPECT_EQ(depth_of_bcircuit(bc), c.depth) << c.what;
    ASSERT_TRUE(declares_qasm_registers(bc.circuit)) << c.what;
    const Gatecount all = aggregate_gatecounts_of_bcircuit(bc);
    const ProgramCount split = split_qasm_bookkeeping(all);
    EXPECT_EQ(total(split.statements), c.statements) << c.what;
    EXPECT_EQ(key_lines(split.bookkeeping), c.bookkeeping) << c.what;
    // The counts themselves keep every gate: the meaning is unchanged.
    EXPECT_EQ(total(all), total(split.statements) + total(split.bookkeeping)) << c.what;
  }
}

TEST(QasmStatements, ZemblePrintReportsTheStatementFigures) {
  for (const Case& c : cases) {
    const std::string program = header + c.program;
    const auto depth = print("depth", program);
    ASSERT_EQ(depth.status, 0) << depth.err;
    // The main circuit's lines (a section per subroutine may follow).
    EXPECT_TRUE(depth.out.starts_with("Depth: " + std::to_string(c.depth) + "\nT-depth: 0\n"))
        << c.what << "\n"
        << depth.out;
    const auto count = print("gatecount", program);
    ASSERT_EQ(count.status, 0) << count.err;
    EXPECT_NE(count.out.find("Total gates: " + std::to_string(c.statements) + "\n"),
              std::string::npos)
        << c.what << "\n"
        << count.out;
    const bool apart = count.out.find("Bookkeeping gates") != std::string::npos;
    EXPECT_EQ(apart, *c.bookkeeping != '\0') << c.what << "\n" << count.out;
  }
  // The aggregated count of a program that calls a definition: its
  // statements, then the bookkeeping, too.
  const auto calls = print("gatecount", header + cases[6].program);
  EXPECT_NE(calls.out.find("\nAggregated gate count:\n"
                           "    2: \"H, arity 1\"\n"
                           "    1: \"Meas\"\n"
                           "    2: \"Rot(Rz(%),0.5), arity 1\"\n"
                           "Total gates: 5\n"
                           "Inputs: 1\n"
                           "Outputs: 2\n"
                           "Qubits in circuit: 2\n"
                           "Bookkeeping gates of the OpenQASM reader (not in the total):\n"),
            std::string::npos)
      << calls.out;
  // The whole report of one program: the statements, then the bookkeeping.
  const auto count = print("gatecount", header + cases[0].program);
  EXPECT_EQ(count.out,
            "    1: \"H, arity 1\"\n"
            "    1: \"Meas\"\n"
            "    1: \"not, arity 1\"\n"
            "    1: \"not, arity 1\", controls 1\n"
            "Total gates: 4\n"
            "Inputs: 2\n"
            "Outputs: 3\n"
            "Qubits in circuit: 3\n"
            "Bookkeeping gates of the OpenQASM reader (not in the total):\n"
            "    1: \"CInit0\"\n"
            "    1: \"CNot\", controls 1\n"
            "    1: \"Prep\"\n");
}

// Random programs of every statement against the statement-level figures
// worked out here directly, per register element; and written back, the
// program keeps them.
TEST(QasmStatements, RandomProgramsHaveTheirStatementFigures) {
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 200; ++round) {
    std::array<int, 3> q{};  // layers of q[0..2]
    std::array<int, 3> c{};  // c[0], c[1], then d[0]
    int depth = 0, statements = 0;
    auto take = [&](std::initializer_list<int*> elements) {
      int top = 0;
      for (int* e : elements) top = std::max(top, *e);
      for (int* e : elements) *e = top + 1;
      depth = std::max(depth, top + 1);
      ++statements;
    };
    std::string program = header + "qreg q[3]; creg c[2]; creg d[1];\n";
    for (int i = 0; i < 30; ++i) {
      const int a = pick(3), b = (a + 1 + pick(2)) % 3, k = pick(2);
      const std::string qa = "q[" + std::to_string(a) + "]", qb = "q[" + std::to_string(b) + "]";
      switch (pick(7)) {
        case 0:
          program += "h " + qa + ";\n";
          take({&q[a]});
          break;
        case 1:
          program += "cx " + qa + "," + qb + ";\n";
          take({&q[a], &q[b]});
          break;
        case 2:
          program += "measure " + qa + " -> c[" + std::to_string(k) + "];\n";
          take({&q[a], &c[k]});
          break;
        case 3:
          program += "measure " + qa + " -> d[0];\n";
          take({&q[a], &c[2]});
          break;
        case 4:
          program += "reset " + qa + ";\n";
          take({&q[a]});
          break;
        case 5:
          program += "if (c == " + std::to_string(pick(4)) + ") x " + qa + ";\n";
          take({&q[a], &c[0], &c[1]});
          break;
        default:
          if (pick(2)) {
            program += "barrier q;\n";  // no layer, no statement counted
            break;
          }
          program += "if (d == 1) h " + qa + ";\n";
          take({&q[a], &c[2]});
          break;
      }
    }
    const BCircuit bc = read(program);
    EXPECT_EQ(depth_of_bcircuit(bc), depth) << program;
    const Gatecount all = aggregate_gatecounts_of_bcircuit(bc);
    EXPECT_EQ(total(split_qasm_bookkeeping(all).statements), statements) << program;
    const BCircuit back = read(qasm_of_bcircuit(bc));
    EXPECT_EQ(depth_of_bcircuit(back), depth) << program;
    EXPECT_EQ(aggregate_gatecounts_of_bcircuit(back), all) << program;
  }
}

// The same gates without the register declarations are not a program read
// from OpenQASM: every gate takes its layer, as in any circuit.
TEST(QasmStatements, WithoutDeclarationsEveryGateTakesALayer) {
  BCircuit bc = read(header + cases[0].program);
  std::erase_if(bc.circuit.gates, [](const Gate& g) { return std::holds_alternative<Comment>(g); });
  EXPECT_FALSE(declares_qasm_registers(bc.circuit));
  // h 1, measure 2, CInit 1, CNot 3, Prep 4, x 5, cx 6.
  EXPECT_EQ(depth_of_bcircuit(bc), 6);
}

// u1 and cu1 are written as they were read, p and cp as theirs; the round
// trip is stable and keeps counts and depth.
TEST(QasmStatements, PhaseSpellingsSurviveTheRoundTrip) {
  const std::string program = header +
                              "qreg q[2];\n"
                              "u1(0.5) q[0];\n"
                              "cu1(0.25) q[0],q[1];\n"
                              "p(0.75) q[1];\n"
                              "cp(-0.5) q[1],q[0];\n";
  const BCircuit bc = read(program);
  const std::string written = qasm_of_bcircuit(bc);
  for (const char* line : {"\nu1(0.5) q[0];\n", "\ncu1(0.25) q[0],q[1];\n", "\np(0.75) q[1];\n",
                           "\ncp(-0.5) q[1],q[0];\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line << written;
  const BCircuit back = read(written);
  EXPECT_EQ(qasm_of_bcircuit(back), written);
  EXPECT_EQ(aggregate_gatecounts_of_bcircuit(back), aggregate_gatecounts_of_bcircuit(bc));
  EXPECT_EQ(depth_of_bcircuit(back), depth_of_bcircuit(bc));
}

}  // namespace

namespace {

// Definitions with parameters are written with them when reading the
// definition again with each call's values gives each body: one definition
// and calls with values. The round trip is stable and keeps counts and depth.
TEST(QasmDefinitions, WrittenWithTheirParameters) {
  struct Case {
    const char* program;  // after the header
    std::vector<std::string> lines;  // lines the written program holds
  };
  const Case cases[] = {
      {"gate myrot(theta) a { rz(theta) a; }\n"
       "qreg q[2];\n"
       "myrot(0.5) q[0];\nmyrot(0.25) q[1];\nmyrot(0.5) q[1];\n",
       {"gate myrot(theta) a { rz(theta) a; }", "myrot(0.5) q[0];", "myrot(0.25) q[1];",
        "myrot(0.5) q[1];"}},
      // Expressions of two parameters, a barrier, and a conditional call.
      {"gate layer(theta, phi) a, b {\n  rzz(theta) a, b;\n  rx(theta/2 + phi) a;\n"
       "  barrier a, b;\n  ry(-theta) b;\n}\n"
       "qreg q[2]; creg c[1];\n"
       "layer(0.5, pi) q[0],q[1];\nmeasure q[0] -> c[0];\nif (c == 1) layer(1, 2) q[1],q[0];\n",
       {"gate layer(theta,phi) a,b { rzz(theta) a,b; rx(theta/2+phi) a; barrier a,b; "
        "ry(-theta) b; }",
        "layer(0.5,3.141592653589793) q[0],q[1];", "if (c == 1) layer(1,2) q[1],q[0];"}},
      // A definition that calls another is written per values; the one it
      // calls, of standard gates only, with its parameter.
      {"gate inner(t) a { rx(t) a; }\ngate outer(t) a { inner(2*t) a; h a; }\n"
       "qreg q[1];\nouter(0.5) q[0];\nouter(0.25) q[0];\n",
       {"gate inner(t) a { rx(t) a; }", "gate outer a0 {", "  inner(1) a0;",
        "gate outer_2 a0 {", "  inner(0.5) a0;", "outer q[0];", "outer_2 q[0];"}},
  };
  for (const Case& c : cases) {
    const BCircuit bc = read(header + c.program);
    const std::string written = qasm_of_bcircuit(bc);
    for (const std::string& l : c.lines)
      EXPECT_NE(written.find("\n" + l + "\n"), std::string::npos) << l << "\n" << written;
    const BCircuit back = read(written);
    EXPECT_EQ(qasm_of_bcircuit(back), written);
    EXPECT_EQ(aggregate_gatecounts_of_bcircuit(back), aggregate_gatecounts_of_bcircuit(bc))
        << written;
    EXPECT_EQ(depth_of_bcircuit(back), depth_of_bcircuit(bc)) << written;
  }
}

// A body changed after reading no longer is what its definition gives: each
// subroutine of the name is then written as a gate of its own, as it is.
TEST(QasmDefinitions, AChangedBodyIsWrittenAsItIs) {
  BCircuit bc = read(header +
                     "gate myrot(theta) a { rz(theta) a; }\n"
                     "qreg q[1];\nmyrot(0.5) q[0];\nmyrot(0.25) q[0];\n");
  const BoxId id{"myrot", "(0.5)"};
  TypedSubroutine changed = *bc.subroutines.at(id);
  std::get<QRot>(changed.body.circuit.gates.at(1)).parameter = 0.75;
  bc.subroutines[id] = changed;
  const std::string written = qasm_of_bcircuit(bc);
  EXPECT_EQ(written.find("theta"), std::string::npos) << written;
  EXPECT_NE(written.find("\n  rz(0.75) a0;\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\n  rz(0.25) a0;\n"), std::string::npos) << written;
  EXPECT_EQ(aggregate_gatecounts_of_bcircuit(read(written)),
            aggregate_gatecounts_of_bcircuit(bc));
}

// A kept definition is read again and written out, so a circuit whose
// comment smuggles more than one definition (here an include of a file that
// exists) has its subroutines written as gates of their own: the file is
// neither read nor included by the written program.
TEST(QasmDefinitions, AKeptDefinitionIsOneDefinitionOnly) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("zemble-kept-" + std::to_string(::getpid()) + ".inc");
  { std::ofstream(path) << "// nothing\n"; }
  BCircuit bc = read(header +
                     "gate myrot(theta) a { rz(theta) a; }\n"
                     "qreg q[1];\nmyrot(0.5) q[0];\nmyrot(0.25) q[0];\n");
  const std::string smuggled = "gate myrot(theta) a { rz(theta) a; }\ninclude \"" +
                               path.string() + "\";\ngate pad(t) p { h p; }";
  for (auto& [id, def] : bc.subroutines) {
    TypedSubroutine changed = *def;
    std::get<Comment>(changed.body.circuit.gates.at(0)).text = smuggled;
    def = changed;
  }
  const std::string written = qasm_of_bcircuit(bc);
  std::filesystem::remove(path);
  // The text stays only as a comment in each body.
  EXPECT_EQ(written.find("\ninclude \"" + path.string()), std::string::npos) << written;
  EXPECT_EQ(written.find("\ngate myrot("), std::string::npos) << written;
  EXPECT_EQ(aggregate_gatecounts_of_bcircuit(read(written)),
            aggregate_gatecounts_of_bcircuit(bc));
}

}  // namespace
