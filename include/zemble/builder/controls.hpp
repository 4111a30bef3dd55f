/// @file
/// Control lists: the conditions on wires that `Builder::controlled` and the
/// gates' own control arguments take (see builder.hpp for how the builder
/// adds them to gates).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/qdata.hpp"

namespace zemble {

/// The type of Inconsistent.
inline constexpr struct InconsistentTag {
} Inconsistent{};  ///< The control list that never holds: the gates under it are not
                   ///< emitted.

/// A condition on wires: every listed wire must hold the value of its sign.
/// Made from a qubit, a bit or any quantum data (every wire must be 1), from
/// controls_equal (every wire must equal a classical value), or from a list
/// of control lists (all must hold). A bool leaf is a constant condition:
/// true holds always, false never, which makes the list Inconsistent.
class ControlList {
 public:
  /// One requirement: the wire, the value it must hold, the handle's generation.
  struct Entry {
    /// The generation of an entry made from a wire number: the wire must be
    /// alive, whatever its generation.
    static constexpr std::uint64_t any_generation = ~std::uint64_t{0};
    Wire wire = 0;                              ///< the control's wire
    bool sign = true;                           ///< the value it must hold
    std::uint64_t generation = any_generation;  ///< of the handle; 0: a shape
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  /// The entries of a list; up to three live inside the list itself, so
  /// that the lists of one or two controls that most gates get cost no
  /// allocation.
  class Entries {
   public:
    Entries() = default;
    Entries(std::initializer_list<Entry> l) {
      for (const Entry& e : l) push_back(e);
    }
    explicit Entries(std::vector<Entry> v) : heap_(std::move(v)), on_heap_(true) {}
    std::size_t size() const { return on_heap_ ? heap_.size() : size_; }
    bool empty() const { return size() == 0; }
    const Entry* begin() const { return on_heap_ ? heap_.data() : inline_.data(); }
    const Entry* end() const { return begin() + size(); }
    Entry* begin() { return on_heap_ ? heap_.data() : inline_.data(); }
    Entry* end() { return begin() + size(); }
    const Entry& operator[](std::size_t i) const { return begin()[i]; }
    Entry& operator[](std::size_t i) { return begin()[i]; }
    void push_back(const Entry& e) {
      if (on_heap_) {
        heap_.push_back(e);
      } else if (size_ < inline_.size()) {
        inline_[size_++] = e;
      } else {
        heap_.reserve(2 * inline_.size());
        heap_.assign(inline_.begin(), inline_.end());
        heap_.push_back(e);
        on_heap_ = true;
      }
    }
    void append(const Entries& o) {
      for (const Entry& e : o) push_back(e);
    }
    void truncate(std::size_t n) {
      if (on_heap_)
        heap_.resize(n);
      else
        size_ = static_cast<std::uint32_t>(n);
    }
    void clear() { truncate(0); }
    friend bool operator==(const Entries& a, const Entries& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

   private:
    std::array<Entry, 3> inline_{};
    std::vector<Entry> heap_;
    std::uint32_t size_ = 0;
    bool on_heap_ = false;
  };

  ControlList() = default;  ///< no condition
  /// The list that never holds.
  ControlList(InconsistentTag) : inconsistent_(true) {}
  /// The wire of a qubit or bit must be 1; a Signed names the value.
  ///@{
  ControlList(Qubit q) : entries_{{q.wire, true, q.generation}} {}
  ControlList(Bit c) : entries_{{c.wire, true, c.generation}} {}
  ControlList(Signed s) : entries_{{s.value, s.sign, Entry::any_generation}} {}
  ///@}
  /// A constant condition, spelled out so that a stray bool or integer never
  /// becomes a control list.
  explicit ControlList(bool holds) : inconsistent_(!holds) {}
  /// Every wire of the data positive.
  template <QCDataType T>
  requires(!std::is_same_v<T, bool>) ControlList(const T& data);
  /// The combination of all the lists.
  ControlList(std::initializer_list<ControlList> lists);

  /// Whether the list can never hold.
  bool is_inconsistent() const { return inconsistent_; }
  /// Whether the list has no condition.
  bool empty() const { return !inconsistent_ && entries_.empty(); }
  /// The requirements, in order.
  const Entries& entries() const { return entries_; }
  /// The list as gate controls (empty for an inconsistent list).
  Controls controls() const;

  /// Adds one requirement: Inconsistent when the wire is already required
  /// with the other sign.
  ControlList& add(Wire wire, bool sign,
                   std::uint64_t generation = Entry::any_generation);
  /// The list of the entries, repeated wires merged.
  static ControlList from_entries(std::vector<Entry> entries);

  /// Both conditions.
  friend ControlList operator&(ControlList a, const ControlList& b);
  friend bool operator==(const ControlList& a, const ControlList& b) {
    return a.inconsistent_ == b.inconsistent_ &&
           (a.inconsistent_ || a.entries_ == b.entries_);
  }

 private:
  /// Merges repeated wires, keeping first appearances; Inconsistent on a
  /// contradiction. O(k log k) for k entries.
  void normalize();

  Entries entries_;
  bool inconsistent_ = false;
};

/// The documented ".==." of data and a classical value of its shape: each
/// wire must equal the corresponding bool (a positive control for true, a
/// negative one for false). Error when the structures differ.
template <QCDataType T, class C>
ControlList controls_equal(const T& data, const C& value);

template <QCDataType T>
requires(!std::is_same_v<T, bool>) ControlList::ControlList(const T& data) {
  qcdata_each(data, [&](const auto& leaf) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, bool>) {
      if (!leaf) inconsistent_ = true;
    } else {
      entries_.push_back({leaf.wire, true, leaf.generation});
    }
  });
  normalize();
}

template <QCDataType T, class C>
ControlList controls_equal(const T& data, const C& value) {
  std::vector<ControlList::Entry> entries;
  bool holds = true;
  auto f = [&](const auto& leaf, bool v) {
    using L = std::decay_t<decltype(leaf)>;
    if constexpr (std::is_same_v<L, bool>) {
      if (leaf != v) holds = false;
    } else {
      entries.push_back({leaf.wire, v, leaf.generation});
    }
    return 0;
  };
  QCData<T>::zip(data, value, f);
  if (!holds) return Inconsistent;
  return ControlList::from_entries(std::move(entries));
}

}  // namespace zemble
