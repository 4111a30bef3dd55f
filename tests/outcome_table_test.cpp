/*
 * Checks the outcome tables of a simulation: each OpenQASM program is read into a circuit whose
 * qubits are all measured into register c at the end, and probability_table or sample_table is
 * asked for the outcomes of chosen elements of c in a chosen order. Each row's text lists the
 * chosen wires' bits with the first wire leftmost. Rows are expected in ascending text order on
 * every simulator method. Duplicate or unknown wires must be refused, and sampled counts must
 * agree with the text-keyed sample result.
 */
#include "zemble/simulation/outcome_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"
#include "zemble/qasm/program.hpp"
#include "zemble/qasm/reader.hpp"

using namespace zemble;
using zemble::testing::error_message;

namespace {

using Rows = std::vector<std::pair<std::string, double>>;

// A program of `n` qubits and a register c of as many bits, every qubit
// measured into its element at the end.
struct Program {
  Simulation sim;
  std::vector<Wire> c;  // the wire of each element of c
};

// The final "measure q -> c" comes after the given gates, so c holds the last state of every
// qubit. c is the only creg declared, so it is register 0.
Program program(int n, const std::string& gates) {
  const std::string k = std::to_string(n);
  const BCircuit bc =
      read_qasm("OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[" + k + "];\ncreg c[" +
                    k + "];\n" + gates + "measure q -> c;\n",
                "t.qasm");
  Program p;
  const std::vector<ClassicalRegister> registers = classical_registers(bc.circuit);
  for (const auto& bit : registers.at(0).bits) p.c.push_back(*bit);
  p.sim = simulate_bcircuit(bc);
  return p;
}

// The elements of c in the order given.
std::vector<Wire> elements(const Program& p, const std::vector<int>& order) {
  std::vector<Wire> w;
  // at() throws for an index outside c, so a bad order fails loudly instead of reading past the
  // end.
  for (int i : order) w.push_back(p.c.at(static_cast<std::size_t>(i)));
  return w;
}

// Templated on the value type so that probability tables (double) and sampled counts (integers)
// both compare as plain rows.
template <class Value>
std::vector<std::pair<std::string, double>> rows_of(const OutcomeRows<Value>& t) {
  std::vector<std::pair<std::string, double>> out;
  for (std::size_t r = 0; r < t.size(); ++r)
    out.emplace_back(t.text(r), static_cast<double>(t.values[r]));
  return out;
}

SimulationOptions with(Simulator s) {
  SimulationOptions o;
  o.simulator = s;
  return o;
}

TEST(OutcomeTable, RowsAscendInTheChosenOrderOnEveryMethod) {
  struct Row {
    std::string name;
    int qubits;
    std::string gates;
    std::vector<int> order;  // elements of c, the most significant first
    std::vector<Simulator> methods;
    Rows expected;
  };
  const std::vector<Simulator> all = {Simulator::BasisState, Simulator::Stabilizer,
                                      Simulator::StateVector};
  const std::vector<Simulator> quantum = {Simulator::Stabilizer, Simulator::StateVector};
  // Worked examples: in the first row, x and cx leave q0=1, q1=0, q2=1, and the order {2, 0, 1}
  // reads c2 c0 c1 = "110". In the ry row, q0 is 1 with probability sin^2(pi/6) = 0.25 and q1 is
  // even, so "00" = 0.75 * 0.5 = 0.375 and "10" = 0.25 * 0.5 = 0.125. In the steered row, c==1
  // holds only when c0 is 1, which flips q1, so the bits always agree.
  const std::vector<Row> rows = {
      {"a basis state, the elements out of order",
       3,
       "x q[0];\ncx q[0],q[2];\n",
       {2, 0, 1},
       all,
       {{"110", 1}}},
      {"c[0] most significant: its 0 rows come first",
       2,
       "h q[0];\nx q[1];\n",
       {0, 1},
       quantum,
       {{"01", 0.5}, {"11", 0.5}}},
      {"the same outcomes, c[1] most significant",
       2,
       "h q[0];\nx q[1];\n",
       {1, 0},
       quantum,
       {{"10", 0.5}, {"11", 0.5}}},
      {"a Bell pair beside a fixed qubit, observed lowest first",
       3,
       "h q[0];\ncx q[0],q[1];\nx q[2];\n",
       {0, 1, 2},
       quantum,
       {{"001", 0.5}, {"111", 0.5}}},
      {"an element left out is summed over",
       2,
       "h q[0];\ncx q[0],q[1];\nx q[1];\n",
       {1},
       quantum,
       {{"0", 0.5}, {"1", 0.5}}},
      {"a measured bit that steers a later gate: the runs are merged",
       2,
       "h q[0];\nmeasure q[0] -> c[0];\nif(c==1) x q[1];\n",
       {1, 0},
       quantum,
       {{"00", 0.5}, {"11", 0.5}}},
      {"unequal probabilities on the state vector, c[0] most significant",
       2,
       "ry(pi/3) q[0];\nh q[1];\n",
       {0, 1},
       {Simulator::StateVector},
       {{"00", 0.375}, {"01", 0.375}, {"10", 0.125}, {"11", 0.125}}},
  };
  for (const Row& row : rows) {
    const Program p = program(row.qubits, row.gates);
    for (Simulator s : row.methods) {
      const OutcomeTable t = probability_table(p.sim, elements(p, row.order), with(s));
      // The table echoes the requested wires in the requested order, which is what gives each text
      // position its meaning.
      EXPECT_EQ(t.wires, elements(p, row.order)) << row.name;
      const Rows got = rows_of(t);
      ASSERT_EQ(got.size(), row.expected.size()) << row.name << ", " << simulator_name(s);
      for (std::size_t r = 0; r < got.size(); ++r) {
        EXPECT_EQ(got[r].first, row.expected[r].first) << row.name << ", row " << r;
        EXPECT_NEAR(got[r].second, row.expected[r].second, 1e-12) << row.name;
      }
    }
  }
}

// Keys of more than one word: 70 wires.
TEST(OutcomeTable, WideRegistersKeepEveryWire) {
  std::string ghz = "h q[0];\n";
  for (int i = 1; i < 70; ++i) ghz += "cx q[0],q[" + std::to_string(i) + "];\n";
  std::string alternate;
  for (int i = 0; i < 70; i += 2) alternate += "x q[" + std::to_string(i) + "];\n";
  std::vector<int> lowest_first(70);
  for (int i = 0; i < 70; ++i) lowest_first[static_cast<std::size_t>(i)] = i;
  std::string ones_at_even;  // element i first: even positions hold 1
  // With the order lowest_first, character i is c[i], and the x gates on even qubits make it '1'
  // there.
  for (int i = 0; i < 70; ++i) ones_at_even += i % 2 ? '0' : '1';

  const Program g = program(70, ghz);
  const OutcomeTable t =
      probability_table(g.sim, elements(g, lowest_first), with(Simulator::Stabilizer));
  // A 70-qubit GHZ state gives exactly two rows, all zeros and all ones, on the stabilizer method.
  EXPECT_EQ(rows_of(t), (Rows{{std::string(70, '0'), 0.5}, {std::string(70, '1'), 0.5}}));

  const Program a = program(70, alternate);
  const OutcomeTable b =
      probability_table(a.sim, elements(a, lowest_first), with(Simulator::BasisState));
  EXPECT_EQ(rows_of(b), (Rows{{ones_at_even, 1.0}}));
}

TEST(OutcomeTable, WiresThatCannotBeObservedAreRefused) {
  const Program p = program(2, "h q[0];\n");
  EXPECT_EQ(error_message([&] {
              // c[0] appears in the first and third positions.
              probability_table(p.sim, {p.c[0], p.c[1], p.c[0]});
            }),
            "simulation: wire " + std::to_string(p.c[0]) + " is observed twice");
  // A wire number above both elements of c, which the test expects not to be an output of this
  // two-qubit circuit.
  const Wire absent = std::max(p.c[0], p.c[1]) + 100;
  EXPECT_EQ(
      error_message([&] { sample_table(p.sim, 10, {absent}); }),
      "simulation: wire " + std::to_string(absent) + " is not an output of the circuit");
}

TEST(OutcomeTable, SampledCountsAscendAndMatchTheTextResult) {
  struct Row {
    std::string name;
    int qubits;
    std::string gates;
    Simulator method;
  };
  const std::vector<Row> rows = {
      {"drawn from the table", 3, "h q[0];\nh q[1];\nry(pi/3) q[2];\n",
       Simulator::StateVector},
      {"drawn from a small space", 3, "h q[0];\ncx q[0],q[1];\nh q[2];\n",
       Simulator::Stabilizer},
      {"drawn outcome by outcome from a space of 2^22", 22, "h q;\n",
       Simulator::Stabilizer},
  };
  for (const Row& row : rows) {
    const Program p = program(row.qubits, row.gates);
    // Reversed so that the element with the highest index comes first; the test expects these
    // texts to equal the keys of sample()'s counts.
    const std::vector<Wire> highest_first(p.c.rbegin(), p.c.rend());
    const OutcomeCounts c = sample_table(p.sim, 2000, highest_first, with(row.method));
    const Counts by_text = sample(p.sim, 2000, with(row.method));
    std::uint64_t total = 0;
    for (std::size_t r = 0; r < c.size(); ++r) {
      if (r > 0) {
        // Strictly less, so no text appears in two rows.
        EXPECT_LT(c.text(r - 1), c.text(r)) << row.name;
      }
      total += c.values[r];
      ASSERT_TRUE(by_text.counts.count(c.text(r))) << row.name;
      EXPECT_EQ(by_text.counts.at(c.text(r)), c.values[r]) << row.name;
    }
    EXPECT_EQ(total, 2000u) << row.name;
    // Together with every row being found in by_text, equal sizes mean both results hold the same
    // set of outcomes.
    EXPECT_EQ(c.size(), by_text.counts.size()) << row.name;
  }
}

}  // namespace
