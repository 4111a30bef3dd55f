// WireTable: bindings held by wire number, the form the drivers run gates on.
//
// A circuit numbers its wires 0, 1, 2, ... and every gate looks up a few of
// them, so the drivers (transform.hpp) keep the endpoints in a vector indexed
// by the wire: a look-up is an index, not a search of a tree. A wire far from
// the numbers in use (a negative one, or one beyond twice the number of bound
// wires) goes to an ordered map beside the vector instead, so memory follows
// the number of bound wires and never the size of the largest wire number.
//
// It holds the same thing as Bindings<Q, C> and converts to and from it; its
// look-ups fail with the same messages (bindings.hpp).
//
// An endpoint stays where it is until a new wire is bound (find's pointer
// stays valid until then).
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "zemble/transformer/bindings.hpp"

namespace zemble {

template <class Q, class C>
class WireTable {
 public:
  using Endpoint = B_Endpoint<Q, C>;

  WireTable() = default;
  explicit WireTable(const Bindings<Q, C>& b) {
    // One allocation when the wires are the numbers near 0, as they usually are.
    const Wire last = b.empty() ? -1 : b.rbegin()->first;
    if (last >= 0 && last < dense_limit(b.size()))
      dense_.resize(static_cast<std::size_t>(last) + 1);
    for (const auto& [w, e] : b) insert_or_assign(w, e);
  }

  // The bindings in ascending wire order.
  Bindings<Q, C> bindings() const {
    Bindings<Q, C> b;
    for_each([&b](Wire w, const Endpoint& e) { b.emplace_hint(b.end(), w, e); });
    return b;
  }

  // The endpoint of the wire; nullptr when the wire is not bound.
  Endpoint* find(Wire w) {
    if (in_dense(w)) {
      auto& slot = dense_[static_cast<std::size_t>(w)];
      return slot ? &*slot : nullptr;
    }
    const auto it = sparse_.find(w);
    return it == sparse_.end() ? nullptr : &it->second;
  }
  const Endpoint* find(Wire w) const { return const_cast<WireTable*>(this)->find(w); }

  // Binds the wire, replacing its endpoint when it has one.
  void insert_or_assign(Wire w, Endpoint e) {
    make_room(w);
    if (in_dense(w)) {
      auto& slot = dense_[static_cast<std::size_t>(w)];
      if (!slot) ++dense_bound_;
      slot = std::move(e);
    } else {
      sparse_.insert_or_assign(w, std::move(e));
    }
  }

  // Unbinds the wire; nothing when it is not bound.
  void erase(Wire w) {
    if (in_dense(w)) {
      auto& slot = dense_[static_cast<std::size_t>(w)];
      if (slot) --dense_bound_;
      slot.reset();
    } else {
      sparse_.erase(w);
    }
  }

  std::size_t size() const { return dense_bound_ + sparse_.size(); }

  // f(wire, endpoint) for every bound wire, in ascending wire order.
  template <class F>
  void for_each(F f) const {
    auto it = sparse_.begin();
    for (; it != sparse_.end() && it->first < 0; ++it) f(it->first, it->second);
    for (std::size_t w = 0; w < dense_.size(); ++w)
      if (dense_[w]) f(static_cast<Wire>(w), *dense_[w]);
    for (; it != sparse_.end(); ++it) f(it->first, it->second);
  }

  // The bound wires in ascending order.
  std::vector<Wire> wires() const {
    std::vector<Wire> out;
    out.reserve(size());
    for_each([&out](Wire w, const Endpoint&) { out.push_back(w); });
    return out;
  }

 private:
  // Grows the vector to take the wire when it is near the numbers in use.
  void make_room(Wire w) {
    if (w < 0 || in_dense(w) || w >= dense_limit(dense_bound_ + sparse_.size())) return;
    dense_.resize(std::max(static_cast<std::size_t>(w) + 1, 2 * dense_.size()));
    // Wires of the map that now fall inside the vector move into it.
    auto it = sparse_.lower_bound(0);
    while (it != sparse_.end() && in_dense(it->first)) {
      dense_[static_cast<std::size_t>(it->first)] = std::move(it->second);
      ++dense_bound_;
      it = sparse_.erase(it);
    }
  }

  bool in_dense(Wire w) const {
    return w >= 0 && static_cast<std::size_t>(w) < dense_.size();
  }
  // The vector reaches at most this wire when `bound` wires are bound.
  static Wire dense_limit(std::size_t bound) { return static_cast<Wire>(2 * bound + 64); }

  std::vector<std::optional<Endpoint>> dense_;
  std::size_t dense_bound_ = 0;
  std::map<Wire, Endpoint> sparse_;  // wires outside the vector
};

// The look-up of bindings.hpp on a table, with the same messages (the
// qubit and bit look-ups there read a table through it).
template <class Q, class C>
const B_Endpoint<Q, C>& unbind(const WireTable<Q, C>& b, Wire wire) {
  const B_Endpoint<Q, C>* e = b.find(wire);
  if (!e) [[unlikely]]
    detail::throw_unbound(wire, b.wires());
  return *e;
}

}  // namespace zemble
