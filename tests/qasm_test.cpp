// OpenQASM 2.0: programs read into our circuits, circuits written back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <map>
#include <sstream>

#include "test_support.hpp"
#include "zemble/analysis/depth.hpp"
#include "zemble/builder/builder.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/writer.hpp"
#include "zemble/core/services.hpp"

using namespace zemble;

namespace {

// Every program starts with these two lines, so the first statement a test adds stands on the
// third line of the program, and expected positions such as "t.qasm:3:..." count from there.
const std::string header = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";

// Includes served from memory: path -> text.
QasmIncludeReader memory_includes(std::map<std::string, std::string> files) {
  // The lambda owns its own map, moved in, so the reader outlives the caller's map. Its second
  // argument is ignored, so a nested include is looked up by its path alone, whatever file
  // includes it.
  return [files = std::move(files)](const std::string& path, const std::string&) {
    auto it = files.find(path);
    // A path not in the map throws; read_qasm reports it at the include statement, as in
    // "t.qasm:4:9: cannot read included file \"none.inc\"".
    if (it == files.end()) throw Error("cannot read included file \"" + path + "\"");
    return it->second;
  };
}

// Every program is named "t.qasm", the prefix of the expected messages. With the default empty
// map, any include other than the standard one fails.
BCircuit read(const std::string& text, std::map<std::string, std::string> files = {}) {
  return read_qasm(text, "t.qasm", memory_includes(std::move(files)));
}

// The gate lines of the main circuit, without the Inputs and Outputs lines
// and, unless `registers`, without the comments that record registers.
std::string main_gates(const BCircuit& bc, bool registers = false) {
  // The gates are copied into a new list, so the circuit itself is left as it is.
  std::vector<Gate> gates;
  for (const Gate& g : bc.circuit.gates) {
    // get_if yields null for any gate that is not a Comment, so only comments can be dropped.
    const auto* c = std::get_if<Comment>(&g);
    // Comments whose text starts "qreg " or "creg ", and empty comments, are dropped. Every other
    // comment, such as "barrier", is kept.
    if (!registers && c &&
        (c->text.starts_with("qreg ") || c->text.starts_with("creg ") || c->text.empty()))
      continue;
    gates.push_back(g);
  }
  // Only the kept gates are rendered, against the main circuit's inputs, one gate per line as in
  // the expected strings.
  return ascii_render_gatelist(bc.circuit.inputs, gates);
}

// The message of the first Error is returned, and "no error" if reading succeeds. A test that
// expects an error and gets none then fails on a readable string instead of a throw.
std::string error_of(const std::string& text,
                     std::map<std::string, std::string> files = {}) {
  try {
    read(text, std::move(files));
  } catch (const Error& e) {
    // what() holds the full message, with file, line and column in front.
    return e.what();
  }
  // Reached only when read returns without throwing.
  return "no error";
}

// Aggregated counts as "key: n" lines.
std::string counts_text(const BCircuit& bc) {
  // One line per key, in the order aggregate_gatecounts_of_bcircuit yields them, so two results
  // are equal only if their keys come in the same order.
  std::string s;
  for (const auto& [key, n] : aggregate_gatecounts_of_bcircuit(bc)) {
    // n is an arbitrary-precision integer, so counts such as 2^2999 print exactly.
    s += string_of_gatetype(key) + ": " + n.get_str() + "\n";
  }
  return s;
}

// Each statement is read after two registers of three, and its gates are compared as rendered
// text.
TEST(QasmRead, StatementsBecomeOurGates) {
  struct Case {
    // Joined to the header and registers, this statement stands on the fourth line of the program,
    // the line in the error positions below.
    const char* program;  // after the header and "qreg q[3]; creg c[3];"
    const char* gates;
  };
  const Case cases[] = {
      {"h q[0];", "QGate[\"H\"](0)\n"},
      {"x q[1];", "QGate[\"not\"](1)\n"},
      {"CX q[0],q[1];", "QGate[\"not\"](1) with controls=[+0]\n"},
      {"ccx q[0],q[1],q[2];", "QGate[\"not\"](2) with controls=[+0, +1]\n"},
      {"sdg q[2]; tdg q[2];", "QGate[\"S\"]*(2)\nQGate[\"T\"]*(2)\n"},
      {"sx q[0]; sxdg q[0];", "QGate[\"V\"](0)\nQGate[\"V\"]*(0)\n"},
      {"cz q[0],q[2]; ch q[1],q[0];",
       "QGate[\"Z\"](2) with controls=[+0]\nQGate[\"H\"](0) with controls=[+1]\n"},
      {"swap q[0],q[1]; cswap q[2],q[0],q[1];",
       "QGate[\"swap\"](0,1)\nQGate[\"swap\"](0,1) with controls=[+2]\n"},
      {"rz(pi/2) q[0];", "QRot[\"Rz(%)\",1.5707963267948966](0)\n"},
      {"u1(0.5) q[0]; p(-0.5) q[0];", "QRot[\"u1(%)\",0.5](0)\nQRot[\"P(%)\",-0.5](0)\n"},
      {"crx(2^-1) q[1],q[0];", "QRot[\"Rx(%)\",0.5](0) with controls=[+1]\n"},
      {"u3(1,2,3) q[0];", "QGate[\"u3(1.0,2.0,3.0)\"](0)\n"},
      {"cu3(1,2,3) q[1],q[0];", "QGate[\"u3(1.0,2.0,3.0)\"](0) with controls=[+1]\n"},
      {"rzz(0.25) q[0],q[1];", "QRot[\"rzz(%)\",0.25](0,1)\n"},
      {"h q;", "QGate[\"H\"](0)\nQGate[\"H\"](1)\nQGate[\"H\"](2)\n"},
      {"cx q[0],q;  // broadcast of one qubit against a register",
       "QGate[\"not\"](0) with controls=[+0]\n"},
      {"barrier q[0],q[1];", "Comment[\"barrier\"]()\n"},
      // Precedence: unary minus binds weaker than ^, functions of sums.
      {"rx(-2^2) q[0]; ry(sqrt(2*8)+ln(exp(1))) q[0];",
       "QRot[\"Rx(%)\",-4.0](0)\nQRot[\"Ry(%)\",5.0](0)\n"},
  };
  // Each case is read in a program of its own, so definitions and registers do not carry over.
  for (const Case& c : cases) {
    const std::string program = header + "qreg q[3]; creg c[3];\n" + c.program + "\n";
    // The broadcast case is checked as an error instead. "cx q[0],q" pairs q[0] with each element
    // of q, and the first pair uses q[0] twice. Column 9 is where the register argument 'q'
    // starts.
    if (std::string_view(c.program).starts_with("cx q[0],q;")) {
      EXPECT_EQ(error_of(program), "t.qasm:4:9: qubit q[0] is used twice in one gate");
      continue;
    }
    // The case's text is printed with any failure, so a failing statement can be told apart from
    // the others.
    EXPECT_EQ(main_gates(read(program)), c.gates) << c.program;
  }
}

// A measured qubit used again, a reset and a condition, followed wire by wire through the gates
// they become.
TEST(QasmRead, MeasureResetAndConditions) {
  const BCircuit bc = read(header +
                           "qreg q[2]; creg c[2];\n"
                           "measure q -> c;\n"
                           "if (c == 2) x q[0];\n"  // q[0] measured, used again
                           "reset q[1];\n"
                           "measure q[0] -> c[1];\n");
  // Wires 0 and 1 are the qubits; measuring turns them into the bits c[0] and c[1]. Wire 2 is q[0]
  // brought back, wire 3 is q[1] after its reset.
  EXPECT_EQ(main_gates(bc),
            "QMeas(0)\n"
            "QMeas(1)\n"
            // q[0] again as a qubit: a copy of its measured bit, prepared.
            "CInit0(2)\n"
            "CNot(2) with controls=[+0c]\n"
            "QPrep(2)\n"
            // c == 2: c[0] is 0, c[1] is 1.
            "QGate[\"not\"](2) with controls=[-0c, +1c]\n"
            // q[1]'s measured value stays the bit c[1]; the qubit starts anew.
            "QInit0(3)\n"
            "QMeas(2)\n"
            // c[1] is overwritten: its old bit is discarded.
            "CDiscard(1)\n");
  // Only the two qubits are inputs; the bits of c are all written by measurements before they are
  // read.
  EXPECT_EQ(bc.circuit.inputs, (Arity{{0, Wiretype::Qbit}, {1, Wiretype::Qbit}}));
  // Wire 0 ends as c[0], wire 2 as c[1] after the last measure, and wire 3 as the reset q[1]. Wire
  // 1, the old c[1], is discarded.
  EXPECT_EQ(bc.circuit.outputs,
            (Arity{{0, Wiretype::Cbit}, {2, Wiretype::Cbit}, {3, Wiretype::Qbit}}));
  // Four wires: the two inputs, one for q[0] used again after its measure, and one for q[1] after
  // its reset.
  EXPECT_EQ(bc.circuit.wire_count, 4);

  // A bit read before it is written is an input bit, starting at 0.
  const BCircuit read_first = read(header + "qreg q[1]; creg c[1]; if (c == 1) h q[0];");
  // c[0] is read by the condition before any measure writes it, so it becomes the input bit on
  // wire 1.
  EXPECT_EQ(read_first.circuit.inputs, (Arity{{0, Wiretype::Qbit}, {1, Wiretype::Cbit}}));
  // c == 1 means bit 0 is 1, so the control on the bit is positive.
  EXPECT_EQ(main_gates(read_first), "QGate[\"H\"](0) with controls=[+1c]\n");
}

// A parameterized definition becomes one subroutine for each set of values it is applied with.
TEST(QasmRead, GateDefinitionsBecomeSubroutinesPerParameterValues) {
  const BCircuit bc = read(header +
                           "gate maj a,b,c { cx c,b; cx c,a; ccx a,b,c; }\n"
                           "gate rot(t) a { rz(t/2) a; }\n"
                           "gate twice(t) a,b,c { rot(t) a; rot(t) b; maj a,b,c; }\n"
                           "qreg q[3];\n"
                           "rot(1) q[0]; rot(1) q[1]; rot(2) q[2];\n"
                           "maj q[0],q[1],q[2];\n");
  // rot applied with 1 and with 2 gives two bodies, maj a third. twice is never applied and gives
  // none.
  EXPECT_EQ(bc.subroutines.size(), 3u);
  // A BoxId pairs the gate's name with its parameter values, printed as doubles.
  EXPECT_TRUE(bc.subroutines.count(BoxId{"rot", "(1.0)"}));
  EXPECT_TRUE(bc.subroutines.count(BoxId{"rot", "(2.0)"}));
  // The body of rot(2): the definition's text as a comment, then rz with t/2 = 2/2 = 1.0.
  EXPECT_EQ(
      ascii_render_gatelist(bc.subroutines.at(BoxId{"rot", "(2.0)"})->body.circuit.inputs,
                            bc.subroutines.at(BoxId{"rot", "(2.0)"})->body.circuit.gates),
      // The definition, kept so that it can be written back with its parameter.
      "Comment[\"gate rot(t) a { rz(t/2) a; }\"]()\n"
      "QRot[\"Rz(%)\",1.0](0)\n");
  // rot(1) is applied twice, giving Rz(0.5) twice; rot(2) once gives Rz(1.0). maj's two cx give
  // two singly controlled nots and its ccx one doubly controlled not. Counts look into the
  // subroutines.
  EXPECT_EQ(counts_text(bc),
            "\"Rot(Rz(%),0.5), arity 1\": 2\n"
            "\"Rot(Rz(%),1.0), arity 1\": 1\n"
            "\"not, arity 1\", controls 1: 2\n"
            "\"not, arity 1\", controls 2: 1\n");
}

// Definitions and expressions nested thousands deep must be read without a native call for each
// level.
TEST(QasmRead, NestedDefinitionsAreBuiltWithoutRecursion) {
  // g0 .. g2999, each calling the one before twice: counts aggregate exactly.
  std::string text = header + "gate g0 a { t a; }\n";
  // g_i calls g_(i-1) twice, so g2999 holds 2^2999 T gates. Only aggregated counts can hold such a
  // circuit.
  const int depth = 3000;
  // Each definition goes on its own line, after the definition it calls.
  for (int i = 1; i < depth; ++i) {
    text += "gate g" + std::to_string(i) + " a { g" + std::to_string(i - 1) + " a; g" +
            std::to_string(i - 1) + " a; }\n";
  }
  // The last definition is applied once to the only qubit.
  text += "qreg q[1]; g" + std::to_string(depth - 1) + " q[0];\n";
  // A parser that recursed for each level of definition would need 3000 nested calls here.
  const BCircuit bc = read(text);
  // None of the gates has a parameter, so there is exactly one body for each of the 3000
  // definitions.
  EXPECT_EQ(bc.subroutines.size(), static_cast<std::size_t>(depth));
  // 1 shifted left by 2999 is 2^2999, far beyond any machine integer, hence mpz_class.
  mpz_class expected = 1;
  expected <<= depth - 1;
  // The count is the same arbitrary-precision number, printed in full.
  EXPECT_EQ(counts_text(bc), "\"T, arity 1\": " + expected.get_str() + "\n");

  // An expression nested 100000 parentheses deep.
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  // The parentheses only group, so the angle is 1 and the statement is a single Rz(1.0).
  EXPECT_EQ(main_gates(read(header + "qreg q[1]; rz(" + deep + ") q[0];")),
            "QRot[\"Rz(%)\",1.0](0)\n");
}

// Includes nest, a file that includes itself is refused, and errors name the file where they
// occur.
TEST(QasmRead, Includes) {
  const std::map<std::string, std::string> files = {
      {"lib.inc", "gate bell a,b { h a; cx a,b; }\ninclude \"more.inc\";\n"},
      {"more.inc", "gate flip a { x a; }\n"},
      {"loop.inc", "include \"loop.inc\";\n"},
      {"bad.inc", "gate broken a { h b; }\n"},
  };
  // lib.inc includes more.inc, so both bell and flip are known to the main program.
  const BCircuit bc =
      read(header + "include \"lib.inc\";\nqreg q[2]; bell q[0],q[1]; flip q[1];", files);
  // Gates defined in included files stay calls to subroutines in the main circuit, with the qubits
  // they act on.
  EXPECT_EQ(main_gates(bc),
            "Subroutine[\"bell\", shape \"\"] (0,1) -> (0,1)\n"
            "Subroutine[\"flip\", shape \"\"] (1) -> (1)\n");
  // The error is placed in loop.inc itself, at the string of its include, column 9.
  EXPECT_EQ(error_of(header + "include \"loop.inc\";", files),
            "loop.inc:1:9: file \"loop.inc\" includes itself");
  // An error inside an included file carries that file's name and position, not the include
  // line's.
  EXPECT_EQ(error_of(header + "include \"bad.inc\";", files),
            "bad.inc:1:19: unknown qubit argument 'b'");
  // The extra newline puts the include on the fourth line of the program.
  EXPECT_EQ(error_of(header + "\ninclude \"none.inc\";", files),
            "t.qasm:4:9: cannot read included file \"none.inc\"");
}

// A folder of the temporary directory, removed with everything in it.
class TempFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern is a writable string, and the
  // folder's name is taken from it afterwards.
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zemble-qasm-XXXXXX").string();
    // mkdtemp creates the folder and returns null when it cannot.
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
  }
  // remove_all takes an error_code, so a failure while removing never throws from the destructor.
  ~TempFolder() {
    std::error_code ignored;
    // Everything under the folder goes, files written by write included.
    std::filesystem::remove_all(path_, ignored);
  }
  // Parent folders are made first, so names such as "sub/a.inc" work. The full path is returned
  // for use as the program's file name.
  std::string write(const std::string& name, const std::string& text) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    // Opened in binary mode, so the text is written byte for byte; the stream is closed at the end
    // of the statement, before the file is read.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  // Builds the full name only; no file is created.
  std::string path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Nested includes are found beside the file that includes them, not beside the program.
TEST(QasmRead, NestedIncludesAreFoundBesideTheIncludingFile) {
  // sub/a.inc includes "b.inc": the one beside it, whatever the current
  // folder is; a b.inc in the program's own folder is not the one meant.
  const TempFolder dir;
  dir.write("sub/a.inc", "include \"b.inc\";\n");
  dir.write("sub/b.inc", "gate g a { h a; }\n");
  dir.write("b.inc", "gate g a { x a; }\n");
  const std::string program = header + "include \"sub/a.inc\";\nqreg q[1];\ng q[0];\n";
  // The program is also written to main.qasm and read under that path with no reader given, so
  // includes come from disk and relative names start from the folder.
  const BCircuit bc = read_qasm(program, dir.write("main.qasm", program));
  // One H and no not: g came from sub/b.inc, not from the b.inc beside the program.
  EXPECT_EQ(counts_text(bc), "\"H, arity 1\": 1\n");
}

// Each include that cannot be read as a file gives an error at the include, naming the file's full
// path.
TEST(QasmRead, IncludesThatCannotBeReadAreErrorsNamingTheFile) {
  const TempFolder dir;
  // An empty regular file is a valid include; the tests below use it to count includes.
  dir.write("sub/empty.inc", "");
  // A plain text file that is not QASM.
  dir.write("notes.txt", "vm-17 \x1b[31msecret\n");
  // Only the path is built; main.qasm is never written, as the programs are passed as text.
  const std::string main = dir.path("main.qasm");
  // Programs are read from disk under the name main, so every message begins with that path and
  // relative names resolve in the folder.
  auto error_reading = [&](const std::string& program) {
    return zemble::testing::error_message([&] { read_qasm(program, main); });
  };
  struct Case {
    std::string include;
    std::string message;
  };
  // Each include string starts at column 9 of the third line of the program, the position in every
  // message.
  const Case cases[] = {
      {"sub", "included file \"" + dir.path("sub") + "\" is not a regular file"},
      {"/dev/zero", "included file \"/dev/zero\" is not a regular file"},
      {"/proc/self/status",
       "included file \"/proc/self/status\" holds more than its size says (a file of the "
       "system?)"},
      {"notes.txt", "file \"" + dir.path("notes.txt") +
                        "\" is not an OpenQASM include file (it does not begin with a "
                        "declaration or a statement)"},
      {"esc\x1b[2J.inc",
       "cannot read included file \"" + dir.path("esc") + "\\x1b[2J.inc\""},
      {"none.inc", "cannot read included file \"" + dir.path("none.inc") + "\""},
      {std::string("sub/empty.inc\0/etc/passwd", 25),
       "file name \"sub/empty.inc\\0/etc/passwd\" contains a NUL character"},
  };
  // The expected message is the main path, the position of the include string, then the case's
  // text.
  for (const Case& c : cases) {
    EXPECT_EQ(error_reading(header + "include \"" + c.include + "\";\n"),
              main + ":3:9: " + c.message)
        << c.include;
  }
  // An empty regular file is read; many includes of it, or a deep chain of
  // files, are refused.
  std::string many = header;
  for (int i = 0; i < 1001; ++i) many += "include \"sub/empty.inc\";\n";
  // Each include is counted even when the file is the same.
  EXPECT_EQ(error_reading(many), main + ":1003:9: more than 1000 files are included");
  std::map<std::string, std::string> chain;
  // f0 to f69, each including the next. Counting t.qasm as level 0, f63 sits at level 64 and its
  // include would be the 65th, so the error is placed in f63.inc.
  for (int i = 0; i < 70; ++i) {
    chain["f" + std::to_string(i) + ".inc"] =
        "include \"f" + std::to_string(i + 1) + ".inc\";\n";
  }
  // The chain is served from memory, so it is read by error_of and not from disk.
  EXPECT_EQ(error_of(header + "include \"f0.inc\";", chain),
            "f63.inc:1:9: includes are nested more than 64 deep");
}

// Condition values of any size are compared bit by bit, with no limit from a machine integer.
TEST(QasmRead, ConditionValuesAreComparedExactlyInAnyWidth) {
  // The value's bits, bit 0 first, become the signs of the controls.
  auto signs = [](const std::string& program) {
    // The condition is the last gate, a QGate whose controls are the register's bits.
    const BCircuit bc = read(header + program);
    std::string s;
    // One character per control: 1 for a positive control, 0 for a negative one, bit 0 first.
    for (const Signed& c : std::get<QGate>(bc.circuit.gates.back()).controls)
      s += c.sign ? '1' : '0';
    return s;
  };
  // 2^60 - 1 fills all 60 bits with ones.
  EXPECT_EQ(signs("qreg q[1]; creg c[60]; if (c == 1152921504606846975) x q[0];"),
            std::string(60, '1'));
  // 2^64 + 1 in 66 bits sets bit 0 and bit 64 only: a one, 63 zeros, a one and a final zero for
  // bit 65.
  EXPECT_EQ(signs("qreg q[1]; creg c[66]; if (c == 18446744073709551617) x q[0];"),
            "1" + std::string(63, '0') + "10");
  // 2^64 - 1, the largest value of 64 bits, is read exactly.
  EXPECT_EQ(signs("qreg q[1]; creg c[64]; if (c == 18446744073709551615) x q[0];"),
            std::string(64, '1'));
  // 2^64 needs 65 bits. Column 10 is where the value starts in "if (c == ...".
  EXPECT_EQ(error_of(header + "qreg q[1]; creg c[64];\nif (c == 18446744073709551616) x q[0];"),
            "t.qasm:4:10: value 18446744073709551616 does not fit register 'c' of size 64");
  // 2^60 needs 61 bits, one more than c has.
  EXPECT_EQ(error_of(header + "qreg q[1]; creg c[60];\nif (c == 1152921504606846976) x q[0];"),
            "t.qasm:4:10: value 1152921504606846976 does not fit register 'c' of size 60");
}

// Numbers below the smallest double round to the nearest double, zero included, instead of
// failing.
TEST(QasmRead, TinyNumbersUnderflowToTheNearestDouble) {
  struct Case {
    const char* number;
    double value;
  };
  // The smallest positive double is about 4.94e-324, so 2e-324 is nearer to zero and 3e-324 nearer
  // to that double. 1e-310 is a subnormal kept as it is.
  const Case cases[] = {
      {"1e-400", 0.0},
      {"2e-324", 0.0},
      {"0.000001e-319", 0.0},
      {"123e-330", 0.0},
      {"3e-324", 4.9406564584124654e-324},
      {"1e-310", 1e-310},
  };
  // Each number is the angle of an rx, the last gate of the circuit.
  for (const Case& c : cases) {
    const BCircuit bc = read(header + "qreg q[1]; rx(" + c.number + ") q[0];");
    // The angle is compared exactly, not within a tolerance.
    EXPECT_EQ(std::get<QRot>(bc.circuit.gates.back()).parameter, c.value) << c.number;
  }
  // Column 15 is the first character of the number, just after "rx(".
  EXPECT_EQ(error_of(header + "qreg q[1]; rx(1e400) q[0];"),
            "t.qasm:3:15: number 1e400 is too large");
  // 1234.5e306 is about 1.2e309, above the largest double, about 1.8e308.
  EXPECT_EQ(error_of(header + "qreg q[1]; rx(1234.5e306) q[0];"),
            "t.qasm:3:15: number 1234.5e306 is too large");
}

// Definitions that need too many bodies are refused with a position and a definition's name,
// instead of being built.
TEST(QasmRead, ExponentialDefinitionsAreRefusedNamingADefinition) {
  // Each level calls the one below with two new values: 2^20 bodies.
  std::string text = header + "gate g0(t) a { rz(t) a; }\n";
  // g_k calls g_(k-1) with 2t and 2t+1, so each level doubles the number of distinct parameter
  // values below it.
  for (int k = 1; k <= 20; ++k) {
    const std::string below = "g" + std::to_string(k - 1);
    text += "gate g" + std::to_string(k) + "(t) a { " + below + "(2*t) a; " + below +
            "(2*t+1) a; }\n";
  }
  // Applying g20 once would need 2^20 bodies, more than the limit of 131072, which is 2^17.
  text += "qreg q[1];\ng20(0) q[0];\n";
  const std::string expected =
      "t.qasm:6:6: gate 'g3': the gate definitions need more than 131072 bodies (one per "
      "gate and parameter values) or 4194304 gates in bodies";
  EXPECT_EQ(error_of(text), expected);
  // A stream refuses it before its first gate.
  EXPECT_EQ(zemble::testing::error_message([&] {
              // The checked stream throws while it is built, before a consumer could take a first
              // gate.
              qasm_dbcircuit(text, "t.qasm", memory_includes({}));
            }),
            expected);
}

// Each error is given with file, line, column and a message, and is the same whether the program
// is read whole or streamed in one pass.
TEST(QasmRead, ErrorsSayWhereAndWhat) {
  // These registers take the third line, so the statement under test stands on the fourth.
  const std::string regs = "qreg q[2]; creg c[2];\n";
  struct Case {
    std::string program;
    const char* message;
  };
  // The first cases have no header, so their positions are on the first or second line of the
  // program.
  const Case cases[] = {
      {"qreg q[2];", "t.qasm:1:1: expected 'OPENQASM 2.0;', found 'qreg'"},
      {"OPENQASM 3.0;",
       "t.qasm:1:10: OpenQASM version 3.0 is not supported (only 2.0 is)"},
      {"OPENQASM 2.0;\nqreg q[1]; h q[0];",
       "t.qasm:2:12: unknown gate 'h' (include \"qelib1.inc\")"},
      {header + regs + "foo q[0];", "t.qasm:4:1: unknown gate 'foo'"},
      {header + regs + "hh q[0];", "t.qasm:4:1: unknown gate 'hh'; did you mean 'h'?"},
      {header + regs + "cxx q[0],q[1];",
       "t.qasm:4:1: unknown gate 'cxx'; did you mean 'cx'?"},
      {header + "gate bell a,b { h a; cx a,b; }\ngate two a,b { bel a,b; }",
       "t.qasm:4:16: unknown gate 'bel'; did you mean 'bell'?"},
      {header + regs + "h q[2];",
       "t.qasm:4:3: index 2 is out of range for 'q' of size 2"},
      {header + regs + "h r[0];", "t.qasm:4:3: unknown register 'r'"},
      {header + regs + "h c[0];", "t.qasm:4:3: expected a qubit register, found 'c'"},
      {header + regs + "cx q[0];", "t.qasm:4:4: gate 'cx' takes 2 qubits, found 1"},
      {header + regs + "rz q[0];", "t.qasm:4:1: gate 'rz' takes 1 parameters, found 0"},
      {header + regs + "rz(1,2) q[0];",
       "t.qasm:4:1: gate 'rz' takes 1 parameters, found 2"},
      {header + regs + "h q[0]", "t.qasm:4:7: expected ';', found the end of the file"},
      {header + regs + "rz(1+) q[0];", "t.qasm:4:6: expected an expression, found ')'"},
      {header + regs + "rz((1) q[0];", "t.qasm:4:8: expected ')', found 'q'"},
      {header + regs + "rz(((1) q[0];",
       "t.qasm:4:9: expected ')' or an operator, found 'q'"},
      {header + regs + "rz(theta) q[0];", "t.qasm:4:4: unknown parameter 'theta'"},
      {header + "qreg q[2]; qreg r[3]; cx q, r;",
       "t.qasm:3:29: register 'r' has size 3, but 'q' has size 2"},
      {header + "gate g a { g a; }", "t.qasm:3:12: gate 'g' uses itself"},
      {header + "gate g a { h a; }\ngate g a { x a; }",
       "t.qasm:4:6: gate 'g' is already defined"},
      {header + "gate g a, a { h a; }",
       "t.qasm:3:11: qubit argument 'a' is listed twice"},
      {header + "gate g a,b { cx a,a; }",
       "t.qasm:3:19: qubit argument 'a' is used twice in one gate"},
      {header + regs + "if (c == 4) x q[0];",
       "t.qasm:4:10: value 4 does not fit register 'c' of size 2"},
      {header + regs + "if (c == 1) measure q[0] -> c[0];",
       "t.qasm:4:13: a conditional measure cannot be represented (only gates can be "
       "conditioned)"},
      {header + regs + "measure q -> c[0];",
       "t.qasm:4:14: the whole register 'q' is measured into one bit; measure it into a "
       "register, or measure one qubit"},
      {header + regs + "measure q[1] -> c;",
       "t.qasm:4:17: one qubit is measured into the whole register 'c'; name one bit of "
       "it"},
      {header + "qreg q[1]; qreg q[2];", "t.qasm:3:17: register 'q' is declared twice"},
      {header + "qreg q[0];", "t.qasm:3:8: a register needs at least one element"},
      {header + "creg c[22222222222];",
       "t.qasm:3:8: register size 22222222222 is too large (at most 16777216 elements "
       "per "
       "register and 67108864 in all)"},
      {header + "qreg q[1]; h q[0]; @", "t.qasm:3:20: unexpected character '@'"},
      {header + "/* open", "t.qasm:3:1: comment is not closed by */"},
      {header + "include \"x.inc;\n",
       "t.qasm:3:9: string is not closed by '\"' on its line"},
      {std::string("OPENQASM 2.0;\n// \xff\n"), "t.qasm:2: the text is not valid UTF-8"},
  };
  // error_of reads the program whole with read_qasm.
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(c.program), c.message) << c.program;
    // Read in one pass as counts read it: the same error, met while streaming.
    EXPECT_EQ(zemble::testing::error_message([&] {
                // A consumer that drops every gate, so all that matters is where streaming stops
                // with an error.
                struct : ReadWriteConsumer {
                  void write(const Gate&) override {}
                  // Returning false for every wire it is asked to read.
                  bool read(Wire) override { return false; }
                  void subroutine(const BoxId&, const SharedSubroutine&) override {}
                } ignore;
                // No include files are served; the one-pass stream is built and then streamed, and
                // the error may come from either step.
                qasm_dbcircuit_one_pass(c.program, "t.qasm", memory_includes({}))
                    .stream(ignore);
              }),
              c.message)
        << c.program;
  }
}

// Each operation that gives no finite number is an error at the operation's own position, for
// main-circuit expressions and for expressions inside definitions.
TEST(QasmRead, ExpressionsThatAreNotFiniteNumbersAreRefusedWhereTheyFail) {
  // The position is that of the operation that failed; a definition's
  // expression fails where it is written, for the values it was applied with.
  const std::string regs = "qreg q[1];\n";
  // In "U(0/0,0,0)" column 4 is the '/', the operation that fails, not the start of the
  // expression.
  const std::pair<std::string, const char*> cases[] = {
      {"U(0/0,0,0) q[0];", "t.qasm:4:4: division by zero"},
      {"U(0,-1/0,0) q[0];", "t.qasm:4:7: division by zero"},
      {"rz(ln(0)) q[0];", "t.qasm:4:4: logarithm of zero"},
      {"rz(ln(-pi)) q[0];", "t.qasm:4:4: logarithm of a negative number"},
      {"rz(1 + sqrt(-1)) q[0];", "t.qasm:4:8: square root of a negative number"},
      {"rz(1 + 1e308 * 10) q[0];", "t.qasm:4:14: overflow"},
      {"rz(exp(1000)) q[0];", "t.qasm:4:4: overflow"},
      {"rz(-(10^400)) q[0];", "t.qasm:4:8: overflow"},
      {"rz(0^(-1)) q[0];", "t.qasm:4:5: zero raised to a negative power"},
      {"rz((-8)^(1/3)) q[0];",
       "t.qasm:4:8: negative number raised to a fractional power"},
      {"gate g(t) a { rz(pi/t) a; }\ng(0) q[0];",
       "t.qasm:4:20: division by zero in gate 'g' applied with parameters (0.0)"},
      {"gate g(s, t) a { rz(s) a; }\ngate f(t) a { g(1, sqrt(t)) a; }\nf(-4) q[0];",
       "t.qasm:5:20: square root of a negative number in gate 'f' applied with "
       "parameters (-4.0)"},
  };
  // Each statement follows the header and one qubit register, so it stands on the fourth line.
  for (const auto& [statement, message] : cases) {
    const std::string program = header + regs + statement;
    // read_qasm and the checked stream must give the same message.
    EXPECT_EQ(error_of(program), message) << statement;
    EXPECT_EQ(zemble::testing::error_message(
                  [&] { qasm_dbcircuit(program, "t.qasm", memory_includes({})); }),
              message)
        << statement;
  }
  // Finite results of the same operations are read as they are.
  const BCircuit ok =
      read_qasm(header + regs + "rz(0^0 + (-8)^2 + ln(1) + sqrt(0)) q[0];", "t.qasm",
                memory_includes({}));
  // The sum is compared exactly.
  EXPECT_EQ(std::get<QRot>(ok.circuit.gates.back()).parameter, 65.0);
}

// U and CX cannot be redefined, even without the standard include, while gates of qelib1.inc can
// be.
TEST(QasmRead, DefinitionsMayReplaceIncludedGatesButNotTheBuiltInOnes) {
  const std::pair<std::string, const char*> cases[] = {
      {header + "gate U(a,b,c) q { }",
       "t.qasm:3:6: gate 'U' is built in and cannot be redefined"},
      {header + "gate CX a, b { }",
       "t.qasm:3:6: gate 'CX' is built in and cannot be redefined"},
      {"OPENQASM 2.0;\nopaque U(a,b,c) q;",
       "t.qasm:2:8: gate 'U' is built in and cannot be redefined"},
      {header + "gate g(t, t) a { }", "t.qasm:3:11: parameter 't' is listed twice"},
  };
  // Column 6 in the first cases is the name after "gate "; the opaque case has it at column 8,
  // after "opaque ".
  for (const auto& [program, message] : cases)
    EXPECT_EQ(error_of(program), message) << program;
  // A definition takes the place of a gate of the standard include file, as
  // exporters write.
  EXPECT_NO_THROW(read_qasm(header + "gate h a { U(pi/2,0,pi) a; }\nqreg q[1]; h q[0];",
                            "t.qasm", memory_includes({})));
}

// The check accepts comments and spaces before the version line, and refuses the ASCII circuit
// format and empty text.
TEST(QasmRead, RecognisesPrograms) {
  EXPECT_TRUE(looks_like_qasm("// exported\n  OPENQASM 2.0;"));
  EXPECT_TRUE(looks_like_qasm("/* a\n b */OPENQASM 2.0;"));
  EXPECT_FALSE(looks_like_qasm("Inputs: 0:Qbit\n"));
  EXPECT_FALSE(looks_like_qasm(""));
}

// A small circuit of our vocabulary, built with the builder, as a boxed
// circuit with one subroutine.
BCircuit sample_circuit() {
  // Three qubits pass through a Hadamard, controlled nots, an inverted T, a swap, a rotation, a
  // boxed subroutine, V and a measure.
  auto f = [](Builder& b, std::tuple<Qubit, Qubit, Qubit> in) {
    auto [x, y, z] = in;
    b.hadamard(x);
    b.qnot_at(y, x);
    b.gate_T_inv(z);
    b.qnot_at(z, {x, y});
    b.swap(x, z);
    b.rotation("Rz(%)", 0.25, {y});
    // box makes "cz pair" a subroutine, the only one in the circuit, called once on x and y.
    auto pair = b.box(
        "cz pair",
        [](Builder& b2, std::pair<Qubit, Qubit> p) {
          b2.gate_Z(p.second, p.first);
          b2.gate_S(p.first);
          return p;
        },
        std::pair{x, y});
    b.gate_V(pair.first);
    // The measure turns z into a bit, so the written program needs a bit register.
    Bit m = b.measure(z);
    (void)m;
    // The returned tuple carries the two qubits of the box.
    return std::tuple{pair.first, pair.second};
  };
  // The builder gives a dynamic circuit; erase_result drops its result and the static circuit is
  // collected into a BCircuit.
  return bcircuit_of_static_dbcircuit(
      errmsg_identity(),
      erase_result(encapsulate_dynamic(f, std::tuple{qubit, qubit, qubit}).second));
}

// Writing, reading back and writing again gives the same counts and the same text.
TEST(QasmWrite, RoundTripKeepsCountsAndText) {
  const BCircuit ours = sample_circuit();
  // The sample is written as OpenQASM text.
  const std::string written = qasm_of_bcircuit(ours);
  const BCircuit back = read(written);
  // The written text is printed on failure to show what was read.
  EXPECT_EQ(counts_text(back), counts_text(ours)) << written;
  // Written again, the program reads back to the same circuit.
  EXPECT_EQ(qasm_of_bcircuit(back), written);
  // The text written a second time also reads back to the same main gates.
  EXPECT_EQ(main_gates(read(qasm_of_bcircuit(back))), main_gates(back));
}

// Opaque gates, with no, one and several parameters, in the main circuit,
// under a bit's control and inside a definition, are declared and read back
// to the same circuit.
TEST(QasmWrite, OpaqueGatesAreDeclared) {
  // Opaque gates with no, one and three parameters, used in the main circuit, under a condition
  // and in a definition.
  const std::string program =
      "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n"
      "opaque magic a,b;\nopaque spin(theta) a;\nopaque warp(x,y,z) a,b,c;\n"
      "gate wrap a,b { magic b,a; spin(pi/4) a; }\n"
      "qreg q[3];\ncreg c[1];\n"
      "magic q[0],q[1];\nspin(0.5) q[2];\nwarp(1,2,3) q[2],q[0],q[1];\n"
      "measure q[0] -> c[0];\nif(c==1) spin(0.25) q[1];\nwrap q[1],q[2];\n";
  // Read with no include files beyond the built-in standard one.
  const BCircuit read_once = read(program);
  const std::string written = qasm_of_bcircuit(read_once);
  // The writer names arguments a0, a1 and parameters p0, p1 in order, whatever names the program
  // used.
  for (const char* declared : {"\nopaque magic a0,a1;\n", "\nopaque spin(p0) a0;\n",
                               "\nopaque warp(p0,p1,p2) a0,a1,a2;\n"})
    EXPECT_NE(written.find(declared), std::string::npos) << declared << "\n" << written;
  // Each is declared once, before the definition that uses it.
  EXPECT_EQ(written.find("opaque magic"), written.rfind("opaque magic")) << written;
  // wrap calls magic, so magic must be declared first for the written text to be read.
  EXPECT_LT(written.find("opaque magic"), written.find("gate wrap")) << written;
  const BCircuit back = read(written);
  // The text written back must read to the circuit read first, counts and main gates alike.
  EXPECT_EQ(counts_text(back), counts_text(read_once)) << written;
  EXPECT_EQ(main_gates(back), main_gates(read_once)) << written;
  EXPECT_EQ(qasm_of_bcircuit(back), written);
  std::ostringstream streamed;
  // The streamed writer, fed the same circuit as a stream, must write exactly the held writer's
  // text.
  write_qasm_dbcircuit(streamed, dbcircuit_of_bcircuit(read_once));
  EXPECT_EQ(streamed.str(), written);
}

// Subroutines that call each other name their cycle, as the gate count does.
TEST(QasmWrite, ACycleOfCallsIsNamed) {
  // The shared head of both bodies: controllable, one qubit input.
  const std::string body = "Controllable: yes\nInputs: 0:Qbit\n";
  // f calls g, and g calls f, a cycle through two subroutines.
  const BCircuit bc = bcircuit_of_ascii(
      "Inputs: 0:Qbit\nSubroutine[\"f\", shape \"Q\"] (0) -> (0)\nOutputs: 0:Qbit\n\n"
      "Subroutine: \"f\"\nShape: \"Q\"\n" + body +
      "QGate[\"H\"](0)\nSubroutine[\"g\", shape \"Q\"] (0) -> (0)\nOutputs: 0:Qbit\n\n"
      "Subroutine: \"g\"\nShape: \"Q\"\n" + body +
      "Subroutine[\"f\", shape \"Q\"] (0) -> (0)\nOutputs: 0:Qbit\n");
  // The message lists the cycle from f back to f, each subroutine with its shape.
  EXPECT_EQ(zemble::testing::error_message([&] { qasm_of_bcircuit(bc); }),
            "write_qasm: subroutine calls itself: f, shape Q -> g, shape Q -> f, shape Q");
}

// Gates with no OpenQASM 2 form are errors naming the gate and its place, and nothing is written
// before the error.
TEST(QasmWrite, WhatHasNoFormIsAnErrorAndWritesNothing) {
  // Outputs mirror inputs; wire_count is 4, so wires 0 to 3 lie within the circuit.
  auto circuit_of = [](std::vector<Gate> gates, Arity inputs) {
    BCircuit bc;
    bc.circuit.inputs = inputs;
    bc.circuit.gates = std::move(gates);
    bc.circuit.outputs = inputs;
    bc.circuit.wire_count = 4;
    return bc;
  };
  using zemble::testing::pos;
  // qubits has three qubit wires; mixed has one qubit and two bit wires.
  const Arity qubits{{0, Wiretype::Qbit}, {1, Wiretype::Qbit}, {2, Wiretype::Qbit}};
  const Arity mixed{{0, Wiretype::Qbit}, {1, Wiretype::Cbit}, {2, Wiretype::Cbit}};
  struct Case {
    BCircuit circuit;
    const char* message;
  };
  // The gate number counts from 1 in the main circuit, so an error on the second gate says "gate
  // 2".
  const Case cases[] = {
      // A gate no table knows is an opaque gate, unless an opaque gate
      // cannot say it: inverted, under a qubit control, with two shapes,
      // or a name that is not free.
      {circuit_of({QGate{"H", false, {0}, {}, {}, false},
                   QGate{"frob", true, {1}, {}, {}, false}},
                  qubits),
       "write_qasm: main circuit, gate 2: gate \"frob\" (inverted) on 1 targets with 0 "
       "qubit controls has no OpenQASM 2 form"},
      {circuit_of({QGate{"frob", false, {1}, {}, {pos(0)}, false}}, qubits),
       "write_qasm: main circuit, gate 1: gate \"frob\" on 1 targets with 1 qubit controls "
       "has no OpenQASM 2 form"},
      {circuit_of({QGate{"frob", false, {1}, {}, {}, false},
                   QGate{"frob", false, {0, 1}, {}, {}, false}},
                  qubits),
       "write_qasm: main circuit, gate 2: gate \"frob\" on 2 targets with 0 qubit controls "
       "has no OpenQASM 2 form"},
      {circuit_of({QGate{"c1", false, {1}, {}, {}, false}}, qubits),
       "write_qasm: main circuit, gate 1: gate \"c1\" on 1 targets with 0 qubit controls "
       "has no OpenQASM 2 form"},
      {circuit_of({QRot{"Frob(%)", false, 0.5, {1}, {}, {}, false}}, qubits),
       "write_qasm: main circuit, gate 1: rotation \"Frob(%)\" on 1 targets with 0 qubit "
       "controls has no OpenQASM 2 form"},
      {circuit_of({QGate{"H", false, {0}, {}, {pos(1), pos(2)}, false}}, qubits),
       "write_qasm: main circuit, gate 1: gate \"H\" on 1 targets with 2 qubit controls "
       "has no "
       "OpenQASM 2 form"},
      {circuit_of({QGate{"H", false, {0}, {1}, {}, false}}, qubits),
       "write_qasm: main circuit, gate 1: gate \"H\" with generalized controls has no "
       "OpenQASM "
       "2 form"},
      {circuit_of({QGate{"not", false, {0}, {}, {pos(1), pos(2)}, false}}, mixed),
       "write_qasm: main circuit, gate 1: gate \"not\" with more than one control on "
       "bits has "
       "no OpenQASM 2 form"},
      {circuit_of({CNot{1, {pos(2)}, false}}, mixed),
       "write_qasm: main circuit, gate 1: a classical not has no OpenQASM 2 form"},
      {circuit_of({QRot{"Rx(%)", false, 1.0, {0}, {}, {pos(1), pos(2)}, false}}, qubits),
       "write_qasm: main circuit, gate 1: rotation \"Rx(%)\" on 1 targets with 2 qubit "
       "controls has no OpenQASM 2 form"},
      {circuit_of({QGate{"u3(nan,0,0)", false, {0}, {}, {}, false}}, qubits),
       "write_qasm: main circuit, gate 1: gate \"u3(nan,0,0)\" with parameter NaN has no "
       "OpenQASM 2 form"},
      {circuit_of({QRot{"Rx(%)", false, -std::numeric_limits<double>::infinity(), {0}, {}, {}, false}}, qubits),
       "write_qasm: main circuit, gate 1: rotation \"Rx(%)\" with parameter -Infinity has no "
       "OpenQASM 2 form"},
      {circuit_of({QGate{"H", false, {0}, {}, {}, false}, QGate{"H", false, {-3}, {}, {}, false}},
                  qubits),
       "write_qasm: main circuit, gate 2: gate \"H\" on wire -3, outside the circuit's "
       "wires 0..3, has no OpenQASM 2 form"},
      {circuit_of({QGate{"not", false, {1}, {}, {pos(4)}, false}}, qubits),
       "write_qasm: main circuit, gate 1: gate \"not\" on wire 4, outside the circuit's "
       "wires 0..3, has no OpenQASM 2 form"},
  };
  // Each case is written held and streamed.
  for (const Case& c : cases) {
    // Held or streamed, the same error, and nothing is written.
    for (bool streamed : {false, true}) {
      std::ostringstream out;
      try {
        if (streamed) {
          write_qasm_dbcircuit(out, dbcircuit_of_bcircuit(c.circuit));
        } else {
          write_qasm(out, c.circuit);
        }
        // Reached only when writing succeeds.
        ADD_FAILURE() << "no error for " << c.message;
      } catch (const Error& e) {
        // The held and streamed writers must give the same message.
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      // An error must come before any output, so the stream stays empty both ways.
      EXPECT_EQ(out.str(), "") << (streamed ? "streamed" : "held");
    }
  }
}

// Declarations the writer cannot express are either written as plain comments or refused with an
// error.
TEST(QasmWrite, DeclarationsAReaderWouldRefuseAreNeverWritten) {
  // A declaration comment whose name is no identifier is an ordinary
  // comment; wires beyond a register's largest size are refused.
  BCircuit bc;
  bc.circuit.inputs = {{0, Wiretype::Qbit}};
  bc.circuit.outputs = bc.circuit.inputs;
  bc.circuit.wire_count = 1;
  // The name 1q starts with a digit and is no identifier, so this comment cannot declare a
  // register.
  bc.circuit.gates = {Comment{"qreg 1q[1]", false, {{0, "1q[0]"}}},
                      QGate{"H", false, {0}, {}, {}, false}};
  const std::string written = qasm_of_bcircuit(bc);
  // No register named 1q is declared; the comment is written as an ordinary one.
  EXPECT_EQ(written.find("\nqreg 1q"), std::string::npos) << written;
  // The written text still reads back, with the H counted.
  EXPECT_EQ(counts_text(read(written)), counts_text(bc));

  // 2^24 = 16777216 is the largest size a register may have; the single wire numbered 2^24 needs a
  // register of 16777217.
  const Wire far = std::int64_t{1} << 24;
  bc.circuit.inputs = {{far, Wiretype::Qbit}};
  bc.circuit.outputs = bc.circuit.inputs;
  bc.circuit.wire_count = far + 1;
  bc.circuit.gates = {QGate{"H", false, {far}, {}, {}, false}};
  // The error reports the wire range and both sizes.
  EXPECT_EQ(
      zemble::testing::error_message([&] { qasm_of_bcircuit(bc); }),
      "write_qasm: the circuit's wires 0..16777216 would need a register of 16777217 "
      "qubits, more than the 16777216 a register may hold");
}

// A definition named "c" and digits is written under a free name with the prefix "g_", and reads
// back the same.
TEST(QasmWrite, DefinitionNamesOfControlledGatesGetAPrefix) {
  // "c" and a digit are the standard file's controlled gates: a definition
  // of such a name is written under a free one (and the writer ends).
  const std::pair<const char*, const char*> cases[] = {
      {"c1", "gate g_c1 a"}, {"c7", "gate g_c7 a"}, {"c3x", "gate g_c3x a"},
      {"cx1", "gate cx1 a"}, {"C1", "gate g_C1 a"},
  };
  // Each name is defined with an empty U and applied once.
  for (const auto& [name, declared] : cases) {
    const BCircuit bc = read(std::string("OPENQASM 2.0;\ngate ") + name +
                             " a { U(0,0,0) a; }\nqreg q[1];\n" + name + " q[0];\n");
    const std::string written = qasm_of_bcircuit(bc);
    // cx1 keeps its name; c1, c7, c3x and C1 get the prefix.
    EXPECT_NE(written.find(declared), std::string::npos) << name << "\n" << written;
    // The counts read back must equal the counts of the circuit read first.
    EXPECT_EQ(counts_text(read(written)), counts_text(bc)) << name;
  }
}

// A negative control on a bit is a condition on 0; a negative control on a qubit is wrapped in x
// gates.
TEST(QasmWrite, ControlsOnBitsAndNegativeControls) {
  using zemble::testing::neg;
  using zemble::testing::pos;
  BCircuit bc;
  bc.circuit.inputs = {{0, Wiretype::Qbit}, {1, Wiretype::Qbit}};
  // Wire 1 is measured and conditions a not negatively, then becomes a qubit again through QInit,
  // and controls an H negatively.
  bc.circuit.gates = {QMeas{1}, QGate{"not", false, {0}, {}, {neg(1)}, false},
                      QInit{true, 1, false}, QGate{"H", false, {0}, {}, {neg(1)}, false}};
  bc.circuit.outputs = bc.circuit.inputs;
  bc.circuit.wire_count = 2;
  // The bit register is named c1 after its wire. The QInit is written as a reset then an x; the
  // negatively controlled H as ch between two x gates on its control.
  EXPECT_EQ(qasm_of_bcircuit(bc), header +
                                      "qreg q[2];\n"
                                      "creg c1[1];\n"
                                      "measure q[1] -> c1[0];\n"
                                      "if (c1 == 0) x q[0];\n"
                                      "reset q[1];\n"
                                      "x q[1];\n"
                                      "x q[1];\n"
                                      "ch q[1],q[0];\n"
                                      "x q[1];\n");
}

}  // namespace

namespace {

// Programs written the way the common toolkits export them, with the
// aggregated counts that their statements give.
TEST(QasmCorpus, CountsAgreeWithTheStatements) {
  // Each toolkit export is read from the test data folder and its aggregated counts compared.
  struct Case {
    const char* file;
    const char* counts;
  };
  const Case cases[] = {
      {"bell.qasm",
       "\"H, arity 1\": 1\n"
       "\"Meas\": 2\n"
       "\"not, arity 1\", controls 1: 1\n"},
      {"qft3.qasm",
       "\"H, arity 1\": 3\n"
       "\"Meas\": 3\n"
       "\"Rot(P(%),0.7853981633974483), arity 1\", controls 1: 1\n"
       "\"Rot(P(%),1.5707963267948966), arity 1\", controls 1: 2\n"
       "\"not, arity 1\": 2\n"
       "\"swap, arity 2\": 1\n"},
      // Three calls of a parameterized two-layer gate, a gate from an
      // included file, an opaque gate, a conditional x and a reset.
      {"definitions.qasm",
       "\"H, arity 1\": 3\n"
       "\"Init0\": 1\n"
       "\"Meas\": 4\n"
       "\"Rot(Rx(%),0.05), arity 1\": 2\n"
       "\"Rot(Rx(%),0.1), arity 1\": 3\n"
       "\"Rot(Rx(%),0.15), arity 1\": 1\n"
       "\"Rot(Ry(%),-0.1), arity 1\": 2\n"
       "\"Rot(Ry(%),-0.2), arity 1\": 3\n"
       "\"Rot(Ry(%),-0.3), arity 1\": 1\n"
       "\"Rot(mystery(%),1.5), arity 1\": 1\n"
       "\"Rot(rzz(%),0.1), arity 2\": 2\n"
       "\"Rot(rzz(%),0.2), arity 2\": 3\n"
       "\"Rot(rzz(%),0.3), arity 2\": 1\n"
       "\"Z, arity 1\", controls 1: 1\n"
       "\"not, arity 1\", controls 1: 1\n"
       "\"not, arity 1\", controls 2: 1\n"
       "\"u3(0.1,0.2,3.141592653589793), arity 1\": 2\n"
       "\"u3(0.3,0.2,3.141592653589793), arity 1\": 1\n"},
  };
  for (const Case& c : cases) {
    // The real path is used so that includes resolve beside the file.
    const std::string path = std::string(ZEMBLE_TEST_DATA) + "/qasm/" + c.file;
    // golden reads the file's text from the test data.
    const std::string text = zemble::testing::golden(std::string("qasm/") + c.file);
    // No reader is given, so included files are read from disk.
    const BCircuit bc = read_qasm(text, path);
    EXPECT_EQ(counts_text(bc), c.counts) << c.file;
    // What we write reads back to the same counts and the same program.
    const std::string written = qasm_of_bcircuit(bc);
    // read serves no include files, so the written text must stand alone, the standard include
    // apart.
    const BCircuit back = read(written);
    EXPECT_EQ(counts_text(back), c.counts) << written;
    // Writing what was read back gives the same text.
    EXPECT_EQ(qasm_of_bcircuit(back), written);
  }
}

}  // namespace

namespace {

// Programs of every statement, written back: the writing reads back to the
// same counts and depth, keeps the registers, and is stable.
TEST(QasmCorpus, WrittenProgramsReadBackToTheSameCircuit) {
  // Programs written back must keep their registers, conditions and resets by name.
  struct Case {
    const char* file;
    // Lines the written program must hold: its registers and conditions.
    std::vector<std::string> lines;
  };
  // Each line must appear whole in the written text.
  const Case cases[] = {
      {"roundtrip/teleport.qasm",
       {"qreg q[3];", "creg m[2];", "creg out[1];", "if (out == 1) h q[0];", "if (m == 3) y q[2];",
        "reset q[1];",
        "measure q[2] -> out[0];"}},
      {"roundtrip/syndrome.qasm",
       {"qreg data[3];", "qreg syn[2];", "creg s[2];", "creg d[3];", "if (s == 2) x data[2];",
        "reset syn[1];", "if (d == 5) h data[2];"}},
      {"bell.qasm", {"creg meas[2];", "barrier q;", "measure q[1] -> meas[1];"}},
  };
  // Each program is read from its file, then written.
  for (const Case& c : cases) {
    const std::string path = std::string(ZEMBLE_TEST_DATA) + "/qasm/" + c.file;
    const BCircuit bc = read_qasm(zemble::testing::golden(std::string("qasm/") + c.file), path);
    const std::string written = qasm_of_bcircuit(bc);
    for (const std::string& l : c.lines) {
      // The line is searched for with newlines on both sides, so only a whole line matches.
      EXPECT_NE(written.find("\n" + l + "\n"), std::string::npos) << l << "\n" << written;
    }
    const BCircuit back = read(written);
    EXPECT_EQ(counts_text(back), counts_text(bc)) << written;
    // The same depth means gates were not reordered across wires.
    EXPECT_EQ(depth_of_bcircuit(back), depth_of_bcircuit(bc)) << written;
    // As many wires: a measured qubit used again or reset is not a new one.
    EXPECT_EQ(back.circuit.wire_count, bc.circuit.wire_count) << written;
    // The text is stable: written again from the read-back circuit it does not change.
    EXPECT_EQ(qasm_of_bcircuit(back), written);
    // Written as the program is read again, without holding it: the same text.
    std::ostringstream streamed;
    // The checked stream of the original text is written as it comes, and must give the held
    // writer's text.
    write_qasm_dbcircuit(
        streamed, qasm_dbcircuit(zemble::testing::golden(std::string("qasm/") + c.file), path));
    EXPECT_EQ(streamed.str(), written);
  }
}

// The streamed writer looks up to three gates ahead and finds register
// declarations anywhere: gates that end a stream in the middle of such a
// look-ahead, and a declaration after the gates that use its register, are
// written as the held circuit is.
TEST(QasmWrite, StreamedWritingEqualsHeldWriting) {
  // A defined gate, measures, a qubit used again after its measure, a condition and a reset, in
  // the main circuit.
  const std::string program =
      "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n"
      "gate twist(a) p, r { rz(a) p; cx p, r; }\n"
      "qreg q[2];\ncreg c[2];\n"
      "h q[0];\ntwist(0.5) q[0], q[1];\nmeasure q[0] -> c[0];\nh q[0];\n"
      "if (c == 1) x q[1];\nreset q[1];\ntwist(0.25) q[1], q[0];\nmeasure q -> c;\n";
  // The circuit read is the first of the two written below.
  const BCircuit read_back = read(program);
  // The same circuit with its bit register declared at the end, after the
  // labels that name its elements.
  BCircuit moved = read_back;
  // The comment declaring c is split from the other gates, to move it to the end.
  std::vector<Gate> declarations, rest;
  for (Gate& g : moved.circuit.gates) {
    const auto* c = std::get_if<Comment>(&g);
    (c && c->text == "creg c[2]" ? declarations : rest).push_back(std::move(g));
  }
  // Exactly one comment declares c; if not, the test stops here.
  ASSERT_EQ(declarations.size(), 1u);
  // The declaration goes after every gate, including the labels naming c's elements.
  rest.insert(rest.end(), declarations.begin(), declarations.end());
  moved.circuit.gates = std::move(rest);
  // Both the circuit as read and the one with its declaration moved are written in every prefix.
  for (const BCircuit& bc : {read_back, moved}) {
    const std::string held = qasm_of_bcircuit(bc);
    // Every prefix of the main circuit, so that the stream ends at every
    // point of the writer's look-ahead.
    for (std::size_t n = 0; n <= bc.circuit.gates.size(); ++n) {
      // A copy cut to its first n gates, so every cut of the look-ahead is tried, from none to
      // all.
      BCircuit prefix = bc;
      prefix.circuit.gates.resize(n);
      std::string expected;
      // An error from the held writer becomes the expected text, so both writers must fail alike.
      try {
        expected = qasm_of_bcircuit(prefix);
      } catch (const Error& e) {
        expected = std::string("error: ") + e.what();
      }
      std::ostringstream out;
      // The streamed writer's error is appended to what it wrote, which must then equal the held
      // text.
      try {
        write_qasm_dbcircuit(out, dbcircuit_of_bcircuit(prefix));
      } catch (const Error& e) {
        out << "error: " << e.what();
      }
      // The number of gates kept is printed with any failure.
      EXPECT_EQ(out.str(), expected) << n << " gates";
    }
    // The condition on c must be written in both orders of the declaration.
    EXPECT_NE(held.find("if (c == 1) x q[1];"), std::string::npos) << held;
  }
}

}  // namespace
