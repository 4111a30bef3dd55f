/*
 * Checks the lifted boolean gate templates, their pack/unpack conversions, and QBool with
 * decToCircMonad against exact gate listings or simulation. A lifted function takes a Builder,
 * then one argument, then the Builder again, and so on; its gates are emitted only when the final
 * Circ is run in a builder. Most tests render a circuit with ascii_of, whose text lists inputs,
 * gates in emission order, and outputs. The last tests run each lifted circuit on every basis
 * input with simulate_basis. They check that the result matches the same template code
 * instantiated on bool, and that the inputs end unchanged.
 */
#include "zemble/circuits/boolgen.hpp"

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

#include "test_support.hpp"
#include "zemble/simulation/basis_state.hpp"

using namespace zemble;

namespace {

using Two = std::pair<Qubit, Qubit>;
using Three = std::tuple<Qubit, Qubit, Qubit>;

using zemble::testing::ascii_of;
using zemble::testing::gates_of;

// A lifted function applied to all its arguments, run in b.
template <class L>
auto apply1(const L& f, Builder& b, const auto& x) {
  // Each argument is supplied by calling with the builder first and then the value. The trailing
  // (b) runs the returned Circ and yields its result.
  return f(b)(x)(b);
}
template <class L>
auto apply2(const L& f, Builder& b, const auto& x, const auto& y) {
  return f(b)(x)(b)(y)(b);
}

// Two inputs, wires 0 and 1, passed through to the outputs with the result.
std::string on_two(const std::function<Qubit(Builder&, Qubit, Qubit)>& f) {
  // The result is output after the two inputs, so it prints as wire 2 whenever it is a new qubit.
  return ascii_of(
      [&](Builder& b, const Two& p) {
        return std::tuple{p.first, p.second, f(b, p.first, p.second)};
      },
      Two{});
}

// Counts the gates a builder sends.
struct Counter final : ReadWriteConsumer {
  std::size_t gates = 0;
  void write(const Gate&) override { ++gates; }
  // A read would mean the builder measured something, which none of these tests do, so it is
  // treated as an error.
  bool read(Wire) override { throw Error("no reads here"); }
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
};

// Text that frames every on_two listing. Tests compare in2 + gates + out3 against the full
// rendering.
const std::string in2 = "Inputs: 0:Qbit, 1:Qbit\n";
const std::string out3 = "Outputs: 0:Qbit, 1:Qbit, 2:Qbit\n";

struct LiftedCase {
  const char* name;
  std::function<Qubit(Builder&, Qubit, Qubit)> run;
  std::string gates;
};

TEST(Boolgen, EachLiftedOperationEmitsItsGates) {
  // Each case lists the gates expected between the input and output lines. For ||: r starts at 1
  // and flips when both inputs are 0, so r = x || y. The controls of && on one qubit collapse to a
  // single [+0].
  const LiftedCase cases[] = {
      {"template_False", [](Builder& b, Qubit, Qubit) { return template_False(b); },
       "QInit0(2)\n"},
      {"template_True", [](Builder& b, Qubit, Qubit) { return template_True(b); },
       "QInit1(2)\n"},
      {"template_newBool PFalse",
       [](Builder& b, Qubit, Qubit) { return apply1(template_newBool, b, PFalse); },
       "QInit0(2)\n"},
      {"template_newBool PTrue",
       [](Builder& b, Qubit, Qubit) {
         return apply1(template_newBool, b, template_PTrue(b));
       },
       "QInit1(2)\n"},
      // Exactly two gates: r = 1, then not r controlled by x.
      {"template_not",
       [](Builder& b, Qubit x, Qubit) { return apply1(template_not, b, x); },
       "QInit1(2)\nQGate[\"not\"](2) with controls=[+0]\n"},
      {"&&",
       [](Builder& b, Qubit x, Qubit y) {
         return apply2(template_symb_ampersand_symb_ampersand_, b, x, y);
       },
       "QInit0(2)\nQGate[\"not\"](2) with controls=[+0, +1]\n"},
      {"&& of a qubit with itself",
       [](Builder& b, Qubit x, Qubit) {
         return apply2(template_symb_ampersand_symb_ampersand_, b, x, x);
       },
       "QInit0(2)\nQGate[\"not\"](2) with controls=[+0]\n"},
      {"||",
       [](Builder& b, Qubit x, Qubit y) {
         return apply2(template_symb_vbar_symb_vbar_, b, x, y);
       },
       "QInit1(2)\nQGate[\"not\"](2) with controls=[-0, -1]\n"},
      {"xor",
       [](Builder& b, Qubit x, Qubit y) { return apply2(template_bool_xor, b, x, y); },
       "QInit0(2)\nQGate[\"not\"](2) with controls=[+0]\n"
       "QGate[\"not\"](2) with controls=[+1]\n"},
      // Two controlled nots on r by the same qubit: r ends as 0.
      {"xor of a qubit with itself",
       [](Builder& b, Qubit x, Qubit) { return apply2(template_bool_xor, b, x, x); },
       "QInit0(2)\nQGate[\"not\"](2) with controls=[+0]\n"
       "QGate[\"not\"](2) with controls=[+0]\n"},
      // The equality test, x and y back as they were.
      {"==",
       [](Builder& b, Qubit x, Qubit y) {
         // x ^= y, then r = 0 flipped when x is 0 (so r = 1 exactly when x equalled y), then x ^=
         // y again to restore x.
         return apply2(template_symb_equal_symb_equal_<Qubit>, b, x, y);
       },
       "QGate[\"not\"](0) with controls=[+1]\nQInit0(2)\n"
       "QGate[\"not\"](2) with controls=[-0]\nQGate[\"not\"](0) with controls=[+1]\n"},
  };
  for (const LiftedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(on_two(c.run), in2 + c.gates + out3);
  }
}

TEST(Boolgen, EqualityOfStructures) {
  using Pair = std::pair<std::vector<Qubit>, std::vector<Qubit>>;
  const std::string text = ascii_of(
      [](Builder& b, const Pair& p) {
        // Each pair of parts is XORed into the first vector, one result flips when all of those
        // are 0, and the XORs are undone in reverse order.
        return apply2(template_symb_equal_symb_equal_<std::vector<Qubit>>, b, p.first,
                      p.second);
      },
      Pair{std::vector<Qubit>(2), std::vector<Qubit>(2)});
  EXPECT_EQ(text,
            "Inputs: 0:Qbit, 1:Qbit, 2:Qbit, 3:Qbit\n"
            "QGate[\"not\"](0) with controls=[+2]\nQGate[\"not\"](1) with controls=[+3]\n"
            "QInit0(4)\nQGate[\"not\"](4) with controls=[-0, -1]\n"
            "QGate[\"not\"](1) with controls=[+3]\nQGate[\"not\"](0) with controls=[+2]\n"
            "Outputs: 4:Qbit\n");
}

TEST(Boolgen, ParametersEmitNothing) {
  const auto g = gates_of(
      [](Builder& b, std::tuple<>) {
        // Parameters are classical values, so reading them must not reach the builder.
        EXPECT_EQ(template_PTrue(b), PTrue);
        EXPECT_EQ(template_PFalse(b), PFalse);
      },
      std::tuple<>{});
  EXPECT_TRUE(g.empty());
}

TEST(Boolgen, ALiftedFunctionEmitsOnlyWhenAppliedToAllItsArguments) {
  Counter counter;
  Builder b(counter);
  const Qubit x = b.qinit(false);
  const Qubit y = b.qinit(false);
  // Applying && to only x and y yields an unrun Circ. template_not applied to x, without the final
  // builder, is never run, so neither adds gates.
  const Circ<Qubit> last = template_symb_ampersand_symb_ampersand_(b)(x)(b)(y);
  (void)template_not(b)(x);
  // The two counted writes are the qinits of x and y.
  EXPECT_EQ(counter.gates, 2u);
  last(b);
  // Running the stored Circ adds its QInit0 and its doubly controlled not: 2 + 2 = 4.
  EXPECT_EQ(counter.gates, 4u);
}

TEST(Boolgen, TemplateIf) {
  struct IfCase {
    const char* name;
    std::function<std::vector<Qubit>(Builder&, Qubit, Qubit)> run;
    std::string gates;
    std::string outputs;
  };
  // The two qubits of each result are wired as follows. Result 3 takes then[0] = 0 under +2 and
  // else[0] = 1 under -2. Result 4 takes then[1] = 1 and else[1] = 0.
  const IfCase cases[] = {
      // The condition's gates first, then both branches in full, then per
      // result qubit r = 0 and two controlled nots.
      {"condition and branches emit",
       [](Builder& b, Qubit x, Qubit y) {
         return template_if([x](Builder& bb) { return apply1(template_not, bb, x); },
                            [x, y](Builder& bb) {
                              bb.named_gate("then", {x});
                              return std::vector<Qubit>{x, y};
                            },
                            [x, y](Builder& bb) {
                              bb.named_gate("else", {y});
                              return std::vector<Qubit>{y, x};
                            })(b);
       },
       "QInit1(2)\nQGate[\"not\"](2) with controls=[+0]\n"
       "QGate[\"then\"](0)\nQGate[\"else\"](1)\n"
       "QInit0(3)\nQGate[\"not\"](3) with controls=[+2, +0]\n"
       "QGate[\"not\"](3) with controls=[-2, +1]\n"
       "QInit0(4)\nQGate[\"not\"](4) with controls=[+2, +1]\n"
       "QGate[\"not\"](4) with controls=[-2, +0]\n",
       "Outputs: 3:Qbit, 4:Qbit\n"},
      // if x then y else x: the second not asks x to be 0 and 1 at once, an
      // inconsistent list, so it is not emitted.
      {"condition that is also the else branch",
       [](Builder& b, Qubit x, Qubit y) {
         // A condition that is already a qubit emits nothing of its own; only the combining gates
         // appear.
         const auto r =
             template_if([x](Builder&) { return x; }, [y](Builder&) { return y; },
                         [x](Builder&) { return x; })(b);
         return std::vector<Qubit>{r};
       },
       "QInit0(2)\nQGate[\"not\"](2) with controls=[+0, +1]\n", "Outputs: 2:Qbit\n"},
      // Branches without qubits: nothing to combine.
      {"empty branches",
       [](Builder& b, Qubit x, Qubit) {
         // Neither the condition nor the empty branches emit anything, so the listing has no gate
         // lines at all.
         return template_if([x](Builder&) { return x; },
                            [](Builder&) { return std::vector<Qubit>{}; },
                            [](Builder&) { return std::vector<Qubit>{}; })(b);
       },
       "", "Outputs: none\n"},
  };
  for (const IfCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        ascii_of([&](Builder& b, const Two& p) { return c.run(b, p.first, p.second); },
                 Two{}),
        in2 + c.gates + c.outputs);
  }
}

TEST(Boolgen, BranchesOfDifferentLengthsAreRefused) {
  // The then branch gives one qubit and the else branch none, so there is nothing to pair them by,
  // and template_if throws.
  EXPECT_THROW(ascii_of(
                   [](Builder& b, const Two& p) {
                     return template_if(
                         [&](Builder&) { return p.first; },
                         [&](Builder&) { return std::vector<Qubit>{p.first}; },
                         [](Builder&) { return std::vector<Qubit>{}; })(b);
                   },
                   Two{}),
               Error);
}

TEST(BoolParam, TextEqualityAndNewBool) {
  // A nullary constructor needs no parentheses, so PFalse prints bare even at precedence 11.
  EXPECT_EQ(record_text(PTrue, 0), "PTrue");
  EXPECT_EQ(record_text(PFalse, 11), "PFalse");
  EXPECT_EQ(record_text(std::vector<BoolParam>{PTrue, PFalse}, 0), "[PTrue,PFalse]");
  EXPECT_EQ(PTrue, BoolParam::PTrue);
  EXPECT_NE(PTrue, PFalse);
  EXPECT_TRUE(newBool(PTrue));
  EXPECT_FALSE(newBool(PFalse));
}

// ---------------------------------------------------------------------------
// pack and unpack.

TEST(BoolgenUnpack, UnpackGivesAPlainFunctionOfAllTheArguments) {
  // The reference listing, produced by the lifted form of ||.
  const std::string lifted = on_two([](Builder& b, Qubit x, Qubit y) {
    return apply2(template_symb_vbar_symb_vbar_, b, x, y);
  });
  // unpack gathers all the arguments into one plain call that returns a Circ to run.
  const std::function<Circ<Qubit>(Qubit, Qubit)> plain =
      unpack(template_symb_vbar_symb_vbar_);
  EXPECT_EQ(on_two([&](Builder& b, Qubit x, Qubit y) { return plain(x, y)(b); }), lifted);
  // pack after unpack: the same gates when applied to the same arguments.
  const auto again = pack<Lifted<Qubit, Qubit, Qubit>>(plain);
  EXPECT_EQ(on_two([&](Builder& b, Qubit x, Qubit y) { return apply2(again, b, x, y); }),
            lifted);
}

TEST(BoolgenUnpack, ComputationsOfResultsAreTheirOwnPlainForm) {
  // With no arguments, a lifted function is already a Circ, so unpack returns it as it is.
  const Circ<Qubit> plain = unpack(template_True);
  EXPECT_EQ(on_two([&](Builder& b, Qubit, Qubit) { return plain(b); }),
            in2 + "QInit1(2)\n" + out3);
  // Packing a parameter computation gives a Circ that returns PFalse and writes nothing.
  const Circ<BoolParam> param = pack<Lifted<BoolParam>>(template_PFalse);
  EXPECT_EQ(gates_of([&](Builder& b, std::tuple<>) { EXPECT_EQ(param(b), PFalse); },
                     std::tuple<>{})
                .size(),
            0u);
}

TEST(BoolgenUnpack, PackOfAPlainFunctionOfThreeArguments) {
  // x and (y or z), written as a plain function and packed.
  const std::function<Circ<Qubit>(Qubit, Qubit, Qubit)> plain = [](Qubit x, Qubit y,
                                                                   Qubit z) {
    return Circ<Qubit>([=](Builder& b) {
      // The inner || is built first, so its qubit is wire 3 and the && result is wire 4.
      const Qubit o = apply2(template_symb_vbar_symb_vbar_, b, y, z);
      return apply2(template_symb_ampersand_symb_ampersand_, b, x, o);
    });
  };
  const Lifted<Qubit, Qubit, Qubit, Qubit> lifted =
      pack<Lifted<Qubit, Qubit, Qubit, Qubit>>(plain);
  // Spreads the three input qubits of the tuple into the function as separate arguments.
  const auto run = [&](auto f) {
    return ascii_of(
        [&](Builder& b, const Three& t) {
          return std::apply([&](auto... q) { return f(b, q...); }, t);
        },
        Three{});
  };
  const std::string direct =
      run([&](Builder& b, Qubit x, Qubit y, Qubit z) { return plain(x, y, z)(b); });
  // The curried lifted call, alternating builder and argument, must match calling plain directly.
  EXPECT_EQ(run([&](Builder& b, Qubit x, Qubit y, Qubit z) {
              return lifted(b)(x)(b)(y)(b)(z)(b);
            }),
            direct);
  EXPECT_EQ(run([&](Builder& b, Qubit x, Qubit y, Qubit z) {
              return unpack(lifted)(x, y, z)(b);
            }),
            direct);
  // Trace: y || z gives wire 3 (QInit1, flip under -1, -2), and x && 3 gives wire 4.
  EXPECT_EQ(direct,
            "Inputs: 0:Qbit, 1:Qbit, 2:Qbit\n"
            "QInit1(3)\nQGate[\"not\"](3) with controls=[-1, -2]\n"
            "QInit0(4)\nQGate[\"not\"](4) with controls=[+0, +3]\nOutputs: 4:Qbit\n");
}

// ---------------------------------------------------------------------------
// The circuit boolean and lifted functions.

template <class B>
B majority(B a, B b, B c) {
  // Written once for bool and for QBool, so the simulation tests can compare the two
  // instantiations.
  return (a && b) || (a && c) || (b && c);
}

// One addition of two bits: (sum, carry).
template <class B>
std::pair<B, B> half_adder(std::array<B, 2> in) {
  // in[0] ^ in[1] is the sum bit and in[0] && in[1] the carry: {1, 1} gives (0, 1).
  return {in[0] ^ in[1], in[0] && in[1]};
}

struct OperatorCase {
  const char* name;
  std::function<QBool(QBool, QBool)> op;
  std::function<Qubit(Builder&, Qubit, Qubit)> lifted;
};

TEST(QBool, EachOperatorEmitsItsLiftedCircuit) {
  // decToCircMonad turns each QBool function into a builder function over qubits. Its listing must
  // equal the hand-lifted template's, gate for gate.
  const OperatorCase cases[] = {
      {"!", [](QBool a, QBool) { return !a; },
       [](Builder& b, Qubit x, Qubit) { return apply1(template_not, b, x); }},
      {"&&", [](QBool a, QBool c) { return a && c; },
       [](Builder& b, Qubit x, Qubit y) {
         return apply2(template_symb_ampersand_symb_ampersand_, b, x, y);
       }},
      {"||", [](QBool a, QBool c) { return a || c; },
       [](Builder& b, Qubit x, Qubit y) {
         return apply2(template_symb_vbar_symb_vbar_, b, x, y);
       }},
      {"^", [](QBool a, QBool c) { return a ^ c; },
       [](Builder& b, Qubit x, Qubit y) { return apply2(template_bool_xor, b, x, y); }},
      {"==", [](QBool a, QBool c) { return a == c; },
       [](Builder& b, Qubit x, Qubit y) {
         return apply2(template_symb_equal_symb_equal_<Qubit>, b, x, y);
       }},
      {"!=", [](QBool a, QBool c) { return a != c; },
       [](Builder& b, Qubit x, Qubit y) { return std::get<2>(q_is_not_equal(b, x, y)); }},
      {"if_then_else", [](QBool a, QBool c) { return if_then_else(a, c, a); },
       [](Builder& b, Qubit x, Qubit y) {
         return template_if([x](Builder&) { return x; }, [y](Builder&) { return y; },
                            [x](Builder&) { return x; })(b);
       }},
  };
  for (const OperatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = on_two(c.lifted);
    EXPECT_EQ(on_two(decToCircMonad(c.op)), expected);
  }
}

TEST(QBool, ConstantsFoldUntilTheyMeetAQubit) {
  // Constants only: computed classically, nothing emitted.
  const QBool t = true;
  const QBool f = false;
  // Both operands are constants, so each result stays a constant that constant_value can read.
  EXPECT_TRUE((t && !f).constant_value());
  EXPECT_FALSE((t && f).constant_value());
  EXPECT_TRUE((f || t).constant_value());
  EXPECT_TRUE((t ^ f).constant_value());
  EXPECT_FALSE((t == f).constant_value());
  EXPECT_TRUE((t != f).constant_value());
  EXPECT_FALSE(if_then_else(t, f, t).constant_value());
  // A constant that meets a qubit becomes a new qubit first.
  EXPECT_EQ(on_two(decToCircMonad([](QBool a, QBool) { return a && true; })),
            in2 + "QInit1(2)\nQInit0(3)\nQGate[\"not\"](3) with controls=[+0, +2]\n" +
                "Outputs: 0:Qbit, 1:Qbit, 3:Qbit\n");
  // A constant result is a new qubit too.
  EXPECT_EQ(on_two(decToCircMonad([](QBool, QBool) { return QBool(true); })),
            in2 + "QInit1(2)\n" + out3);
}

TEST(QBool, AndAndOrEmitBothOperands) {
  // No short circuit: the right operand's gates are emitted whatever the
  // left one will hold, after the left one's.
  const std::string text =
      on_two(decToCircMonad([](QBool a, QBool c) { return (!a && c) || (!c && a); }));
  // Trace: !a → 2, 2 && c → 3, !c → 4, 4 && a → 5, and 3 || 5 → 6.
  EXPECT_EQ(text, in2 +
                      "QInit1(2)\nQGate[\"not\"](2) with controls=[+0]\n"
                      "QInit0(3)\nQGate[\"not\"](3) with controls=[+2, +1]\n"
                      "QInit1(4)\nQGate[\"not\"](4) with controls=[+1]\n"
                      "QInit0(5)\nQGate[\"not\"](5) with controls=[+4, +0]\n"
                      "QInit1(6)\nQGate[\"not\"](6) with controls=[-3, -5]\n"
                      "Outputs: 0:Qbit, 1:Qbit, 6:Qbit\n");
}

TEST(QBool, IfThenElseEmitsTheBranchesInOrder) {
  const std::string text = on_two(decToCircMonad([](QBool a, QBool c) {
    return if_then_else(
        a, [&] { return !c; }, [&] { return c && a; });
  }));
  // Both branch thunks run, the then branch first: !c → 2 and c && a → 3. Result 4 takes 2 when a
  // is 1 and 3 when a is 0.
  EXPECT_EQ(text, in2 +
                      "QInit1(2)\nQGate[\"not\"](2) with controls=[+1]\n"
                      "QInit0(3)\nQGate[\"not\"](3) with controls=[+1, +0]\n"
                      "QInit0(4)\nQGate[\"not\"](4) with controls=[+0, +2]\n"
                      "QGate[\"not\"](4) with controls=[-0, +3]\n"
                      "Outputs: 0:Qbit, 1:Qbit, 4:Qbit\n");
}

TEST(QBool, ClassicalIfThenElseEvaluatesOnlyTheChosenBranch) {
  int then_calls = 0, else_calls = 0;
  const auto choose = [&](bool c) {
    // With a plain bool condition, only the chosen thunk is called; the counters prove the other
    // one is skipped.
    return if_then_else(
        c, [&] { return ++then_calls, 1; }, [&] { return ++else_calls, 2; });
  };
  EXPECT_EQ(choose(true), 1);
  EXPECT_EQ(choose(false), 2);
  EXPECT_EQ(choose(false), 2);
  EXPECT_EQ(then_calls, 1);
  EXPECT_EQ(else_calls, 2);
  // Plain values instead of thunks work too, returning one of them.
  EXPECT_EQ(if_then_else(false, 'a', 'b'), 'b');
}

TEST(QBool, Misuses) {
  Counter s1, s2;
  Builder b1(s1), b2(s2);
  // Each builder numbers its own wires, so both x and y are wire 0, and the messages below name
  // wire 0.
  const QBool x(b1, b1.qinit(false));
  const QBool y(b2, b2.qinit(false));
  const struct {
    const char* name;
    std::function<void()> run;
    const char* message;
  } cases[] = {
      {"operands of two builders", [&] { (void)(x && y); },
       "QBool: the operands belong to two different circuits"},
      {"if-then-else across builders", [&] { (void)if_then_else(x, x, y); },
       "QBool: the operands belong to two different circuits"},
      {"qubit of another builder", [&] { (void)x.to_qubit(b2); },
       "QBool: wire 0 belongs to the circuit of another builder"},
      {"value of a qubit", [&] { (void)x.constant_value(); },
       "QBool: wire 0 is a qubit of the circuit, not a classical constant"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zemble::testing::error_message(c.run), c.message);
  }
}

// A value compared with itself is always equal: the answer is a new qubit
// holding the constant, and nothing is compared (the test would flip a qubit
// controlled by itself). Values that share only some wires are refused,
// naming a shared wire.
TEST(Boolgen, ComparisonWithItself) {
  const LiftedCase cases[] = {
      {"a == a", [](Builder& b, Qubit x, Qubit) { return (QBool(b, x) == QBool(b, x)).to_qubit(b); },
       "QInit1(2)\n"},
      {"a != a", [](Builder& b, Qubit x, Qubit) { return (QBool(b, x) != QBool(b, x)).to_qubit(b); },
       "QInit0(2)\n"},
      {"template_symb_equal_symb_equal_ of a value and itself",
       [](Builder& b, Qubit x, Qubit y) {
         // Two structured values built on the same wires count as the same value, so only the
         // constant 1 is emitted.
         return apply2(template_symb_equal_symb_equal_<Two>, b, Two{x, y}, Two{x, y});
       },
       "QInit1(2)\n"},
  };
  for (const LiftedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(on_two(c.run), in2 + c.gates + out3);
  }
  const struct {
    const char* name;
    std::function<void(Builder&, Qubit, Qubit)> run;
    const char* message;
  } refused[] = {
      {"==, one wire shared",
       [](Builder& b, Qubit x, Qubit y) {
         (void)apply2(template_symb_equal_symb_equal_<Two>, b, Two{x, y}, Two{x, x});
       },
       "==: wire 0 is on both sides of the comparison; a value compared with a part of "
       "itself cannot be tested in place: compare the parts that differ"},
      {"==, the same wires in another order",
       [](Builder& b, Qubit x, Qubit y) {
         (void)apply2(template_symb_equal_symb_equal_<Two>, b, Two{x, y}, Two{y, x});
       },
       "==: wire 0 is on both sides of the comparison; a value compared with a part of "
       "itself cannot be tested in place: compare the parts that differ"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    Counter sink;
    Builder b(sink);
    const Qubit x = b.qinit(false), y = b.qinit(false);
    // Each case gets a fresh counting builder with x = 0 and y = 1, so the message's wire number
    // and the gate count are known.
    EXPECT_EQ(zemble::testing::error_message([&] { c.run(b, x, y); }), c.message);
    // The refusal must come before any gate, so only the two qinits are counted.
    EXPECT_EQ(sink.gates, 2u) << "nothing emitted after the inits";
  }
}

TEST(DecToCircMonad, MajorityOfThree) {
  // The bool instantiation is checked first, as a reference for the same code on QBool.
  EXPECT_EQ(majority(true, false, true), true);
  EXPECT_EQ(majority(false, false, true), false);
  const std::string text = ascii_of(
      [](Builder& b, const Three& t) {
        return std::apply(
            [&](auto... q) { return decToCircMonad(majority<QBool>)(b, q...); }, t);
      },
      Three{});
  // || associates to the left: (3 || 4) → 5, then b && c → 6, then 5 || 6 → 7. All intermediate
  // qubits stay in the circuit.
  EXPECT_EQ(text,
            "Inputs: 0:Qbit, 1:Qbit, 2:Qbit\n"
            "QInit0(3)\nQGate[\"not\"](3) with controls=[+0, +1]\n"
            "QInit0(4)\nQGate[\"not\"](4) with controls=[+0, +2]\n"
            "QInit1(5)\nQGate[\"not\"](5) with controls=[-3, -4]\n"
            "QInit0(6)\nQGate[\"not\"](6) with controls=[+1, +2]\n"
            "QInit1(7)\nQGate[\"not\"](7) with controls=[-5, -6]\n"
            "Outputs: 7:Qbit\n");
}

TEST(DecToCircMonad, StructuredArgumentsAndResults) {
  EXPECT_EQ(half_adder<bool>({true, true}), std::pair(false, true));
  // std::array<Qubit, 2> in, std::pair<Qubit, Qubit> out.
  const auto lifted = decToCircMonad(half_adder<QBool>);
  const std::string text = ascii_of(
      [&](Builder& b, const std::array<Qubit, 2>& in) {
        const std::pair<Qubit, Qubit> r = lifted(b, in);
        return r;
      },
      std::array<Qubit, 2>{});
  // The xor gives wire 2 through two controlled nots, and the && gives wire 3.
  EXPECT_EQ(text,
            "Inputs: 0:Qbit, 1:Qbit\n"
            "QInit0(2)\nQGate[\"not\"](2) with controls=[+0]\n"
            "QGate[\"not\"](2) with controls=[+1]\n"
            "QInit0(3)\nQGate[\"not\"](3) with controls=[+0, +1]\n"
            "Outputs: 2:Qbit, 3:Qbit\n");
}

TEST(DecToCircMonad, BoolsAndParametersStayClassical) {
  // A bool argument chooses classically: only the branch taken is emitted.
  const auto negate_if = decToCircMonad([](QBool a, bool flip, BoolParam p) {
    return if_then_else(
        flip && newBool(p), [&] { return !a; }, [&] { return a; });
  });
  EXPECT_EQ(
      ascii_of([&](Builder& b, Qubit q) { return negate_if(b, q, true, PTrue); }, qubit),
      "Inputs: 0:Qbit\nQInit1(1)\nQGate[\"not\"](1) with controls=[+0]\n"
      "Outputs: 1:Qbit\n");
  // With PFalse the condition is false, a is returned as it is, and the output is input wire 0
  // with no gates.
  EXPECT_EQ(
      ascii_of([&](Builder& b, Qubit q) { return negate_if(b, q, true, PFalse); }, qubit),
      "Inputs: 0:Qbit\nOutputs: 0:Qbit\n");
}

// ---------------------------------------------------------------------------
// Checks by simulation: each lifted function against the same code on bool,
// on every input. The inputs must hold their values again at the end.

template <class B>
B ops_mix(B a, B b, B c) {
  // Mixes every operator and both constants. The constant operands (a != c && true, c && false)
  // exercise folding next to qubits.
  return ((a ^ b) == !c) || (a != c && true) || if_then_else(b, a, c && false);
}

template <class B>
B less_2bit(std::array<B, 2> x, std::array<B, 2> y) {
  // x[1] and y[1] are the high bits: x = {1, 0} (value 1), y = {0, 1} (value 2) differ in the high
  // bit, so the result is !0 && 1 = true.
  return if_then_else(
      x[1] == y[1], [&] { return !x[0] && y[0]; }, [&] { return !x[1] && y[1]; });
}

TEST(LiftedSimulated, ThreeInputFunctionsAgreeWithBool) {
  using F3 = std::function<bool(bool, bool, bool)>;
  using L3 = std::function<Qubit(Builder&, Qubit, Qubit, Qubit)>;
  const struct {
    const char* name;
    F3 classical;
    L3 lifted;
  } cases[] = {
      {"majority", majority<bool>, decToCircMonad(majority<QBool>)},
      {"every operator", ops_mix<bool>, decToCircMonad(ops_mix<QBool>)},
      {"template_if", [](bool a, bool b, bool c) { return a ? b : c; },
       [](Builder& b, Qubit x, Qubit y, Qubit z) {
         return template_if([x](Builder&) { return x; }, [y](Builder&) { return y; },
                            [z](Builder&) { return z; })(b);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // n enumerates all eight inputs: n = 5 gives a = 1, b = 0, d = 1.
    for (unsigned n = 0; n < 8; ++n) {
      const bool a = n & 1, b = n & 2, d = n & 4;
      // The circuit returns its inputs with the result, so the inputs' final values can be read
      // back and compared.
      const auto [in, r] = simulate_basis(
          [&](Builder& bb, const Three& t) {
            return std::pair{
                t, c.lifted(bb, std::get<0>(t), std::get<1>(t), std::get<2>(t))};
          },
          Three{}, std::tuple{a, b, d});
      // Any scratch gate left acting on an input would show here as a changed input.
      EXPECT_EQ(in, std::tuple(a, b, d));
      EXPECT_EQ(r, c.classical(a, b, d)) << a << b << d;
    }
  }
}

TEST(LiftedSimulated, StructuredFunctionsAgreeWithBool) {
  using A2 = std::array<Qubit, 2>;
  // Sixteen cases: bits 0 and 1 of n form x, bits 2 and 3 form y, and x also feeds the half adder.
  for (unsigned n = 0; n < 16; ++n) {
    const std::array<bool, 2> x{(n & 1) != 0, (n & 2) != 0};
    const std::array<bool, 2> y{(n & 4) != 0, (n & 8) != 0};
    const auto [ins, less] = simulate_basis(
        [](Builder& b, const std::pair<A2, A2>& p) {
          return std::pair{p, decToCircMonad(less_2bit<QBool>)(b, p.first, p.second)};
        },
        std::pair<A2, A2>{}, std::pair{x, y});
    EXPECT_EQ(ins, std::pair(x, y));
    EXPECT_EQ(less, less_2bit(x, y)) << n;
    const auto [in2, sum] = simulate_basis(
        [](Builder& b, const A2& a) {
          return std::pair{a, decToCircMonad(half_adder<QBool>)(b, a)};
        },
        A2{}, x);
    // The half adder's inputs must come back unchanged, just as the comparison's did.
    EXPECT_EQ(in2, x);
    EXPECT_EQ(sum, half_adder(x)) << n;
  }
}

}  // namespace
