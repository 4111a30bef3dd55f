#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/builder/builder.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/simulation/run.hpp"

using namespace zemble;
using zemble::testing::error_message;

namespace {

constexpr double pi = std::numbers::pi;
const double r2 = 1 / std::sqrt(2.0);

using Outcomes = std::map<std::string, double>;

void expect_outcomes(const Outcomes& got, const Outcomes& expected,
                     const std::string& name) {
  EXPECT_EQ(got.size(), expected.size()) << name;
  for (const auto& [o, p] : expected) {
    const auto it = got.find(o);
    ASSERT_NE(it, got.end()) << name << ": outcome " << o << " missing";
    EXPECT_NEAR(it->second, p, 1e-12) << name << ": outcome " << o;
  }
}

using Pair = std::pair<Qubit, Qubit>;

TEST(SimulationRun, ProbabilitiesOfSmallCircuits) {
  struct Row {
    std::string name;
    std::function<std::vector<Bit>(Builder&, Pair)> f;
    Outcomes expected;
  };
  const std::vector<Row> rows = {
      {"one Hadamard, both measured",
       [](Builder& b, Pair q) {
         b.hadamard(q.first);
         return std::vector<Bit>{b.measure(q.first), b.measure(q.second)};
       },
       {{"00", 0.5}, {"01", 0.5}}},
      {"Bell pair",
       [](Builder& b, Pair q) {
         b.hadamard(q.first);
         b.qnot_at(q.second, q.first);
         return std::vector<Bit>{b.measure(q.first), b.measure(q.second)};
       },
       {{"00", 0.5}, {"11", 0.5}}},
      {"y rotation by pi/3 on wire 1: sin^2(pi/6) = 1/4",
       [](Builder& b, Pair q) {
         b.rotation_y(q.second, pi / 3);
         return std::vector<Bit>{b.measure(q.first), b.measure(q.second)};
       },
       {{"00", 0.75}, {"10", 0.25}}},
      {"a negative control",
       [](Builder& b, Pair q) {
         b.qnot_at(q.second, controls_equal(q.first, false));
         return std::vector<Bit>{b.measure(q.first), b.measure(q.second)};
       },
       {{"10", 1.0}}},
      {"the measured bit controls a later gate (branches)",
       [](Builder& b, Pair q) {
         b.hadamard(q.first);
         const Bit m = b.measure(q.first);
         b.qnot_at(q.second, m);
         b.hadamard(q.second, m);
         return std::vector<Bit>{m, b.measure(q.second)};
       },
       {{"00", 0.5}, {"01", 0.25}, {"11", 0.25}}},
      {"a dynamic read decides the next gate",
       [](Builder& b, Pair q) {
         b.rotation_y(q.first, 2 * pi / 3);  // P(1) = sin^2(pi/3) = 3/4
         const Bit m = b.measure(q.first);
         if (b.dynamic_lift(m)) b.qnot_at(q.second);
         return std::vector<Bit>{m, b.measure(q.second)};
       },
       {{"00", 0.25}, {"11", 0.75}}},
      {"a measured qubit made again and measured twice",
       [](Builder& b, Pair q) {
         b.hadamard(q.first);
         const Bit m = b.measure(q.first);
         Qubit again = b.prepare(m);
         b.hadamard(again);
         return std::vector<Bit>{b.measure(again), b.measure(q.second)};
       },
       {{"00", 0.5}, {"01", 0.5}}},
  };
  for (const Row& row : rows) {
    const Simulation sim = simulate_unary(row.f, Pair{}, std::pair{false, false});
    expect_outcomes(probabilities(sim).outcomes, row.expected, row.name);
  }
}

TEST(SimulationRun, OutputQubitsWhenNothingIsMeasured) {
  // Wire 0 in |+>, wire 1 flipped: outcomes list wire 1 first.
  auto f = [](Builder& b, Qubit x, Qubit y) {
    b.hadamard(x);
    b.qnot_at(y);
    return std::pair{x, y};
  };
  const Simulation sim = simulate_simple(f)(false, false);
  const Probabilities p = probabilities(sim);
  EXPECT_EQ(p.wires, (std::vector<Wire>{0, 1}));
  expect_outcomes(p.outcomes, {{"10", 0.5}, {"11", 0.5}}, "H and X");

  const FinalState s = final_state(sim);
  ASSERT_EQ(s.amplitudes.size(), 4u);
  EXPECT_EQ(s.qubits, (std::vector<Wire>{0, 1}));
  // Index bit 0 is wire 0: |x=0,y=1> is index 2, |x=1,y=1> index 3.
  EXPECT_NEAR(std::abs(s.amplitudes[2] - r2), 0, 1e-12);
  EXPECT_NEAR(std::abs(s.amplitudes[3] - r2), 0, 1e-12);
  EXPECT_NEAR(std::abs(s.amplitudes[0]) + std::abs(s.amplitudes[1]), 0, 1e-12);
}

TEST(SimulationRun, InputValuesReachTheCircuit) {
  // The second argument's vector is wires 1..3; the values flip what the
  // circuit computes: a controlled not from the first argument onto each.
  auto f = [](Builder& b, Qubit c, std::vector<Qubit> t) {
    for (Qubit q : t) b.qnot_at(q, c);
    return b.measure(t);
  };
  for (Simulator kind : {Simulator::StateVector, Simulator::BasisState}) {
    SimulationOptions o;
    o.simulator = kind;
    const auto p = probabilities(simulate_generic(f, qubit, std::vector<Qubit>(3))(
                                     true, std::vector<bool>{false, true, true}),
                                 o);
    // Wires 1, 2, 3 end as 1, 0, 0: written highest wire first.
    expect_outcomes(p.outcomes, {{"001", 1.0}}, "inputs");
    EXPECT_EQ(p.wires, (std::vector<Wire>{1, 2, 3}));
  }
}

TEST(SimulationRun, MarginalProbabilitiesOfChosenWires) {
  auto ghz = [](Builder& b, std::vector<Qubit> q) {
    b.hadamard(q[0]);
    for (std::size_t i = 1; i < q.size(); ++i) b.qnot_at(q[i], q[i - 1]);
    b.rotation_x(q[1], pi / 2);
    return q;
  };
  const Simulation sim = simulate_unary(ghz, std::vector<Qubit>(3), std::vector<bool>(3));
  expect_outcomes(marginal_probabilities(sim, {2, 0}).outcomes,
                  {{"00", 0.5}, {"11", 0.5}}, "wires 0 and 2");
  expect_outcomes(marginal_probabilities(sim, {1}).outcomes, {{"0", 0.5}, {"1", 0.5}},
                  "wire 1");
  EXPECT_EQ(error_message([&] { marginal_probabilities(sim, {7}); }),
            "simulation: wire 7 is not an output of the circuit");
}

// A Bell pair measured: sampled counts stay within five standard deviations
// of shots/2 (sqrt(shots)/2 = 50 for 10000 shots); the same seed gives the
// same counts.
TEST(SimulationRun, SampledCountsFollowTheProbabilities) {
  auto bell = [](Builder& b, Qubit x, Qubit y) {
    b.hadamard(x);
    b.qnot_at(y, x);
    return b.measure(std::pair{x, y});
  };
  const Simulation sim = simulate_simple(bell)(false, false);
  SimulationOptions o;
  o.seed = 11;
  const Counts c = sample(sim, 10000, o);
  ASSERT_EQ(c.counts.size(), 2u);
  EXPECT_NEAR(static_cast<double>(c.counts.at("00")), 5000, 250);
  EXPECT_EQ(c.counts.at("00") + c.counts.at("11"), 10000u);
  EXPECT_EQ(sample(sim, 10000, o).counts, c.counts);
  o.seed = 12;
  EXPECT_NE(sample(sim, 10000, o).counts, c.counts);
}

// With fewer runs allowed than the measurements branch into, exact
// probabilities are refused and sampling runs the circuit once per shot.
TEST(SimulationRun, TooManyBranches) {
  auto chain = [](Builder& b, Qubit x) {
    // Each measured bit controls the next Hadamard: 2, 3, 4 branches...
    Bit m = b.measure(b.hadamard(x));
    for (int i = 0; i < 3; ++i) {
      Qubit q = b.qinit(false);
      b.hadamard(q);
      b.qnot_at(q, m);
      b.cdiscard(m);
      m = b.measure(q);
    }
    return m;
  };
  const Simulation sim = simulate_simple(chain)(false);
  SimulationOptions o;
  o.max_branches = 2;
  EXPECT_EQ(error_message([&] { probabilities(sim, o); }),
            "simulation: the measurements of the circuit branch into more than 2 runs; "
            "sample the circuit instead");
  const Counts c = sample(sim, 4000, o);
  EXPECT_NEAR(static_cast<double>(c.counts.at("0")), 2000, 5 * std::sqrt(1000.0));
  o.max_branches = 4096;
  expect_outcomes(probabilities(sim, o).outcomes, {{"0", 0.5}, {"1", 0.5}}, "chain");
}

// The number of runs exact probabilities take: a measurement that nothing
// uses afterwards (comments and labels are no use, nor the end of its bit)
// is read from the final state of one run; one whose bit or qubit is used
// again branches. Counted as the fewest runs allowed that give the result.
TEST(SimulationRun, MeasurementsNothingUsesNeedNoRunOfTheirOwn) {
  const std::string head = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";
  struct Case {
    std::string name, program;
    std::uint64_t runs;
    Outcomes outcomes;  // empty: 2^12 outcomes of 1/2^12 each
  };
  const std::vector<Case> cases = {
      {"measured at the end", "qreg q[12];\ncreg c[12];\nh q;\nmeasure q -> c;\n", 1, {}},
      // The measured qubit lives on as a copy of its bit, made before the
      // bit is written again: a use.
      {"bit measured again",
       "qreg q[2];\ncreg c[1];\nh q;\nmeasure q[0] -> c[0];\n"
       "measure q[1] -> c[0];\n",
       2,
       {{"0", 0.5}, {"1", 0.5}}},
      {"bit used by a conditional",
       "qreg q[2];\ncreg a[1];\ncreg b[1];\nh q[0];\n"
       "measure q[0] -> a[0];\nif (a == 1) x q[1];\nmeasure q[1] -> b[0];\n",
       2,
       {{"00", 0.5}, {"11", 0.5}}},
      {"qubit used again",
       "qreg q[1];\ncreg c[2];\nh q[0];\nmeasure q[0] -> c[0];\n"
       "h q[0];\nmeasure q[0] -> c[1];\n",
       2,
       {{"00", 0.25}, {"01", 0.25}, {"10", 0.25}, {"11", 0.25}}},
  };
  for (const Case& c : cases) {
    const BCircuit program = read_qasm(head + c.program, "t.qasm");
    // The same circuit read from its ASCII form, comments and all.
    const BCircuit ascii = read_ascii_document(ascii_of_bcircuit(program)).circuit;
    for (const BCircuit* circuit : {&program, &ascii}) {
      const std::string name = c.name + (circuit == &ascii ? " (ascii)" : "");
      const Simulation sim = simulate_bcircuit(*circuit);
      SimulationOptions o;
      o.max_branches = c.runs;
      const Probabilities p = probabilities(sim, o);
      if (c.outcomes.empty()) {
        EXPECT_EQ(p.outcomes.size(), 4096u) << name;
        for (const auto& [outcome, q] : p.outcomes)
          EXPECT_NEAR(q, 1.0 / 4096, 1e-12) << name;
      } else {
        expect_outcomes(p.outcomes, c.outcomes, name);
      }
      if (c.runs == 1) continue;
      o.max_branches = c.runs - 1;
      EXPECT_EQ(error_message([&] { probabilities(sim, o); }),
                "simulation: the measurements of the circuit branch into more than " +
                    std::to_string(c.runs - 1) + " runs; sample the circuit instead")
          << name;
    }
  }
}

TEST(SimulationRun, RefusesTooManyQubitsBeforeAllocating) {
  auto wide = [](Builder& b) {
    std::vector<Qubit> q;
    for (int i = 0; i < 40; ++i) q.push_back(b.qinit(false));
    return q;
  };
  SimulationOptions o;
  o.max_qubits = 12;
  o.simulator = Simulator::StateVector;
  EXPECT_EQ(
      error_message([&] { probabilities(simulate_generic(wide), o); }),
      "state-vector simulation: 13 qubits alive at once would need 128 KiB of memory "
      "for their state; the limit is 12 qubits (64 KiB)");
  o.simulator = Simulator::BasisState;
  expect_outcomes(probabilities(simulate_generic(wide), o).outcomes,
                  {{std::string(40, '0'), 1.0}}, "basis state");
}

// A discarded qubit leaves the state: one in a state of its own (here after
// its entanglement is undone, as a reset after uncomputing finds it) without
// a measurement, so 65 of them fit in two positions; an entangled one is
// measured, and the probabilities stay exact.
TEST(SimulationRun, DiscardedQubitsLeaveTheState) {
  auto resets = [](Builder& b, Qubit x) {
    b.hadamard(x);
    for (int i = 0; i < 65; ++i) {
      Qubit a = b.qinit(false);
      b.qnot_at(a, x);
      b.gate_T(x);
      b.qnot_at(a, x);
      b.qdiscard(a);
    }
    return b.measure(x);
  };
  auto entangled = [](Builder& b, Qubit x) {
    b.rotation_y(x, pi / 3);
    Qubit a = b.qinit(false);
    b.qnot_at(a, x);
    b.qdiscard(a);
    return b.measure(x);
  };
  SimulationOptions o;
  o.simulator = Simulator::StateVector;
  o.max_qubits = 2;
  expect_outcomes(probabilities(simulate_simple(resets)(false), o).outcomes,
                  {{"0", 0.5}, {"1", 0.5}}, "65 resets");
  expect_outcomes(probabilities(simulate_simple(entangled)(false), o).outcomes,
                  {{"0", 0.75}, {"1", 0.25}}, "an entangled discard");
  const FinalState f = final_state(simulate_simple(resets)(false), o);
  EXPECT_EQ(f.bits.size(), 1u);
}

// A document whose main circuit calls "d<levels>" `repetitions` times on
// wire 0; "d0" applies a not, and every other level calls the one below
// twice: 2^levels nots per call.
BCircuit doubling(int levels, const std::string& repetitions = "1") {
  auto call = [](int level, const std::string& reps) {
    return "Subroutine" + (reps == "1" ? std::string() : "(x" + reps + ")") + "[\"d" +
           std::to_string(level) + "\", shape \"Q\"] (0) -> (0)\n";
  };
  std::string doc = "Inputs: 0:Qbit\n" + call(levels, repetitions) + "Outputs: 0:Qbit\n";
  for (int level = 0; level <= levels; ++level) {
    doc += "\nSubroutine: \"d" + std::to_string(level) +
           "\"\nShape: \"Q\"\nControllable: yes\nInputs: 0:Qbit\n";
    doc +=
        level == 0 ? "QGate[\"not\"](0)\n" : call(level - 1, "1") + call(level - 1, "1");
    doc += "Outputs: 0:Qbit\n";
  }
  return read_ascii_document(doc).circuit;
}

TEST(SimulationRun, WorkBeyondTheBudgetIsRefused) {
  // Steps are gates applied, runs of bodies and shots: one call of d3 is 8
  // nots and 15 runs.
  SimulationOptions o;
  o.max_work = 30;
  const std::string refused =
      "simulation: the circuit needs more than 30 steps of work (gates applied, runs of "
      "subroutine bodies and shots); it is refused as too much work";
  for (Simulator simulator : {Simulator::StateVector, Simulator::BasisState}) {
    o.simulator = simulator;
    const std::string name = simulator == Simulator::BasisState ? "basis" : "vector";
    expect_outcomes(probabilities(simulate_bcircuit(doubling(3)), o).outcomes,
                    {{"0", 1.0}}, name);
    expect_outcomes(probabilities(simulate_bcircuit(doubling(3, "0")), o).outcomes,
                    {{"0", 1.0}}, name);
    // 2^60 nots, or a repetition count beyond any machine: refused, not run.
    EXPECT_EQ(error_message([&] { probabilities(simulate_bcircuit(doubling(60)), o); }),
              refused)
        << name;
    EXPECT_EQ(error_message([&] {
                final_state(
                    simulate_bcircuit(doubling(0, "1000000000000000000000000000000")), o);
              }),
              refused)
        << name;
  }
  o.simulator = Simulator::StateVector;
  EXPECT_EQ(error_message([&] { sample(simulate_bcircuit(doubling(0)), 31, o); }),
            refused);
  EXPECT_EQ(sample(simulate_bcircuit(doubling(0)), 20, o).counts.at("1"), 20u);
}

TEST(SimulationRun, BoxedCircuitInputsDefaultToZero) {
  BCircuit c;
  c.circuit.inputs = {{0, Wiretype::Qbit}, {1, Wiretype::Qbit}};
  c.circuit.outputs = c.circuit.inputs;
  c.circuit.wire_count = 2;
  c.circuit.gates.push_back(QGate{"not", false, {1}, {}, {{0, true}}, false});
  expect_outcomes(probabilities(simulate_bcircuit(c)).outcomes, {{"00", 1.0}}, "zero");
  expect_outcomes(probabilities(simulate_bcircuit(c, {true})).outcomes, {{"11", 1.0}},
                  "one");
  EXPECT_EQ(error_message([&] {
              simulate_bcircuit(c, {true, true, false});
            }),
            "simulation: the circuit has 2 inputs, 3 values are given");
}

}  // namespace
