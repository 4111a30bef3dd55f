/*
 * Tests the state-vector simulator by building small circuits, running them through
 * simulate_state_vector, transform_circ or transform_circuit with a StateVectorTransformer, and
 * reading amplitudes back with state_of. Results are compared with near, which allows a difference
 * of 1e-12 per amplitude. Each case makes a fresh StateVector whose first argument seeds the
 * outcomes of measurements and whose optional second argument caps how many qubits may be alive at
 * once. The cases cover GHZ states, gates under controls and inverses, the QFT and teleportation
 * examples, and measurement statistics across seeds. They also cover error messages and a
 * dense-matrix reference that every gate kernel must match.
 */
#include "zemble/simulation/state_vector.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "../examples/qft.hpp"
#include "../examples/teleport.hpp"
#include "gate_reference.hpp"
#include "test_support.hpp"
#include "zemble/builder/builder.hpp"

using namespace zemble;
using zemble::testing::error_message;
using namespace std::complex_literals;

namespace {

constexpr double pi = std::numbers::pi;
// The amplitude of each branch after a Hadamard on |0>.
const double r2 = 1 / std::sqrt(2.0);

// The amplitudes of the basis states of the qubits, in order.
std::vector<Amplitude> state_of(const StateVector& sv,
                                const std::vector<QubitIndex>& qs) {
  std::vector<Amplitude> out;
  // Walks every basis index of the listed qubits with qs[0] as the high bit; with qs = {a, t}, b =
  // 2 reads a = 1, t = 0.
  for (std::uint64_t b = 0; b < (std::uint64_t{1} << qs.size()); ++b)
    out.push_back(sv.amplitude(qs, b));
  return out;
}

::testing::AssertionResult near(const std::vector<Amplitude>& a,
                                const std::vector<Amplitude>& b) {
  // Fails on the first amplitude off by more than 1e-12 and names its index, so a length mismatch
  // must be ruled out before indexing.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i] - b[i]) > 1e-12)
      return ::testing::AssertionFailure()
             << "amplitude " << i << ": " << a[i] << " against " << b[i];
  return ::testing::AssertionSuccess();
}

// A Hadamard on the first qubit and a chain of CNOTs, each qubit targeted under the previous one,
// give (|0...0> + |1...1>)/sqrt 2.
std::vector<Qubit> ghz(Builder& b, std::vector<Qubit> q) {
  b.hadamard(q[0]);
  for (std::size_t i = 1; i < q.size(); ++i) b.qnot_at(q[i], q[i - 1]);
  return q;
}

TEST(StateVector, BellAndGhzAmplitudes) {
  for (std::size_t n : {2, 3, 5}) {
    // No gate here measures, so the seed has no effect on the result.
    StateVector sv(1);
    const auto qs = simulate_state_vector(sv, ghz, std::vector<Qubit>(n),
                                          std::vector<bool>(n, false));
    std::vector<Amplitude> expected(std::size_t{1} << n, 0.0);
    // Only the all-zeros and all-ones indices are nonzero; for n = 3 these are 0 and 7.
    expected.front() = expected.back() = r2;
    EXPECT_TRUE(near(state_of(sv, qs), expected)) << n;
  }
}

// Gates under controls of both signs, inverses, rotations and a controlled
// global phase, each against its matrix.
TEST(StateVector, GatesUnderControlsAndInverses) {
  struct Case {
    const char* what;
    std::function<void(Builder&, Qubit, Qubit)> gates;
    std::vector<Amplitude> expected;  // over (a, b), a the high bit
  };
  const Case cases[] = {
      {"negative control",
       [](Builder& b, Qubit a, Qubit t) {
         // The control holds while a is 0, which it is from the start, so t flips and only index 1
         // (a = 0, t = 1) is left.
         b.gate_X(t, ControlList(Signed{a.wire, false}));
       },
       {0, 1, 0, 0}},
      {"S then S inverse",
       [](Builder& b, Qubit a, Qubit) { b.gate_S_inv(b.gate_S(b.hadamard(a))); },
       {r2, 0, r2, 0}},
      {"T T = S",
       [](Builder& b, Qubit a, Qubit) { b.gate_T(b.gate_T(b.hadamard(a))); },
       {r2, 0, r2 * 1i, 0}},
      {"V V = X",
       [](Builder& b, Qubit a, Qubit) { b.gate_V(b.gate_V(a)); },
       {0, 0, 1, 0}},
      {"Ry(pi/2) |0>",
       [](Builder& b, Qubit a, Qubit) { b.rotation_y(a, pi / 2); },
       {r2, 0, r2, 0}},
      {"controlled phase kicks back",
       [](Builder& b, Qubit a, Qubit t) {
         // With t set to 1, the controlled phase acts on every branch, so both branches of the
         // Hadamard on a pick up -1, at indices 1 and 3.
         b.gate_X(t);
         b.hadamard(a);
         b.global_phase(1.0, ControlList(t));  // e^(i pi) = -1 where t is 1
       },
       {0, -r2, 0, -r2}},
      {"phase under a negative control",
       [](Builder& b, Qubit a, Qubit) {
         b.hadamard(a);
         // Phase arguments are in units of pi: 0.5 gives e^(i pi/2) = i, applied only to the a = 0
         // branch at index 0.
         b.global_phase(0.5, ControlList(Signed{a.wire, false}));
       },
       {r2 * 1i, 0, r2, 0}},
      {"swap",
       [](Builder& b, Qubit a, Qubit t) {
         b.gate_X(t);
         b.swap(a, t);
       },
       {0, 0, 1, 0}},
      {"inverted rotation",
       [](Builder& b, Qubit a, Qubit) {
         b.hadamard(a);
         // The inverted Rz(0.8) and the plain one cancel, leaving just the Hadamard's state.
         b.rotation("Rz(%)", 0.8, {a}, {}, GateFlags{.inverse = true});
         b.rotation_z(a, 0.8);
       },
       {r2, 0, r2, 0}},
  };
  for (const Case& k : cases) {
    StateVector sv(1);
    // Adapts the case's three-argument function to the pair-in, pair-out shape the simulator
    // takes; returning the pair exposes the qubit indices to state_of.
    auto f = [&](Builder& b, std::pair<Qubit, Qubit> q) {
      k.gates(b, q.first, q.second);
      return q;
    };
    // The first pair gives the shape of the inputs and the second their initial basis values.
    const auto [a, t] =
        simulate_state_vector(sv, f, std::pair{qubit, qubit}, std::pair{false, false});
    EXPECT_TRUE(near(state_of(sv, {a, t}), k.expected)) << k.what;
  }
}

TEST(StateVector, WGate) {
  StateVector sv(1);
  auto f = [](Builder& b, std::pair<Qubit, Qubit> q) {
    b.gate_W(q.first, q.second);
    return q;
  };
  // |01> -> (|01> + |10>)/sqrt 2 and |10> -> (|01> - |10>)/sqrt 2.
  auto [a, t] =
      simulate_state_vector(sv, f, std::pair{qubit, qubit}, std::pair{false, true});
  EXPECT_TRUE(near(state_of(sv, {a, t}), {0, r2, r2, 0}));
  // A second simulator, so the second run starts from its own state rather than alongside the
  // qubits still alive in sv.
  StateVector sv2(1);
  std::tie(a, t) =
      simulate_state_vector(sv2, f, std::pair{qubit, qubit}, std::pair{true, false});
  // Starting from a = 1, t = 0 (index 2), the same gate gives the |10> term a minus sign.
  EXPECT_TRUE(near(state_of(sv2, {a, t}), {0, r2, -r2, 0}));
}

// The QFT example maps |x> to the sum over y of e^(2 pi i x y / 2^n) |y> /
// sqrt(2^n), the first qubit the most significant bit of x and of y.
TEST(StateVector, QftExampleOnBasisStatesMatchesTheClosedForm) {
  const std::size_t n = 4;
  const std::uint64_t N = 1 << n;
  for (std::uint64_t x = 0; x < N; ++x) {
    std::vector<bool> in(n);
    // Bit n-1-k of x becomes input k, so in[0] is the most significant; x = 6 gives {0, 1, 1, 0}.
    for (std::size_t k = 0; k < n; ++k) in[k] = (x >> (n - 1 - k)) & 1;
    StateVector sv(1);
    const auto qs =
        simulate_state_vector(sv, qft_example::qft, std::vector<Qubit>(n), in);
    std::vector<Amplitude> expected;
    for (std::uint64_t y = 0; y < N; ++y)
      expected.push_back(
          std::polar(1 / std::sqrt(double(N)), 2 * pi * double(x * y) / N));
    EXPECT_TRUE(near(state_of(sv, qs), expected)) << "x=" << x;
  }
}

// Teleportation: a state made by two rotations reaches Bob's qubit for every
// pair of measurement outcomes, which the seeds of the generator vary.
TEST(StateVector, TeleportationMovesTheStateForEveryOutcome) {
  const double theta = 1.1, phi = -0.7;
  auto prepare_and_teleport = [&](Builder& b, Qubit q) {
    // Ry(theta) then Rz(phi) on |0> give cos(theta/2) e^(-i phi/2) |0> + sin(theta/2) e^(i phi/2)
    // |1>, the expected pair below.
    b.rotation_z(b.rotation_y(q, theta), phi);
    return teleport_example::teleport(b, q);
  };
  const std::vector<Amplitude> expected = {std::polar(std::cos(theta / 2), -phi / 2),
                                           std::polar(std::sin(theta / 2), phi / 2)};
  std::set<std::vector<bool>> outcomes;
  for (std::uint64_t seed = 0; seed < 64; ++seed) {
    StateVector sv(seed);
    std::vector<bool> reads;
    // The callback appends each bool passed to it, so reads holds the run-time values in order,
    // and the test expects two per run.
    auto dt = state_vector_dynamic(sv, [&](bool v) { reads.push_back(v); });
    // Makes the single input qubit with sv.add_qubit so the returned index names Bob's qubit in
    // sv.
    const QubitIndex bob = transform_circ(dt, prepare_and_teleport, qubit, false,
                                          [&](bool v) { return sv.add_qubit(v); });
    ASSERT_EQ(reads.size(), 2u);
    outcomes.insert(reads);
    // Bob's qubit is the only one alive: the others were measured.
    std::vector<Amplitude> got = state_of(sv, {bob});
    // Compares by the modulus of the overlap, so a global phase left by the corrections does not
    // count as a difference.
    const Amplitude overlap =
        std::conj(expected[0]) * got[0] + std::conj(expected[1]) * got[1];
    EXPECT_NEAR(std::abs(overlap), 1.0, 1e-12) << "seed " << seed;
  }
  // Across 64 seeds all four pairs of outcomes must occur, so every correction branch is
  // exercised.
  EXPECT_EQ(outcomes.size(), 4u);
}

TEST(StateVector, MeasurementsFollowTheState) {
  int ones = 0;
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    StateVector sv(seed);
    // A Bell pair measured on both qubits must give equal bits on every seed.
    auto bell_measured = [](Builder& b, std::pair<Qubit, Qubit> q) {
      b.hadamard(q.first);
      b.qnot_at(q.second, q.first);
      return b.measure(q);
    };
    const auto [m0, m1] = simulate_state_vector(
        sv, bell_measured, std::pair{qubit, qubit}, std::pair{false, false});
    EXPECT_EQ(m0, m1);
    ones += m0;
  }
  // About 100 ones are expected in 200 runs; the bounds 60 to 140 leave a wide margin for chance.
  EXPECT_GT(ones, 60);
  EXPECT_LT(ones, 140);
}

TEST(StateVector, Errors) {
  struct Case {
    std::function<Qubit(Builder&, Qubit)> f;
    const char* message;
  };
  const Case cases[] = {
      {[](Builder& b, Qubit q) {
         // A gate name with no entry in the gate table.
         b.named_gate("frob", {q});
         return q;
       },
       "state-vector simulation: the gate \"frob\" is not in the gate table"},
      {[](Builder& b, Qubit q) {
         b.rotation("Rq(%)", 1.0, {q});
         return q;
       },
       "state-vector simulation: the rotation \"Rq(%)\" is not in the gate table"},
      {[](Builder& b, Qubit q) {
         // H exists as a gate, but as a rotation it has no entry, which is a separate error.
         b.rotation("H", 1.0, {q});
         return q;
       },
       "state-vector simulation: the rotation \"H\" is not in the gate table"},
      {[](Builder& b, Qubit q) {
         // X makes the qubit 1, so terminating it as 0 fails with probability 1; a fresh qubit is
         // then returned only to satisfy the function's type.
         b.gate_X(q);
         b.qterm(false, q);
         return b.qinit(false);
       },
       "state-vector simulation: QTerm0 on wire 0 finds the value 1 with probability "
       "1.0"},
  };
  for (const Case& k : cases) {
    StateVector sv(1);
    EXPECT_EQ(error_message([&] { simulate_state_vector(sv, k.f, qubit, false); }),
              k.message);
  }
  // Seed 1 and a cap of 2 qubits; the third add_qubit exceeds the cap. The message's figures work
  // out to 16 bytes per amplitude: 2^3 times 16 is 128, and 2^2 times 16 is 64.
  StateVector small(1, 2);
  small.add_qubit(false);
  small.add_qubit(true);
  EXPECT_EQ(error_message([&] { small.add_qubit(false); }),
            "state-vector simulation: 3 qubits alive at once would need 128 bytes of memory "
            "for their state; the limit is 2 qubits (64 bytes)");
}

// Every kind of gate under controls of both signs, with targets below, above
// and between their controls, on a state where no amplitude is 0, against
// the dense matrices of gate_reference.hpp: the state vector visits only the
// amplitudes where the controls hold and has kernels of its own for diagonal,
// anti-diagonal, monomial and other matrices, and each of them must give the
// full product.
TEST(StateVector, ControlledGatesMatchDenseMatrices) {
  using zemble::testing::C;
  using zemble::testing::Dense;
  using zemble::testing::identity_of;
  using zemble::testing::kron;
  using zemble::testing::on;
  using zemble::testing::one_qubit;
  using zemble::testing::rccx_body;
  using namespace zemble::testing::ref;
  constexpr int n = 5;
  // Conjugate transpose, used for the cases whose gate carries the inverse flag.
  auto adjoint_of = [](Dense m) {
    Dense a = m;
    for (int r = 0; r < m.dim(); ++r)
      for (int c = 0; c < m.dim(); ++c) a.at(r, c) = std::conj(m.at(c, r));
    return a;
  };
  // On two qubits: exchanges |01> and |10> and keeps |00> and |11>.
  const Dense swap_matrix{2, {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  const C w = r2;
  // Matches the W gate's action shown in the WGate test, mixing |01> and |10> with signs + and -.
  const Dense w_matrix{2, {1, 0, 0, 0, 0, w, w, 0, 0, w, -w, 0, 0, 0, 0, 1}};
  // The square root of X, consistent with the V V = X case above.
  const Dense v_matrix = one_qubit((1.0 + 1i) / 2.0, (1.0 - 1i) / 2.0, (1.0 - 1i) / 2.0,
                                   (1.0 + 1i) / 2.0);
  struct Case {
    const char* what;
    Gate gate;
    Dense u;  // on the targets
    std::vector<int> targets;
  };
  // These helpers build the gate records directly, without the Builder, so that wire numbers and
  // control signs are exactly those written in each case.
  auto qgate = [](const char* name, std::vector<Wire> t, Controls cs, bool inverse = false) {
    return QGate{name, inverse, std::move(t), {}, std::move(cs), false};
  };
  auto qrot = [](const char* name, double p, std::vector<Wire> t, Controls cs,
                 bool inverse = false) {
    return QRot{name, inverse, p, std::move(t), {}, std::move(cs), false};
  };
  const Case cases[] = {
      {"H below its controls", qgate("H", {0}, {{3, true}, {4, false}}), H(), {0}},
      {"H above its controls", qgate("H", {4}, {{0, false}, {1, true}}), H(), {4}},
      {"Ry between its controls", qrot("Ry(%)", 0.9, {2}, {{0, true}, {4, false}}),
       rot(Y(), 0.9), {2}},
      {"not under a negative control on the lowest qubit",
       qgate("not", {3}, {{0, false}}), X(), {3}},
      {"Y under a control on the highest qubit", qgate("Y", {1}, {{4, true}}), Y(), {1}},
      {"Z on the highest qubit", qgate("Z", {4}, {{0, true}}), Z(), {4}},
      {"T inverted", qgate("T", {0}, {{2, false}}, true), adjoint_of(P(std::numbers::pi / 4)), {0}},
      {"Rz without controls", qrot("Rz(%)", 1.3, {3}, {}), rot(Z(), 1.3), {3}},
      {"P under two negative controls", qrot("P(%)", 0.4, {1}, {{0, false}, {3, false}}),
       P(0.4), {1}},
      {"V without controls", qgate("V", {2}, {}), v_matrix, {2}},
      {"swap of the highest and lowest qubits", qgate("swap", {4, 0}, {{2, false}}),
       swap_matrix, {4, 0}},
      {"W between its controls", qgate("W", {1, 3}, {{4, true}, {0, false}}), w_matrix,
       {1, 3}},
      {"rzz", qrot("rzz(%)", 0.6, {0, 2}, {}), rot(kron(Z(), Z()), 0.6), {0, 2}},
      {"rxx under a negative control", qrot("rxx(%)", 0.5, {3, 4}, {{1, false}}),
       rot(kron(X(), X()), 0.5), {3, 4}},
      {"cu with its targets in descending order",
       qgate("cu(0.3,0.2,0.1,0.4)", {2, 0}, {{4, false}}),
       controlled(std::polar(1.0, 0.4) * U(0.3, 0.2, 0.1)), {2, 0}},
      {"rccx inverted, targets out of order", qgate("rccx", {4, 0, 2}, {{1, false}}, true),
       adjoint_of(rccx_body()), {4, 0, 2}},
      {"multinot", qgate("multinot", {0, 3}, {{2, false}}), kron(X(), X()), {0, 3}},
      {"global phase", GPhase{0.3, {}, {{1, true}, {3, false}}, false},
       Dense{0, {std::polar(1.0, 0.3 * std::numbers::pi)}}, {}},
  };
  for (const Case& k : cases) {
    // A state with no amplitude 0: H, Ry and P on every qubit.
    Circuit c;
    // Starts from the identity on 5 qubits, and each layer is multiplied on the left; column 0
    // then holds the state reached from |00000>.
    Dense expected = identity_of(n);
    for (int q = 0; q < n; ++q) {
      c.gates.push_back(qgate("H", {q}, {}));
      c.gates.push_back(qrot("Ry(%)", 0.3 + 0.4 * q, {q}, {}));
      c.gates.push_back(qrot("P(%)", 0.2 + 0.7 * q, {q}, {}));
      // The left-to-right product applies H first, then Ry, then P, matching the order of the
      // pushed gates.
      expected = on(n, P(0.2 + 0.7 * q), {q}) * on(n, rot(Y(), 0.3 + 0.4 * q), {q}) *
                 on(n, H(), {q}) * expected;
    }
    c.gates.push_back(k.gate);
    // The gate on its targets where every control holds: the controls are
    // the first qubits of the controlled matrix, and a negative one is a
    // positive one between two X.
    const Controls& cs = std::visit(
        [](const auto& g) -> const Controls& {
          if constexpr (requires { g.controls; })
            return g.controls;
          else
            throw Error("no controls");
        },
        k.gate);
    Dense u = k.u;
    std::vector<int> qubits;
    // One controlled wrapping per control, each adding a leading qubit; with two controls a
    // one-qubit H becomes an eight-by-eight matrix.
    for (std::size_t i = cs.size(); i-- > 0;) u = controlled(u);
    // Control qubits come first, in list order, then the targets, matching the leading qubits that
    // controlled adds.
    for (const Signed& s : cs) qubits.push_back(static_cast<int>(s.value));
    qubits.insert(qubits.end(), k.targets.begin(), k.targets.end());
    Dense gate = on(n, u, qubits);
    for (const Signed& s : cs)
      if (!s.sign) gate = on(n, X(), {int(s.value)}) * gate * on(n, X(), {int(s.value)});
    expected = gate * expected;

    // The cap is exactly n, so the five qubits fit.
    StateVector sv(1, n);
    Bindings<QubitIndex, bool> in;
    std::vector<QubitIndex> qs;
    for (Wire q = 0; q < n; ++q) {
      qs.push_back(sv.add_qubit(false));
      // Binds circuit wire q to the simulator's qubit just made, so the wire numbers in the cases
      // address the same qubits as the dense matrices.
      in.emplace(q, Endpoint_Qubit<QubitIndex>{qs.back()});
    }
    transform_circuit(StateVectorTransformer{{}, &sv}, c, in);
    std::vector<Amplitude> want;
    // The expected state is column 0 of the product, the image of |00000>.
    for (int b = 0; b < expected.dim(); ++b) want.push_back(expected.at(b, 0));
    EXPECT_TRUE(near(state_of(sv, qs), want)) << k.what;
  }
}

}  // namespace
