#include "zemble/circuits/oracles.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../examples/grover.hpp"
#include "test_support.hpp"
#include "zemble/circuits/boolgen.hpp"
#include "zemble/core/services.hpp"
#include "zemble/simulation/run.hpp"

using namespace zemble;
using zemble::testing::error_message;

namespace {

using X3 = std::array<Qubit, 3>;

template <class B>
B majority(std::array<B, 3> x) {
  return (x[0] && x[1]) || (x[0] && x[2]) || (x[1] && x[2]);
}
template <class B>
B parity_and(std::array<B, 3> x) {
  return (x[0] ^ x[1]) && !x[2];
}
// Two results: the oracle flips two targets.
template <class B>
std::pair<B, B> two_results(std::array<B, 3> x) {
  return {x[0] == x[2], x[1] || !x[0]};
}

std::array<bool, 3> bits3(unsigned n) {
  return {(n & 1) != 0, (n & 2) != 0, (n & 4) != 0};
}

// The outcome text of the wires (x0, x1, x2, y...), highest wire first.
std::string text(const std::array<bool, 3>& x, const std::vector<bool>& y) {
  std::string s;
  for (auto it = y.rbegin(); it != y.rend(); ++it) s += *it ? '1' : '0';
  for (int i = 2; i >= 0; --i) s += x[i] ? '1' : '0';
  return s;
}

// The circuit of f(builder, a1, ..., ak) on the shapes: every QInit of the
// circuit and of its subroutines is matched by a QTerm: no scratch qubit is left
// alive, and the outputs are the inputs.
template <class F, class S>
void expect_clean(F f, const S& shape, const std::string& name) {
  auto [in, circuit] = encapsulate_dynamic(quncurry(f), shape);
  const BCircuit c =
      bcircuit_of_static_dbcircuit(errmsg_identity(), erase_result(circuit));
  int inits = 0, terms = 0;
  auto count = [&](const Circuit& k) {
    for (const Gate& g : k.gates) {
      inits += std::holds_alternative<QInit>(g);
      terms += std::holds_alternative<QTerm>(g);
    }
  };
  count(c.circuit);
  for (const auto& [id, def] : c.subroutines) count(def->body.circuit);
  EXPECT_GT(inits, 0) << name;
  EXPECT_EQ(inits, terms) << name;
  EXPECT_EQ(c.circuit.inputs, c.circuit.outputs) << name;
}

// A value of the targets' structure from their bools.
bool target_value(Qubit, const std::vector<bool>& y) { return y[0]; }
std::pair<bool, bool> target_value(std::pair<Qubit, Qubit>, const std::vector<bool>& y) {
  return {y[0], y[1]};
}

struct Variant {
  std::string name;
  BoxCall call;
  bool controlled;
};

// The oracle equals (x, y) -> (x, y XOR f(x)) on every basis input: plain,
// inverted (a boxed call), repeated twice (the identity) and under a control
// qubit c (y XOR (c AND f(x))). The basis-state simulator checks every
// termination, so a scratch qubit not returned to 0 is an error; and every
// scratch qubit that is made is ended.
template <class F, class Plain, class Y>
void check_oracle(const std::string& name, F f, Plain plain, Y) {
  SimulationOptions basis;
  basis.simulator = Simulator::BasisState;
  const std::vector<Variant> variants = {
      {"plain", {}, false},
      {"inverted", BoxCall{.inverse = true}, false},
      {"repeated twice", BoxCall{.repetitions = 2}, false},
      {"under a control", {}, true}};
  for (const Variant& v : variants) {
    auto circuit = [&f, &v](Builder& b, X3 x, Y y, Qubit c) {
      std::pair<X3, Y> out;
      if (v.controlled) {
        out = b.controlled(c, [&] { return bit_oracle(b, f, x, y); });
      } else {
        auto body = [&f](Builder& s, std::pair<X3, Y> p) {
          return bit_oracle(s, f, p.first, p.second);
        };
        out = b.box("oracle", body, std::pair{x, y}, v.call);
      }
      return std::tuple{out.first, out.second, c};
    };
    expect_clean(circuit, std::tuple{X3{}, Y{}, qubit}, name + " " + v.name);
    for (unsigned n = 0; n < 8; ++n) {
      const auto x = bits3(n);
      const std::vector<bool> r = plain(x);
      for (bool c : {false, true}) {
        const bool applies = v.controlled ? c : v.call.repetitions != 2;
        for (unsigned yv = 0; yv < (1u << r.size()); ++yv) {
          std::vector<bool> y(r.size()), expected(r.size());
          for (std::size_t i = 0; i < r.size(); ++i) {
            y[i] = (yv >> i) & 1;
            expected[i] = y[i] != (applies && r[i]);
          }
          const Probabilities p = probabilities(
              simulate_generic(circuit, X3{}, Y{}, qubit)(x, target_value(Y{}, y), c),
              basis);
          const std::string want = (c ? "1" : "0") + text(x, expected);
          EXPECT_EQ(p.outcomes.begin()->first, want)
              << name << " " << v.name << " x=" << n << " y=" << yv << " c=" << c;
        }
      }
    }
  }
}

TEST(Oracles, BitOracleOnEveryInput) {
  check_oracle(
      "majority", decToCircMonad(majority<QBool>),
      [](auto x) { return std::vector<bool>{majority<bool>(x)}; }, Qubit{});
  check_oracle(
      "parity and", decToCircMonad(parity_and<QBool>),
      [](auto x) { return std::vector<bool>{parity_and<bool>(x)}; }, Qubit{});
  check_oracle(
      "two results", decToCircMonad(two_results<QBool>),
      [](auto x) {
        auto [a, b] = two_results<bool>(x);
        return std::vector<bool>{a, b};
      },
      std::pair<Qubit, Qubit>{});
}

// Under a control only the copy carries it: the computation and the
// uncomputation cancel whatever the control holds.
TEST(Oracles, OnlyTheCopyIsControlled) {
  const auto f = decToCircMonad(majority<QBool>);
  auto circuit = [&f](Builder& b, X3 x, Qubit y, Qubit c) {
    b.controlled(c, [&] { bit_oracle(b, f, x, y); });
    return std::tuple{x, y, c};
  };
  auto [in, d] = encapsulate_dynamic(quncurry(circuit), std::tuple{X3{}, qubit, qubit});
  const BCircuit bc = bcircuit_of_static_dbcircuit(errmsg_identity(), erase_result(d));
  int controlled_by_c = 0;
  for (const Gate& g : bc.circuit.gates)
    if (const Controls* cs = controls_of(g))
      for (const Signed& s : *cs) controlled_by_c += s.value == 4;
  EXPECT_EQ(controlled_by_c, 1);
}

// The phase oracle gives the basis state x the sign (-1)^f(x) and leaves
// nothing behind.
TEST(Oracles, PhaseOracleSigns) {
  const auto f = decToCircMonad(parity_and<QBool>);
  auto circuit = [&f](Builder& b, X3 x) { return phase_oracle(b, f, x); };
  expect_clean(circuit, std::tuple{X3{}}, "phase oracle");
  for (unsigned n = 0; n < 8; ++n) {
    const FinalState s = final_state(simulate_unary(circuit, X3{}, bits3(n)));
    ASSERT_EQ(s.qubits, (std::vector<Wire>{0, 1, 2}));
    const double sign = parity_and<bool>(bits3(n)) ? -1 : 1;
    EXPECT_NEAR(std::abs(s.amplitudes[n] - sign), 0, 1e-12) << n;
  }
}

// Grover's search over the example's predicate: after k iterations the
// marked inputs come out with probability sin^2((2k+1) theta), sin^2 theta =
// M/N, for every k from none to past the best.
TEST(Oracles, GroverSuccessMatchesTheClosedForm) {
  using namespace grover_example;
  ASSERT_EQ(marked_count(), 6u);
  ASSERT_EQ(best_iterations(), 1);
  for (int k = 0; k <= 3; ++k) {
    auto circuit = [k](Builder& b, std::vector<Qubit> x) { return search(b, x, k); };
    const Probabilities p =
        probabilities(simulate_unary(circuit, std::vector<Qubit>(bits), bits_of(0)));
    double found = 0;
    for (const auto& [outcome, q] : p.outcomes)
      if (predicate(bits_of(std::stoull(outcome, nullptr, 2)))) found += q;
    EXPECT_NEAR(found, closed_form(k), 1e-9) << k << " iterations";
  }
  EXPECT_GT(closed_form(1), 0.94);
}

TEST(Oracles, Errors) {
  auto measuring = [](Builder& b, Qubit x) {
    const Qubit r = b.qinit(false);
    b.qnot_at(r, x);
    b.measure(b.qinit(false));
    return r;
  };
  auto bit_result = [](Builder& b, Qubit x) {
    return b.measure(b.qnot(b.qinit(false), x));
  };
  auto two = [](Builder& b, Qubit x) { return std::pair{b.qnot(b.qinit(false), x), x}; };
  // The message of building (x, y) -> bit_oracle(f, x, y).
  auto message = [](auto f) {
    return error_message([&] {
      auto circuit = [&f](Builder& b, Qubit x, Qubit y) {
        return bit_oracle(b, f, x, y);
      };
      bcircuit_of_static_dbcircuit(
          errmsg_identity(),
          erase_result(
              encapsulate_dynamic(quncurry(circuit), std::tuple{qubit, qubit}).second));
    });
  };
  EXPECT_EQ(message(measuring), "cannot reverse the gate QMeas on wire 2: a measurement or a discard cannot be undone");
  EXPECT_EQ(message(bit_result), "bit_oracle: the function yields a bit, not a qubit");
  EXPECT_EQ(message(two), "bit_oracle: the function yields 2 qubits for 1 target qubits");
}

}  // namespace
