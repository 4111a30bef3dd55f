// The raw keys of gate counting: gates tallied under keys read straight from
// their fields (no text is built), and the hash table that holds them.
//
// A raw key is the gate's shape (everything gatetype() reads other than a
// parameter: the name, the alternative, the numbers of targets, inputs and
// controls, the flags), stored once per distinct shape, plus the bits of the
// parameter of a rotation or phase. A flat count of millions of gates costs a
// lookup of the shape in a small table and one of a 16-byte key per gate; each
// distinct raw key becomes a gate count key once, at the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zemble/analysis/gatecount.hpp"

namespace zemble::gatecount_keys {

std::uint64_t mix(std::uint64_t h, std::uint64_t v);

// Spreads every bit of a combined hash over the low bits, which pick the slot.
std::uint64_t finish_hash(std::uint64_t h);

// A hash of a name read eight bytes at a time; names are short.
std::uint64_t hash_name(std::string_view name);

std::uint64_t hash_controls(ControlCounts c);

// A hash table of keys to values, entries kept in insertion order: open
// addressing with linear probing, at most half full. A slot holds 32 bits of
// the key's hash, which place it and filter comparisons, and the entry's
// index. Both the flat count (millions of gates) and aggregation spend most
// of their time here.
template <class K, class V, class Hash>
class Table {
 public:
  // The entry of `key`, inserted with V{} when absent.
  std::pair<K, V>& at(const K& key) {
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const auto h = static_cast<std::uint32_t>(Hash{}(key));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.entry == 0) {
        entries_.emplace_back(key, V{});
        s = Slot{h, static_cast<std::uint32_t>(entries_.size())};
        return entries_.back();
      }
      if (s.hash == h) {
        auto& e = entries_[s.entry - 1];
        if (e.first == key) return e;
      }
    }
  }

  const std::vector<std::pair<K, V>>& entries() const { return entries_; }
  std::vector<std::pair<K, V>>& entries() { return entries_; }

  // Makes room for `n` entries in all, growing geometrically so that many
  // small reservations stay linear.
  void reserve(std::size_t n) {
    if (n > entries_.capacity()) entries_.reserve(std::max(n, 2 * entries_.capacity()));
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (size < 2 * n) size *= 2;
    if (size != slots_.size()) rehash(size);
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;  // index + 1 into entries_; 0: free
  };

  void grow() { rehash(slots_.empty() ? 16 : 2 * slots_.size()); }

  void rehash(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.entry == 0) continue;
      std::size_t i = s.hash & mask;
      while (slots_[i].entry != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<std::pair<K, V>> entries_;
  std::vector<Slot> slots_;
};

// Gates other than calls and comments, tallied by raw key. Names are held as
// the gates hold them, interned for the life of the process, so the gates may
// be gone once counted (a stream's are).
class RawTally {
 public:
  // Tallies a gate other than a call; comments are skipped.
  void add(const Gate& gate);

  // Gives `add(key, n)` each tallied key, in the order first seen, with the
  // number of its gates. Distinct raw keys may have equal keys (a key does
  // not show every bit of a parameter).
  template <class F>
  void for_each_key(F&& add) const {
    for (std::size_t i = 0; i < shapes_.entries().size(); ++i)
      if (const std::uint64_t n = shapes_.entries()[i].second)
        add(gatetype(gate_of(Key{0, static_cast<std::uint32_t>(i)})), n);
    for (const auto& [key, n] : keys_.entries()) add(gatetype(gate_of(key)), n);
  }

  std::size_t size() const { return shapes_.entries().size() + keys_.entries().size(); }

 private:
  struct Shape {
    InternedName name;
    std::int64_t wires = 0;        // number of targets, or of inputs
    std::int64_t generalized = 0;  // number of generalized controls
    ControlCounts controls = nocontrols;
    std::uint8_t kind = 0;  // the gate's alternative
    bool flag = false;      // inverse flag, or initial/terminal value
    bool no_control = false;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  struct ShapeHash {
    std::uint64_t operator()(const Shape& s) const;
  };
  struct Key {
    std::uint64_t parameter = 0;  // the bits of a rotation's or phase's parameter
    std::uint32_t shape = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::uint64_t operator()(const Key& k) const;
  };

  // A gate with the raw key (its wires numbered from 0): what gatetype()
  // reads of it is what the key holds, so it has the key's gate count key.
  Gate gate_of(const Key& key) const;

  // One increment per gate: a machine word cannot overflow. A gate without
  // a parameter is counted with its shape, in one lookup; a rotation or a
  // phase under its shape and parameter.
  Table<Shape, std::uint64_t, ShapeHash> shapes_;
  Table<Key, std::uint64_t, KeyHash> keys_;
};

}  // namespace zemble::gatecount_keys
