/*
 * Keeps a list of control entries (wire, sign, generation) with at most one entry per wire. Two
 * entries on one wire with opposite signs make the list inconsistent, which empties it and stays
 * set through every later add, merge or normalize. The constructor, from_entries and operator&
 * concatenate entries and then call normalize to enforce this, while add checks a single entry
 * linearly.
 */
#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <utility>
#include <vector>

#include "internal.hpp"

namespace zemble {

using namespace builder_detail;

// ---------------------------------------------------------------------------
// Control lists.

ControlList::ControlList(std::initializer_list<ControlList> lists) {
  // Any inconsistent input list makes the result inconsistent, and normalize then clears whatever
  // was appended.
  for (const auto& l : lists) {
    if (l.inconsistent_) inconsistent_ = true;
    entries_.append(l.entries_);
  }
  normalize();
}

ControlList ControlList::from_entries(std::vector<Entry> entries) {
  ControlList out;
  out.entries_ = Entries(std::move(entries));
  out.normalize();
  return out;
}

Controls ControlList::controls() const {
  Controls out;
  if (inconsistent_) return out;
  out.reserve(entries_.size());
  // The generation is dropped here, and an inconsistent list yields an empty Controls exactly like
  // an empty list.
  for (const auto& e : entries_) out.push_back({e.wire, e.sign});
  return out;
}

ControlList& ControlList::add(Wire wire, bool sign, std::uint64_t generation) {
  if (inconsistent_) return *this;
  // Linear scan: a repeat with the same sign is ignored, so the wire keeps its first entry's
  // generation.
  for (const auto& e : entries_) {
    if (e.wire != wire) continue;
    if (e.sign != sign) {
      inconsistent_ = true;
      entries_.clear();
    }
    return *this;
  }
  entries_.push_back({wire, sign, generation});
  return *this;
}

void ControlList::normalize() {
  if (inconsistent_) {
    entries_.clear();
    return;
  }
  const std::size_t n = entries_.size();
  if (n <= 1) return;
  // Short lists are deduplicated in O(n^2) without allocating.
  if (n <= small_list) {
    // Pairwise, keeping each wire's first entry in place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bool repeated = false;
      for (std::size_t j = 0; j < kept; ++j) {
        if (entries_[j].wire != entries_[i].wire) continue;
        if (entries_[j].sign != entries_[i].sign) {
          inconsistent_ = true;
          entries_.clear();
          return;
        }
        repeated = true;
        break;
      }
      if (!repeated) entries_[kept++] = entries_[i];
    }
    entries_.truncate(kept);
    return;
  }
  // Example: wires [5,2,5,2] with equal signs sort stably to order [1,3,0,2], so entries 3 and 2
  // are dropped and [5,2] stays in its original order.
  std::vector<bool> drop(n, false);
  {
    // Sorted by wire, then by position: the first of each run of one wire
    // stays.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return entries_[a].wire < entries_[b].wire;
    });
    for (std::size_t k = 1; k < n; ++k) {
      const Entry& first = entries_[order[k - 1]];
      const Entry& e = entries_[order[k]];
      if (first.wire != e.wire) continue;
      if (first.sign != e.sign) {
        inconsistent_ = true;
        entries_.clear();
        return;
      }
      drop[order[k]] = true;
      order[k] = order[k - 1];  // the run's first entry stays the reference
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!drop[i]) entries_[kept++] = entries_[i];
  entries_.truncate(kept);
}

ControlList operator&(ControlList a, const ControlList& b) {
  // Contradiction on either side wins over any entries.
  if (a.inconsistent_ || b.inconsistent_) return Inconsistent;
  // Skips normalize because a is already normalized.
  if (b.entries_.empty()) return a;
  a.entries_.append(b.entries_);
  a.normalize();
  return a;
}

}  // namespace zemble
