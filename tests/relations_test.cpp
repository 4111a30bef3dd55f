/*
 * Tests the ordering relations and the equality test of relations.hpp. It checks which types count
 * as ordered, and that members a type's QOrd specialisation gives are used while the missing ones
 * are derived from q_less or q_greater. It also checks the exact gates that q_is_equal and
 * q_is_not_equal write, and, by basis-state simulation, that every comparison on 3-bit registers
 * gives the right truth and leaves its inputs unchanged. Two local QOrd specialisations write one
 * named gate per call, so a gate list shows which member ran and with which argument order. Each
 * circuit is built through ascii_of, gates_of or simulate_basis, from a function of a Builder and
 * a shape value.
 */
#include "zemble/circuits/relations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../examples/uint_register.hpp"
#include "test_support.hpp"
#include "zemble/simulation/basis_state.hpp"

using namespace zemble;
using sample::QUInt;

namespace {

using Two = std::pair<QUInt, QUInt>;

using zemble::testing::ascii_of;
using zemble::testing::gates_of;

// A test fixture ordered through q_greater only; its q_greater is one gate
// named "greater" on the first qubits of x and y, so that its calls show.
using OnlyGreater = std::array<Qubit, 1>;
// Ordered through every member, each a gate of its own name.
using Everything = std::array<Qubit, 2>;

}  // namespace

// Gives only q_greater, so every other relation on OnlyGreater must be derived from it. The call
// writes a gate named "greater" on x[0] then y[0] and returns a fresh qubit from qinit(false), so
// the wire order in the printed gate shows whether the arguments were swapped.
template <>
struct zemble::QOrd<OnlyGreater> {
  static Qubit q_greater(Builder& b, const OnlyGreater& x, const OnlyGreater& y) {
    b.named_gate("greater", {x[0], y[0]});
    return b.qinit(false);
  }
};

// Gives all six members, so a test can tell that no default was used in place of any of them.
template <>
struct zemble::QOrd<Everything> {
  // Shared body of every member: one gate of the given name on the first qubit of each value, then
  // a new qubit initialised to 0 as the result.
  static Qubit mark(Builder& b, const char* name, const Everything& x,
                    const Everything& y) {
    b.named_gate(name, {x[0], y[0]});
    return b.qinit(false);
  }
  static Qubit q_less(Builder& b, const Everything& x, const Everything& y) {
    return mark(b, "less", x, y);
  }
  static Qubit q_greater(Builder& b, const Everything& x, const Everything& y) {
    return mark(b, "greater", x, y);
  }
  static Qubit q_leq(Builder& b, const Everything& x, const Everything& y) {
    return mark(b, "leq", x, y);
  }
  static Qubit q_geq(Builder& b, const Everything& x, const Everything& y) {
    return mark(b, "geq", x, y);
  }
  // q_max and q_min hand back an input unchanged; only the gate they write is checked, never the
  // value.
  static Everything q_max(Builder& b, const Everything& x, const Everything& y) {
    mark(b, "max", x, y);
    return x;
  }
  static Everything q_min(Builder& b, const Everything& x, const Everything& y) {
    mark(b, "min", x, y);
    return y;
  }
};

// Which types are ordered: those giving q_less or q_greater.
static_assert(QOrdered<QUInt>);
static_assert(QOrdered<OnlyGreater>);
static_assert(QOrdered<Everything>);
// A list of qubits and a single qubit have neither q_less nor q_greater, so the concept rejects
// both.
static_assert(!QOrdered<std::vector<Qubit>>);
static_assert(!QOrdered<Qubit>);

namespace {

// The six operations on a pair of values.
struct Operation {
  const char* name;
  // The result of each relation is dropped; only the gates written are inspected.
  std::function<void(Builder&, const Everything&, const Everything&)> run;
};
const Operation everything_operations[] = {
    {"q_less", [](Builder& b, const auto& x, const auto& y) { q_less(b, x, y); }},
    {"q_greater", [](Builder& b, const auto& x, const auto& y) { q_greater(b, x, y); }},
    {"q_leq", [](Builder& b, const auto& x, const auto& y) { q_leq(b, x, y); }},
    {"q_geq", [](Builder& b, const auto& x, const auto& y) { q_geq(b, x, y); }},
    {"q_max", [](Builder& b, const auto& x, const auto& y) { q_max(b, x, y); }},
    {"q_min", [](Builder& b, const auto& x, const auto& y) { q_min(b, x, y); }},
};

// For each of the six operations, the first gate recorded must be the member's own named gate. In
// a pair of Everything values the leaves are numbered x[0]=0, x[1]=1, y[0]=2, y[1]=3, so a gate on
// the first qubit of each value has targets {0, 2}.
TEST(QOrd, AGivenMemberIsUsedInsteadOfItsDefault) {
  // Only the shape matters to gates_of, so default qubits serve.
  const std::pair<Everything, Everything> shape{};
  const char* expected[] = {"less", "greater", "leq", "geq", "max", "min"};
  for (std::size_t i = 0; i < std::size(everything_operations); ++i) {
    const Operation& op = everything_operations[i];
    SCOPED_TRACE(op.name);
    const auto g = gates_of(
        [&](Builder& b, const std::pair<Everything, Everything>& p) {
          op.run(b, p.first, p.second);
        },
        shape);
    ASSERT_FALSE(g.empty());
    ASSERT_TRUE(std::holds_alternative<QGate>(g[0]));
    EXPECT_EQ(std::get<QGate>(g[0]).name, expected[i]);
    EXPECT_EQ(std::get<QGate>(g[0]).targets, (std::vector<Wire>{0, 2}));
  }
}

struct DefaultCase {
  const char* name;
  std::function<void(Builder&, const QUInt&, const QUInt&)> run;
  const char* expected;
};

// 1-bit registers x (wire 0) and y (wire 1). The sample's q_less(x, y) is
//   QGate["not"](1) with controls=[+0]         y ^= x
//   QInit0(2)                                  r
//   QGate["not"](2) with controls=[+1, -0]     r ^= (x != y and x = 0)
//   QGate["not"](1) with controls=[+0]         y back
TEST(QOrd, DefaultsWithOnlyQLess) {
  // less_xy is the sample's q_less on wires 0 and 1. less_yx is the same circuit with the roles of
  // x and y swapped, as q_greater(x, y) must produce it.
  const char* less_xy =
      "QGate[\"not\"](1) with controls=[+0]\nQInit0(2)\n"
      "QGate[\"not\"](2) with controls=[+1, -0]\nQGate[\"not\"](1) with controls=[+0]\n";
  const char* less_yx =
      "QGate[\"not\"](0) with controls=[+1]\nQInit0(2)\n"
      "QGate[\"not\"](2) with controls=[+0, -1]\nQGate[\"not\"](0) with controls=[+1]\n";
  const std::string in = "Inputs: 0:Qbit, 1:Qbit\n";
  const DefaultCase cases[] = {
      {"q_less is the given one",
       [](Builder& b, const auto& x, const auto& y) { q_less(b, x, y); }, less_xy},
      // q_greater(x, y) is q_less(y, x).
      {"q_greater", [](Builder& b, const auto& x, const auto& y) { q_greater(b, x, y); },
       less_yx},
      // q_leq(x, y): q = q_greater(x, y), then z = 0 flipped when q is 0.
      {"q_leq", [](Builder& b, const auto& x, const auto& y) { q_leq(b, x, y); },
       "QGate[\"not\"](0) with controls=[+1]\nQInit0(2)\n"
       "QGate[\"not\"](2) with controls=[+0, -1]\nQGate[\"not\"](0) with controls=[+1]\n"
       "QInit0(3)\nQGate[\"not\"](3) with controls=[-2]\n"},
      // q_geq(x, y) = q_leq(y, x) = the gates of q_greater(y, x), which are
      // those of q_less(x, y), then one initialisation and one negatively
      // controlled not.
      {"q_geq", [](Builder& b, const auto& x, const auto& y) { q_geq(b, x, y); },
       "QGate[\"not\"](1) with controls=[+0]\nQInit0(2)\n"
       "QGate[\"not\"](2) with controls=[+1, -0]\nQGate[\"not\"](1) with controls=[+0]\n"
       "QInit0(3)\nQGate[\"not\"](3) with controls=[-2]\n"},
      // q_min: q = q_less(x, y); z = 0; z ^= x when q = 1; z ^= y when q = 0.
      {"q_min", [](Builder& b, const auto& x, const auto& y) { q_min(b, x, y); },
       "QGate[\"not\"](1) with controls=[+0]\nQInit0(2)\n"
       "QGate[\"not\"](2) with controls=[+1, -0]\nQGate[\"not\"](1) with controls=[+0]\n"
       "QInit0(3)\nQGate[\"not\"](3) with controls=[+0, +2]\n"
       "QGate[\"not\"](3) with controls=[+1, -2]\n"},
      // q_max: the same with q_greater.
      {"q_max", [](Builder& b, const auto& x, const auto& y) { q_max(b, x, y); },
       "QGate[\"not\"](0) with controls=[+1]\nQInit0(2)\n"
       "QGate[\"not\"](2) with controls=[+0, -1]\nQGate[\"not\"](0) with controls=[+1]\n"
       "QInit0(3)\nQGate[\"not\"](3) with controls=[+0, +2]\n"
       "QGate[\"not\"](3) with controls=[+1, -2]\n"},
  };
  // With 1-bit registers x is wire 0 and y is wire 1, so the first result qubit is wire 2 and a
  // second one, used by the derived forms, is wire 3. For example, in q_min with x=0 and y=1, q is
  // 1, so z ^= x leaves z at 0, which is the minimum.
  const Two shape{sample::quint_shape(1), sample::quint_shape(1)};
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = ascii_of(
        [&](Builder& b, const Two& p) {
          c.run(b, p.first, p.second);
          return p;
        },
        shape);
    // The lambda returns only p, so the new result wires are not listed among the outputs.
    EXPECT_EQ(text, in + c.expected + "Outputs: 0:Qbit, 1:Qbit\n");
  }
}

// With only q_greater, q_less(x, y) is the single "greater" gate on (1,0), that is y then x.
// q_geq(x, y) becomes q_leq(y, x), whose q_greater(y, x) is that same gate, followed by a fresh
// wire 3 flipped when wire 2 is 0.
TEST(QOrd, DefaultsWithOnlyQGreater) {
  // q_less(x, y) is q_greater(y, x); q_leq and q_geq go through q_greater.
  const std::pair<OnlyGreater, OnlyGreater> shape{};
  // Returns p so the outputs are the inputs alone, as in the expected texts.
  const auto run = [&](auto op) {
    return ascii_of(
        [&](Builder& b, const std::pair<OnlyGreater, OnlyGreater>& p) {
          op(b, p.first, p.second);
          return p;
        },
        shape);
  };
  const std::string in = "Inputs: 0:Qbit, 1:Qbit\n";
  const std::string out = "Outputs: 0:Qbit, 1:Qbit\n";
  EXPECT_EQ(run([](Builder& b, const auto& x, const auto& y) { return q_less(b, x, y); }),
            in + "QGate[\"greater\"](1,0)\nQInit0(2)\n" + out);
  EXPECT_EQ(run([](Builder& b, const auto& x, const auto& y) { return q_geq(b, x, y); }),
            in +
                "QGate[\"greater\"](1,0)\nQInit0(2)\nQInit0(3)\n"
                "QGate[\"not\"](3) with controls=[-2]\n" +
                out);
}

// The forms q_lt, q_gt, q_le and q_ge return (x, y, result). Each must hand back the very same
// registers and write exactly the gates of the plain relation, which is checked by comparing the
// two printed circuits.
TEST(QOrd, ConvenienceFormsHandBackTheirInputs) {
  using Forms = std::function<std::tuple<QUInt, QUInt, Qubit>(Builder&, const QUInt&,
                                                              const QUInt&)>;
  const std::pair<const char*, Forms> forms[] = {
      {"q_lt", [](Builder& b, const QUInt& x, const QUInt& y) { return q_lt(b, x, y); }},
      {"q_gt", [](Builder& b, const QUInt& x, const QUInt& y) { return q_gt(b, x, y); }},
      {"q_le", [](Builder& b, const QUInt& x, const QUInt& y) { return q_le(b, x, y); }},
      {"q_ge", [](Builder& b, const QUInt& x, const QUInt& y) { return q_ge(b, x, y); }},
  };
  using Plain = std::function<Qubit(Builder&, const QUInt&, const QUInt&)>;
  const Plain plain[] = {
      [](Builder& b, const QUInt& x, const QUInt& y) { return q_less(b, x, y); },
      [](Builder& b, const QUInt& x, const QUInt& y) { return q_greater(b, x, y); },
      [](Builder& b, const QUInt& x, const QUInt& y) { return q_leq(b, x, y); },
      [](Builder& b, const QUInt& x, const QUInt& y) { return q_geq(b, x, y); },
  };
  // 2-bit registers, so the comparison involves more than one bit.
  const Two shape{sample::quint_shape(2), sample::quint_shape(2)};
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    SCOPED_TRACE(forms[i].first);
    const std::string with_inputs = ascii_of(
        [&](Builder& b, const Two& p) {
          // Both registers must come back with the same wire lists they went in with.
          const auto [x, y, q] = forms[i].second(b, p.first, p.second);
          EXPECT_EQ(x.bits, p.first.bits);
          EXPECT_EQ(y.bits, p.second.bits);
          return std::tuple{x, y, q};
        },
        shape);
    const std::string alone = ascii_of(
        [&](Builder& b, const Two& p) {
          // The plain relation, with the inputs handed back by the test itself, so both circuits
          // end with the same outputs.
          return std::tuple{p.first, p.second, plain[i](b, p.first, p.second)};
        },
        shape);
    EXPECT_EQ(with_inputs, alone);
  }
}

// Widths 2 and 3 must raise Error while the circuit is being built.
TEST(QOrd, RegistersOfDifferentWidthsAreRefused) {
  const Two shape{sample::quint_shape(2), sample::quint_shape(3)};
  EXPECT_THROW(
      ascii_of([](Builder& b, const Two& p) { return q_less(b, p.first, p.second); },
               shape),
      Error);
}

struct EqualCase {
  const char* name;
  std::function<std::string()> run;
  const char* expected;
};

// Builds q_is_equal, or q_is_not_equal when negate is set, on two values of one shape. Its (x, y,
// t) tuple is returned, so t is listed among the outputs after both inputs.
template <class T>
std::string equal_text(const T& shape, bool negate = false) {
  return ascii_of(
      [negate](Builder& b, const std::pair<T, T>& p) {
        return negate ? q_is_not_equal(b, p.first, p.second)
                      : q_is_equal(b, p.first, p.second);
      },
      std::pair{shape, shape});
}

// x ^= y is applied leaf by leaf, so the values are equal exactly when every x leaf is then 0. t
// is flipped under negative controls on all of those leaves, and then the xors are undone.
TEST(QIsEqual, GatesInOrder) {
  const EqualCase cases[] = {
      // A controlled not from y onto x, t, a not on t with a negative
      // control on x, the inverse controlled not.
      {"two qubits", [] { return equal_text(qubit); },
       "Inputs: 0:Qbit, 1:Qbit\n"
       "QGate[\"not\"](0) with controls=[+1]\nQInit0(2)\n"
       "QGate[\"not\"](2) with controls=[-0]\nQGate[\"not\"](0) with controls=[+1]\n"
       "Outputs: 0:Qbit, 1:Qbit, 2:Qbit\n"},
      // No wire: t is flipped with no control and ends as 1.
      {"empty structure", [] { return equal_text(std::tuple<>{}); },
       "Inputs: none\nQInit0(0)\nQGate[\"not\"](0)\nOutputs: 0:Qbit\n"},
      {"empty list", [] { return equal_text(std::vector<Qubit>{}); },
       "Inputs: none\nQInit0(0)\nQGate[\"not\"](0)\nOutputs: 0:Qbit\n"},
      // The undoing applies the controlled nots in reverse order.
      {"a list and a bit",
       [] {
         // Leaves per value: qubits 0 and 1 and the classical bit 2; the second value takes 3, 4
         // and 5. The bit is xored with CNot and appears as a classical control (c) on t.
         return equal_text(std::pair{std::vector<Qubit>(2), bit});
       },
       "Inputs: 0:Qbit, 1:Qbit, 2:Cbit, 3:Qbit, 4:Qbit, 5:Cbit\n"
       "QGate[\"not\"](0) with controls=[+3]\nQGate[\"not\"](1) with controls=[+4]\n"
       "CNot(2) with controls=[+5c]\nQInit0(6)\n"
       "QGate[\"not\"](6) with controls=[-0, -1, -2c]\n"
       "CNot(2) with controls=[+5c]\nQGate[\"not\"](1) with controls=[+4]\n"
       "QGate[\"not\"](0) with controls=[+3]\n"
       "Outputs: 0:Qbit, 1:Qbit, 2:Cbit, 3:Qbit, 4:Qbit, 5:Cbit, 6:Qbit\n"},
      // q_is_not_equal: one more not on t.
      {"not equal, two qubits", [] { return equal_text(qubit, true); },
       "Inputs: 0:Qbit, 1:Qbit\n"
       "QGate[\"not\"](0) with controls=[+1]\nQInit0(2)\n"
       "QGate[\"not\"](2) with controls=[-0]\nQGate[\"not\"](0) with controls=[+1]\n"
       "QGate[\"not\"](2)\nOutputs: 0:Qbit, 1:Qbit, 2:Qbit\n"},
      {"not equal, empty structure", [] { return equal_text(std::tuple<>{}, true); },
       "Inputs: none\nQInit0(0)\nQGate[\"not\"](0)\nQGate[\"not\"](0)\nOutputs: "
       "0:Qbit\n"},
  };
  // Each case builds its circuit only when run, inside the trace of its name.
  for (const EqualCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

// The undoing is produced by reversing the circuit, so the last gate must equal the first with
// only its inverse flag set.
TEST(QIsEqual, TheUndoingIsTheReversedCircuit) {
  // The last gate is the first one inverted, as the reversal makes it.
  const auto g = gates_of(
      [](Builder& b, const std::pair<Qubit, Qubit>& p) {
        return q_is_equal(b, p.first, p.second);
      },
      std::pair{qubit, qubit});
  // Four gates: the controlled not, the initialisation of t, the flip of t, and the undoing.
  ASSERT_EQ(g.size(), 4u);
  QGate first = std::get<QGate>(g[0]);
  EXPECT_FALSE(first.inverse);
  first.inverse = true;
  EXPECT_EQ(g[3], Gate(first));
}

TEST(QIsEqual, HandsBackTheSameWiresAndAddsTheCurrentControls) {
  const std::string text = ascii_of(
      [](Builder& b, const std::tuple<Qubit, Qubit, Qubit>& in) {
        const auto [c, x, y] = in;
        // Under a negative control on c (wire 0), every gate that acts on an existing wire gains
        // -0. The initialisation of t does not, as the expected text shows.
        const auto [x1, y1, t] =
            b.controlled(controls_equal(c, false), [&] { return q_is_equal(b, x, y); });
        // The controlled block hands back x and y as the same wires, not as copies on new ones.
        EXPECT_EQ(x1, x);
        EXPECT_EQ(y1, y);
        return std::tuple{c, x1, y1, t};
      },
      std::tuple{qubit, qubit, qubit});
  EXPECT_EQ(text,
            "Inputs: 0:Qbit, 1:Qbit, 2:Qbit\n"
            "QGate[\"not\"](1) with controls=[+2, -0]\nQInit0(3)\n"
            "QGate[\"not\"](3) with controls=[-1, -0]\n"
            "QGate[\"not\"](1) with controls=[+2, -0]\n"
            "Outputs: 0:Qbit, 1:Qbit, 2:Qbit, 3:Qbit\n");
}

// Lists of two and one qubits have different shapes, so q_is_equal must throw Error.
TEST(QIsEqual, ValuesOfDifferentShapesAreRefused) {
  EXPECT_THROW(
      ascii_of(
          [](Builder& b, const std::pair<std::vector<Qubit>, std::vector<Qubit>>& p) {
            return q_is_equal(b, p.first, p.second);
          },
          std::pair{std::vector<Qubit>(2), std::vector<Qubit>(1)}),
      Error);
}

// ---------------------------------------------------------------------------
// Checks by simulation: every pair of 3-bit numbers.

std::uint64_t value_of(const sample::CUInt& c) {
  // Bit i has weight 2^i; for example bits {1, 0, 1} give 5.
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < c.bits.size(); ++i) n |= std::uint64_t{c.bits[i]} << i;
  return n;
}

// Each of the six relations is checked on all 64 pairs of 3-bit values against the matching
// standard comparison.
TEST(QOrdSimulated, TheSampleAndTheDefaultsOnEveryPair) {
  constexpr std::size_t width = 3;
  using Run =
      std::function<std::pair<QUInt, Qubit>(Builder&, const QUInt&, const QUInt&)>;
  using Expect = std::function<bool(std::uint64_t, std::uint64_t)>;
  // A comparison with its expected truth; the input registers are handed back
  // to check that they keep their values.
  const auto relation = [](auto op) {
    // Hands x back with the result so the simulation can check that it is unchanged.
    return Run([op](Builder& b, const QUInt& x, const QUInt& y) {
      return std::pair{x, op(b, x, y)};
    });
  };
  const struct {
    const char* name;
    Run run;
    Expect expect;
  } relations[] = {
      {"q_less",
       relation([](Builder& b, const auto& x, const auto& y) { return q_less(b, x, y); }),
       std::less<>()},
      {"q_greater", relation([](Builder& b, const auto& x, const auto& y) {
         return q_greater(b, x, y);
       }),
       std::greater<>()},
      {"q_leq",
       relation([](Builder& b, const auto& x, const auto& y) { return q_leq(b, x, y); }),
       std::less_equal<>()},
      {"q_geq",
       relation([](Builder& b, const auto& x, const auto& y) { return q_geq(b, x, y); }),
       std::greater_equal<>()},
      {"q_is_equal", relation([](Builder& b, const auto& x, const auto& y) {
         return std::get<2>(q_is_equal(b, x, y));
       }),
       std::equal_to<>()},
      {"q_is_not_equal", relation([](Builder& b, const auto& x, const auto& y) {
         return std::get<2>(q_is_not_equal(b, x, y));
       }),
       std::not_equal_to<>()},
  };
  const Two shape{sample::quint_shape(width), sample::quint_shape(width)};
  for (const auto& r : relations) {
    SCOPED_TRACE(r.name);
    // 1u << 3 is 8 values per register.
    for (std::uint64_t x = 0; x < (1u << width); ++x)
      for (std::uint64_t y = 0; y < (1u << width); ++y) {
        const auto out = simulate_basis(
            [&](Builder& b, const Two& p) {
              const auto [x1, q] = r.run(b, p.first, p.second);
              // y is handed back directly as p.second, so its output shows whether the relation
              // changed it.
              return std::tuple{x1, p.second, q};
            },
            shape, std::pair{sample::cuint(width, x), sample::cuint(width, y)});
        EXPECT_EQ(value_of(std::get<0>(out)), x) << x << " ? " << y;
        EXPECT_EQ(value_of(std::get<1>(out)), y) << x << " ? " << y;
        // The result qubit is compared with the expected truth as a bool.
        EXPECT_EQ(std::get<2>(out), r.expect(x, y)) << x << " ? " << y;
      }
  }
}

// q_max and then q_min are built on the same registers. The inputs must come back unchanged after
// both, and the copies must hold the larger and smaller value.
TEST(QOrdSimulated, MaxAndMinCopyTheRightRegister) {
  constexpr std::size_t width = 3;
  const Two shape{sample::quint_shape(width), sample::quint_shape(width)};
  for (std::uint64_t x = 0; x < (1u << width); ++x)
    for (std::uint64_t y = 0; y < (1u << width); ++y) {
      const auto out = simulate_basis(
          [](Builder& b, const Two& p) {
            const QUInt hi = q_max(b, p.first, p.second);
            const QUInt lo = q_min(b, p.first, p.second);
            return std::tuple{p.first, p.second, hi, lo};
          },
          shape, std::pair{sample::cuint(width, x), sample::cuint(width, y)});
      EXPECT_EQ(value_of(std::get<0>(out)), x);
      EXPECT_EQ(value_of(std::get<1>(out)), y);
      EXPECT_EQ(value_of(std::get<2>(out)), std::max(x, y)) << x << ", " << y;
      EXPECT_EQ(value_of(std::get<3>(out)), std::min(x, y)) << x << ", " << y;
    }
}

// One qubit and a list of two make 3 leaves, so each value has 8 settings and there are 64 pairs,
// each tried with and without negation.
TEST(QIsEqualSimulated, EveryPairOfAStructure) {
  // A qubit and a list of two: 3 leaves, 64 pairs of values.
  using S = std::pair<Qubit, std::vector<Qubit>>;
  using V = std::pair<bool, std::vector<bool>>;
  const S shape{qubit, std::vector<Qubit>(2)};
  // Bit 0 of n sets the lone qubit and bits 1 and 2 set the list; for example value(5) is {true,
  // {false, true}}.
  const auto value = [](unsigned n) {
    return V{(n & 1) != 0, {(n & 2) != 0, (n & 4) != 0}};
  };
  for (unsigned x = 0; x < 8; ++x)
    for (unsigned y = 0; y < 8; ++y)
      for (const bool negate : {false, true}) {
        const auto [x1, y1, t] = simulate_basis(
            [negate](Builder& b, const std::pair<S, S>& p) {
              return negate ? q_is_not_equal(b, p.first, p.second)
                            : q_is_equal(b, p.first, p.second);
            },
            std::pair{shape, shape}, std::pair{value(x), value(y)});
        EXPECT_EQ(x1, value(x));
        EXPECT_EQ(y1, value(y));
        // t must be x == y, inverted when negate is set.
        EXPECT_EQ(t, (x == y) != negate) << x << " " << y << " " << negate;
      }
}

}  // namespace
