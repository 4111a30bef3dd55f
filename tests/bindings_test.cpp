/*
 * Checks the wire-binding helpers and the WireTable container against expected maps built by hand.
 * The binders take a starting map by value and return a new one. The look-ups either return bound
 * endpoints or throw with a fixed message, compared through error_message. Endpoints pair a qubit
 * or a bit payload, and the tests also fix how endpoints order and print. The last test plays a
 * seeded random sequence of inserts and erases on a WireTable and on a plain map, and compares the
 * two after every step.
 */
#include "zemble/transformer/bindings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zemble/transformer/wire_table.hpp"

using namespace zemble;
using zemble::testing::error_message;

namespace {

using E = B_Endpoint<int, bool>;
using B = Bindings<int, bool>;

// Short builders for the two endpoint kinds, so that the case tables below stay readable.
E q(int v) { return Endpoint_Qubit<int>{v}; }
E c(bool v) { return Endpoint_Bit<bool>{v}; }

TEST(Bindings, PairwiseBindingTakesTheCommonPrefixAndTheFirstOccurrence) {
  // Wires 3 and 4 are bound beforehand, so each case also shows that bindings it does not touch
  // survive.
  const B start{{3, c(true)}, {4, q(9)}};
  struct Case {
    const char* what;
    B result;
    B expected;
  };
  // Only the pairs up to the shorter list's length are bound, and a repeated wire keeps its first
  // value. For example, {4, 4} with {c(false), q(7)} gives 4 → c(false), and q(7) is dropped. {5,
  // 3, 5} with {1, 2, 3} gives 5 → 1 and 3 → 2. {4, 6} with {false} binds only 4, because the
  // values run out.
  const Case cases[] = {
      {"longer wire list",
       bind_list<int, bool>({1, 2, 3}, {q(10), q(20)}, start),
       {{1, q(10)}, {2, q(20)}, {3, c(true)}, {4, q(9)}}},
      {"longer value list",
       bind_list<int, bool>({1}, {q(10), q(20)}, start),
       {{1, q(10)}, {3, c(true)}, {4, q(9)}}},
      {"repeated wire",
       bind_list<int, bool>({4, 4}, {c(false), q(7)}, start),
       {{3, c(true)}, {4, c(false)}}},
      {"empty wires", bind_list<int, bool>({}, {q(1)}, start), start},
      {"empty values", bind_list<int, bool>({1, 2}, {}, start), start},
      {"qubit list",
       bind_qubit_wire_list<int, bool>({5, 3, 5}, {1, 2, 3}, start),
       {{3, q(2)}, {4, q(9)}, {5, q(1)}}},
      {"bit list",
       bind_bit_wire_list<int, bool>({4, 6}, {false}, start),
       {{3, c(true)}, {4, c(false)}}},
      {"controls ignore both signs",
       bind_controls<int, bool>({{3, false}, {8, true}},
                                {{q(5), true}, {c(false), false}}, start),
       {{3, q(5)}, {4, q(9)}, {8, c(false)}}},
  };
  // The case name is streamed into the failure message, so a failing row can be told apart from
  // the others.
  for (const Case& k : cases) EXPECT_EQ(k.result, k.expected) << k.what;
}

TEST(Bindings, SingleBindingReplacesAndDeleteForgets) {
  const B start{{2, c(true)}};
  // Binding a wire that is already bound replaces its old endpoint, even when the kind changes
  // from bit to qubit.
  EXPECT_EQ((bind_qubit_wire<int, bool>(2, 5, start)), (B{{2, q(5)}}));
  EXPECT_EQ((bind_bit_wire<int, bool>(7, false, start)),
            (B{{2, c(true)}, {7, c(false)}}));
  EXPECT_EQ((bind<int, bool>(2, q(1), start)), (B{{2, q(1)}}));
  // Deleting an unbound wire leaves the map as it was, with no error.
  EXPECT_EQ(bind_delete(9, start), start);
  EXPECT_EQ(bind_delete(2, start), B{});
  // The argument is a value: the original is untouched.
  EXPECT_EQ(start, (B{{2, c(true)}}));
}

TEST(Bindings, LookUpErrorsReportUnboundBeforeWrongKind) {
  const B b{{0, q(1)}, {1, c(false)}, {2, q(3)}};
  struct Case {
    const char* what;
    std::function<void()> lookup;
    const char* message;
  };
  // For a single wire, presence is checked before kind, so a typed look-up of unbound 7 reports
  // "not in bindings". Lists are checked in list order and stop at the first faulty wire: {0, 1,
  // 9} fails on the bit at 1 before reaching the unbound 9.
  const Case cases[] = {
      {"unbound", [&] { unbind(b, 5); }, "unbind: wire (5) not in bindings: [0,1,2]"},
      {"empty bindings", [] { unbind(B{}, 0); }, "unbind: wire (0) not in bindings: []"},
      {"negative wire", [&] { unbind(b, -3); },
       "unbind: wire (-3) not in bindings: [0,1,2]"},
      {"unbound qubit", [&] { unbind_qubit_wire(b, 7); },
       "unbind: wire (7) not in bindings: [0,1,2]"},
      {"unbound bit", [&] { unbind_bit_wire(b, 7); },
       "unbind: wire (7) not in bindings: [0,1,2]"},
      {"qubit of a bit", [&] { unbind_qubit_wire(b, 1); },
       "Transformer error: expected a qubit, got a bit"},
      {"bit of a qubit", [&] { unbind_bit_wire(b, 0); },
       "Transformer error: expected a bit, got a qubit"},
      {"list reports its first faulty wire",
       [&] {
         unbind_qubit_wire_list(b, {0, 1, 9});
       },
       "Transformer error: expected a qubit, got a bit"},
      {"list in list order",
       [&] {
         unbind_bit_wire_list(b, {1, 9, 0});
       },
       "unbind: wire (9) not in bindings: [0,1,2]"},
      {"controls",
       [&] {
         unbind_controls(b, {{2, true}, {4, false}});
       },
       "unbind: wire (4) not in bindings: [0,1,2]"},
  };
  for (const Case& k : cases) EXPECT_EQ(error_message(k.lookup), k.message) << k.what;
}

TEST(Bindings, LookUpsReturnTheBoundValues) {
  const B b{{0, q(1)}, {1, c(false)}, {2, q(3)}};
  EXPECT_EQ(unbind(b, 1), c(false));
  EXPECT_EQ(unbind_qubit_wire(b, 2), 3);
  EXPECT_EQ(unbind_bit_wire(b, 1), false);
  // Repeated wires are allowed in a look-up list, and the results keep the order of the list.
  EXPECT_EQ(unbind_list(b, {2, 0, 2}), (std::vector<E>{q(3), q(1), q(3)}));
  EXPECT_EQ(unbind_qubit_wire_list(b, {2, 0}), (std::vector<int>{3, 1}));
  // Each control's sign is carried over unchanged onto the endpoint it looks up.
  EXPECT_EQ(unbind_controls(b, {{2, false}, {1, true}, {0, false}}),
            (std::vector<SignedEndpoint<int, bool>>{
                {q(3), false}, {c(false), true}, {q(1), false}}));
  B made = bind_qubit_wire<int, bool>(9, 0, B{});
  made = bind_qubit_wire<int, bool>(1, 0, std::move(made));
  made = bind_bit_wire<int, bool>(5, true, std::move(made));
  // Wires are bound in the order 9, 1, 5, but they come back ascending.
  EXPECT_EQ(wires_of_bindings(made), (std::vector<Wire>{1, 5, 9}));
}

TEST(Bindings, EndpointOrderAndText) {
  // Every qubit endpoint sorts before every bit endpoint, whatever the payloads are. Within one
  // kind, the payloads decide.
  EXPECT_LT(q(100), c(false));
  EXPECT_LT(q(1), q(2));
  EXPECT_LT(c(false), c(true));
  // Same payload, other kind: different, also when Q and C are one type.
  EXPECT_NE((B_Endpoint<int, int>(Endpoint_Qubit<int>{1})),
            (B_Endpoint<int, int>(Endpoint_Bit<int>{1})));
  struct Case {
    std::string text, expected;
  };
  // At precedence 11 a constructor application gets parentheses. A negative payload is
  // parenthesized even at 0. List elements print at 0, joined by commas without spaces.
  const Case cases[] = {
      {record_text(c(true), 0), "Endpoint_Bit True"},
      {record_text(c(true), 11), "(Endpoint_Bit True)"},
      {record_text(q(-1), 0), "Endpoint_Qubit (-1)"},
      {record_text(q(4), 11), "(Endpoint_Qubit 4)"},
      {record_text(std::vector<E>{q(1), c(false)}, 0),
       "[Endpoint_Qubit 1,Endpoint_Bit False]"},
      {record_text(std::vector<E>{}, 0), "[]"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.text, k.expected);
}

// A WireTable holds what a map would, whichever wires it is given: wires near
// 0 go to its vector, negative and far ones to its map, and a far one moves
// into the vector once enough wires are bound. Random bindings and
// unbindings are checked against a map after every step.
TEST(WireTable, AgreesWithAMapOnNearFarAndNegativeWires) {
  // Wires near 0, values on both sides of 64, negatives, and one very large wire, so that every
  // storage path is hit.
  const Wire wires[] = {0, 1, 5, 63, 64, 100, 150, 300, -1, -7, 1000000000000};
  std::mt19937_64 rng(5);
  B model;
  // The table is built from a map, and bindings() turns it back into one. It must hold the same
  // three entries.
  WireTable<int, bool> table(B{{-2, q(1)}, {3, c(true)}, {500, q(2)}});
  model = table.bindings();
  EXPECT_EQ(model, (B{{-2, q(1)}, {3, c(true)}, {500, q(2)}}));
  for (int step = 0; step < 2000; ++step) {
    // Wires 0 to 299 in turn, so that the vector grows over the far wires.
    const Wire w = step % 3 ? static_cast<Wire>(step / 3 % 300) : wires[rng() % std::size(wires)];
    // About one step in four erases, which can hit an unbound wire and exercises that case.
    if (rng() % 4 == 0) {
      table.erase(w);
      model.erase(w);
    } else {
      // The kind and the payload both vary with the step, so an overwrite usually changes the
      // stored value.
      const E e = rng() % 2 ? q(step) : c(step % 2 == 0);
      table.insert_or_assign(w, e);
      model.insert_or_assign(w, e);
    }
    ASSERT_EQ(table.size(), model.size()) << "step " << step;
    // Every listed wire is probed, including unbound ones, where find must return null exactly
    // when the map lacks the wire.
    for (Wire x : wires) {
      const auto it = model.find(x);
      const E* found = table.find(x);
      ASSERT_EQ(found != nullptr, it != model.end()) << "wire " << x << " step " << step;
      if (found) {
        ASSERT_EQ(*found, it->second) << "wire " << x << " step " << step;
      }
    }
  }
  EXPECT_EQ(table.bindings(), model);
  // wires() must give the same ascending list that wires_of_bindings gives for the map.
  EXPECT_EQ(table.wires(), wires_of_bindings(model));
  // A look-up of an unbound wire lists the bound ones in ascending order, as
  // for a map.
  table.erase(2);
  model.erase(2);
  // unbind works on both containers, and the error text, including its list of bound wires, must
  // be identical.
  EXPECT_EQ(error_message([&] { unbind(table, 2); }),
            error_message([&] { unbind(model, 2); }));
}

}  // namespace
