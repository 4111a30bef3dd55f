/*
 * Checks the gate vocabulary's table. Each entry's unitary must have the right size and be
 * unitary, and its BasisAction class must match its matrix. Known identities between gates must
 * hold up to a stated global phase, and lookups must keep plain gates apart from rotations. The
 * classical gate meanings must give the expected values, and the Builder's rotation methods must
 * emit QRot gates under the table's names. The local helpers multiply matrices, build identities
 * and compare entries within 1e-12, so the table is checked with arithmetic written here.
 */
#include "zemble/gates/vocabulary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/ascii/printer.hpp"

using namespace zemble;
using namespace std::complex_literals;

namespace {

constexpr double pi = std::numbers::pi;

// Takes the size from a, so a and b must have the same number of qubits.
GateMatrix product(const GateMatrix& a, const GateMatrix& b) {
  GateMatrix p;
  p.qubits = a.qubits;
  const int d = a.dimension();
  for (int r = 0; r < d; ++r)
    for (int c = 0; c < d; ++c) {
      Amplitude s = 0;
      for (int k = 0; k < d; ++k) s += a.at(r, k) * b.at(k, c);
      p.entries[r * d + c] = s;
    }
  return p;
}

GateMatrix identity(int qubits) {
  GateMatrix m;
  m.qubits = qubits;
  for (int i = 0; i < m.dimension(); ++i) m.entries[i * m.dimension() + i] = 1;
  return m;
}

// Equal up to rounding; `phase` allows a global phase between the two.
::testing::AssertionResult same(const GateMatrix& a, const GateMatrix& b,
                                Amplitude phase = 1.0) {
  // Each entry of a is compared with phase times the same entry of b. For example, "X Y = i Z"
  // passes X·Y as a, Z as b and i as the phase.
  if (a.qubits != b.qubits) return ::testing::AssertionFailure() << "sizes differ";
  for (int r = 0; r < a.dimension(); ++r)
    for (int c = 0; c < a.dimension(); ++c)
      if (std::abs(a.at(r, c) - phase * b.at(r, c)) > 1e-12)
        return ::testing::AssertionFailure()
               << "entry (" << r << "," << c << "): " << a.at(r, c) << " against "
               << phase * b.at(r, c);
  return ::testing::AssertionSuccess();
}

GateMatrix gate(std::string_view name, double t = 0) {
  // Looks the name up as a plain gate first, then as a rotation. t is passed to unitary either
  // way.
  const GateMeaning* g = find_gate_meaning(name, false);
  if (!g) g = find_gate_meaning(name, true);
  EXPECT_NE(g, nullptr) << name;
  // On a miss the EXPECT records a failure and an empty GateMatrix comes back, so the rest of the
  // test still runs.
  return g ? g->unitary(t) : GateMatrix{};
}

TEST(GateTable, EveryEntryIsUnitaryOfItsSize) {
  for (const GateMeaning& g : gate_table())
    for (double t : {0.0, 0.3, -2.5, 8.0}) {
      const GateMatrix u = g.unitary(t);
      // An entry with zero targets (multinot, by the lookup test) still gives a one-qubit matrix.
      // Unitarity is checked as U·U† equal to the identity.
      EXPECT_EQ(u.qubits, g.targets == 0 ? 1 : g.targets) << g.name;
      EXPECT_TRUE(same(product(u, adjoint(u)), identity(u.qubits))) << g.name << " " << t;
    }
}

// The basis action agrees with the unitary: a flip maps |0> to |1> and |1>
// to |0>, a phase gate is diagonal, a swap exchanges |01> and |10>, and the
// others map some basis state to a superposition.
TEST(GateTable, BasisActionAgreesWithTheUnitary) {
  for (const GateMeaning& g : gate_table()) {
    const GateMatrix u = g.unitary(0.7);
    auto magnitude = [&](int r, int c) { return std::abs(u.at(r, c)); };
    switch (g.basis) {
      case BasisAction::Flip:
        EXPECT_NEAR(magnitude(1, 0), 1, 1e-12) << g.name;
        EXPECT_NEAR(magnitude(0, 1), 1, 1e-12) << g.name;
        break;
      case BasisAction::Phase:
        EXPECT_NEAR(magnitude(0, 0), 1, 1e-12) << g.name;
        EXPECT_NEAR(magnitude(1, 1), 1, 1e-12) << g.name;
        break;
      case BasisAction::Swap:
        EXPECT_TRUE(same(u, gate("swap"))) << g.name;
        break;
      // None requires at least one entry whose magnitude lies strictly between 0 and 1.
      case BasisAction::None: {
        bool spreads = false;
        for (int c = 0; c < u.dimension(); ++c)
          for (int r = 0; r < u.dimension(); ++r)
            if (magnitude(r, c) > 1e-9 && magnitude(r, c) < 1 - 1e-9) spreads = true;
        EXPECT_TRUE(spreads) << g.name;
        break;
      }
    }
  }
}

// One identity: left must equal phase times right.
struct Identity {
  const char* what;
  GateMatrix left, right;
  Amplitude phase;
};

TEST(GateTable, MeaningsSatisfyTheirIdentities) {
  const GateMatrix X = gate("X"), Y = gate("Y"), Z = gate("Z"), H = gate("H");
  const Identity cases[] = {
      {"not is X", gate("not"), X, 1.0},
      {"H X H = Z", product(H, product(X, H)), Z, 1.0},
      {"X Y = i Z", product(X, Y), Z, 1i},
      {"S S = Z", product(gate("S"), gate("S")), Z, 1.0},
      {"T T = S", product(gate("T"), gate("T")), gate("S"), 1.0},
      {"V V = X", product(gate("V"), gate("V")), X, 1.0},
      {"W W = 1", product(gate("W"), gate("W")), identity(2), 1.0},
      {"Rx(pi) = -i X", gate("Rx(%)", pi), X, -1i},
      {"Ry(pi) = -i Y", gate("Ry(%)", pi), Y, -1i},
      {"Rz(pi) = -i Z", gate("Rz(%)", pi), Z, -1i},
      {"exp(-i t Z) = Rz(2t)", gate("exp(-i%Z)", 0.4), gate("Rz(%)", 0.8), 1.0},
      {"P(pi) = Z", gate("P(%)", pi), Z, 1.0},
      {"P(t) = e^(it/2) Rz(t)", gate("P(%)", 0.6), gate("Rz(%)", 0.6),
       std::polar(1.0, 0.3)},
      {"R(2pi/2) = Z", gate("R(2pi/%)", 2), Z, 1.0},
      {"R(2pi/4) = S", gate("R(2pi/%)", 4), gate("S"), 1.0},
      {"R(2pi/8) = T", gate("R(2pi/%)", 8), gate("T"), 1.0},
  };
  // For example, Rx(π) is cos(π/2)·I − i·sin(π/2)·X, which is −iX, hence the phase −i.
  for (const Identity& c : cases) EXPECT_TRUE(same(c.left, c.right, c.phase)) << c.what;
  const GateMatrix w = gate("W");
  // W·W equal to 1 does not fix W on its own, so three entries are also checked.
  EXPECT_NEAR(w.at(1, 1).real(), 1 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(w.at(2, 1).real(), 1 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(w.at(2, 2).real(), -1 / std::sqrt(2.0), 1e-15);
}

TEST(GateTable, LookUpTellsGatesFromRotations) {
  // Lookup is case-sensitive and split by the flag: "H" exists only as a gate, "Rz(%)" only as a
  // rotation, and neither "h" nor the empty name is found.
  EXPECT_EQ(find_gate_meaning("H", false)->name, "H");
  EXPECT_EQ(find_gate_meaning("H", true), nullptr);
  EXPECT_EQ(find_gate_meaning("Rz(%)", false), nullptr);
  EXPECT_EQ(find_gate_meaning("Rz(%)", true)->targets, 1);
  EXPECT_EQ(find_gate_meaning("multinot", false)->targets, 0);
  EXPECT_EQ(find_gate_meaning("swap", false)->targets, 2);
  EXPECT_EQ(find_gate_meaning("h", false), nullptr);
  EXPECT_EQ(find_gate_meaning("", false), nullptr);
}

TEST(GateTable, ClassicalGates) {
  struct Case {
    const char* name;
    std::vector<bool> inputs;
    bool value;
  };
  const Case cases[] = {
      {"and", {true, true, true}, true},
      {"and", {true, false}, false},
      {"and", {}, true},
      {"or", {false, false}, false},
      {"or", {false, true, false}, true},
      {"or", {}, false},
      {"xor", {true, true, true}, true},
      {"xor", {true, true}, false},
      {"not", {true}, false},
      {"copy", {true}, true},
      {"if", {true, false, true}, false},
      {"if", {false, false, true}, true},
  };
  for (const Case& c : cases) {
    const ClassicalGateMeaning* g = find_classical_gate_meaning(c.name);
    ASSERT_NE(g, nullptr) << c.name;
    // A negative input count marks a gate that takes any number of inputs, so only a fixed count
    // is checked.
    if (g->inputs >= 0) {
      EXPECT_EQ(static_cast<std::size_t>(g->inputs), c.inputs.size());
    }
    // Three slots hold the longest case. "and" of no inputs is true and "or" of none is false. For
    // "if", the first input picks the second when true and the third when false: {false, false,
    // true} gives true.
    bool in[3] = {};
    for (std::size_t i = 0; i < c.inputs.size(); ++i) in[i] = c.inputs[i];
    EXPECT_EQ(g->value(std::span<const bool>(in, c.inputs.size())), c.value) << c.name;
  }
  EXPECT_EQ(find_classical_gate_meaning("nand"), nullptr);
}

// Each rotation of the builder emits one QRot named as in the table, with
// the parameter as given, under the controls given.
TEST(GateTable, BuilderRotationsEmitTheirTableNames) {
  // Keeps the emitted gates. A read throws because these rotations perform none, and subroutines
  // are ignored.
  struct Sink final : ReadWriteConsumer {
    std::vector<Gate> gates;
    void write(const Gate& g) override { gates.push_back(g); }
    bool read(Wire) override { throw Error("no reads"); }
    void subroutine(const BoxId&, const SharedSubroutine&) override {}
  } sink;
  Builder b(sink);
  const Qubit q = b.qinit(false), c = b.qinit(false);
  b.rotation_x(q, 0.5);
  b.rotation_y(q, -1.5);
  b.rotation_z(q, 0.25, c);
  b.phase_shift(q, 2.0);
  // A Signed with false is a negative control, printed "-1".
  b.phase_2pi_over(q, 8, ControlList(Signed{c.wire, false}));
  EXPECT_EQ(ascii_render_gatelist({}, sink.gates),
            "QInit0(0)\nQInit0(1)\n"
            "QRot[\"Rx(%)\",0.5](0)\n"
            "QRot[\"Ry(%)\",-1.5](0)\n"
            "QRot[\"Rz(%)\",0.25](0) with controls=[+1]\n"
            "QRot[\"P(%)\",2.0](0)\n"
            "QRot[\"R(2pi/%)\",8.0](0) with controls=[-1]\n");
  // Starting at index 2 skips the two QInit gates. Every gate after them must be a QRot whose name
  // the table knows as a rotation.
  for (std::size_t i = 2; i < sink.gates.size(); ++i) {
    EXPECT_NE(find_gate_meaning(std::get<QRot>(sink.gates[i]).name, true), nullptr);
  }
}

}  // namespace
