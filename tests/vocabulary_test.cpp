#include "zemble/gates/vocabulary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gate_reference.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/builder/builder.hpp"

using namespace zemble;
using namespace std::complex_literals;

namespace {

constexpr double pi = std::numbers::pi;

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
  auto g = resolve_gate(name, false, t);
  if (!g) g = resolve_gate(name, true, t);
  EXPECT_TRUE(g) << name;
  return g ? g->unitary() : GateMatrix{};
}

// The unitary of a row at sample parameters.
GateMatrix sample(const GateMeaning& g, double t) {
  const double values[] = {t, 0.4 - t, 1.1, -0.6};
  return g.unitary(std::span<const double>(values, static_cast<std::size_t>(g.parameters)));
}

TEST(GateTable, EveryEntryIsUnitaryOfItsSize) {
  for (const GateMeaning& g : gate_table())
    for (double t : {0.0, 0.3, -2.5, 8.0}) {
      const GateMatrix u = sample(g, t);
      EXPECT_EQ(u.qubits, g.targets == 0 ? 1 : g.targets) << g.name;
      EXPECT_TRUE(same(product(u, adjoint(u)), identity(u.qubits))) << g.name << " " << t;
    }
}

// A gate is marked its own inverse exactly when its square is the identity.
TEST(GateTable, OwnInverseAgreesWithTheUnitary) {
  for (const GateMeaning& g : gate_table()) {
    const GateMatrix u = sample(g, 0.7);
    EXPECT_EQ(same(product(u, u), identity(u.qubits)), g.own_inverse) << g.name;
  }
}

// The basis action agrees with the unitary: each basis state goes to the basis state the action
// names, up to a phase (a flip of every target, the swap, the same state, the last target
// flipped when the others are 1), and the others map some basis state to a superposition.
TEST(GateTable, BasisActionAgreesWithTheUnitary) {
  for (const GateMeaning& g : gate_table()) {
    const GateMatrix u = sample(g, 0.7);
    const int d = u.dimension(), all = d - 1;
    auto image = [&](int k) {
      switch (g.basis) {
        case BasisAction::Flip: return k ^ all;
        case BasisAction::Swap: return (k >> 1 & 1) | (k & 1) << 1;
        case BasisAction::ControlledFlip: return (k | 1) == all ? k ^ 1 : k;
        case BasisAction::Phase:
        case BasisAction::None: break;
      }
      return k;
    };
    if (g.basis == BasisAction::None) {
      bool spreads = false;
      for (int c = 0; c < d; ++c)
        for (int r = 0; r < d; ++r)
          if (std::abs(u.at(r, c)) > 1e-9 && std::abs(u.at(r, c)) < 1 - 1e-9) spreads = true;
      EXPECT_TRUE(spreads) << g.name;
      continue;
    }
    for (int k = 0; k < d; ++k)
      EXPECT_NEAR(std::abs(u.at(image(k), k)), 1, 1e-12) << g.name << " on " << k;
  }
}

// Every row against an independent definition: products and tensor products of Pauli matrices,
// phases and rotations, and the OpenQASM bodies of the relative-phase Toffolis. The record names
// carry the parameters as the OpenQASM reader writes them.
TEST(GateTable, EveryRowMatchesItsStandardDefinition) {
  using namespace zemble::testing;
  using namespace zemble::testing::ref;
  struct Case {
    const char* name;
    bool rotation;
    double t;
    Dense expected;
  };
  const double a = 0.3, b = -1.2, c = 2.5, t = 0.9;
  const Dense W = [] {
    // |01> -> (|01>+|10>)/sqrt 2, |10> -> (|01>-|10>)/sqrt 2.
    Dense w = zeros(2);
    const double r = 1 / std::sqrt(2.0);
    w.at(0, 0) = w.at(3, 3) = 1;
    w.at(1, 1) = w.at(2, 1) = w.at(1, 2) = r;
    w.at(2, 2) = -r;
    return w;
  }();
  const Case cases[] = {
      {"not", false, 0, X()},
      {"X", false, 0, X()},
      {"Y", false, 0, Y()},
      {"Z", false, 0, Z()},
      {"H", false, 0, H()},
      {"S", false, 0, P(pi / 2)},
      {"T", false, 0, P(pi / 4)},
      {"V", false, 0, std::polar(1.0, pi / 4) * rot(X(), pi / 2)},
      {"W", false, 0, W},
      {"swap", false, 0, cx(2, 0, 1) * cx(2, 1, 0) * cx(2, 0, 1)},
      {"multinot", false, 0, X()},
      {"Rx(%)", true, t, rot(X(), t)},
      {"Ry(%)", true, t, rot(Y(), t)},
      {"Rz(%)", true, t, rot(Z(), t)},
      {"exp(-i%Z)", true, t, rot(Z(), 2 * t)},
      {"P(%)", true, t, P(t)},
      {"R(2pi/%)", true, 8, P(pi / 4)},
      {"U(0.3,-1.2,2.5)", false, 0, U(a, b, c)},
      {"u3(0.3,-1.2,2.5)", false, 0, U(a, b, c)},
      {"u(0.3,-1.2,2.5)", false, 0, U(a, b, c)},
      {"u2(-1.2,2.5)", false, 0, U(pi / 2, b, c)},
      {"u0(%)", true, t, I()},
      {"u1(%)", true, t, P(t)},
      {"id", false, 0, I()},
      {"rxx(%)", true, t, rot(kron(X(), X()), t)},
      {"rzz(%)", true, t, rot(kron(Z(), Z()), t)},
      {"cu(0.3,-1.2,2.5,0.9)", false, 0, controlled(std::polar(1.0, t) * U(a, b, c))},
      {"rccx", false, 0, rccx_body()},
      {"rc3x", false, 0, rc3x_body()},
  };
  std::vector<const GateMeaning*> covered;
  for (const Case& k : cases) {
    const auto r = resolve_gate(k.name, k.rotation, k.t);
    ASSERT_TRUE(r) << k.name;
    EXPECT_TRUE(same_matrix(dense_of(r->unitary()), k.expected)) << k.name;
    covered.push_back(r->meaning);
  }
  // A new row needs its own case here.
  for (const GateMeaning& g : gate_table())
    EXPECT_NE(std::find(covered.begin(), covered.end(), &g), covered.end()) << g.name;
}

// The OpenQASM conventions between the gates: U and u3 are the same matrix, equal to
// Rz(phi) Ry(theta) Rz(lambda) up to the phase e^(i(phi+lambda)/2); u2 is a special U; sx is the
// square root of x; the relative-phase Toffoli differs from the Toffoli only by phases.
TEST(GateTable, OpenQasmConventions) {
  using namespace zemble::testing;
  const GateMatrix u = gate("U(0.3,-1.2,2.5)");
  EXPECT_TRUE(same(u, gate("u3(0.3,-1.2,2.5)")));
  const Dense zyz = ref::rot(ref::Z(), -1.2) * ref::rot(ref::Y(), 0.3) * ref::rot(ref::Z(), 2.5);
  EXPECT_TRUE(same_matrix(dense_of(u), std::polar(1.0, (-1.2 + 2.5) / 2) * zyz));
  EXPECT_TRUE(same(gate("u2(0.5,1.5)"), gate("u3(1.5707963267948966,0.5,1.5)")));
  EXPECT_TRUE(same(product(gate("V"), gate("V")), gate("X")));
  const GateMatrix rccx = gate("rccx");
  const Dense toffoli = on(3, ref::controlled(ref::controlled(ref::X())), {0, 1, 2});
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      EXPECT_NEAR(std::abs(rccx.at(r, c)), std::abs(toffoli.at(r, c)), 1e-12) << r << c;
}

// Names with parameters: written once, read back to the same doubles; a name whose parameters
// are not the row's number of decimal numbers has no meaning.
TEST(GateTable, ParameterNamesRoundTrip) {
  for (double x : {std::numbers::pi, 0.1, -2.5e-7, 1e22, 5e-324, -0.0, 123456.789}) {
    const double values[] = {x, -x / 3, 0.5};
    const std::string name = parameter_gate_name("u3", values);
    const auto r = resolve_gate(name, false, 0);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->meaning->name, "u3");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r->values[static_cast<std::size_t>(k)], values[k]) << name;
  }
  const double one[] = {0.5};
  EXPECT_EQ(parameter_gate_name("rzz", one), "rzz(%)");
  EXPECT_EQ(parameter_gate_name("id", {}), "id");
  EXPECT_EQ(parameter_gate_name("u2", std::vector<double>{0.0, 1.0}), "u2(0.0,1.0)");
  for (const char* bad : {"u3", "u3(0.5,1.0)", "u3(0.5,1.0,2.0,3.0)", "u3(0.5,,1.0)",
                          "u3(a,1.0,2.0)", "u3(0.5, 1.0,2.0)", "u3(0.5,1.0,2.0", "U()",
                          "H(0.5,1.0)", "Rz(%)", "cu(1.0,2.0,3.0)"})
    EXPECT_EQ(find_gate_meaning(bad, false), nullptr) << bad;
  EXPECT_EQ(find_gate_meaning("u3(%)", true), nullptr);
  EXPECT_EQ(find_gate_meaning("rzz(%)", false), nullptr);
}

// Every OpenQASM name the reader knows stands for one row; the names are distinct; a name only
// written means the same as the row the reader gives it.
TEST(GateTable, OpenQasmSpellings) {
  std::vector<std::string_view> names;
  for (const QasmGate& q : qasm_gates()) {
    EXPECT_EQ(std::count(names.begin(), names.end(), q.name), 0) << q.name;
    names.push_back(q.name);
    // A name of one library is found by that library's reader only.
    EXPECT_EQ(find_qasm_gate(q.name, true), q.libraries & qelib1 ? &q : nullptr) << q.name;
    if (q.libraries & stdgates) {
      EXPECT_EQ(find_qasm3_gate(q.name, true), &q) << q.name;
    }
    EXPECT_EQ(q.qubits, q.controls + q.gate->targets) << q.name;
  }
  EXPECT_EQ(find_qasm_gate("cx", true)->gate->name, "not");
  EXPECT_EQ(find_qasm_gate("c4x", true)->controls, 4);
  EXPECT_TRUE(find_qasm_gate("sdg", true)->inverse);
  EXPECT_EQ(find_qasm_gate("cu3", true)->gate->name, "u3");
  EXPECT_EQ(find_qasm_gate("cu3", true)->parameters, 3);
  EXPECT_EQ(find_qasm_gate("cx", false), nullptr);
  EXPECT_NE(find_qasm_gate("CX", false), nullptr);
  EXPECT_NE(find_qasm_gate("U", false), nullptr);
  EXPECT_EQ(find_qasm_gate("X", true), nullptr);
  for (const GateMeaning& g : gate_table())
    for (const QasmSpelling& s : g.qasm) {
      if (s.name.empty() || s.read) continue;
      const QasmGate* read = find_qasm_gate(s.name, true);
      ASSERT_NE(read, nullptr) << s.name;
      EXPECT_EQ(read->controls, s.controls);
      EXPECT_TRUE(same(sample(*read->gate, 0.7), sample(g, 0.7))) << g.name << " " << s.name;
    }
  // The writer's choice: the first spelling that fits.
  EXPECT_EQ(qasm_spelling_of(*find_gate_meaning("P(%)", true), 1, false)->name, "cp");
  EXPECT_EQ(qasm_spelling_of(*find_gate_meaning("X", false), 2, false)->name, "ccx");
  EXPECT_EQ(qasm_spelling_of(*find_gate_meaning("T", false), 0, true)->name, "tdg");
  EXPECT_EQ(qasm_spelling_of(*find_gate_meaning("T", false), 1, false), nullptr);
}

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
  for (const Identity& c : cases) EXPECT_TRUE(same(c.left, c.right, c.phase)) << c.what;
  const GateMatrix w = gate("W");
  EXPECT_NEAR(w.at(1, 1).real(), 1 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(w.at(2, 1).real(), 1 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(w.at(2, 2).real(), -1 / std::sqrt(2.0), 1e-15);
}

TEST(GateTable, LookUpTellsGatesFromRotations) {
  EXPECT_EQ(find_gate_meaning("H", false)->name, "H");
  EXPECT_EQ(find_gate_meaning("H", true), nullptr);
  EXPECT_EQ(find_gate_meaning("Rz(%)", false), nullptr);
  EXPECT_EQ(find_gate_meaning("Rz(%)", true)->targets, 1);
  EXPECT_EQ(find_gate_meaning("multinot", false)->targets, 0);
  EXPECT_EQ(find_gate_meaning("swap", false)->targets, 2);
  EXPECT_EQ(find_gate_meaning("h", false), nullptr);
  EXPECT_EQ(find_gate_meaning("", false), nullptr);
  EXPECT_EQ(find_gate_meaning(")", false), nullptr);
}

// How drawings show a gate: the row's symbol only with the row's number of targets and no
// generalized controls.
TEST(GateTable, DrawnSymbols) {
  struct Case {
    const char* name;
    std::vector<Wire> targets, generalized;
    Drawn drawn;
  };
  const Case cases[] = {
      {"not", {0}, {}, Drawn::Oplus},        {"not", {0, 1}, {}, Drawn::Box},
      {"multinot", {0, 1, 2}, {}, Drawn::Oplus}, {"swap", {0, 1}, {}, Drawn::Cross},
      {"swap", {0, 1, 2}, {}, Drawn::Box},   {"swap", {0, 1}, {2}, Drawn::Box},
      {"X", {0}, {}, Drawn::Box},            {"rccx", {0, 1, 2}, {}, Drawn::Box},
      {"mine", {0}, {}, Drawn::Box},
  };
  for (const Case& c : cases) {
    QGate g;
    g.name = c.name;
    g.targets = c.targets;
    g.generalized_controls = c.generalized;
    EXPECT_EQ(drawn_as(g), c.drawn) << c.name << " on " << c.targets.size();
  }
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
    if (g->inputs >= 0) {
      EXPECT_EQ(static_cast<std::size_t>(g->inputs), c.inputs.size());
    }
    bool in[3] = {};
    for (std::size_t i = 0; i < c.inputs.size(); ++i) in[i] = c.inputs[i];
    EXPECT_EQ(g->value(std::span<const bool>(in, c.inputs.size())), c.value) << c.name;
  }
  EXPECT_EQ(find_classical_gate_meaning("nand"), nullptr);
}

// Each rotation of the builder emits one QRot named as in the table, with
// the parameter as given, under the controls given.
TEST(GateTable, BuilderRotationsEmitTheirTableNames) {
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
  b.phase_2pi_over(q, 8, ControlList(Signed{c.wire, false}));
  EXPECT_EQ(ascii_render_gatelist({}, sink.gates),
            "QInit0(0)\nQInit0(1)\n"
            "QRot[\"Rx(%)\",0.5](0)\n"
            "QRot[\"Ry(%)\",-1.5](0)\n"
            "QRot[\"Rz(%)\",0.25](0) with controls=[+1]\n"
            "QRot[\"P(%)\",2.0](0)\n"
            "QRot[\"R(2pi/%)\",8.0](0) with controls=[-1]\n");
  for (std::size_t i = 2; i < sink.gates.size(); ++i) {
    EXPECT_NE(find_gate_meaning(std::get<QRot>(sink.gates[i]).name, true), nullptr);
  }
}

}  // namespace
