// What the simulators make for the gates they ran last (a matrix, a
// Clifford action), kept: a circuit runs a few gates over and over. An
// entry is found by the gate's row of the gate table and its parameters,
// whether it is inverted, and one more key of the maker's; eight entries
// are replaced in turn, and a value stays valid until the next is made.
// One per thread, so that threads need no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "zemble/gates/vocabulary.hpp"

namespace zemble::detail {

template <class Value, class Key = int>
class RecentGates {
 public:
  // The value for the gate, made by make() when it is not kept.
  template <class Make>
  const Value& get(const ResolvedGate& g, bool inverse, Key key, Make make) {
    for (const Entry& e : entries_)
      if (e.row == g.meaning && e.inverse == inverse && e.key == key &&
          e.count == g.count &&
          std::memcmp(e.values.data(), g.values.data(), sizeof e.values) == 0)
        return e.value;
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.row = nullptr;  // not a valid entry if making the value throws
    e.value = make();
    e.row = g.meaning;
    e.values = g.values;
    e.count = g.count;
    e.inverse = inverse;
    e.key = key;
    return e.value;
  }

 private:
  struct Entry {
    const GateMeaning* row = nullptr;
    decltype(ResolvedGate::values) values{};
    int count = 0;
    bool inverse = false;
    Key key{};
    Value value{};
  };
  std::array<Entry, 8> entries_;
  std::size_t next_ = 0;
};

}  // namespace zemble::detail
