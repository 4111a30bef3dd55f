// WireList: one wire inline, more on the heap, with the std::vector behaviour
// that gate records rely on.
#include "zemble/wirelist.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "zemble/circuit.hpp"

using namespace zemble;

namespace {

std::vector<Wire> as_vector(const WireList& l) { return {l.begin(), l.end()}; }

TEST(WireList, BehavesAsTheVectorItReplaces) {
  // Lists of 0, 1 (inline), 2 and 9 (heap) wires, built in every way.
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

TEST(WireList, ComparesLikeAVector) {
  const std::vector<std::pair<std::vector<Wire>, std::vector<Wire>>> pairs = {
      {{}, {0}},     {{1}, {2}},       {{1}, {1, 0}},
      {{1, 5}, {2}}, {{3, 4}, {3, 4}}, {{-2}, {-1, -1}}};
  for (const auto& [a, b] : pairs) {
    const WireList la = a, lb = b;
    EXPECT_EQ(la == lb, a == b);
    EXPECT_EQ(la < lb, a < b);
    EXPECT_EQ(lb < la, b < a);
  }
}

TEST(WireList, KeepsGatesSmall) {
  EXPECT_EQ(sizeof(WireList), 16u);
  EXPECT_LE(sizeof(Gate), 128u);
  // Braced records still build as before.
  const Gate g = QGate{"H", false, {0}, {1, 2}, {{3, true}}, false};
  EXPECT_EQ(std::get<QGate>(g).generalized_controls, (WireList{1, 2}));
}

}  // namespace
