/*
 * Checks the stabilizer simulation method against the state-vector method and against known
 * answers. Random Clifford circuits are compared outcome by outcome, and wide GHZ, cat and
 * Bernstein–Vazirani circuits show its reach beyond a state vector. Other tests cover the refusal
 * of large outcome tables and of gates that are not Clifford, a Tableau used directly, and how the
 * automatic choice picks a simulator, including for subroutines called 10^30 times that are read
 * from ASCII documents. The helper with() returns default options except for the forced simulator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/builder/builder.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/simulation/stabilizer_transformer.hpp"

using namespace zemble;
using zemble::testing::error_message;

namespace {

constexpr double pi = std::numbers::pi;

SimulationOptions with(Simulator s) {
  SimulationOptions o;
  o.simulator = s;
  return o;
}

// A random circuit of Clifford gates on n qubits: every gate kind the
// stabilizer method runs, with positive and negative qubit controls,
// controls on measured bits, measurements whose bits steer later gates (one
// random, the next often fixed by the first), a qubit measured and made
// again; all qubits measured at the end.
std::vector<Bit> random_clifford(Builder& b, std::vector<Qubit> q, unsigned seed,
                                 int gates) {
  // A seeded generator, so each row builds the same circuit for both simulators on every run.
  std::mt19937 rng(seed);
  const std::size_t n = q.size();
  // other draws again until it gets an index different from a, so it needs at least two qubits;
  // the smallest row has 2.
  auto pick = [&] { return static_cast<std::size_t>(rng() % n); };
  auto other = [&](std::size_t a) {
    std::size_t c = pick();
    while (c == a) c = pick();
    return c;
  };
  std::vector<Bit> steer;
  for (int g = 0; g < gates; ++g) {
    const std::size_t a = pick(), c = other(a);
    // Positive controls come up two times in three, negative ones otherwise.
    const bool sign = rng() % 3 != 0;
    switch (rng() % 16) {
      case 0:
        b.hadamard(q[a]);
        break;
      case 1:
        b.gate_S(q[a]);
        break;
      case 2:
        b.gate_S_inv(q[a]);
        break;
      case 3:
        b.gate_X(q[a]);
        break;
      case 4:
        b.gate_Y(q[a]);
        break;
      case 5:
        b.gate_Z(q[a]);
        break;
      case 6:
        b.gate_V(q[a]);
        break;
      case 7:
        b.gate_V_inv(q[a]);
        break;
      case 8:
        b.qnot_at(q[a], controls_equal(q[c], sign));
        break;
      case 9:
        b.gate_Z(q[a], controls_equal(q[c], sign));
        break;
      case 10:
        b.gate_Y(q[a], controls_equal(q[c], sign));
        break;
      case 11:
        b.swap(q[a], q[c]);
        break;
      case 12:
        // Z rotations only by 0, pi/2, pi or 3pi/2, so they stay within what the stabilizer method
        // runs.
        b.rotation_z(q[a], pi / 2 * static_cast<double>(rng() % 4));
        break;
      case 13:
        b.global_phase(0.5, controls_equal(q[c], sign));
        break;
      case 14:
        b.phase_shift(q[a], -pi / 2);
        break;
      case 15:
        // Needs a measured bit; before the first measurement this draw adds no gate.
        if (!steer.empty()) b.gate_X(q[a], controls_equal(steer.back(), sign));
        break;
    }
    // With 200 gates the two measurement pairs come after gate 66 and gate 133.
    if (g == gates / 3 || g == 2 * gates / 3) {
      // Two measurements in a row: the second is often decided by the first.
      const std::size_t m = pick(), k = other(m);
      steer.push_back(b.measure(q[m]));
      steer.push_back(b.measure(q[k]));
      // The measured qubit is made again in |0> and put through a Hadamard under the first bit,
      // which is a classical control. The second measured qubit is made again in |1>.
      q[m] = b.qinit(false);
      b.hadamard(q[m], controls_equal(steer[steer.size() - 2], true));
      q[k] = b.qinit(true);
    }
  }
  // The final qubits come first, then every steering bit, so the outcome also shows the values
  // measured mid-circuit.
  std::vector<Bit> out = b.measure(q);
  out.insert(out.end(), steer.begin(), steer.end());
  return out;
}

TEST(Stabilizer, RandomCliffordCircuitsGiveTheStateVectorsProbabilities) {
  struct Row {
    std::size_t qubits;
    unsigned seed;
    int gates;
  };
  for (const Row& row : {Row{12, 1, 200}, Row{14, 2, 300}, Row{16, 3, 400}, Row{5, 4, 60},
                         Row{2, 5, 40}}) {
    const std::string name = "seed " + std::to_string(row.seed);
    auto f = [row](Builder& b, std::vector<Qubit> q) {
      return random_clifford(b, std::move(q), row.seed, row.gates);
    };
    const Simulation sim =
        simulate_unary(f, std::vector<Qubit>(row.qubits), std::vector<bool>(row.qubits));
    // Auto must pick the stabilizer method for these circuits by itself.
    EXPECT_EQ(chosen_simulator(sim, {}), Simulator::Stabilizer) << name;
    const Probabilities sv = probabilities(sim, with(Simulator::StateVector));
    const Probabilities st = probabilities(sim, with(Simulator::Stabilizer));
    EXPECT_EQ(st.wires, sv.wires) << name;
    std::map<std::string, double> expected;
    // The stabilizer method lists only outcomes that can occur, so state-vector outcomes that
    // round to zero are dropped before the counts are compared.
    for (const auto& [o, p] : sv.outcomes)
      if (p > 1e-9) expected[o] = p;
    ASSERT_EQ(st.outcomes.size(), expected.size()) << name;
    for (const auto& [o, p] : expected) {
      ASSERT_TRUE(st.outcomes.count(o)) << name << ": " << o;
      EXPECT_NEAR(st.outcomes.at(o), p, 1e-9) << name << ": " << o;
      // Exact: a multiple of a power of 1/2.
      EXPECT_EQ(std::ldexp(st.outcomes.at(o), 30), std::round(std::ldexp(p, 30)));
    }
    // Marginals of a few wires, the same way.
    const std::vector<Wire> some = {st.wires[1], st.wires[row.qubits - 1],
                                    st.wires.back()};
    // The marginals are checked only over the stabilizer's outcomes, so each of them must also be
    // a key in the state-vector result.
    const auto msv = marginal_probabilities(sim, some, with(Simulator::StateVector));
    const auto mst = marginal_probabilities(sim, some, with(Simulator::Stabilizer));
    for (const auto& [o, p] : mst.outcomes)
      EXPECT_NEAR(msv.outcomes.at(o), p, 1e-9) << name;
  }
}

std::string repeated(std::size_t n, char c) { return std::string(n, c); }

// Circuits far wider than a state vector, with known answers.
TEST(Stabilizer, WideCircuitsGiveTheirKnownAnswersExactly) {
  // A chain of controlled nots and a fan-out from qubit 0 both end in all zeros or all ones, each
  // with probability 1/2. At 127 and 260 qubits only the stabilizer method can run them.
  auto ghz = [](Builder& b, std::vector<Qubit> q) {
    b.hadamard(q[0]);
    for (std::size_t i = 1; i < q.size(); ++i) b.qnot_at(q[i], q[i - 1]);
    return b.measure(q);
  };
  // A cat state made as a fan-out from the first qubit.
  auto cat = [](Builder& b, std::vector<Qubit> q) {
    b.hadamard(q[0]);
    for (std::size_t i = 1; i < q.size(); ++i) b.qnot_at(q[i], q[0]);
    return b.measure(q);
  };
  // Unary plus turns each lambda, which captures nothing, into a function pointer, so both fit one
  // pair type.
  for (auto [f, n] :
       {std::pair{+ghz, std::size_t{127}}, std::pair{+cat, std::size_t{260}}}) {
    const Simulation sim = simulate_unary(f, std::vector<Qubit>(n), std::vector<bool>(n));
    EXPECT_EQ(chosen_simulator(sim, {}), Simulator::Stabilizer);
    const Probabilities p = probabilities(sim);
    EXPECT_EQ(p.outcomes, (std::map<std::string, double>{{repeated(n, '0'), 0.5},
                                                         {repeated(n, '1'), 0.5}}));
  }
  // Bernstein-Vazirani on 140 qubits: the hidden string with probability 1.
  std::string hidden;
  // The hidden string is fixed by a formula, so the test does not depend on a random generator.
  for (std::size_t i = 0; i < 140; ++i) hidden += (i * 7 + i / 3) % 3 == 0 ? '1' : '0';
  auto bv = [&hidden](Builder& b, std::vector<Qubit> q) {
    // The answer qubit is put in |1> and then through a Hadamard. Each controlled not then adds a
    // sign to the input qubits instead of changing the answer, and the final Hadamards turn those
    // signs into the hidden bits.
    Qubit answer = b.qinit(true);
    b.hadamard(answer);
    for (Qubit x : q) b.hadamard(x);
    // Outcome texts list the highest wire first: character i is qubit 139 - i.
    for (std::size_t i = 0; i < q.size(); ++i)
      if (hidden[q.size() - 1 - i] == '1') b.qnot_at(answer, q[i]);
    for (Qubit x : q) b.hadamard(x);
    // The answer qubit is left in a state of its own, so discarding it does not change the
    // measured outcome.
    b.qdiscard(answer);
    return b.measure(q);
  };
  const Simulation sim =
      simulate_unary(bv, std::vector<Qubit>(140), std::vector<bool>(140));
  EXPECT_EQ(probabilities(sim).outcomes, (std::map<std::string, double>{{hidden, 1.0}}));
  // Ten shots all give the hidden string, because its probability is 1.
  EXPECT_EQ(sample(sim, 10).counts, (std::map<std::string, std::uint64_t>{{hidden, 10}}));
}

TEST(Stabilizer, LargeOutcomeTablesAreRefusedAndSampled) {
  // Each even qubit gets a Hadamard and copies itself into the next one, giving 30 independent
  // pairs. That is over the listing limit of 2^20 outcomes, so probabilities refuses while
  // sampling still works.
  auto plus = [](Builder& b, std::vector<Qubit> q) {
    // Pairs that agree: 2^30 outcomes over 60 qubits.
    for (std::size_t i = 0; i + 1 < q.size(); i += 2) {
      b.hadamard(q[i]);
      b.qnot_at(q[i + 1], q[i]);
    }
    return b.measure(q);
  };
  const Simulation sim =
      simulate_unary(plus, std::vector<Qubit>(60), std::vector<bool>(60));
  EXPECT_EQ(error_message([&] { probabilities(sim); }),
            "simulation: the observed wires have 2^30 equally likely outcomes, more than "
            "2^20 to list; sample them instead (--shots)");
  const Counts c = sample(sim, 500);
  std::uint64_t total = 0;
  for (const auto& [o, n] : c.counts) {
    total += n;
    // Outcome text lists the highest wire first, so characters i and i+1 are wires 59-i and 58-i,
    // which form one pair.
    for (std::size_t i = 0; i < 60; i += 2) EXPECT_EQ(o[i], o[i + 1]) << o;
  }
  EXPECT_EQ(total, 500u);
  // 500 draws from 2^30 equally likely outcomes almost never repeat, so nearly all of them are
  // distinct.
  EXPECT_GT(c.counts.size(), 490u);  // 2^30 outcomes: repeats are rare
  // The same default options sample the same counts on a second call.
  EXPECT_EQ(sample(sim, 500).counts, c.counts);
}

TEST(Stabilizer, GatesThatAreNotCliffordAreRefusedByName) {
  // automatic is what Auto picks for the same circuit, even though the stabilizer method refuses
  // it.
  struct Row {
    std::function<Bit(Builder&, Qubit, Qubit)> f;
    std::string message;
    Simulator automatic;  // T and phases keep basis states: the basis simulator runs them
  };
  const std::vector<Row> rows = {
      {[](Builder& b, Qubit x, Qubit) { return b.measure(b.gate_T(x)); },
       "stabilizer simulation: the gate \"T\" is not a Clifford gate; use the "
       "state-vector method",
       Simulator::BasisState},
      {[](Builder& b, Qubit x, Qubit y) { return b.measure(b.hadamard(x, y)); },
       "stabilizer simulation: the gate \"H\" under 1 qubit control is not a Clifford "
       "gate; use the state-vector method",
       Simulator::StateVector},
      {[](Builder& b, Qubit x, Qubit) { return b.measure(b.rotation_x(x, 0.25)); },
       "stabilizer simulation: the rotation \"Rx(%)\" with parameter 0.25 is not a "
       "Clifford gate; use the state-vector method",
       Simulator::StateVector},
      {[](Builder& b, Qubit x, Qubit y) {
         b.global_phase(0.25, controls_equal(y, true));
         return b.measure(x);
       },
       "stabilizer simulation: the global phase 0.25 under 1 qubit controls is not a "
       "Clifford operation; use the state-vector method",
       Simulator::BasisState},
  };
  for (const Row& row : rows) {
    // Both qubit inputs start as false.
    const Simulation sim = simulate_generic(row.f, qubit, qubit)(false, false);
    EXPECT_EQ(error_message([&] { probabilities(sim, with(Simulator::Stabilizer)); }),
              row.message);
    EXPECT_EQ(chosen_simulator(sim, {}), row.automatic) << row.message;
  }
}

TEST(Stabilizer, TableauMeasurementsAndReuse) {
  // Constructed with 3, and positions() is still 3 after all the reuse below.
  Tableau t(3);
  const QubitIndex a = t.add_qubit(false), b = t.add_qubit(false), c = t.add_qubit(true);
  t.h(a);
  t.cnot(a, b);
  t.s(b);
  // Two S gates make a Z, which changes only the sign of the |11> part, so the probabilities are
  // unchanged.
  t.s(b);  // Z on b: the pair is (|00> - |11>)/sqrt 2
  EXPECT_EQ(t.probability_of_one(a), 0.5);
  EXPECT_EQ(t.probability_of_one(c), 1.0);
  const bool first = t.measure(a);
  // The pair is correlated, so after a is measured, b is certain to hold the same value.
  EXPECT_EQ(t.probability_of_one(b), first ? 1.0 : 0.0);
  // Terminating with the wrong value is an error that names the operation, the wire and the value
  // found.
  EXPECT_EQ(error_message([&] { t.terminate(b, !first, "QTerm", 7); }),
            std::string("stabilizer simulation: QTerm on wire 7 finds the value ") +
                (first ? "1" : "0") + " with probability 1");
  // Terminating with the value b is certain to hold succeeds and frees b's position.
  t.terminate(b, first, "QTerm", 7);
  // Measured and terminated positions are reused, in |0>.
  for (int i = 0; i < 65; ++i) {
    const QubitIndex q = t.add_qubit(false);
    t.h(q);
    // Each fresh qubit controls a not on c, so c's value ends up random. The checks below
    // therefore read c's probability instead of assuming 1.
    t.cnot(q, c);
    t.measure(q);
  }
  // 65 qubits were added and measured, yet no new position was needed.
  EXPECT_EQ(t.positions(), 3);
  const QubitIndex d = t.add_qubit(false);
  EXPECT_EQ(t.probability_of_one(d), 0.0);
  const std::vector<QubitIndex> both = {c, d};
  // No generators means the pair's outcome is fixed. Bit 0 of base is c and bit 1 is d, which was
  // just made in |0>.
  const OutcomeSpace s = t.outcome_space(both);
  EXPECT_EQ(s.generators.size(), 0u);
  EXPECT_EQ(s.base[0] & 1, t.probability_of_one(c) == 1.0 ? 1u : 0u);
  EXPECT_EQ(s.base[0] >> 1 & 1, 0u);
}

// The simulator that auto takes, and the explicit methods' refusals.
TEST(Stabilizer, AutoTakesTheCheapestSimulatorThatRuns) {
  // Toffolis and controlled nots map basis states to basis states, and the Z only changes a phase,
  // so the basis-state method is enough.
  auto adder = [](Builder& b, std::vector<Qubit> q) {
    // Ripple of Toffolis and controlled nots: basis states to basis states.
    for (std::size_t i = 0; i + 2 < q.size(); ++i) {
      b.qnot_at(q[i + 2], ControlList{q[i], q[i + 1]});
      b.qnot_at(q[i + 1], q[i]);
    }
    b.gate_Z(q[0]);
    return b.measure(q);
  };
  // A read at run time decides the next gate, and Auto then picks the state-vector method.
  auto dynamic = [](Builder& b, std::vector<Qubit> q) {
    const Bit m = b.measure(b.hadamard(q[0]));
    if (b.dynamic_lift(m)) b.qnot_at(q[1]);
    return b.measure(q[1]);
  };
  const std::vector<bool> ones(28, true);
  const Simulation add = simulate_unary(adder, std::vector<Qubit>(28), ones);
  EXPECT_EQ(chosen_simulator(add, {}), Simulator::BasisState);
  const Probabilities p = probabilities(add);
  ASSERT_EQ(p.outcomes.size(), 1u);
  EXPECT_EQ(p.outcomes.begin()->second, 1.0);
  EXPECT_EQ(chosen_simulator(
                simulate_unary(dynamic, std::vector<Qubit>(2), std::vector<bool>(2)), {}),
            Simulator::StateVector);
  auto h = [](Builder& b, Qubit x) { return b.measure(b.hadamard(x)); };
  EXPECT_EQ(
      error_message(
          [&] { probabilities(simulate_simple(h)(false), with(Simulator::BasisState)); }),
      "basis-state simulation: the gate \"H\" makes superpositions of basis states");
  // The stabilizer method cannot give amplitudes, so final_state refuses it instead of running.
  EXPECT_EQ(error_message([&] {
              final_state(simulate_simple(h)(false), with(Simulator::Stabilizer));
            }),
            "simulation: the stabilizer method keeps no amplitudes, so it gives no final "
            "state; ask for probabilities, or use the state-vector method");
  // Every simulator survives the round trip from name to value.
  for (Simulator s : {Simulator::StateVector, Simulator::BasisState,
                      Simulator::Stabilizer, Simulator::Auto})
    EXPECT_EQ(simulator_of_name(simulator_name(s)), s);
  // A name that matches no simulator gives nullopt, not an error.
  EXPECT_EQ(simulator_of_name("tableau"), std::nullopt);
}

// Auto looks at each body once for each way it is called: a call repeated
// 10^30 times, or one nested in another, is decided at once, and a body's
// gates count under the qubit controls of the calls around it.
TEST(Stabilizer, AutoLooksAtEachBodyOnce) {
  const std::string huge = "x1000000000000000000000000000000";
  // g's body is `gate`; main calls f with `controls`, f calls g 10^30 times.
  auto document = [&](const std::string& gate, const std::string& controls) {
    // Main calls f 10^30 times, and f calls g 10^30 times, with the given controls on the outer
    // call only. Only a decision made once per body can finish this.
    return "Inputs: 0:Qbit, 1:Qbit\nSubroutine(" + huge +
           ")[\"f\", shape \"Q\"] (0) -> (0)" + controls +
           "\nOutputs: 0:Qbit, 1:Qbit\n\n"
           "Subroutine: \"f\"\nShape: \"Q\"\nControllable: yes\nInputs: 0:Qbit\n"
           "Subroutine(" +
           huge +
           ")[\"g\", shape \"Q\"] (0) -> (0)\nOutputs: 0:Qbit\n\n"
           "Subroutine: \"g\"\nShape: \"Q\"\nControllable: yes\nInputs: 0:Qbit\n" +
           gate + "\nOutputs: 0:Qbit\n";
  };
  struct Row {
    std::string name, gate, controls;
    Simulator expected;
  };
  // A T gate and a not keep basis states, so the basis-state method is enough. A Hadamard needs
  // the stabilizer method, and under a qubit control of the outer call it needs the state vector.
  // A not under that control becomes a controlled not and still keeps basis states.
  const std::vector<Row> rows = {
      {"a not", "QGate[\"not\"](0)", "", Simulator::BasisState},
      {"a Hadamard", "QGate[\"H\"](0)", "", Simulator::Stabilizer},
      {"a Hadamard under a qubit control of the outer call", "QGate[\"H\"](0)",
       " with controls=[+1]", Simulator::StateVector},
      {"a not under a qubit control: a controlled not", "QGate[\"not\"](0)",
       " with controls=[+1]", Simulator::BasisState},
      {"a T gate", "QGate[\"T\"](0)", "", Simulator::BasisState},
      {"a rotation", "QRot[\"Rx(%)\",0.25](0)", "", Simulator::StateVector},
  };
  for (const Row& row : rows) {
    // Only the simulator choice is checked; the circuit is never run, so the huge repetition
    // counts cost nothing.
    const Simulation sim =
        simulate_bcircuit(read_ascii_document(document(row.gate, row.controls)).circuit);
    EXPECT_EQ(chosen_simulator(sim, {}), row.expected) << row.name;
  }
}

}  // namespace
