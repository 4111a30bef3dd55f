/*
 * Checks the ASCII circuit reader against golden text, single gate lines, quoted-text escapes,
 * number forms and exact error messages, and also runs a seeded round-trip property over random
 * circuits. Both readers are exercised side by side: read_ascii_document and bcircuit_of_ascii
 * hold the whole document, while ascii_dbcircuit gives a stream whose gates and definitions a
 * Recorder collects. error_of runs both readers on each document and requires the same message
 * from each. RandomCircuits builds circuits that pass WireCheck. The property test then prints
 * each one, reads it, prints it again, streams it twice and compares wire counts and gate-count
 * reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/core/validate.hpp"
#include "zemble/printing/gatecount.hpp"

using namespace zemble;

namespace {

// Reads in binary mode so that line ends reach the reader byte for byte. On a missing file the
// EXPECT fails with the path shown but the test goes on, and the result is an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The main circuit of a one-circuit document made of an "Inputs:" line and
// the given gate lines.
Circuit read_gates(const std::string& inputs, const std::string& lines) {
  // Each gate line must already end in "\n", since "Outputs: none" is appended directly after it,
  // and the trailing empty line closes the section. Only the main circuit of the result is
  // returned.
  return bcircuit_of_ascii("Inputs: " + inputs + "\n" + lines + "Outputs: none\n\n")
      .circuit;
}

// The error of reading a document; the streamed reader must give the same.
std::string error_of(std::string_view doc, const ErrMsgFn& e = errmsg_identity()) {
  // Runs one reader and turns the Error it throws into its message. A clean read gives "(no
  // error)", which no message below equals. Exceptions other than Error are not caught and fail
  // the test.
  const auto error = [&](auto read) -> std::string {
    try {
      read();
    } catch (const Error& err) {
      return err.what();
    }
    return "(no error)";
  };
  // The held reader's message is the one returned; the streamed reader is only compared against
  // it.
  const std::string held = error([&] { read_ascii_document(doc, e); });
  // Only the construction by ascii_dbcircuit is run here, never stream(). So the streamed reader
  // must raise each error while the stream is being built, with the same line number and text as
  // the held reader.
  EXPECT_EQ(error([&] { ascii_dbcircuit(doc, e); }), held) << "streamed: " << doc;
  return held;
}

// Everything a stream hands over, in order.
struct Recorder : ReadWriteConsumer {
  // Every gate the stream writes, in order of writing.
  std::vector<Gate> gates;
  // Definitions in the order the stream hands them over, which
  // StreamDefinesSectionsInDocumentOrder checks against the document's section order.
  std::vector<std::pair<BoxId, SharedSubroutine>> definitions;
  void write(const Gate& g) override { gates.push_back(g); }
  // The documents streamed here hold no reads, so any call to read fails the test through the
  // thrown Error.
  bool read(Wire) override { throw Error("no reads expected"); }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    definitions.emplace_back(id, def);
  }
};

TEST(AsciiReader, GoldenDocumentPrintsBackByteForByte) {
  // ZEMBLE_TEST_DATA names the directory of the data files; the golden file must already be in the
  // printer's exact form for the byte comparison below.
  const std::string doc = read_file(ZEMBLE_TEST_DATA "/reader_document.txt");
  const AsciiDocument read = read_ascii_document(doc);
  // Reading and printing again must reproduce every byte, including blank lines, section order and
  // escapes.
  EXPECT_EQ(ascii_of_bcircuit(read.circuit), doc);

  const Circuit& main = read.circuit.circuit;
  // Wire 9 is the largest wire that a line of the main circuit mentions.
  EXPECT_EQ(main.wire_count, 10);
  // The empty line is a trace gate without wires.
  ASSERT_GT(main.gates.size(), 18u);
  // A trace gate is a QGate named "trace" with no wires, no controls, not inverted and without
  // nocontrol.
  EXPECT_EQ(main.gates[18], Gate(QGate{"trace", false, {}, {}, {}, false}));

  ASSERT_EQ(read.section_order.size(), 3u);
  // The name and shape literals are split so that the digit 1 is not swallowed into the preceding
  // hex escape, because C++ hex escapes run on through every hex digit that follows.
  const BoxId h{"h\x0EH",
                "\xCE\xBB"
                "1"};
  // section_order keeps the order in which sections appear in the document; h is the third entry.
  EXPECT_EQ(read.section_order[2], h);
  const TypedSubroutine& def = *read.circuit.subroutines.at(h);
  EXPECT_EQ(def.controllable, ControllableFlag::NoCtl);
  // A definition's input_shape is the shape string of the BoxId it is stored under.
  EXPECT_EQ(def.input_shape, h.shape);
  EXPECT_EQ(def.body.circuit.wire_count, 1);
  // Output arity is keyed by wire number: body wire 0 leaves as a Cbit.
  EXPECT_EQ(def.body.circuit.outputs, (Arity{{0, Wiretype::Cbit}}));
}

// inputs is the text after "Inputs: " that makes every wire the line uses live and of the right
// kind; line is one gate line without its line end; gate is the record it must give.
struct GateCase {
  const char* inputs;
  const char* line;
  Gate gate;
};

TEST(AsciiReader, GateLinesGiveTheirRecords) {
  // Trailing "*" sets the inverse flag. "; [..]" fills the second wire list, and "with nocontrol"
  // sets the last flag. In controls, "+" stores true and "-" stores false. The "c" suffix marks a
  // bit-wire control and is not stored, so "+3c" gives {3, true}. Gates that create their target,
  // such as CGate(6,3,5) or QInit0(7), do not list that target among the inputs. CGate* becomes
  // CGateInv, and the empty line becomes the trace gate.
  const GateCase cases[] = {
      {"0:Qbit, 1:Qbit, 2:Qbit", "QGate[\"not\"](2) with controls=[+0, -1]",
       QGate{"not", false, {2}, {}, {{0, true}, {1, false}}, false}},
      {"0:Qbit", "QGate[\"S\"]*(0)", QGate{"S", true, {0}, {}, {}, false}},
      {"none", "QGate[\"V\"]()", QGate{"V", false, {}, {}, {}, false}},
      {"0:Qbit, 1:Qbit, 2:Qbit, 7:Qbit", "QGate[\"V\"](0,7); [1,2] with nocontrol",
       QGate{"V", false, {0, 7}, {1, 2}, {}, true}},
      {"0:Qbit, 3:Cbit", "QRot[\"R\",0.25]*(0) with controls=[+3c]",
       QRot{"R", true, 0.25, {0}, {}, {{3, true}}, false}},
      {"1:Qbit, 4:Qbit", "QRot[\"exp\",-2.5e300](1); [4] with nocontrol",
       QRot{"exp", false, -2.5e300, {1}, {4}, {}, true}},
      {"1:Qbit",
       "GPhase() with t=0.5 with controls=[+1] with nocontrol with anchors=[0, 2]",
       GPhase{0.5, {0, 2}, {{1, true}}, true}},
      {"none", "GPhase() with t=1.0e-2", GPhase{0.01, {}, {}, false}},
      {"3:Cbit, 4:Qbit, 5:Cbit", "CNot(5) with controls=[+3c, -4]",
       CNot{5, {{3, true}, {4, false}}, false}},
      {"3:Cbit, 5:Cbit", "CGate[\"and\"](6,3,5)", CGate{"and", 6, {3, 5}, false}},
      {"3:Cbit, 5:Cbit, 6:Cbit", "CGate[\"and\"]*(6,3,5) with nocontrol",
       CGateInv{"and", 6, {3, 5}, true}},
      {"none", "CGate[\"zero\"](6)", CGate{"zero", 6, {}, false}},
      {"0:Qbit, 3:Cbit, 5:Cbit", "CSwap(3,5) with controls=[-0]",
       CSwap{3, 5, {{0, false}}, false}},
      {"3:Cbit", "QPrep(3) with nocontrol", QPrep{3, true}},
      {"1:Qbit", "QUnprep(1)", QUnprep{1, false}},
      {"none", "QInit0(7)", QInit{false, 7, false}},
      {"none", "CInit1(8) with nocontrol", CInit{true, 8, true}},
      {"7:Qbit", "QTerm1(7)", QTerm{true, 7, false}},
      {"8:Cbit", "CTerm0(8)", CTerm{false, 8, false}},
      {"2:Qbit", "QMeas(2)", QMeas{2}},
      {"2:Qbit", "QDiscard(2)", QDiscard{2}},
      {"3:Cbit", "CDiscard(3)", CDiscard{3}},
      {"3:Cbit", "DTerm1(3)", DTerm{true, 3}},
      {"none", "Comment[\"c\"](0:\"x\", 1:\"y\")",
       Comment{"c", false, {{0, "x"}, {1, "y"}}}},
      {"none", "Comment[\"\"]*()", Comment{"", true, {}}},
      // A negative wire behind a sign, as the printer writes it.
      {"-3:Qbit, -2:Qbit, -1:Qbit", "QGate[\"H\"](-1) with controls=[+-2, --3]",
       QGate{"H", false, {-1}, {}, {{-2, true}, {-3, false}}, false}},
      {"none", "", QGate{"trace", false, {}, {}, {}, false}},
  };
  for (const auto& c : cases) {
    // Each line is read in a fresh document, so no wire state carries over between cases.
    const Circuit circuit = read_gates(c.inputs, std::string(c.line) + "\n");
    // Exactly one record per line; the empty line must also give one gate rather than none.
    ASSERT_EQ(circuit.gates.size(), 1u) << c.line;
    EXPECT_EQ(circuit.gates[0], c.gate) << c.line;
  }
}

TEST(AsciiReader, QuotedTextDecodesEveryEscape) {
  // "\&" is an empty escape. It ends a decimal escape before a digit, as in "\955\&1", and keeps
  // "\SO" apart from a following H that would otherwise make "\SOH". So "\65\&\&B" gives the two
  // characters "AB". Decimal escapes give the code point in UTF-8, and bytes at or above 128 may
  // also appear as themselves.
  const std::pair<const char*, std::string> cases[] = {
      {R"("\SOH")", std::string("\x01")},
      {R"("\SO\&H")", std::string("\x0EH")},
      {R"("\SO\SI")", std::string("\x0E\x0F")},
      {R"("\NUL\DEL")", std::string("\0\x7F", 2)},
      {R"("\a\b\t\n\v\f\r")", std::string("\a\b\t\n\v\f\r")},
      {R"("\ESC\EM\US\DC4\NAK")", std::string("\x1B\x19\x1F\x14\x15")},
      {R"("\"\\'")", std::string("\"\\'")},
      {R"("\955\&1")", std::string("\xCE\xBB"
                                   "1")},
      {R"("\955")", std::string("\xCE\xBB")},
      {R"("\1114111")", std::string("\xF4\x8F\xBF\xBF")},
      {R"("\65\&\&B")", std::string("AB")},
      // Characters above 127 written as themselves.
      {"\"\xCE\xBB\"", std::string("\xCE\xBB")},
      {R"("")", std::string()},
  };
  for (const auto& [quoted, text] : cases) {
    // The quoted text is put in the comment's name position, with an empty label list.
    const Circuit c = read_gates("none", std::string("Comment[") + quoted + "]()\n");
    ASSERT_EQ(c.gates.size(), 1u) << quoted;
    // std::get throws bad_variant_access if the record is not a Comment, which fails the case.
    EXPECT_EQ(std::get<Comment>(c.gates[0]).text, text) << quoted;
  }
}

TEST(AsciiReader, NumbersReadBackExactly) {
  // Every accepted number has a decimal point or an exponent, for example "1.0e7" and "9999999.0".
  // The cases cover the smallest subnormal, the largest finite double, negative zero, and the sum
  // 0.1 + 0.2, which needs 17 significant digits to read back exactly.
  const std::pair<const char*, double> cases[] = {
      {"0.0", 0.0},
      {"-0.0", -0.0},
      {"1.0e7", 1e7},
      {"9999999.0", 9999999.0},
      {"-1.25e-2", -0.0125},
      {"0.30000000000000004", 0.1 + 0.2},
      {"5.0e-324", 5e-324},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
  };
  for (const auto& [text, x] : cases) {
    const Circuit c = read_gates("none", std::string("GPhase() with t=") + text + "\n");
    // at(0) throws if the line gave no gate, instead of indexing past the end.
    const double t = std::get<GPhase>(c.gates.at(0)).t;
    // Bit patterns, so that -0.0 differs from 0.0.
    EXPECT_EQ(std::memcmp(&t, &x, sizeof t), 0) << text;
  }
}

TEST(AsciiReader, ParametersThatAreNotFiniteNumbersAreRefused) {
  // The num form writes NaN and the infinities, but no gate means anything
  // with them: the reader refuses them on their line.
  const std::pair<const char*, const char*> cases[] = {
      {"GPhase() with t=NaN", "\"NaN\""},
      {"GPhase() with t=-Infinity", "\"-Infinity\""},
      {"QRot[\"R\",Infinity](0)", "\"Infinity](0)\""},
      {"QRot[\"R\",-NaN](0)", "\"-NaN](0)\""},
      {"QRot[\"R\",1.0e309](0)", "\"1.0e309](0)\""},
  };
  for (const auto& [line, found] : cases) {
    EXPECT_EQ(error_of(std::string("Inputs: 0:Qbit\n") + line + "\nOutputs: 0:Qbit\n"),
              std::string("2: expected a finite number (such as 0.5 or 1.0e-2), found ") +
                  found)
        << line;
  }
}

TEST(AsciiReader, CallTakesAritiesAndControllabilityFromTheSectionByPosition) {
  // The section lists its inputs out of ascending order: the call's first
  // input wire gets the kind of the section's first listed wire.
  const std::string doc =
      "Inputs: 5:Cbit, 6:Qbit\n"
      "Subroutine[\"g\", shape \"s\"] (5,6) -> (7,8)\n"
      "QGate[\"X\"](8) with controls=[+7c]\n"
      "Outputs: 7:Cbit, 8:Qbit\n"
      "\n"
      "Subroutine: \"g\"\n"
      "Shape: \"s\"\n"
      "Controllable: classically\n"
      "Inputs: 1:Cbit, 0:Qbit\n"
      "QMeas(0)\n"
      "QPrep(1)\n"
      "Outputs: 0:Cbit, 1:Qbit\n"
      "\n";
  // Inside the body, QMeas(0) turns qubit 0 into a bit and QPrep(1) turns bit 1 into a qubit,
  // matching the section's outputs 0:Cbit and 1:Qbit.
  const BCircuit bc = bcircuit_of_ascii(doc);
  const auto& call = std::get<Subroutine>(bc.circuit.gates.at(0));
  // Pairing is by position. Call input 5 meets listed 1:Cbit and so becomes Cbit, and call input 6
  // meets 0:Qbit and becomes Qbit; outputs 7 and 8 meet 0:Cbit and 1:Qbit.
  EXPECT_EQ(call->input_arity, (Arity{{5, Wiretype::Cbit}, {6, Wiretype::Qbit}}));
  EXPECT_EQ(call->output_arity, (Arity{{7, Wiretype::Cbit}, {8, Wiretype::Qbit}}));
  // "Controllable: classically" maps to OnlyClassicalCtl.
  EXPECT_EQ(call->controllable, ControllableFlag::OnlyClassicalCtl);
  const OCircuit& body = bc.subroutines.begin()->second->body;
  // input_wires keeps the listed order {1, 0} rather than sorting it, which is what makes the
  // printed text below identical.
  EXPECT_EQ(body.input_wires, (std::vector<Wire>{1, 0}));
  EXPECT_EQ(body.output_wires, (std::vector<Wire>{0, 1}));
  // The section's own order is printed back.
  EXPECT_EQ(ascii_of_bcircuit(bc), doc);
}

TEST(AsciiReader, WireCountIsOneMoreThanTheLargestWireMentioned) {
  // Gates without wires, such as a comment with no labels or the trace line, add nothing, so an
  // empty main circuit counts 0. Anchors, comment labels, controls and the second wire list all
  // raise the count, for example anchors [0, 11] give 12. A negative wire such as -4 leaves the
  // count at 0.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"Inputs: none\nOutputs: none\n", 0},
      {"Inputs: none\nComment[\"x\"]()\n\nOutputs: none\n", 0},
      {"Inputs: 2:Qbit\nOutputs: none\n", 3},
      {"Inputs: none\nCInit0(4)\nOutputs: 4:Cbit\n", 5},
      {"Inputs: 0:Qbit, 7:Qbit\nQGate[\"X\"](0) with controls=[+7]\nOutputs: none\n", 8},
      {"Inputs: 0:Qbit, 6:Qbit\nQGate[\"X\"](0); [6]\nOutputs: none\n", 7},
      {"Inputs: none\nGPhase() with t=1.0 with anchors=[0, 11]\nOutputs: none\n", 12},
      {"Inputs: none\nComment[\"x\"](3:\"a\")\nOutputs: none\n", 4},
      {"Inputs: 1:Cbit, 9:Cbit\nCGate[\"x\"](0,1,9)\nOutputs: none\n", 10},
      {"Inputs: none\nQInit0(-4)\nOutputs: none\n", 0},
  };
  for (const auto& [doc, count] : cases)
    EXPECT_EQ(bcircuit_of_ascii(doc).circuit.wire_count, count) << doc;
}

// A stream that measures a qubit, reads it twice, calls a subroutine and
// ends; the gates it writes.
std::vector<Gate> transcript_gates() {
  // The same five gates both drive the dynamic run and are the expected result of reading its
  // transcript back; the trace record stands between the two reads.
  return {QGate{"H", false, {0}, {}, {}, false}, QMeas{0},
          QGate{"trace", false, {}, {}, {}, false},
          QGate{"not", false, {1}, {}, {{0, true}}, false},
          SubroutineCall{{"g", "Q"},
                         false,
                         {1},
                         {{1, Wiretype::Qbit}},
                         {1},
                         {{1, Wiretype::Qbit}},
                         {},
                         false,
                         ControllableFlag::AllCtl,
                         {}}};
}

TEST(AsciiReader, TranscriptOfADynamicRunReadsBack) {
  const std::vector<Gate> gates = transcript_gates();
  // Definition of subroutine ("g", "Q"): one qubit in, X on it, the same qubit out, one wire.
  TypedSubroutine g;
  g.input_shape = "Q";
  g.body = ocircuit_of_circuit(Circuit{{{0, Wiretype::Qbit}},
                                       {QGate{"X", false, {0}, {}, {}, false}},
                                       {{0, Wiretype::Qbit}},
                                       1});
  // Inputs are qubits 0 and 1. After QMeas, wire 0 is a bit, which is what the two reads of wire 0
  // require. The result gives wire 0 as Cbit and wire 1 as Qbit with a wire count of 2.
  DBCircuit<Unit> dyn{
      {{0, Wiretype::Qbit}, {1, Wiretype::Qbit}}, [&](ReadWriteConsumer& k) {
        k.write(gates[0]);
        k.write(gates[1]);
        k.read(0);
        k.write(gates[2]);
        k.read(0);
        k.write(gates[3]);
        // The definition is handed to the consumer before the call gate that uses it is written.
        k.subroutine({"g", "Q"}, g);
        k.write(gates[4]);
        return DBResult<Unit>{{{0, Wiretype::Cbit}, {1, Wiretype::Qbit}}, 2, Unit{}};
      }};
  std::ostringstream out;
  // Supplies the values that the printer takes from input for the two reads of wire 0.
  std::istringstream in("1 x\n0\n");
  print_dbcircuit_ascii(errmsg_identity(), dyn, out, in);
  // The printed transcript records each read as a "#" line, which the reader treats as a comment.
  ASSERT_NE(out.str().find("# Value of wire 0: "), std::string::npos) << out.str();

  // Reading the transcript must skip those "#" lines and still find the section of g.
  const BCircuit read = bcircuit_of_ascii(out.str());
  // The reads leave no gates behind: only the five written gates come back, in order.
  EXPECT_EQ(read.circuit.gates, gates);
  EXPECT_EQ(read.subroutines.at({"g", "Q"})->body, g.body);
}

TEST(AsciiReader, StreamDefinesSectionsInDocumentOrder) {
  // Sections in an order of the user's choice, not ascending.
  const std::string doc =
      "Inputs: 0:Qbit\n"
      "Subroutine[\"a\", shape \"\"] (0) -> (0)\n"
      "Outputs: 0:Qbit\n"
      "\n"
      "Subroutine: \"b\"\nShape: \"\"\nControllable: no\nInputs: none\nOutputs: none\n"
      "\n"
      "Subroutine: \"a\"\nShape: \"\"\nControllable: yes\nInputs: 0:Qbit\n"
      "Subroutine[\"b\", shape \"\"] ()()\nOutputs: 0:Qbit\n";
  // One stream built from the held document and one built directly from the text; both must behave
  // alike.
  const std::pair<const char*, DBCircuit<Unit>> streams[] = {
      {"held", dbcircuit_of_ascii_document(read_ascii_document(doc))},
      {"streamed", ascii_dbcircuit(doc)},
  };
  for (const auto& [name, dbc] : streams) {
    Recorder recorder;
    // Running the stream hands over every definition and every main gate, then returns the outputs
    // and the wire count.
    const DBResult<Unit> result = dbc.stream(recorder);
    ASSERT_EQ(recorder.definitions.size(), 2u) << name;
    // Definitions arrive in document order, b then a, not in call order or sorted order.
    EXPECT_EQ(recorder.definitions[0].first.name, "b") << name;
    EXPECT_EQ(recorder.definitions[1].first.name, "a") << name;
    ASSERT_EQ(recorder.gates.size(), 1u) << name;
    // Only the main circuit's single call is written as a gate; the section bodies are not written
    // as gates here.
    EXPECT_STREQ(gate_kind_name(recorder.gates[0]), "Subroutine") << name;
    EXPECT_EQ(result.outputs, (Arity{{0, Wiretype::Qbit}})) << name;
    EXPECT_EQ(result.wire_count, 1) << name;
    EXPECT_EQ(dbc.inputs, (Arity{{0, Wiretype::Qbit}})) << name;
  }
}

TEST(AsciiReader, MalformedDocumentsNameTheLineAndWhatWasExpected) {
  const std::string sub_g =
      "\nSubroutine: \"g\"\nShape: \"Q\"\nControllable: yes\nInputs: 0:Qbit\n"
      "Outputs: 0:Qbit\n";
  const std::pair<std::string, const char*> cases[] = {
      {"", "1: expected \"Inputs: \", found end of document"},
      {"Inputs: 0:Qbit\nQGate[\"H\"](0)\n",
       "3: expected a gate line or \"Outputs: \", found end of document"},
      {"Inputs: 0:Qbit\nQGat[\"H\"](0)\nOutputs: none\n",
       "2: expected a gate line or \"Outputs: \", found \"QGat[\\\"H\\\"](0)\""},
      {"Inputs: none\nQMeas(0)\n\nSubroutine: \"g\"\n",
       "4: expected a gate line or \"Outputs: \", found \"Subroutine: \\\"g\\\"\""},
      {"Inputs: 0:Qbit\nQGate[\"H\"](0) x\nOutputs: none\n",
       "2: expected end of line, found \" x\""},
      {"Inputs: 0:Qbit\nQGate[\"H\"](0)\r \rx\nOutputs: none\n",
       "2: expected end of line, found \"\\r \\rx\""},
      {"Inputs: 0:Qbit, 0:Cbit\nOutputs: none\n",
       "1: expected each wire listed once, found \"0:Cbit\""},
      {"Inputs: 0:Qubit\nOutputs: none\n",
       "1: expected \"Qbit\" or \"Cbit\", found \"Qubit\""},
      {"Inputs: none\nQInit2(0)\nOutputs: none\n",
       "2: expected \"0\" or \"1\", found \"2(0)\""},
      {"Inputs: none\nQGate[\"H\"](9223372036854775807)\nOutputs: none\n",
       "2: expected a wire number (an integer below 9223372036854775807), found "
       "\"9223372036854775807)\""},
      {"Inputs: none\nGPhase() with t=1\nOutputs: none\n",
       "2: expected a finite number (such as 0.5 or 1.0e-2), found \"1\""},
      {"Inputs: none\nComment[\"\\q\"]()\nOutputs: none\n",
       "2: expected an escape of a quoted text (such as \\\", \\n, \\NUL, \\955, \\&), "
       "found \"\\\\q\\\"]()\""},
      {"Inputs: none\nComment[\"\\55296\"]()\nOutputs: none\n",
       "2: expected a numeric escape of a Unicode character (at most 1114111, no "
       "surrogate), found \"\\\\55296\\\"]()\""},
      {"Inputs: none\nComment[\"abc\nOutputs: none\n",
       "2: expected the closing \" of a quoted text, found end of line"},
      {"Inputs: none\nComment[\"a\tb\"]()\nOutputs: none\n",
       "2: expected a character of a quoted text or an escape, found \"\\tb\\\"]()\""},
      // The rest of a long line is cut in the message.
      {"Inputs: none\nQGate[\"H\"](0) with controls=[+1] with nocontrol with anchors\n"
       "Outputs: none\n",
       "2: expected end of line, found \" with anchors\""},
      {"Inputs: none\nQGate[\"H\"](0) with controls=[+1] with nocontrol; and more text "
       "that goes on and on\nOutputs: none\n",
       "2: expected end of line, found \"; and more text that goes on and\"..."},
      // Control marks against the tracked wire kinds.
      {"Inputs: 0:Qbit, 1:Qbit\nQMeas(0)\nQGate[\"X\"](1) with controls=[+0]\n"
       "Outputs: none\n",
       "3: expected the control \"+0c\" (wire 0 is a bit wire at this point), found "
       "\"+0\""},
      {"Inputs: 0:Qbit, 1:Qbit\nQGate[\"X\"](1) with controls=[-0c]\nOutputs: none\n",
       "2: expected the control \"-0\" (wire 0 is not a bit wire at this point), found "
       "\"-0c\""},
      {"Inputs: 1:Cbit, 5:Qbit\nCNot(1) with controls=[+5c]\nOutputs: none\n",
       "2: expected the control \"+5\" (wire 5 is not a bit wire at this point), found "
       "\"+5c\""},
      // Subroutine calls and sections.
      {"Inputs: 0:Qbit\nSubroutine[\"h\", shape \"Q\"] (0) -> (0)\nOutputs: 0:Qbit\n" +
           sub_g,
       "2: expected a section in this document for the called subroutine \"h\", shape "
       "\"Q\", found none"},
      {"Inputs: 0:Qbit\nSubroutine[\"g\", shape \"Q\"] (0,1) -> (0)\nOutputs: 0:Qbit\n" +
           sub_g,
       "2: expected 1 input wires in the call of \"g\", shape \"Q\" (as its section at "
       "line 5 lists), found 2"},
      {"Inputs: 0:Qbit\nSubroutine[\"g\", shape \"Q\"] (0)()\nOutputs: 0:Qbit\n" + sub_g,
       "2: expected 1 output wires in the call of \"g\", shape \"Q\" (as its section at "
       "line 5 lists), found 0"},
      {"Inputs: none\nOutputs: none\n" + sub_g + sub_g,
       "10: expected one section per subroutine, found a second section of \"g\", shape "
       "\"Q\" (the first is at line 4)"},
      {"Inputs: none\nOutputs: none\n\nSubroutine: \"g\"\nShape: \"Q\"\nControllable: "
       "maybe\n",
       "6: expected \"no\", \"yes\" or \"classically\", found \"maybe\""},
      {"Inputs: none\nOutputs: none\n\nSubroutine: \"g\"\n",
       "5: expected \"Shape: \", found end of document"},
      {"Inputs: none\nOutputs: none\n\nInputs: none\n",
       "4: expected \"Subroutine: \", found \"Inputs: none\""},
      // Not UTF-8: rejected at the line of the first invalid byte, before any
      // other check.
      {"Inputs: none\nQGate[\"\xCE\"](0)\nGarbage\n\xFF\n",
       "2: expected UTF-8 text, found the byte 0xCE that does not start a UTF-8 "
       "character"},
      {"Inputs: none\n\n\n\xED\xA0\x80\n",
       "4: expected UTF-8 text, found the byte 0xED that does not start a UTF-8 "
       "character"},
  };
  // Each document goes through error_of, so the streamed reader must give every message too.
  for (const auto& [doc, message] : cases) EXPECT_EQ(error_of(doc), message) << doc;
}

TEST(AsciiReader, ImpossibleCircuitsAreRejectedAtTheirLine) {
  // Section g with shape "QQ" takes and gives back two qubits; the call case below passes wire 0
  // twice.
  const std::string sub_g =
      "\nSubroutine: \"g\"\nShape: \"QQ\"\nControllable: yes\nInputs: 0:Qbit, 1:Qbit\n"
      "Outputs: 0:Qbit, 1:Qbit\n";
  const std::pair<std::string, const char*> cases[] = {
      {"Inputs: 0:Qbit\nQGate[\"H\"](1)\nOutputs: 0:Qbit\n",
       "2: expected a live wire, found wire 1, which was never created"},
      {"Inputs: 0:Qbit\nQTerm0(0)\nQGate[\"H\"](0)\nOutputs: none\n",
       "3: expected a live wire, found wire 0, which has ended"},
      {"Inputs: 0:Cbit\nQGate[\"H\"](0)\nOutputs: 0:Cbit\n",
       "2: expected a qubit wire, found wire 0, a bit wire"},
      {"Inputs: 0:Qbit\nQMeas(0)\nQRot[\"R\",0.5](0)\nOutputs: 0:Cbit\n",
       "3: expected a qubit wire, found wire 0, a bit wire"},
      {"Inputs: 0:Qbit\nCNot(0)\nOutputs: 0:Qbit\n",
       "2: expected a bit wire, found wire 0, a qubit wire"},
      {"Inputs: 0:Qbit\nQInit0(0)\nOutputs: 0:Qbit\n",
       "2: expected a wire that is not alive, found wire 0, which is alive"},
      {"Inputs: 0:Cbit, 1:Cbit\nCGate[\"and\"](1,0,0)\nOutputs: 0:Cbit, 1:Cbit\n",
       "2: expected a wire that is not alive, found wire 1, which is alive"},
      {"Inputs: 0:Qbit\nQGate[\"X\"](0) with controls=[+0]\nOutputs: 0:Qbit\n",
       "2: expected controls on wires that the gate does not act on, found a control on "
       "wire 0, which it acts on"},
      {"Inputs: 0:Qbit\nQGate[\"X\"](0) with controls=[+3]\nOutputs: 0:Qbit\n",
       "2: expected a live wire, found wire 3, which was never created"},
      {"Inputs: 0:Qbit, 1:Qbit\nQGate[\"swap\"](1,1)\nOutputs: 0:Qbit, 1:Qbit\n",
       "2: expected distinct wires, found wire 1 twice"},
      {"Inputs: 0:Qbit, 1:Qbit\nSubroutine[\"g\", shape \"QQ\"] (0,0) -> (0,1)\n"
       "Outputs: 0:Qbit, 1:Qbit\n" +
           sub_g,
       "2: expected distinct wires, found wire 0 twice"},
      {"Inputs: 0:Qbit, 1:Qbit\nQGate[\"X\"](1) with controls=[+0, -0]\n"
       "Outputs: 0:Qbit, 1:Qbit\n",
       "2: expected one sign of control per wire, found wire 0 controlled with both "
       "signs"},
      // A repeated call runs its body again on the body's outputs.
      {"Inputs: 0:Qbit\nSubroutine(x3)[\"m\", shape \"Q\"] (0) -> (0,1)\n"
       "Outputs: 0:Qbit, 1:Qbit\n\nSubroutine: \"m\"\nShape: \"Q\"\nControllable: yes\n"
       "Inputs: 0:Qbit\nQInit0(1)\nOutputs: 0:Qbit, 1:Qbit\n",
       "2: expected the outputs of a call repeated 3 times to be of the kinds of its "
       "inputs, found 1 inputs and 2 outputs in the section of \"m\", shape \"Q\" at "
       "line 5"},
      {"Inputs: 0:Qbit\nSubroutine(x2)[\"m\", shape \"Q\"] (0) -> (0)\n"
       "Outputs: 0:Cbit\n\nSubroutine: \"m\"\nShape: \"Q\"\nControllable: yes\n"
       "Inputs: 0:Qbit\nQMeas(0)\nOutputs: 0:Cbit\n",
       "2: expected the outputs of a call repeated 2 times to be of the kinds of its "
       "inputs, found input 1 a Qbit and output 1 a Cbit in the section of \"m\", shape "
       "\"Q\" at line 5"},
      {"Inputs: 0:Qbit\nOutputs: 0:Qbit, 1:Qbit\n",
       "2: expected a live wire in \"Outputs: \", found wire 1, which was never created"},
      {"Inputs: 0:Qbit\nOutputs: 0:Cbit\n",
       "2: expected a bit wire in \"Outputs: \", found wire 0, a qubit wire"},
      // In a subroutine section, from the section's own inputs.
      {"Inputs: none\nOutputs: none\n\nSubroutine: \"f\"\nShape: \"Q\"\nControllable: "
       "yes\n"
       "Inputs: 0:Qbit\nQMeas(0)\nQGate[\"H\"](0)\nOutputs: 0:Cbit\n",
       "9: expected a qubit wire, found wire 0, a bit wire"},
  };
  // Each case also goes through error_of, so both readers must report the same line and text.
  for (const auto& [doc, message] : cases) EXPECT_EQ(error_of(doc), message) << doc;
}

TEST(AsciiReader, CarriageReturnsAndTrailingBlanksAreIgnored) {
  // The printed form ends with one empty line after "Outputs:". The spaces inside quoted texts
  // must survive, unlike trailing blanks.
  const std::string canonical =
      "Inputs: 0:Qbit, 1:Cbit\nQGate[\"H\"](0)\nComment[\"a \"](0:\"b \")\n"
      "Outputs: 0:Qbit, 1:Cbit\n\n";
  // One variant uses CRLF line ends; the other has trailing spaces and tabs, a CR before LF, and
  // no final empty line.
  const std::string variants[] = {
      "Inputs: 0:Qbit, 1:Cbit\r\nQGate[\"H\"](0)\r\nComment[\"a \"](0:\"b \")\r\n"
      "Outputs: 0:Qbit, 1:Cbit\r\n\r\n",
      "Inputs: 0:Qbit, 1:Cbit \t\nQGate[\"H\"](0)  \nComment[\"a \"](0:\"b \")\t\r\n"
      "Outputs: 0:Qbit, 1:Cbit \r\n",
  };
  for (const auto& doc : variants)
    EXPECT_EQ(ascii_of_bcircuit(bcircuit_of_ascii(doc)), canonical) << doc;
  // The canonical form reads and prints back to itself.
  EXPECT_EQ(ascii_of_bcircuit(bcircuit_of_ascii(canonical)), canonical);
}

TEST(AsciiReader, ErrorsGoThroughTheDecorator) {
  // The decorator's text goes directly before the line number; the reader adds the ": " after it.
  EXPECT_EQ(error_of("Inputs: none\nQMeas(x)\n", errmsg_prefix("prog: file.txt:")),
            "prog: file.txt:2: expected a wire number (an integer below "
            "9223372036854775807), found \"x)\"");
}

TEST(AsciiReader, CommentsAndEmptyLinesBetweenSectionsAreSkipped) {
  // "#" lines may appear before the first section, inside a gate list, between sections and inside
  // a section header.
  const std::string doc =
      "# a circuit kept by hand\n"
      "\n"
      "Inputs: 0:Qbit\n"
      "# inside the gate list\n"
      "QGate[\"H\"](0)\n"
      "Outputs: 0:Qbit\n"
      "\n\n# between sections\n"
      "Subroutine: \"g\"\n"
      "# inside the header\n"
      "Shape: \"Q\"\n"
      "Controllable: yes\n"
      "Inputs: none\n"
      "Outputs: none";  // no final empty line, no final line end
  const BCircuit bc = bcircuit_of_ascii(doc);
  EXPECT_EQ(bc.circuit.gates, (std::vector<Gate>{QGate{"H", false, {0}, {}, {}, false}}));
  EXPECT_EQ(bc.subroutines.size(), 1u);
}

// ---------------------------------------------------------------------------
// Round trip of random circuits.

class RandomCircuits {
 public:
  // All randomness comes from rng_, so a seed gives the same circuits on a given standard library,
  // and a failing seed can be rerun.
  explicit RandomCircuits(std::uint64_t seed) : rng_(seed) {}

  // Draws 0 to 4 distinct subroutine ids and builds their definitions. Then it builds a main
  // circuit that may call any of them, and trims each circuit with keep_possible so that it passes
  // WireCheck.
  BCircuit bcircuit() {
    BCircuit bc;
    const int nsubs = pick(0, 4);
    // Subroutine i calls only subroutines above i, so that aggregated counts
    // exist; they are made from the last one down so that every callee is
    // known when a call of it is made.
    std::vector<BoxId> ids;
    // Ids are redrawn until distinct; text() may be empty, so the empty name with the empty shape
    // is a possible id.
    while (static_cast<int>(ids.size()) < nsubs) {
      BoxId id{text(), text()};
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    for (int i = nsubs - 1; i >= 0; --i) {
      // Only ids after i are callable from i, so calls never form a cycle.
      std::vector<BoxId> callees(ids.begin() + i + 1, ids.end());
      TypedSubroutine def;
      def.input_shape = ids[i].shape;
      def.controllable = static_cast<ControllableFlag>(pick(0, 2));
      max_wire_ = -1;
      def.body.input_wires = distinct_wires(pick(0, 3));
      Circuit& c = def.body.circuit;
      // Each body input gets a random kind, and call() later copies these kinds into the arities
      // of calls.
      for (Wire w : def.body.input_wires) c.inputs[w] = kind();
      c.gates = gates(bc.subroutines, callees);
      keep_possible(c);
      // output_wires follow the iteration order of c.outputs, so the body's output positions are
      // fixed by that order.
      for (const auto& [w, t] : c.outputs) def.body.output_wires.push_back(w);
      bc.subroutines.emplace(ids[i], std::move(def));
    }
    max_wire_ = -1;
    Circuit& c = bc.circuit;
    for (Wire w : distinct_wires(pick(0, 4))) c.inputs[w] = kind();
    c.gates = gates(bc.subroutines, ids);
    keep_possible(c);
    return bc;
  }

 private:
  // Both bounds are inclusive: pick(0, 1) returns 0 or 1.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool coin() { return pick(0, 1) == 1; }

  Wire wire() {
    // Only 13 wire numbers are used, so random gates often collide, and keep_possible drops many
    // of them.
    const Wire w = pick(0, 12);
    max_wire_ = std::max(max_wire_, w);
    return w;
  }
  std::vector<Wire> wires(int n) {
    std::vector<Wire> ws;
    for (int i = 0; i < n; ++i) ws.push_back(wire());
    return ws;
  }
  // Redraws until n distinct wires are found, so n must be at most 13 or the loop never ends.
  std::vector<Wire> distinct_wires(int n) {
    std::vector<Wire> ws;
    while (static_cast<int>(ws.size()) < n) {
      const Wire w = wire();
      if (std::find(ws.begin(), ws.end(), w) == ws.end()) ws.push_back(w);
    }
    return ws;
  }
  Wiretype kind() { return coin() ? Wiretype::Cbit : Wiretype::Qbit; }
  Controls controls() {
    Controls cs;
    // Up to three controls, drawn freely; repeats, both signs on one wire and controls on target
    // wires are left for keep_possible to drop.
    for (int n = pick(0, 3); n > 0; --n) cs.push_back({wire(), coin()});
    return cs;
  }

  // Text of any code points, with the characters that need care in str
  // (quotes, backslashes, control codes, digits after a numeric escape, H
  // after SO) drawn often.
  std::string text() {
    static const char32_t tricky[] = {'"', '\\', 0,   1,    14,  'H',    '1',      '9',
                                      127, '&',  ' ', '\'', 955, 0xFFFD, 0x10FFFF, 128};
    std::string s;
    for (int n = pick(0, 6); n > 0; --n) {
      char32_t c;
      switch (pick(0, 3)) {
        case 0:
          // Indexes the table above; std::size gives the element count, and the last valid index
          // is one below it.
          c = tricky[pick(0, std::size(tricky) - 1)];
          break;
        case 1:
          c = static_cast<char32_t>(pick(0, 127));
          break;
        case 2:
          c = static_cast<char32_t>(pick(128, 0xFFFF));
          break;
        default:
          c = static_cast<char32_t>(pick(0x10000, 0x10FFFF));
          break;
      }
      // Code points from 0xD800 to 0xDFFF cannot be encoded in UTF-8, so they are replaced by a
      // plain letter.
      if (c >= 0xD800 && c <= 0xDFFF) c = 'x';
      append_utf8(s, c);
    }
    return s;
  }

  // Any finite bit pattern (subnormals included) or a value at a boundary
  // of the number forms.
  double number() {
    static const double special[] = {0.0,       -0.0,   0.1,    1e7,
                                     9999999.0, 0.0125, 5e-324, 1.7976931348623157e308};
    // The random sign turns 0.0 into -0.0 and back, so both zeros appear with either table entry.
    if (coin()) return special[pick(0, std::size(special) - 1)] * (coin() ? 1 : -1);
    double x;
    do {
      const std::uint64_t bits = rng_();
      // Reinterprets 64 random bits as a double; NaN and infinity patterns are redrawn, because
      // the reader refuses non-finite parameters.
      std::memcpy(&x, &bits, sizeof x);
    } while (!std::isfinite(x));
    return x;
  }

  std::string gate_name() {
    static const char* names[] = {"X", "not", "H", "swap", "W", "S", "trace"};
    // Half the time a plain or the "trace" name, otherwise any text; gates() turns "trace" into
    // the wireless form.
    return coin() ? names[pick(0, std::size(names) - 1)] : text();
  }

  Gate call(const Namespace& ns, const BoxId& id) {
    const TypedSubroutine& def = *ns.at(id);
    SubroutineCall g;
    g.subroutine = id;
    g.inverse = coin();
    // Wire counts match the definition's lists. Input and output wires are drawn separately, so
    // the same wire may appear on both sides.
    g.input_wires = distinct_wires(static_cast<int>(def.body.input_wires.size()));
    g.output_wires = distinct_wires(static_cast<int>(def.body.output_wires.size()));
    // Kinds are copied position by position, the same pairing the reader uses to build a call's
    // arities from its section.
    for (std::size_t i = 0; i < g.input_wires.size(); ++i)
      g.input_arity[g.input_wires[i]] =
          def.body.circuit.inputs.at(def.body.input_wires[i]);
    for (std::size_t i = 0; i < g.output_wires.size(); ++i)
      g.output_arity[g.output_wires[i]] =
          def.body.circuit.outputs.at(def.body.output_wires[i]);
    g.controls = controls();
    g.no_control = coin();
    g.controllable = def.controllable;
    // A call runs more than once only where the body gives back the kinds
    // of its inputs.
    bool same_kinds = def.body.input_wires.size() == def.body.output_wires.size();
    // For example, a body taking one Qbit and giving back one Cbit fails at position 0 and cannot
    // be repeated.
    for (std::size_t i = 0; same_kinds && i < def.body.input_wires.size(); ++i)
      same_kinds = def.body.circuit.inputs.at(def.body.input_wires[i]) ==
                   def.body.circuit.outputs.at(def.body.output_wires[i]);
    static const char* counts[] = {"1", "0", "-3", "7", "123456789012345678901234567890"};
    // Without matching kinds only "1", "0" and "-3" are drawn; otherwise "7" and a count too large
    // for 64 bits are possible too. mpz_class parses the decimal text.
    g.repetitions.count =
        mpz_class(counts[pick(0, same_kinds ? std::size(counts) - 1 : 2)]);
    return g;
  }

  std::vector<Gate> gates(const Namespace& ns, const std::vector<BoxId>& callees) {
    std::vector<Gate> gs;
    // Up to 25 gates; kind 17 adds nothing when there are no callees, and 18 gives a comment.
    for (int n = pick(0, 25); n > 0; --n) {
      const int kind = pick(0, 18);
      switch (kind) {
        case 0: {
          std::string name = gate_name();
          // The format writes a trace gate as an empty line, without wires.
          if (name == "trace") {
            gs.push_back(QGate{name, false, {}, {}, {}, false});
          } else {
            // Zero to two targets, at most one wire in the second list, and random controls.
            gs.push_back(QGate{name, coin(), wires(pick(0, 2)), wires(pick(0, 1)),
                               controls(), coin()});
          }
          break;
        }
        case 1:
          gs.push_back(QRot{text(), coin(), number(), wires(pick(0, 2)),
                            wires(pick(0, 1)), controls(), coin()});
          break;
        case 2:
          gs.push_back(GPhase{number(), wires(pick(0, 2)), controls(), coin()});
          break;
        case 3:
          gs.push_back(CNot{wire(), controls(), coin()});
          break;
        case 4:
          gs.push_back(CGate{text(), wire(), wires(pick(0, 3)), coin()});
          break;
        case 5:
          gs.push_back(CGateInv{text(), wire(), wires(pick(0, 3)), coin()});
          break;
        case 6:
          gs.push_back(CSwap{wire(), wire(), controls(), coin()});
          break;
        case 7:
          gs.push_back(QPrep{wire(), coin()});
          break;
        case 8:
          gs.push_back(QUnprep{wire(), coin()});
          break;
        case 9:
          gs.push_back(QInit{coin(), wire(), coin()});
          break;
        case 10:
          gs.push_back(CInit{coin(), wire(), coin()});
          break;
        case 11:
          gs.push_back(QTerm{coin(), wire(), coin()});
          break;
        case 12:
          gs.push_back(CTerm{coin(), wire(), coin()});
          break;
        case 13:
          gs.push_back(QMeas{wire()});
          break;
        case 14:
          gs.push_back(QDiscard{wire()});
          break;
        case 15:
          gs.push_back(CDiscard{wire()});
          break;
        case 16:
          gs.push_back(DTerm{coin(), wire()});
          break;
        case 17:
          if (!callees.empty())
            gs.push_back(call(ns, callees[pick(0, callees.size() - 1)]));
          break;
        default: {
          Comment g{text(), coin(), {}};
          for (int k = pick(0, 2); k > 0; --k) g.labels.emplace_back(wire(), text());
          gs.push_back(g);
          break;
        }
      }
    }
    return gs;
  }

  // Keeps the gates that a circuit can have (as the builder would emit them:
  // validate passes), ends with the wires alive at the end as outputs, and
  // counts one more wire than the largest one mentioned.
  static void keep_possible(Circuit& c) {
    // check carries the wire state of the kept gates, so whether a gate is kept depends on the
    // gates kept before it.
    WireCheck check(c.inputs);
    std::vector<Gate> kept;
    // Starts at -1, so a circuit with no wires gets wire_count 0, matching
    // WireCountIsOneMoreThanTheLargestWireMentioned.
    Wire top = -1;
    for (const auto& [w, t] : c.inputs) top = std::max(top, w);
    for (Gate& g : c.gates) {
      // A true result from check.gate drops the gate; its wires then do not count.
      if (check.gate(g)) continue;
      for (Wire w : wires_of_gate(g)) top = std::max(top, w);
      kept.push_back(std::move(g));
    }
    c.gates = std::move(kept);
    // Every wire still alive at the end becomes an output, with its current kind.
    c.outputs = check.alive();
    for (const auto& [w, t] : c.outputs) top = std::max(top, w);
    c.wire_count = top + 1;
  }

  std::mt19937_64 rng_;
  Wire max_wire_ = -1;
};

// The gate count report of a circuit, ended by the message of the error that
// stops it, if any.
std::string gatecount_report(const BCircuit& bc) {
  // The report text up to the failure is kept, then the error message is added, so two circuits
  // compare equal only if they stop with the same message.
  std::ostringstream out;
  try {
    print_gatecounts_bcircuit(bc, out);
  } catch (const Error& e) {
    out << "error: " << e.what();
  }
  return out.str();
}

TEST(AsciiReaderProperty, RandomCircuitsPrintReadAndPrintAgainIdentically) {
  // A thousand fixed seeds, so every run checks the same circuits.
  for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
    const BCircuit original = RandomCircuits(seed).bcircuit();
    const std::string printed = ascii_of_bcircuit(original);
    const BCircuit read = bcircuit_of_ascii(printed);
    // After one read, printing is a fixed point; this is asserted on the printed text rather than
    // on the random circuit's records.
    ASSERT_EQ(ascii_of_bcircuit(read), printed) << "seed " << seed;
    // The streamed reader hands over the same gates and definitions, each
    // time the stream runs.
    const DBCircuit<Unit> streamed = ascii_dbcircuit(printed);
    // Running the same stream twice checks that a second run gives the same results.
    for (int run = 0; run < 2; ++run) {
      Recorder recorder;
      const DBResult<Unit> result = streamed.stream(recorder);
      ASSERT_EQ(recorder.gates, read.circuit.gates) << "seed " << seed;
      ASSERT_EQ(result.outputs, read.circuit.outputs) << "seed " << seed;
      ASSERT_EQ(result.wire_count, read.circuit.wire_count) << "seed " << seed;
      ASSERT_EQ(recorder.definitions.size(), read.subroutines.size()) << "seed " << seed;
      // Every streamed definition must equal the held reader's definition with the same id.
      for (const auto& [id, def] : recorder.definitions)
        ASSERT_EQ(*def, *read.subroutines.at(id)) << "seed " << seed;
    }
    // keep_possible sets the wire count the way the reader derives it, so the two must agree.
    ASSERT_EQ(read.circuit.wire_count, original.circuit.wire_count) << "seed " << seed;
    // Gate counts must survive the round trip, including any error that stops the count.
    ASSERT_EQ(gatecount_report(read), gatecount_report(original)) << "seed " << seed;
    for (const auto& [id, def] : original.subroutines) {
      const TypedSubroutine& back = *read.subroutines.at(id);
      // Controllability and each body's wire count must survive printing and reading.
      ASSERT_EQ(back.controllable, def->controllable) << "seed " << seed;
      ASSERT_EQ(back.body.circuit.wire_count, def->body.circuit.wire_count)
          << "seed " << seed;
    }
  }
}

}  // namespace
