// OpenQASM programs as streams: read in one pass when the declarations at
// the top give all the inputs, checked whole first otherwise. Either way the
// stream is the circuit that read_qasm reads, and its errors are read_qasm's.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_support.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/core/services.hpp"

using namespace zemble;

namespace {

const std::string header = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";

using Files = std::map<std::string, std::string>;

QasmIncludeReader memory_includes(Files files) {
  return [files = std::move(files)](const std::string& path, const std::string&) {
    auto it = files.find(path);
    if (it == files.end()) throw Error("cannot read included file \"" + path + "\"");
    return it->second;
  };
}

BCircuit collected(const DBCircuit<Unit>& stream) {
  return bcircuit_of_static_dbcircuit(errmsg_identity(), stream);
}

// Counts the gates written, and keeps nothing.
struct Tally : ReadWriteConsumer {
  int gates = 0;
  void write(const Gate&) override { ++gates; }
  bool read(Wire) override { return false; }
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
};

TEST(QasmStream, StreamsTheCircuitThatReadQasmReads) {
  const std::string regs = "qreg q[3]; creg c[3];\n";
  struct Case {
    const char* what;
    std::string program;
    Files files;
  };
  const Case cases[] = {
      {"standard gates, measurement, reuse after it, reset",
       header + regs +
           "h q[0]; cx q[0],q[1]; rz(pi/4) q[2]; ccx q[0],q[1],q[2]; U(0.1,0.2,-pi) "
           "q[1];\n"
           "sdg q[2]; u1(2*pi/3) q[0]; measure q -> c; h q[0]; reset q[1]; reset q;\n",
       {}},
      {"definitions, opaque gates, barriers and broadcasts",
       header +
           "gate g(a,b) x,y { rz(a) x; cx x,y; ry(b/2) y; barrier x,y; }\n"
           "gate k x,y { g(1,2) x,y; }\n"
           "opaque o0 x; opaque o1(t) x; opaque o2(s,t) x,y;\n" +
           regs +
           "qreg r[3];\ng(0.5,pi) q[0],q[1]; g(0.5,pi) q[1],q[2]; g(1,1) q, r;\n"
           "k q[2],r[0]; o0 q; o1(0.25) q[1]; o2(1,2) q[0],r[2]; barrier q, r; cx q, "
           "r[0];\n",
       {}},
      {"a register declared after the first gate",
       header +
           "qreg q[2];\nh q[0];\nqreg r[2]; creg c[2];\ncx q[1],r[0]; measure r -> c;\n",
       {}},
      {"a bit register declared after the first gate",
       header + "qreg q[2];\nh q[0];\ncreg c[2];\nmeasure q -> c;\n",
       {}},
      {"a condition on bits never written, which become inputs",
       header + regs + "h q[0];\nif (c == 5) x q[1];\nmeasure q[0] -> c[1];\n",
       {}},
      {"a condition on measured bits",
       header + regs + "measure q -> c;\nif (c == 2) cx q[0],q[2];\n",
       {}},
      {"an include after the first gate that declares a register",
       header + "qreg q[1];\nh q[0];\ninclude \"more.inc\";\ncx q[0],r[1];\n",
       {{"more.inc", "qreg r[2];\ngate w a { x a; }\nw r[0];\n"}}},
      {"a register declared in an included file, used after it",
       header + "include \"regs.inc\";\nh q[0]; h q[1]; measure q -> c;\n",
       {{"regs.inc", "qreg q[2];\ncreg c[2];\n"}}},
      {"the words 'if', 'qreg' and 'include' in comments only",
       header + regs + "h q[0]; // if (c == 1) qreg include\n/* if qreg */ x q[1];\n",
       {}},
      {"a program without gates", header + regs, {}},
  };
  for (const Case& c : cases) {
    const BCircuit read = read_qasm(c.program, "t.qasm", memory_includes(c.files));
    const BCircuit one_pass =
        collected(qasm_dbcircuit_one_pass(c.program, "t.qasm", memory_includes(c.files)));
    const BCircuit checked =
        collected(qasm_dbcircuit(c.program, "t.qasm", memory_includes(c.files)));
    EXPECT_EQ(ascii_of_bcircuit(one_pass), ascii_of_bcircuit(read)) << c.what;
    EXPECT_TRUE(one_pass == read) << c.what;
    EXPECT_TRUE(checked == read) << c.what;
  }
}

// Counts read the program once: an error late in the program comes while the
// stream runs, after the gates before it. The checked stream, for printers
// that write as they go, refuses the program before its first gate, and so
// does the one-pass stream when the program may make inputs late.
TEST(QasmStream, OnePassMeetsErrorsAsItReadsAndTheCheckedStreamBeforeItStarts) {
  struct Case {
    std::string program;
    int gates_before_error;  // in one pass; -1: refused before streaming
    const char* message;
  };
  const std::string regs = "qreg q[2];\n";
  const Case cases[] = {
      {header + regs + "h q[0];\nx q[1];\nfoo q[0];\n", 3,
       "t.qasm:6:1: unknown gate 'foo'"},
      {header + regs + "h q[0];\ncx q[0],q[2];\n", 2,
       "t.qasm:5:9: index 2 is out of range for 'q' of size 2"},
      // Errors among the declarations at the top come before any gate.
      {header + "qreg q[1]; qreg q[2];\nh q[0];\n", -1,
       "t.qasm:3:17: register 'q' is declared twice"},
      // A condition makes the program take the checked stream.
      {header + regs + "creg c[1];\nh q[0];\nif (c == 1) x q[0];\nfoo q[0];\n", -1,
       "t.qasm:7:1: unknown gate 'foo'"},
  };
  for (const Case& c : cases) {
    Tally tally;
    const std::string one_pass = zemble::testing::error_message([&] {
      const DBCircuit<Unit> stream = qasm_dbcircuit_one_pass(c.program, "t.qasm");
      EXPECT_NE(c.gates_before_error, -1) << c.program;
      stream.stream(tally);
    });
    EXPECT_EQ(one_pass, c.message) << c.program;
    EXPECT_EQ(tally.gates, std::max(c.gates_before_error, 0)) << c.program;
    EXPECT_EQ(
        zemble::testing::error_message([&] { qasm_dbcircuit(c.program, "t.qasm"); }),
        c.message)
        << c.program;
  }
}

}  // namespace
