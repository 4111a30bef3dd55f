// Text diagrams of circuits: every symbol, folding to a width, labels whose
// width in terminal columns is not their length, and the errors.
#include "zemble/terminal/diagram.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/terminal/display_width.hpp"

using namespace zemble;
using zemble::testing::error_message;
using zemble::testing::pos;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Wiretype Q = Wiretype::Qbit;
constexpr Wiretype C = Wiretype::Cbit;

DiagramOptions options(std::size_t width, bool ascii_art = false) {
  DiagramOptions o;
  o.width = width;
  o.ascii_art = ascii_art;
  return o;
}

std::string diagram(const BCircuit& bc, const DiagramOptions& o) {
  std::ostringstream out;
  print_diagram_bcircuit(bc, o, out);
  return out.str();
}

// Compares with a golden file of tests/data/; ZEMBLE_UPDATE_GOLDEN=1 writes
// the file instead (look at it before committing it).
void expect_golden(const std::string& text, const std::string& name) {
  if (std::getenv("ZEMBLE_UPDATE_GOLDEN"))
    std::ofstream(std::string(ZEMBLE_TEST_DATA) + "/" + name, std::ios::binary) << text;
  EXPECT_EQ(text, zemble::testing::golden(name));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The terminal column at which `what` starts in the line, or -1.
long column_of(const std::string& line, const std::string& what) {
  const auto at = line.find(what);
  return at == std::string::npos ? -1
                                 : static_cast<long>(display_width(line.substr(0, at)));
}

Circuit qubits(Wire n, std::vector<Gate> gates) {
  Arity a;
  for (Wire w = 0; w < n; ++w) a[w] = Q;
  return Circuit{a, std::move(gates), a, n};
}

// Every kind of gate, and a subroutine whose outputs are its inputs swapped
// (zemble-print's test draws the same document).
BCircuit every_kind() {
  return read_ascii_document(zemble::testing::golden("diagram_every_kind.circuit"))
      .circuit;
}

TEST(DisplayWidth, CountsTerminalColumns) {
  const struct {
    const char* text;
    std::size_t width;
  } cases[] = {
      {"", 0},
      {"H", 1},
      {"exp(-i0.25Z)", 12},
      {"\u03bb\u00e9", 2},        // Greek and Latin-1 letters
      {"e\u0301", 1},             // a combining acute accent
      {"a\u200db\ufe0f", 2},      // a joiner and a variation selector
      {"\u6f22\u5b57", 4},        // two CJK ideographs
      {"\ud55c", 2},              // a Hangul syllable
      {"\uff21\uff71", 3},        // a fullwidth A and a halfwidth katakana
      {"\U0001f600", 2},          // an emoji
      {"\u2500\u25cf\u2295", 3},  // box drawing and symbols of the diagram
      {"\xff", 1},                // an invalid byte
  };
  for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

// Every symbol, checked by eye once in both kinds of characters, then fixed.
TEST(Diagram, EverySymbol) {
  expect_golden(diagram(every_kind(), options(1000)), "diagram_every_kind.txt");
  const std::string ascii = diagram(every_kind(), options(1000, true));
  expect_golden(ascii, "diagram_every_kind_ascii.txt");
  for (unsigned char c : ascii) EXPECT_LT(c, 0x80);
}

// The shape in call boxes when asked for.
TEST(Diagram, SubroutineShapeOnRequest) {
  DiagramOptions o = options(1000);
  o.subroutine_shape = true;
  const std::string text = diagram(every_kind(), o);
  EXPECT_NE(text.find("\u2524 twist(x3), shape (Q,Q) 1 \u251c"), std::string::npos)
      << text;
}

// A circuit longer than the width, folded into bands that each fit and
// repeat the wire numbers.
TEST(Diagram, FoldsToTheWidth) {
  std::vector<Gate> gates;
  for (int i = 0; i < 6; ++i) {
    gates.push_back(QGate{.name = "H", .targets = {i % 3}});
    gates.push_back(
        QGate{.name = "not", .targets = {(i + 1) % 3}, .controls = {pos(i % 3)}});
    gates.push_back(QRot{.name = "R(%)", .parameter = 0.5 * i, .targets = {2}});
  }
  const BCircuit bc{qubits(3, gates), {}};
  const std::string text = diagram(bc, options(36));
  expect_golden(text, "diagram_folded.txt");
  int bands = 0;
  for (const std::string& line : lines_of(text)) {
    EXPECT_LE(display_width(line), 36u) << line;
    if (line.starts_with("0 ")) ++bands;
  }
  EXPECT_GE(bands, 3);
  // Unfolded, the same columns make one band.
  EXPECT_EQ(lines_of(diagram(bc, options(1000))).size(), 9u);
}

// A column wider than the whole width has a band of its own, whole; the
// columns before and after it are not held back.
TEST(Diagram, ColumnWiderThanTheTerminal) {
  const std::string name(50, 'U');
  const BCircuit bc{qubits(2, {QGate{.name = "H", .targets = {0}},
                               QGate{.name = name, .targets = {1}, .controls = {pos(0)}},
                               QGate{.name = "X", .targets = {1}}}),
                    {}};
  const std::vector<std::string> lines = lines_of(diagram(bc, options(20)));
  ASSERT_EQ(lines.size(), 6u * 3 + 2) << diagram(bc, options(20));
  EXPECT_EQ(lines[1], "0 \u2500\u2524 H \u251c\u2500");
  EXPECT_EQ(lines[11], "1 \u2500\u2524 " + name + " \u251c\u2500");
  EXPECT_EQ(lines[18], "1 \u2500\u2524 X \u251c\u2500");
  EXPECT_GT(display_width(lines[11]), 20u);
}

// A label wider than the widest a diagram draws is cut to that width and
// ends in an ellipsis, whatever its characters, so that a huge name cannot
// make a huge diagram.
TEST(Diagram, HugeLabelsAreCut) {
  struct Case {
    std::string name;
    bool ascii_art;
    std::string end;    // what the cut label ends with, before " ├" or " |"
    std::size_t width;  // of the gate's line: "0 ─┤ " + the label + " ├─"
  };
  const std::size_t most = max_label_columns;
  const std::string many(300000, 'U');
  std::string wide;  // two columns a character: cut a column short
  for (int i = 0; i < 2000; ++i) wide += "\u6f22";
  std::string marks = "e";  // no width at all: cut by their number
  for (int i = 0; i < 100000; ++i) marks += "\u0301";
  const Case cases[] = {{many, false, "UU\u2026", most + 8},
                        {many, true, "UU...", most + 8},
                        {wide, false, "\u6f22\u2026", most + 7},
                        {marks, false, "\u0301\u2026", 10}};
  for (const Case& c : cases) {
    const BCircuit bc{qubits(1, {QGate{.name = c.name, .targets = {0}}}), {}};
    const std::vector<std::string> lines = lines_of(diagram(bc, options(80, c.ascii_art)));
    ASSERT_EQ(lines.size(), 3u) << c.name.size();
    EXPECT_EQ(display_width(lines[1]), c.width) << c.name.size();
    EXPECT_LT(lines[1].size(), 4 * 4 * most) << c.name.size();
    const std::string tail = c.end + (c.ascii_art ? " |" : " \u251c");
    EXPECT_NE(lines[1].find(tail), std::string::npos) << c.name.size();
  }
}

// Labels of wide and combining characters take their width in terminal
// columns: box sides, the control dot and the target of a later gate stay
// in line.
TEST(Diagram, WideAndCombiningLabelsStayAligned) {
  const BCircuit bc{
      qubits(4, {QGate{.name = "\u6f22\u5b57", .targets = {0}},
                 QGate{.name = "e\u0301\u0301", .targets = {1}},
                 QGate{.name = "V\u03bb", .targets = {2}},
                 QGate{.name = "\U0001f600x", .targets = {3}},
                 QGate{.name = "not", .targets = {3}, .controls = {pos(0)}}}),
      {}};
  const std::string text = diagram(bc, options(80));
  expect_golden(text, "diagram_wide_labels.txt");
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 12u) << text;
  const long dot = column_of(lines[1], "\u25cf");
  EXPECT_GT(dot, 0);
  EXPECT_EQ(column_of(lines[10], "\u2295"), dot);
  for (int w = 0; w < 4; ++w) {
    // The right side of the box on its wire, under its top right corner.
    EXPECT_EQ(column_of(lines[3 * w + 1], "\u251c"), column_of(lines[3 * w], "\u2510"))
        << lines[3 * w + 1];
  }
  // The vertical line crosses wires 1 and 2 and the rows above wires 1 to 3
  // in the dot's column.
  for (int w = 1; w < 4; ++w) {
    EXPECT_EQ(column_of(lines[3 * w], "\u2502"), dot) << lines[3 * w];
    if (w < 3) {
      EXPECT_EQ(column_of(lines[3 * w + 1], "\u253c"), dot) << lines[3 * w + 1];
    }
  }
}

// Text that could drive the terminal is replaced; ASCII art has only ASCII.
TEST(Diagram, LabelsAreMadeSafe) {
  const BCircuit bc{qubits(1, {QGate{.name = "a\x1b[2Jb\n\x9b", .targets = {0}},
                               Comment{"\x07\u03bb", false, {}}}),
                    {}};
  const std::string text = diagram(bc, options(80));
  EXPECT_NE(text.find("\u2524 a\ufffd[2Jb\ufffd\ufffd \u251c"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\ufffd\u03bb"), std::string::npos) << text;
  EXPECT_EQ(diagram(bc, options(80, true)),
            "                ??\n"
            "   +----------+\n"
            "0 -| a?[2Jb?? |----\n"
            "   +----------+\n");
}

// A subroutine's heading names its shape, unless the shape is empty.
TEST(Diagram, SubroutineHeadings) {
  const struct {
    const char* shape;
    const char* heading;
  } cases[] = {
      {"(Q,Q)", "\nSubroutine f, shape (Q,Q):\nInputs: 0  Outputs: 0\n"},
      {"", "\nSubroutine f:\nInputs: 0  Outputs: 0\n"},
  };
  for (const auto& c : cases) {
    BCircuit bc;
    TypedSubroutine def;
    def.body = OCircuit{{0}, qubits(1, {}), {0}};
    bc.subroutines[BoxId{"f", c.shape}] = def;
    EXPECT_NE(diagram(bc, options(80)).find(c.heading), std::string::npos) << c.shape;
  }
}

TEST(Diagram, EmptyCircuits) {
  EXPECT_EQ(diagram(BCircuit{}, options(80)), "");
  EXPECT_EQ(diagram(BCircuit{qubits(2, {}), {}}, options(80)),
            "\n0 \u2500\n\n\n1 \u2500\n\n");
}

// Only wires in use get rows: a wire numbered 2^31 costs three rows, as wire
// 3 does, and a number that no gate uses gets none.
TEST(Diagram, RowsOnlyForWiresInUse) {
  const Wire far = Wire{1} << 31;
  Circuit c;
  c.inputs = {{0, Q}, {far, Q}};
  c.outputs = c.inputs;
  c.wire_count = far + 1;
  c.gates = {QGate{.name = "H", .targets = {far}, .controls = {pos(0)}}};
  EXPECT_EQ(diagram(BCircuit{c, {}}, options(80)),
            "\n"
            "         0 \u2500\u2500\u2500\u25CF\u2500\u2500\u2500\n"
            "              \u2502\n"
            "            \u250C\u2500\u2534\u2500\u2510\n"
            "2147483648 \u2500\u2524 H \u251C\u2500\n"
            "            \u2514\u2500\u2500\u2500\u2518\n");

  // Wire 1 is a number of the circuit that nothing uses.
  Circuit gap;
  gap.inputs = {{0, Q}, {2, Q}};
  gap.outputs = gap.inputs;
  gap.wire_count = 3;
  gap.gates = {QGate{.name = "not", .targets = {2}, .controls = {pos(0)}}};
  EXPECT_EQ(diagram(BCircuit{gap, {}}, options(80)),
            "\n0 \u2500\u25CF\u2500\n   \u2502\n   \u2502\n2 \u2500\u2295\u2500\n\n");

  // Wire 0 gets a row only for a phase without wires, which is drawn below it.
  Circuit high;
  high.inputs = {{3, Q}};
  high.outputs = high.inputs;
  high.wire_count = 4;
  high.gates = {QGate{.name = "H", .targets = {3}}};
  EXPECT_EQ(diagram(BCircuit{high, {}}, options(80)),
            "   \u250C\u2500\u2500\u2500\u2510\n3 \u2500\u2524 H \u251C\u2500\n"
            "   \u2514\u2500\u2500\u2500\u2518\n");
  high.gates.push_back(GPhase{.t = 0.5});
  const std::vector<std::string> lines = lines_of(diagram(BCircuit{high, {}}, options(80)));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "0");
  EXPECT_NE(lines[2].find("(0.5)"), std::string::npos) << lines[2];
  EXPECT_TRUE(lines[4].starts_with("3 ")) << lines[4];
}

TEST(Diagram, Errors) {
  const struct {
    Gate gate;
    const char* message;
  } cases[] = {
      {QGate{.name = "H", .targets = {2}},
       "cannot draw wire 2 of the main circuit, which has wires 0 to 1"},
      {QGate{.name = "H", .targets = {0}, .controls = {pos(-1)}},
       "cannot draw wire -1 of the main circuit, which has wires 0 to 1"},
      {GPhase{.t = 1, .anchors = {5}},
       "cannot draw wire 5 of the main circuit, which has wires 0 to 1"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(
        error_message([&] {
          print_diagram_bcircuit(BCircuit{qubits(2, {c.gate}), {}}, options(80), out);
        }),
        c.message);
    EXPECT_EQ(out.str(), "");
  }

  // A stream that cannot take the text.
  std::ostringstream closed;
  closed.setstate(std::ios::badbit);
  EXPECT_EQ(error_message([&] {
              print_diagram_bcircuit(BCircuit{qubits(1, {}), {}}, options(80), closed);
            }),
            "diagram: writing the output failed");
}

// A circuit function drawn through the entry point; a read of a bit at run
// time is refused before anything is written.
TEST(Diagram, CircuitFunctions) {
  auto bell = [](Builder& b, std::pair<Qubit, Qubit> q) {
    b.hadamard(q.first);
    b.qnot_at(q.second, q.first);
    return q;
  };
  std::ostringstream out;
  print_diagram(bell, std::pair{qubit, qubit}, options(80, true), out);
  EXPECT_EQ(out.str(),
            "   +---+\n"
            "0 -| H |--*--\n"
            "   +---+  |\n"
            "          |\n"
            "1 -------(+)-\n"
            "\n");

  auto correct = [](Builder& b, std::pair<Qubit, Qubit> p) {
    const Bit m = b.measure(p.first);
    if (b.dynamic_lift(m)) b.gate_X(p.second);
    b.cdiscard(m);
    return p.second;
  };
  std::ostringstream none;
  EXPECT_EQ(error_message([&] {
              print_diagram(correct, std::pair{qubit, qubit}, options(80), none);
            }),
            "print_diagram: operation not permitted during diagram drawing: reading the "
            "value of wire 0 at run time");
  EXPECT_EQ(none.str(), "");
}

// The terminal's width when it is known, else COLUMNS when it is a positive
// number, else 80 with a warning when COLUMNS is set to something else.
TEST(Diagram, WidthFromTheTerminalOrTheEnvironment) {
  const struct {
    std::size_t terminal;  // 0: not a terminal
    const char* columns;   // nullptr: unset
    std::size_t width;
    bool warned;
  } cases[] = {
      {0, nullptr, 80, false}, {0, "120", 120, false}, {0, "7", 7, false},
      {0, "", 80, false},      {0, "0", 80, true},     {0, "-5", 80, true},
      {0, "wide", 80, true},   {0, "90x", 80, true},   {0, "99999999999999999999999", 80, true},
      {60, nullptr, 60, false}, {60, "200", 60, false}, {60, "abc", 60, false},
  };
  for (const auto& c : cases) {
    const std::string name =
        std::to_string(c.terminal) + "/" + (c.columns ? c.columns : "unset");
    const TerminalWidth w = terminal_width(c.terminal, c.columns);
    EXPECT_EQ(w.columns, c.width) << name;
    EXPECT_EQ(!w.warning.empty(), c.warned) << name << ": " << w.warning;
    if (c.warned) {
      EXPECT_NE(w.warning.find(c.columns), std::string::npos) << w.warning;
    }
  }
  // With standard output not on a terminal (as under ctest), COLUMNS decides
  // the width of width 0 in the options.
  if (stdout_terminal_columns() != 0) GTEST_SKIP() << "standard output is a terminal";
  ::setenv("COLUMNS", "36", 1);
  EXPECT_EQ(terminal_columns(), 36u);
  std::vector<Gate> gates(20, QGate{.name = "H", .targets = {0}});
  const BCircuit bc{qubits(1, gates), {}};
  EXPECT_EQ(diagram(bc, options(0)), diagram(bc, options(36)));
  ::unsetenv("COLUMNS");
}

}  // namespace
