// The structure of programs read from OpenQASM: the register comments and
// bookkeeping gates the reader keeps, decoded by the one module that knows
// them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zemble/qasm/program.hpp"
#include "zemble/qasm/reader.hpp"

using namespace zemble;

namespace {

const std::string header = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";

Comment labelled(std::string text, int labels) {
  Comment c{std::move(text), false, {}};
  for (int i = 0; i < labels; ++i)
    c.labels.emplace_back(i, "q[" + std::to_string(i) + "]");
  return c;
}

TEST(QasmProgram, RegisterDeclarations) {
  struct Case {
    std::string text;
    int labels;
    std::optional<RegisterDeclaration> expected;
  };
  const std::vector<Case> cases = {
      {"qreg q[2]", 2, RegisterDeclaration{true, "q", 2}},
      {"creg c_1[3]", 0, RegisterDeclaration{false, "c_1", 3}},
      {"qreg q[2]", 1, std::nullopt},  // a qubit without its label
      {"creg c[3]", 1, std::nullopt},  // bits have no wires when declared
      {"creg c[0]", 0, std::nullopt},
      {"creg c[-1]", 0, std::nullopt},
      {"creg [3]", 0, std::nullopt},
      {"creg c-d[2]", 0, std::nullopt},
      {"creg c[2", 0, std::nullopt},
      {"creg c[x]", 0, std::nullopt},
      {"creg c[2] ", 0, std::nullopt},
      {"creg ", 0, std::nullopt},
      // Names an OpenQASM 3 program may declare (a Greek theta and c), and
      // declarations no reader takes.
      {"creg Cb[2]", 0, RegisterDeclaration{false, "Cb", 2}},
      {"creg \xce\xb8" "c[2]", 0, RegisterDeclaration{false, "\xce\xb8" "c", 2}},
      {"qreg 1q[1]", 1, std::nullopt},
      {"creg c[16777217]", 0, std::nullopt},
      {"reg c[2]", 0, std::nullopt},
      {"barrier", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto d = register_declaration(labelled(c.text, c.labels));
    ASSERT_EQ(d.has_value(), c.expected.has_value()) << c.text << " / " << c.labels;
    if (!d) continue;
    EXPECT_EQ(d->quantum, c.expected->quantum) << c.text;
    EXPECT_EQ(d->name, c.expected->name) << c.text;
    EXPECT_EQ(d->size, c.expected->size) << c.text;
  }
}

TEST(QasmProgram, ElementLabels) {
  struct Case {
    std::string label;
    std::string name;  // empty: not an element
    std::int64_t index;
  };
  const std::vector<Case> cases = {
      {"c[1]", "c", 1}, {"q_2[0]", "q_2", 0}, {"c[10]", "c", 10}, {"c[-1]", "", 0},
      {"c[]", "", 0},   {"c", "", 0},         {"[1]", "", 0},     {"c[1]x", "", 0},
      {"c[1", "", 0},   {"a b[1]", "", 0},    {"", "", 0},
  };
  for (const Case& c : cases) {
    const auto e = register_element(c.label);
    ASSERT_EQ(e.has_value(), !c.name.empty()) << c.label;
    if (!e) continue;
    EXPECT_EQ(e->name, c.name) << c.label;
    EXPECT_EQ(e->index, c.index) << c.label;
  }
}

// What the module makes, it reads back as the same thing, and as nothing else.
TEST(QasmProgram, MadeCommentsReadBack) {
  const Comment q = declaration_comment({true, "q", 2}, {5, 7});
  const auto d = register_declaration(q);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->quantum);
  EXPECT_EQ(d->size, 2);
  ASSERT_EQ(q.labels.size(), 2u);
  EXPECT_EQ(q.labels[1].first, 7);
  EXPECT_EQ(q.labels[1].second, element_text("q", 1));
  EXPECT_FALSE(is_element_label(q));

  const Comment label = element_label(3, "c", 4);
  EXPECT_TRUE(is_element_label(label));
  EXPECT_FALSE(register_declaration(label));
  EXPECT_FALSE(is_barrier(label));
  const auto e = register_element(label.labels.at(0).second);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "c");
  EXPECT_EQ(e->index, 4);

  EXPECT_TRUE(is_barrier(barrier_comment()));
  EXPECT_FALSE(is_element_label(barrier_comment()));
  EXPECT_FALSE(register_declaration(barrier_comment()));
}

TEST(QasmProgram, ProgramsDeclareRegisters) {
  EXPECT_TRUE(declares_registers(read_qasm(header + "creg c[1];\n").circuit));
  Circuit plain;
  plain.gates.push_back(Comment{"creg c", false, {}});
  EXPECT_FALSE(declares_registers(plain));
}

// Each classical register lists, per element, the wire that holds it at the
// end: the last measurement into it, or nothing when none wrote it.
TEST(QasmProgram, ClassicalRegisters) {
  const BCircuit c = read_qasm(header +
                               "qreg q[2];\ncreg a[2];\nqreg r[1];\ncreg b[1];\n"
                               "measure q[0] -> a[1];\nmeasure q[1] -> a[1];\n");
  const auto regs = classical_registers(c.circuit);
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0].name, "a");
  EXPECT_EQ(regs[1].name, "b");
  const std::vector<std::optional<Wire>> a{std::nullopt, Wire{1}};
  EXPECT_EQ(regs[0].bits, a);
  const std::vector<std::optional<Wire>> b{std::nullopt};
  EXPECT_EQ(regs[1].bits, b);
  EXPECT_TRUE(classical_registers(read_qasm(header + "qreg q[1];\n").circuit).empty());
}

// A measured qubit used again is made from a copy of its bit: the three
// bookkeeping gates, found where the reader puts them.
TEST(QasmProgram, BitCopies) {
  const BCircuit c =
      read_qasm(header + "qreg q[1];\ncreg c[1];\nmeasure q[0] -> c[0];\nh q[0];\n");
  const auto& gates = c.circuit.gates;
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < gates.size(); ++i) {
    if (const auto from = bit_copy_at(gates, i)) {
      EXPECT_EQ(*from, 0);  // the measured qubit's wire, now the bit
      found.push_back(i);
    }
  }
  ASSERT_EQ(found.size(), 1u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(bookkeeping_of(gates[found[0] + k]), Bookkeeping::BitCopy) << k;
  EXPECT_EQ(bookkeeping_of(QDiscard{.wire = 0}), Bookkeeping::WireEnd);
  EXPECT_EQ(bookkeeping_of(CDiscard{.wire = 0}), Bookkeeping::WireEnd);
  EXPECT_EQ(bookkeeping_of(QMeas{.wire = 0}), Bookkeeping::None);
  // Two gates of a copy are no copy.
  const std::vector<Gate> cut(gates.begin(),
                              gates.begin() + static_cast<long>(found[0]) + 2);
  EXPECT_FALSE(bit_copy_at(cut, found[0]));
}

}  // namespace
