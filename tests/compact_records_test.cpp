// The compact fields of the gate records: CompactList (lists), InternedName
// (interned names) and ArityList (a call's arity, flat) behave as the
// std::vector, std::string and Arity they replace, and keep a gate small.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"

using namespace zemble;

namespace {

std::vector<Wire> as_vector(const WireList& l) { return {l.begin(), l.end()}; }

TEST(CompactList, BehavesAsTheVectorItReplaces) {
  // Lists of 0, 1, 2 and 9 wires, built in every way.
  const std::vector<std::vector<Wire>> cases = {
      {}, {7}, {3, -1}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  for (const auto& v : cases) {
    WireList pushed;
    for (Wire w : v) pushed.push_back(w);
    const WireList from_vector = v;
    const WireList from_range(v.begin(), v.end());
    for (const WireList* l :
         std::initializer_list<const WireList*>{&pushed, &from_vector, &from_range}) {
      EXPECT_EQ(as_vector(*l), v);
      EXPECT_EQ(l->size(), v.size());
      EXPECT_EQ(l->empty(), v.empty());
      EXPECT_EQ(std::vector<Wire>(*l), v);
    }
    // A list built from a known range holds exactly its size.
    EXPECT_EQ(from_range.capacity(), v.size());
    // Copies are independent; a move leaves an empty list behind.
    WireList copy = pushed;
    if (!copy.empty()) copy[0] = 100;
    EXPECT_EQ(as_vector(pushed), v);
    WireList moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT: the moved-from state is specified
    EXPECT_EQ(moved.size(), v.size());
    copy = moved;  // assigning to a moved-from list works
    EXPECT_EQ(copy, moved);
    // Shrinking and growing again keeps the values.
    moved.resize(1, 0);
    moved.push_back(42);
    EXPECT_EQ(moved.back(), 42);
    EXPECT_EQ(moved.size(), 2u);
  }
}

TEST(CompactList, InsertsAndErasesLikeAVector) {
  // Each edit is applied to a vector and to a list of strings (elements that
  // own heap memory, as comment labels do); the two must stay equal.
  std::vector<std::string> v = {"a", "b", "c"};
  CompactList<std::string> l = {"a", "b", "c"};
  auto both = [&](auto edit) {
    edit(v);
    edit(l);
    ASSERT_EQ(std::vector<std::string>(l), v);
  };
  both([](auto& x) { x.insert(x.begin() + 1, "x"); });
  both([](auto& x) { x.insert(x.end(), {"y", "z"}); });
  both([](auto& x) { x.insert(x.begin(), x.begin() + 2, x.end()); });  // from itself
  both([](auto& x) { x.erase(x.begin() + 3); });
  both([](auto& x) { x.erase(x.begin(), x.begin() + 2); });
  both([](auto& x) { x.emplace_back(4, 'q'); });
  both([](auto& x) { x.push_back(x.front()); });  // an element of itself, growing
  both([](auto& x) { x.pop_back(); });
  both([](auto& x) { x.resize(2); });
  both([](auto& x) { x.resize(4, "w"); });
  both([](auto& x) { x.clear(); });
  both([](auto& x) { x.push_back("after clear"); });
}

TEST(CompactList, RefillWithinItsCapacityKeepsItsBlock) {
  WireList l = {1, 2, 3};
  const Wire* block = l.data();
  l.assign(1, 9);
  EXPECT_EQ(l, (WireList{9}));
  l = {4, 5};
  EXPECT_EQ(l, (WireList{4, 5}));
  const WireList other = {6, 7, 8};
  l = other;  // a copy, into the block l already has
  EXPECT_EQ(l, other);
  EXPECT_EQ(l.data(), block);
  l.assign(5, 0);  // beyond the capacity: a bigger block
  EXPECT_EQ(l, (WireList{0, 0, 0, 0, 0}));
}

TEST(CompactList, ComparesLikeAVector) {
  const std::vector<std::pair<std::vector<Wire>, std::vector<Wire>>> pairs = {
      {{}, {0}},     {{1}, {2}},       {{1}, {1, 0}},
      {{1, 5}, {2}}, {{3, 4}, {3, 4}}, {{-2}, {-1, -1}}};
  for (const auto& [a, b] : pairs) {
    const WireList la = a, lb = b;
    EXPECT_EQ(la == lb, a == b);
    EXPECT_EQ(la < lb, a < b);
    EXPECT_EQ(lb < la, b < a);
    EXPECT_EQ(la == b, a == b);
  }
}

TEST(InternedName, ReadsAsTheStringItStandsFor) {
  const InternedName h = "H", h2 = std::string("H"), v = "V\xCE\xBB", empty;
  EXPECT_EQ(h, h2);
  EXPECT_NE(h, v);
  EXPECT_EQ(h, "H");
  EXPECT_EQ(std::string("H"), h);
  EXPECT_EQ(h.str(), "H");
  EXPECT_EQ(v.size(), 3u);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, InternedName(""));
  EXPECT_EQ("R" + h, "RH");
  EXPECT_EQ(h + "*", "H*");
  // Ordered as the strings are, whatever order the names were first seen in.
  const InternedName z = "zz-first-seen", a = "aa-seen-later";
  EXPECT_LT(a, z);
  EXPECT_GT(z, h);
  EXPECT_LT(h, std::string("I"));
}

TEST(InternedName, ThreadsThatAddNamesAgreeOnThem) {
  // Four threads add the same 2000 new names in different orders; each name
  // must get one number, and every thread must read back what it added.
  constexpr int total = 2000;
  std::vector<std::vector<InternedName>> seen(4, std::vector<InternedName>(total));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < total; ++i) {
        const int k = t % 2 == 0 ? i : total - 1 - i;
        seen[t][k] = "thread name " + std::to_string(k);
      }
    });
  for (auto& th : threads) th.join();
  for (int k = 0; k < total; ++k) {
    EXPECT_EQ(seen[0][k].str(), "thread name " + std::to_string(k));
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t][k], seen[0][k]);
  }
}

TEST(ArityList, ReadsAsTheArityItReplaces) {
  const auto Q = Wiretype::Qbit, C = Wiretype::Cbit;
  ArityList a;
  a[7] = C;
  a[2] = Q;
  a.emplace(5, C);
  EXPECT_FALSE(a.emplace(5, Q).second);  // present: kept as it was
  const Arity expected{{2, Q}, {5, C}, {7, C}};
  EXPECT_EQ(a, expected);
  EXPECT_EQ(Arity(a), expected);
  EXPECT_EQ(a, ArityList(expected));
  EXPECT_EQ(a.at(5), C);
  EXPECT_THROW((void)a.at(3), std::out_of_range);
  EXPECT_TRUE(a.contains(7));
  EXPECT_FALSE(a.contains(6));
  EXPECT_EQ(a.erase(5), 1u);
  EXPECT_EQ(a.erase(5), 0u);
  EXPECT_EQ(a, (Arity{{2, Q}, {7, C}}));
  // Braces: the first pair of a wire wins, as in a map.
  EXPECT_EQ((ArityList{{3, C}, {1, Q}, {3, Q}}), (Arity{{1, Q}, {3, C}}));
}

TEST(CompactRecords, KeepGatesSmall) {
  EXPECT_EQ(sizeof(WireList), 8u);
  EXPECT_LE(sizeof(Gate), 56u);
  // Braced records still build as before.
  Controls cs;
  cs.push_back({3, true});
  const Gate g = QGate{"H", false, {0}, {1, 2}, std::move(cs), false};
  EXPECT_EQ(std::get<QGate>(g).generalized_controls, (WireList{1, 2}));
  EXPECT_EQ(std::get<QGate>(g).controls, (Controls{{3, true}}));
  EXPECT_EQ(std::get<QGate>(g).name, "H");
}

}  // namespace
