/*
 * Tests the ASCII printer at several levels: single gate lines, wire kinds carried along a gate
 * list, the small renderers, whole documents checked against golden files, writers that meet a
 * failing stream, dynamic runs that prompt for bits, getBit parsing and dshow number text. Helpers
 * build subroutine definitions, bodies and calls, and FailingBuf plays a stream that stops taking
 * bytes. For one circuit, the string form, the stream form and the dynamic printer are checked
 * against each other. A dynamic run prints a gate line as it is written and echoes each bit it
 * reads, so the tests check output and leftover input together.
 */
#include "zemble/ascii/printer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "test_support.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

using namespace zemble;

// The gate records are written with designated initializers that name only
// the fields a case is about; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// One-letter wire kinds keep the tables of expected lines short.
constexpr Wiretype Q = Wiretype::Qbit;
constexpr Wiretype C = Wiretype::Cbit;

using zemble::testing::golden;
using zemble::testing::neg;
using zemble::testing::pos;

// A typed subroutine with the given body and controllability.
TypedSubroutine def(OCircuit body, ControllableFlag f = ControllableFlag::AllCtl) {
  TypedSubroutine d;
  d.body = std::move(body);
  d.controllable = f;
  return d;
}

// The inner Circuit's last field is fixed at 2, whatever wires the lists name.
OCircuit body(std::vector<Wire> in, Arity ins, std::vector<Gate> gates,
              std::vector<Wire> out, Arity outs) {
  return OCircuit{std::move(in),
                  Circuit{std::move(ins), std::move(gates), std::move(outs), 2},
                  std::move(out)};
}

// Every listed input and output wire is recorded as a qubit. A case that needs a classical output
// replaces output_arity afterwards, as the subroutine-output test does. Controls, inversion and
// repetitions keep their defaults.
SubroutineCall call(BoxId id, std::vector<Wire> in, std::vector<Wire> out) {
  SubroutineCall s;
  s.subroutine = std::move(id);
  s.input_wires = in;
  for (Wire w : in) s.input_arity[w] = Q;
  s.output_wires = out;
  for (Wire w : out) s.output_arity[w] = Q;
  return s;
}

// A stream buffer that accepts `limit` bytes and then refuses, like a pipe
// whose reader has gone or a disk that is full; with `fail_sync` it also
// refuses to flush.
class FailingBuf : public std::streambuf {
 public:
  FailingBuf(std::size_t limit, bool fail_sync) : limit_(limit), fail_sync_(fail_sync) {}
  // Every byte accepted so far, never more than limit_. Tests read it to see how far the output
  // got before the refusal.
  std::string taken;

 protected:
  // An EOF argument is only a flush request and succeeds. Otherwise one character is taken while
  // there is room, and after that EOF is returned, which makes the ostream set badbit.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (taken.size() >= limit_) return traits_type::eof();
    taken += traits_type::to_char_type(c);
    return c;
  }
  // Takes as much as fits and returns that short count. Because taken never grows past limit_, the
  // subtraction cannot go below zero.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto room = static_cast<std::streamsize>(limit_ - taken.size());
    const auto k = std::min(n, room);
    taken.append(s, static_cast<std::size_t>(k));
    return k;
  }
  // Returning -1 makes a flush of the ostream fail even when every byte fitted.
  int sync() override { return fail_sync_ ? -1 : 0; }

 private:
  std::size_t limit_;
  bool fail_sync_;
};

// ---------------------------------------------------------------------------
// Gate lines

struct LineCase {
  // The gate and the exact text it must render to, with no line end. An empty line means the gate
  // prints nothing.
  Gate gate;
  const char* line;
};

TEST(AsciiGateLine, DocumentedExamples) {
  // Wires 3 and 5 are classical, so a control on 3 prints as +3c. Controls on wires missing from
  // the map, such as 0, 1 or 2, print without the c.
  const Arity kinds{{3, C}, {5, C}};
  SubroutineCall rep = call({"f", "Q"}, {0, 1}, {0, 1});
  rep.repetitions.count = 3;
  rep.inverse = true;
  SubroutineCall ctl = call({"f", "Q"}, {0, 1}, {0, 1});
  ctl.controls = {pos(2)};
  const LineCase cases[] = {
      {QGate{.name = "not", .targets = {2}, .controls = {pos(0), neg(1)}},
       R"(QGate["not"](2) with controls=[+0, -1])"},
      {QGate{.name = "S", .inverse = true, .targets = {0}}, R"(QGate["S"]*(0))"},
      {QGate{.name = "not", .targets = {2}, .no_control = true},
       R"(QGate["not"](2) with nocontrol)"},
      {QGate{.name = "V", .targets = {0}, .generalized_controls = {1, 2}},
       R"(QGate["V"](0); [1,2])"},
      {QRot{.name = "R",
            .inverse = true,
            .parameter = 0.25,
            .targets = {0},
            .controls = {pos(3)}},
       R"(QRot["R",0.25]*(0) with controls=[+3c])"},
      {GPhase{.t = 0.5, .anchors = {0, 2}, .controls = {pos(1)}},
       "GPhase() with t=0.5 with controls=[+1] with anchors=[0, 2]"},
      {CNot{.target = 5, .controls = {pos(3), neg(4)}},
       "CNot(5) with controls=[+3c, -4]"},
      {CGate{"and", 6, {3, 5}, false}, R"(CGate["and"](6,3,5))"},
      {CGateInv{"and", 6, {3, 5}, false}, R"(CGate["and"]*(6,3,5))"},
      {CSwap{3, 5, {}, false}, "CSwap(3,5)"},
      {QPrep{3, false}, "QPrep(3)"},
      {QUnprep{1, false}, "QUnprep(1)"},
      {QInit{false, 7, false}, "QInit0(7)"},
      {CInit{true, 8, false}, "CInit1(8)"},
      {QTerm{true, 7, false}, "QTerm1(7)"},
      {CTerm{false, 8, false}, "CTerm0(8)"},
      {QMeas{2}, "QMeas(2)"},
      {QDiscard{2}, "QDiscard(2)"},
      {CDiscard{3}, "CDiscard(3)"},
      {DTerm{true, 3}, "DTerm1(3)"},
      {ctl, R"(Subroutine["f", shape "Q"] (0,1) -> (0,1) with controls=[+2])"},
      {rep, R"(Subroutine(x3)["f", shape "Q"]* (0,1) -> (0,1))"},
      {call({"g", "Q"}, {0}, {}), R"(Subroutine["g", shape "Q"] (0)())"},
      {Comment{"c", false, {{0, "x"}, {1, "y"}}}, R"(Comment["c"](0:"x", 1:"y"))"},
  };
  // Each case is checked twice. ascii_render_gate gives the line alone, and append_ascii_gate must
  // add the same text after existing content without touching it.
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_render_gate(kinds, c.gate), c.line);
    std::string appended = "prefix ";
    append_ascii_gate(appended, kinds, c.gate);
    EXPECT_EQ(appended, std::string("prefix ") + c.line);
  }
}

TEST(AsciiGateLine, EdgeCases) {
  const Arity kinds{{3, C}};
  // Repetition counts are printed as given, even zero or negative.
  auto with_count = [](long count) {
    SubroutineCall s = call({"f", "Q"}, {0}, {0});
    s.repetitions.count = count;
    return s;
  };
  // An mpz_class count, far past the range of long, is printed in full.
  SubroutineCall huge = call({"f", "Q"}, {0}, {0});
  huge.repetitions.count = mpz_class("123456789012345678901234567890");
  const LineCase cases[] = {
      // Self-inverse gates lose their mark; others keep it.
      {QGate{.name = "not", .inverse = true, .targets = {1}}, R"(QGate["not"](1))"},
      {QGate{.name = "swap", .inverse = true, .targets = {1, 2}},
       R"(QGate["swap"](1,2))"},
      {QGate{.name = "X", .inverse = true, .targets = {0}, .generalized_controls = {1}},
       R"(QGate["X"]*(0); [1])"},
      {QGate{.name = "x", .inverse = true, .targets = {0}}, R"(QGate["x"]*(0))"},
      {QGate{.name = "H", .inverse = true, .targets = {0, 1}}, R"(QGate["H"]*(0,1))"},
      // QRot marks inversion from its flag alone.
      {QRot{.name = "X", .inverse = true, .parameter = -0.0, .targets = {0}},
       R"(QRot["X",-0.0]*(0))"},
      {QRot{.name = "R", .parameter = 1e7, .targets = {0}}, R"(QRot["R",1.0e7](0))"},
      {QGate{.name = "G"}, R"(QGate["G"]())"},
      {QGate{.name = "trace", .inverse = true, .targets = {0}, .controls = {pos(1)}}, ""},
      {with_count(0), R"(Subroutine(x0)["f", shape "Q"] (0) -> (0))"},
      {with_count(-2), R"(Subroutine(x-2)["f", shape "Q"] (0) -> (0))"},
      {huge, R"(Subroutine(x123456789012345678901234567890)["f", shape "Q"] (0) -> (0))"},
      {GPhase{.t = -1.5}, "GPhase() with t=-1.5"},
      {GPhase{.t = 2, .anchors = {4}, .no_control = true},
       "GPhase() with t=2.0 with nocontrol with anchors=[4]"},
      {CGate{"or", 2, {}, true}, R"(CGate["or"](2) with nocontrol)"},
      {CSwap{0, 3, {neg(3)}, true}, "CSwap(0,3) with controls=[-3c] with nocontrol"},
      {QInit{true, 0, true}, "QInit1(0) with nocontrol"},
      {Comment{"", true, {}}, R"(Comment[""]*())"},
      // Names are quoted with the escapes of str.
      {QGate{.name = "a\"b\\c\td\xCE\xBB"
                     "1",
             .targets = {0}},
       R"(QGate["a\"b\\c\td\955\&1"](0))"},
      // A control on a wire missing from the map prints as a qubit control.
      {CNot{.target = 0, .controls = {pos(99)}}, "CNot(0) with controls=[+99]"},
      {QGate{.name = "H", .targets = {0}, .controls = {pos(-1)}},
       R"(QGate["H"](0) with controls=[+-1])"},
  };
  // The "trace" case expects an empty string, whatever its inversion or controls.
  for (const auto& c : cases) EXPECT_EQ(ascii_render_gate(kinds, c.gate), c.line);
}

// The table shows that the answer depends on the target count as well as the name. X, Y, Z, H and
// not count only with one target, swap and W only with two, and any generalized control makes the
// answer false.
TEST(AsciiGateLine, SelfInverse) {
  struct Case {
    const char* name;
    std::vector<Wire> targets;
    std::vector<Wire> gen;
    bool expected;
  };
  const Case cases[] = {
      {"X", {0}, {}, true},         {"Y", {0}, {}, true},     {"Z", {0}, {}, true},
      {"H", {0}, {}, true},         {"not", {0}, {}, true},   {"swap", {0, 1}, {}, true},
      {"W", {0, 1}, {}, true},      {"X", {0, 1}, {}, false}, {"swap", {0}, {}, false},
      {"W", {0}, {}, false},        {"Not", {0}, {}, false},  {"X", {0}, {1}, false},
      {"swap", {0, 1}, {2}, false}, {"S", {0}, {}, false},    {"X", {}, {}, false},
      // Their own inverses, yet printed with the mark: a gate of any arity, and the OpenQASM
      // gates kept under their names.
      {"multinot", {0}, {}, false}, {"id", {0}, {}, false},   {"rccx", {0, 1, 2}, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(self_inverse(c.name, c.targets, c.gen), c.expected)
        << c.name << " on " << c.targets.size() << " targets";
}

// Each bad byte becomes its own \65533 escape, so the truncated two-byte sequence gives two of
// them.
TEST(AsciiGateLine, InvalidUtf8BecomesReplacementEscape) {
  // A stray continuation byte and a truncated sequence, one escape per byte.
  const Gate g = Comment{"a\x80z", false, {{0, "\xE2\x82"}}};
  const std::string line = ascii_render_gate({}, g);
  EXPECT_EQ(line, R"(Comment["a\65533z"](0:"\65533\65533"))");
  // The rendered line must hold no invalid UTF-8 at all.
  EXPECT_FALSE(utf8_first_invalid(line));
}

// ---------------------------------------------------------------------------
// Wire kinds along a gate list

TEST(AsciiGateList, ControlsFollowTheKindsEarlierGatesGive) {
  // Output 4 is classical, so after this call wire 4 becomes a classical wire.
  SubroutineCall sub = call({"f", "Q"}, {0}, {0, 4});
  sub.output_arity = {{0, Q}, {4, C}};
  const std::vector<Gate> gates = {
      QGate{.name = "H", .targets = {1}, .controls = {pos(0), pos(2)}},
      QMeas{0},
      CGate{"and", 2, {0}, false},
      QGate{.name = "H", .targets = {1}, .controls = {pos(0), pos(2)}},
      QPrep{0, false},
      QGate{.name = "trace", .targets = {1}},
      sub,
      CNot{.target = 1, .controls = {pos(0), pos(4), neg(2)}},
      CDiscard{4},  // an ended wire keeps its kind
      QUnprep{1, false},
      QInit{false, 2, false},
      CNot{.target = 3, .controls = {pos(1), pos(2), pos(4)}},
  };
  // Tracing the kinds: QMeas makes 0 classical and CGate makes 2 classical, so the second H shows
  // +0c and +2c. QPrep turns 0 back into a qubit. The empty "trace" line still gets its "\n".
  const std::string expected =
      "QGate[\"H\"](1) with controls=[+0, +2]\n"
      "QMeas(0)\n"
      "CGate[\"and\"](2,0)\n"
      "QGate[\"H\"](1) with controls=[+0c, +2c]\n"
      "QPrep(0)\n"
      "\n"
      "Subroutine[\"f\", shape \"Q\"] (0) -> (0,4)\n"
      "CNot(1) with controls=[+0, +4c, -2c]\n"
      "CDiscard(4)\n"
      "QUnprep(1)\n"
      "QInit0(2)\n"
      "CNot(3) with controls=[+1c, +2, +4c]\n";
  // An empty gate list renders to an empty string, not to a lone line end.
  EXPECT_EQ(ascii_render_gatelist({{0, Q}, {1, Q}, {2, Q}}, gates), expected);
  EXPECT_EQ(ascii_render_gatelist({{0, Q}}, {}), "");

  // track_wiretype, folded over the same gates, leaves wire 4 classical after its CDiscard. It
  // never adds wire 3, which only appears as a CNot target.
  Arity kinds{{0, Q}, {1, Q}, {2, Q}};
  for (const Gate& g : gates) kinds = track_wiretype(std::move(kinds), g);
  EXPECT_EQ(kinds, (Arity{{0, Q}, {1, C}, {2, Q}, {4, C}}));
}

TEST(AsciiGateList, KindsOfWiresFarFromZero) {
  // 2^40, so wire numbers are printed in full and not cut to 32 bits.
  const Wire far = Wire{1} << 40;
  const std::vector<Gate> gates = {
      CInit{true, -5, false},
      QMeas{far},
      CNot{.target = 0, .controls = {pos(-5), pos(far), pos(7), pos(far + 1)}},
  };
  // The negative wire -5 becomes classical through CInit and the far wire through QMeas. far + 1
  // is classical from the start, and 7 is unknown, so it prints as a qubit control.
  EXPECT_EQ(ascii_render_gatelist({{far + 1, C}}, gates),
            "CInit1(-5)\nQMeas(1099511627776)\n"
            "CNot(0) with controls=[+-5c, +1099511627776c, +7, +1099511627777c]\n");
}

// ---------------------------------------------------------------------------
// Pieces

TEST(AsciiPieces, SmallRenderers) {
  const Arity kinds{{1, C}};
  // The control renderers supply their own leading space, and an empty list prints nothing.
  EXPECT_EQ(ascii_render_controls(kinds, {}), "");
  EXPECT_EQ(ascii_render_controls(kinds, {neg(0), pos(1)}), " with controls=[-0, +1c]");
  EXPECT_EQ(ascii_render_control(kinds, neg(1)), "-1c");
  EXPECT_EQ(ascii_render_nocontrolflag(true), " with nocontrol");
  EXPECT_EQ(ascii_render_nocontrolflag(false), "");
  EXPECT_EQ(ascii_render_wiretype(C), "Cbit");
  EXPECT_EQ(ascii_render_typeas(3, Q), "3:Qbit");
  // Both parts of the box id are quoted, and the quote inside the name is escaped.
  EXPECT_EQ(ascii_of_boxid({"a\"", "(Q,[C])"}), R"x("a\"", shape "(Q,[C])")x");
}

TEST(AsciiPieces, ArityLines) {
  const Arity a{{5, C}, {0, Q}, {2, Q}};
  // The Arity map prints in wire order 0, 2, 5, not in the order it was written.
  EXPECT_EQ(ascii_render_arity("Inputs", a), "Inputs: 0:Qbit, 2:Qbit, 5:Cbit\n");
  EXPECT_EQ(ascii_render_arity("Outputs", {}), "Outputs: none\n");
  // The explicit list keeps its order.
  EXPECT_EQ(ascii_render_oarity("Inputs", {5, 0}, a), "Inputs: 5:Cbit, 0:Qbit\n");
  EXPECT_EQ(ascii_render_oarity("Outputs", {}, a), "Outputs: none\n");
  // A raw header never carries invalid UTF-8 into the output.
  EXPECT_EQ(ascii_render_arity("In\xFF", {}), "In\xEF\xBF\xBD: none\n");
}

TEST(AsciiPieces, ListedWireMissingFromArityIsAnError) {
  try {
    ascii_render_oarity("Outputs", {0, 7}, {{0, Q}});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "ASCII output: wire 7 listed in \"Outputs\" is not in the arity");
  }
  // The output list names wire 1, while the output arity holds only wire 0.
  OCircuit bad = body({0}, {{0, Q}}, {}, {1}, {{0, Q}});
  EXPECT_THROW(ascii_of_ocircuit(bad), Error);
  // The stream form refuses before it writes anything.
  BCircuit bc;
  bc.subroutines[{"s", ""}] = def(bad);
  std::ostringstream out;
  // The subroutine is checked before any text goes out, so the stream stays empty rather than
  // holding a partial document.
  EXPECT_THROW(write_ascii_bcircuit(out, bc), Error);
  EXPECT_EQ(out.str(), "");
}

// ---------------------------------------------------------------------------
// Documents

BCircuit documented_example() {
  BCircuit bc;
  bc.circuit.inputs = {{0, Q}, {1, Q}};
  bc.circuit.outputs = {{0, Q}, {1, Q}};
  bc.circuit.wire_count = 2;
  bc.circuit.gates = {QGate{.name = "H", .targets = {0}},
                      QGate{.name = "not", .targets = {1}, .controls = {pos(0)}},
                      call({"f", "Q"}, {1}, {1})};
  bc.subroutines[{"f", "Q"}] =
      def(body({0}, {{0, Q}}, {QGate{.name = "H", .targets = {0}}}, {0}, {{0, Q}}));
  return bc;
}

TEST(AsciiDocument, DocumentedExampleByteForByte) {
  const BCircuit bc = documented_example();
  EXPECT_EQ(ascii_of_bcircuit(bc), golden("ascii_example.txt"));
  std::ostringstream out;
  write_ascii_bcircuit(out, bc);
  EXPECT_EQ(out.str(), golden("ascii_example.txt"));
  // The dynamic printer gives the same text for the same circuit.
  std::ostringstream dyn;
  std::istringstream no_input;
  // dbcircuit_of_bcircuit gives the dynamic form. The empty input is never read because the
  // circuit has no reads.
  print_dbcircuit_ascii(errmsg_identity(), dbcircuit_of_bcircuit(bc), dyn, no_input);
  EXPECT_EQ(dyn.str(), golden("ascii_example.txt"));
}

// The subroutines go in out of insertion order, with all three controllability flags, wire lists
// in the order 1, 0, and a shape holding a backslash and a non-ASCII letter. The golden file fixes
// the section order and the escaping.
TEST(AsciiDocument, SectionsInBoxIdOrderWithOrderedWireLists) {
  BCircuit bc;
  bc.circuit.outputs = {{0, Q}, {1, C}};
  bc.circuit.wire_count = 2;
  SubroutineCall a_y = call({"a", "y"}, {1, 0}, {1, 0});
  bc.circuit.gates = {QInit{false, 0, false}, CInit{true, 1, false},
                      QGate{.name = "H", .targets = {0}, .controls = {pos(1)}}, a_y};
  const Arity q0{{0, Q}};
  const Arity mixed{{0, Q}, {1, C}};
  bc.subroutines[{"b", "x"}] =
      def(body({0}, q0, {QDiscard{0}}, {}, {}), ControllableFlag::NoCtl);
  bc.subroutines[{"a", "y"}] =
      def(body({1, 0}, mixed, {QGate{.name = "H", .targets = {0}, .controls = {pos(1)}}},
               {1, 0}, mixed),
          ControllableFlag::OnlyClassicalCtl);
  bc.subroutines[{"a", "x"}] = def(body({}, {}, {}, {}, {}));
  bc.subroutines[{"A", "s\\\xCE\xBB"}] = def(body({0}, q0, {}, {0}, q0));
  EXPECT_EQ(ascii_of_bcircuit(bc), golden("ascii_namespace.txt"));
}

TEST(AsciiDocument, PartsOfADocument) {
  const BCircuit bc = documented_example();
  EXPECT_EQ(ascii_of_circuit(bc.circuit),
            "Inputs: 0:Qbit, 1:Qbit\n"
            "QGate[\"H\"](0)\n"
            "QGate[\"not\"](1) with controls=[+0]\n"
            "Subroutine[\"f\", shape \"Q\"] (1) -> (1)\n"
            "Outputs: 0:Qbit, 1:Qbit\n");
  // The subroutines map holds one entry here, and its value is dereferenced to get the definition.
  const auto& [id, d] = *bc.subroutines.begin();
  EXPECT_EQ(ascii_of_subroutine(id, *d),
            "\nSubroutine: \"f\"\nShape: \"Q\"\nControllable: yes\n"
            "Inputs: 0:Qbit\nQGate[\"H\"](0)\nOutputs: 0:Qbit\n");
  // An empty namespace: the Outputs line, then exactly one empty line.
  BCircuit empty;
  // A namespace with no subroutines still ends with one empty line after Outputs.
  EXPECT_EQ(ascii_of_bcircuit(empty), "Inputs: none\nOutputs: none\n\n");
}

// About 600 KB of text, so the writers hand it over in several chunks.
BCircuit big_circuit() {
  // Each of the 8000 rounds adds the 3 original gates plus 4 more, giving 56003 gates. The QRot
  // parameter i / 7.0 changes every round, so the number text varies.
  BCircuit bc = documented_example();
  const std::vector<Gate> some = bc.circuit.gates;
  for (int i = 0; i < 8000; ++i) {
    bc.circuit.gates.insert(bc.circuit.gates.end(), some.begin(), some.end());
    bc.circuit.gates.push_back(QRot{.name = "R", .parameter = i / 7.0, .targets = {1}});
    bc.circuit.gates.push_back(QMeas{1});
    bc.circuit.gates.push_back(CNot{.target = 0, .controls = {pos(1)}});
    bc.circuit.gates.push_back(QPrep{1, false});
  }
  return bc;
}

TEST(AsciiDocument, StreamFormMatchesStringFormAcrossManyChunks) {
  const BCircuit bc = big_circuit();
  const std::string text = ascii_of_bcircuit(bc);
  // 2^19 = 524288 bytes, which the overview comment counts as several chunks.
  ASSERT_GT(text.size(), std::size_t{1} << 19);
  std::ostringstream out;
  write_ascii_bcircuit(out, bc);
  EXPECT_EQ(out.str(), text);
  std::ostringstream dyn;
  std::istringstream no_input;
  print_dbcircuit_ascii(errmsg_identity(), dbcircuit_of_bcircuit(bc), dyn, no_input);
  EXPECT_EQ(dyn.str(), text);
}

TEST(AsciiDocument, FailingOutputIsAnError) {
  const BCircuit bc = documented_example();
  // (bytes the stream accepts, whether flushing fails)
  const std::pair<std::size_t, bool> failures[] = {
      {0, false}, {30, false}, {1 << 20, true}};
  for (const auto& [limit, fail_sync] : failures) {
    SCOPED_TRACE(limit);
    {
      FailingBuf buf(limit, fail_sync);
      std::ostream out(&buf);
      EXPECT_THROW(write_ascii_bcircuit(out, bc), Error);
    }
    {
      FailingBuf buf(limit, fail_sync);
      std::ostream out(&buf);
      std::istringstream no_input;
      EXPECT_THROW(print_dbcircuit_ascii(errmsg_identity(), dbcircuit_of_bcircuit(bc),
                                         out, no_input),
                   Error);
    }
    {
      FailingBuf buf(limit, fail_sync);
      std::ostream out(&buf);
      // prompt must report a refusing stream too, whether the refusal comes on the write or on the
      // flush.
      EXPECT_THROW(prompt("# Value of wire 1234567890123456789: ", out), Error);
    }
  }
  // A stream that gives out in the middle of a run: the error of the first
  // failed write is the one that travels.
  {
    // 100000 bytes is less than the big circuit's text, so the refusal comes in the middle of the
    // run.
    FailingBuf buf(100000, false);
    std::ostream out(&buf);
    std::istringstream no_input;
    EXPECT_THROW(
        print_dbcircuit_ascii(errmsg_identity(), dbcircuit_of_bcircuit(big_circuit()),
                              out, no_input),
        Error);
    // The buffer holds exactly its limit, so every byte up to the failure was handed over before
    // the error was raised.
    EXPECT_EQ(buf.taken.size(), 100000u);
  }
  FailingBuf buf(0, false);
  std::ostream out(&buf);
  try {
    write_ascii_circuit(out, bc.circuit);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "ASCII output: writing the output failed");
  }
}

// ---------------------------------------------------------------------------
// Dynamic runs

TypedSubroutine g_def(const char* gate, ControllableFlag f) {
  return def(body({0}, {{0, Q}}, {QGate{.name = gate, .targets = {0}}}, {0}, {{0, Q}}),
             f);
}

// A dynamic circuit that measures, asks four times, defines "g" twice and
// prints its answers in a comment.
DBCircuit<Unit> asking_circuit() {
  // The result arity marks wire 0 as classical, as the measurement leaves it, and keeps wire 1 as
  // a qubit, with a wire count of 2.
  return {{{0, Q}, {1, Q}}, [](ReadWriteConsumer& k) {
            k.subroutine({"g", "Q"}, g_def("X", ControllableFlag::AllCtl));
            k.write(QGate{.name = "H", .targets = {0}});
            k.write(QMeas{0});
            std::string answers;
            answers += k.read(0) ? '1' : '0';
            // "trace" renders to an empty line, so a bare "\n" appears between prompts in the
            // output.
            k.write(QGate{.name = "trace", .targets = {0}});
            answers += k.read(0) ? '1' : '0';
            // The second definition under the same id. The collected-namespace test shows that the
            // first definition of an id is the one kept.
            k.subroutine({"g", "Q"}, g_def("Y", ControllableFlag::NoCtl));
            k.write(QGate{.name = "not", .targets = {1}, .controls = {pos(0)}});
            answers += k.read(0) ? '1' : '0';
            answers += k.read(0) ? '1' : '0';
            k.write(call({"g", "Q"}, {1}, {1}));
            k.write(Comment{answers, false, {}});
            return DBResult<Unit>{{{0, C}, {1, Q}}, 2, {}};
          }};
}

TEST(AsciiDynamicRun, ScriptedAnswers) {
  // "01" answers two reads; a comment line; a wrong character, then a retry.
  std::istringstream in("01\n# a comment line\n1\nx\n0\nleft over");
  std::ostringstream out;
  print_dbcircuit_ascii(errmsg_identity(), asking_circuit(), out, in);
  EXPECT_EQ(out.str(), golden("ascii_dynamic_run.txt"));
  // Nothing after the last answer is read.
  std::ostringstream rest;
  rest << in.rdbuf();
  EXPECT_EQ(rest.str(), "\nleft over");
}

TEST(AsciiDynamicRun, EndOfInputKeepsWhatWasWritten) {
  std::istringstream in("0");
  std::ostringstream out;
  try {
    print_dbcircuit_ascii(errmsg_identity(), asking_circuit(), out, in);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "getBit: end of input while waiting for a bit (0 or 1)");
  }
  // The text before the failed read stays in the stream. That is the prompt, the echoed False, the
  // empty "trace" line and the next prompt.
  EXPECT_EQ(out.str(),
            "Inputs: 0:Qbit, 1:Qbit\nQGate[\"H\"](0)\nQMeas(0)\n"
            "# Value of wire 0: # Value: False\n\n# Value of wire 0: ");
}

TEST(AsciiDynamicRun, ErrorOfTheStreamKeepsEarlierLines) {
  const ReadWrite<int> stream = [](ReadWriteConsumer& k) -> int {
    k.write(QMeas{3});
    k.write(CNot{.target = 1, .controls = {pos(3)}});
    throw Error("circuit failed");
  };
  std::ostringstream out;
  std::istringstream in;
  // run_readwrite_ascii starts from the given kinds and prints no Inputs line, so the output holds
  // only the gate lines. QMeas makes wire 3 classical, hence +3c.
  EXPECT_THROW(run_readwrite_ascii<int>({{1, C}, {3, Q}}, stream, {}, out, in), Error);
  EXPECT_EQ(out.str(), "QMeas(3)\nCNot(1) with controls=[+3c]\n");
}

TEST(AsciiDynamicRun, ReturnsResultAndCollectedNamespace) {
  const ReadWrite<int> stream = [](ReadWriteConsumer& k) {
    k.subroutine({"b", ""}, g_def("Z", ControllableFlag::NoCtl));
    k.subroutine({"a", ""}, g_def("X", ControllableFlag::AllCtl));
    k.subroutine({"b", ""}, g_def("Y", ControllableFlag::AllCtl));
    return k.read(2) ? 7 : 8;
  };
  // The starting namespace already defines "a". Together with the stream's own definitions this
  // checks which definition survives.
  Namespace start;
  start[{"a", ""}] = g_def("H", ControllableFlag::OnlyClassicalCtl);
  // The leading space is skipped and 1 is read, so the result is 7. No gate is written, so only
  // the prompt and the echo appear.
  std::istringstream in(" 1");
  std::ostringstream out;
  auto [result, ns] = run_readwrite_ascii(Arity{}, stream, start, out, in);
  EXPECT_EQ(result, 7);
  ASSERT_EQ(ns.size(), 2u);
  EXPECT_EQ(ns.at({"a", ""}), start.at({"a", ""}));
  EXPECT_EQ(ns.at({"b", ""}), g_def("Z", ControllableFlag::NoCtl));
  EXPECT_EQ(out.str(), "# Value of wire 2: # Value: True\n");
}

// ---------------------------------------------------------------------------
// getBit

TEST(GetBit, ScriptedInputs) {
  // Printed once for each refused line, not once for each bad character. For example, "ab\ncd\n1"
  // prints it twice.
  const std::string retry = "# Expecting 0 or 1. Please try again: ";
  struct Case {
    std::string input;
    bool bit;
    std::string written;
    std::string left;
  };
  // Only the answering character is consumed, so "10x" leaves "0x". Unicode spaces count as
  // whitespace, and "#" hides the rest of its line. A bad character throws away the rest of that
  // line before the retry.
  const Case cases[] = {
      {"1", true, "", ""},
      {"0110", false, "", "110"},
      {" \t\r\n\v\f1 ", true, "", " "},
      {"\xC2\xA0"
       "0",
       false, "", ""},  // no-break space
      {"\xE3\x80\x80\xE2\x80\xA8\xC2\x85"
       "1",
       true, "", ""},  // U+3000 U+2028 U+0085
      {"# 0 and 1 here are ignored\n0", false, "", ""},
      {"x 1\n0\n", false, retry, "\n"},
      {"10x", true, "", "0x"},
      {"ab\ncd\n1", true, retry + retry, ""},
      {"\xCE\xBB\n1", true, retry, ""},  // a letter outside ASCII
      {"\xFF\n0", false, retry, ""},     // an invalid byte
      {"\xE2\x80\n1", true, retry, ""},  // a truncated sequence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(getBit(in, out), c.bit);
    EXPECT_EQ(out.str(), c.written);
    std::ostringstream left;
    left << in.rdbuf();
    EXPECT_EQ(left.str(), c.left);
  }
}

TEST(GetBit, EndOfInputIsAnError) {
  // Running out of input is an error in every case, whether the input is empty, holds only
  // whitespace or a comment, or ends after a refused line.
  for (const char* input : {"", "  \n", "# only a comment", "# comment\n", "x"}) {
    SCOPED_TRACE(input);
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_THROW(getBit(in, out), Error);
  }
}

TEST(Prompt, WritesTextWithoutLineEndAndSanitizes) {
  std::ostringstream out;
  prompt("# Value of wire 3: ", out);
  // The two bytes of this invalid sequence each become one U+FFFD, and prompt adds no line end.
  prompt("bad \xC0\xAF", out);
  EXPECT_EQ(out.str(), "# Value of wire 3: bad \xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------
// dshow

TEST(Dshow, ShortNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  // Whole numbers lose their fraction, and other values keep at most three decimals with rounding,
  // as 3.14159 becomes 3.142. Zero, and magnitudes below 0.01, switch to a mantissa with a decimal
  // point and an exponent, as 0.00999 becomes 1.0e-2.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},         {2.0, "2"},
      {100.0, "100"},       {0.125, "0.125"},
      {-1.25, "-1.25"},     {0.01, "0.01"},
      {-0.01, "-0.01"},     {3.14159, "3.142"},
      {0.0999, "0.1"},      {1e20, "100000000000000000000"},
      {0.0, "0.0e0"},       {0.005, "5.0e-3"},
      {0.00999, "1.0e-2"},  {-0.00025, "-2.5e-4"},
      {1e-300, "1.0e-300"}, {inf, "Infinity"},
      {-inf, "-Infinity"},  {std::nan(""), "NaN"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(dshow(x), text) << x;
}

TEST(Dshow, StripWorksOnReversedText) {
  // The input is text read backwards. Leading zeros go, then a dot if one follows, but nothing
  // more. For example, "000.001" is forward "100.000", which becomes "100", written reversed as
  // "001".
  const std::pair<const char*, const char*> cases[] = {
      {"005.0", "5.0"},   {"000.2", "2"}, {"000.001", "001"},
      {"521.0", "521.0"}, {"0", ""},      {"NaN", "NaN"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dshow_strip(in), out) << in;
}

}  // namespace
