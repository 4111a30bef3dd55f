// The layers of the wires of the main circuit whose depth is being taken (see
// depth.cpp): a number per wire.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "depth_gates.hpp"
#include "maxplus.hpp"
#include "zemble/core/circuit.hpp"

namespace zemble::depth {

class MainLevels {
 public:
  void gate(const GateView& v, unsigned weight) {
    std::int64_t top = 0;
    bool big = false;
    v.each([&](Wire w) {
      const std::int64_t l = get(w);
      if (l == big_mark) big = true;
      top = std::max(top, l);
    });
    if (big || top >= small_limit) return big_gate(v, weight);
    const std::int64_t n = top + weight;
    v.each([&](Wire w) { set(w, n); });
    if (v.created) set(*v.created, n);
    if (v.ended) set(*v.ended, 0);
    if (n > depth_small_) depth_small_ = n;
  }

  // A call that applies the summary s: its columns (inputs from
  // maxplus::first on) the layers of the wires `columns`, its rows those of
  // the wires `rows`. Layers are machine integers until they overflow, as in
  // the summaries.
  void call(const maxplus::Summary& s, std::span<const Wire> columns,
            std::span<const Wire> rows, std::span<const Signed> controls) {
    using maxplus::Num;
    columns_.resize(columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) columns_[k] = level_num(columns[k]);
    Num control_level = 0;
    for (const Signed& c : controls) {
      Num l = level_num(c.value);
      if (l > control_level) control_level = std::move(l);
    }
    auto apply = [&](maxplus::RowView r) {
      Num out = 0;  // every layer is at least 0
      for (const auto& [c, v] : r) {
        Num x = c == maxplus::control ? v + control_level
                : c >= maxplus::first ? v + columns_[c - maxplus::first]
                                      : v;
        if (x > out) out = std::move(x);
      }
      return out;
    };
    for (Wire w : columns) set(w, 0);
    for (std::size_t j = 0; j < rows.size(); ++j)
      set_num(rows[j], apply(s.row(maxplus::first + j)));
    if (s.control_touched) {
      const Num l = apply(s.row(maxplus::control));
      for (const Signed& c : controls) set_num(c.value, l);
    }
    raise_depth(apply(s.row(maxplus::anywhere)));
  }

  mpz_class depth() const {
    const maxplus::Num d = static_cast<long>(depth_small_);
    return (d > depth_big_ ? d : depth_big_).mpz();
  }

  // The layer of a wire, and a layer given to a wire (a program's register
  // element carried over to it).
  mpz_class level(Wire w) { return level_num(w).mpz(); }
  void place(Wire w, const mpz_class& l) {
    const maxplus::Num n(l);
    set_num(w, n);
    raise_depth(n);
  }

 private:
  // Layers from here on are kept as exact numbers (maxplus::Num), off the
  // plain vector of machine integers.
  static constexpr std::int64_t small_limit = std::int64_t{1} << 62;
  static constexpr std::int64_t big_mark = -1;
  static constexpr std::size_t dense_cap = std::size_t{1} << 26;

  // The slot of a wire: wires below a bound that grows with the wires seen
  // sit in a vector, the others (sparse wire numbers) in a hash map.
  std::int64_t& slot(Wire w) {
    if (w >= 0 && static_cast<std::size_t>(w) < dense_.size())
      return dense_[static_cast<std::size_t>(w)];
    const auto u = static_cast<std::size_t>(w);
    if (w >= 0 && u < dense_cap && u < 2 * dense_.size() + 65536) {
      dense_.resize(std::min(dense_cap, std::max(u + 1, 2 * dense_.size())), 0);
      return dense_[u];
    }
    return sparse_[w];
  }
  std::int64_t get(Wire w) {
    if (w >= 0 && static_cast<std::size_t>(w) < dense_.size())
      return dense_[static_cast<std::size_t>(w)];
    return slot(w);
  }
  void set(Wire w, std::int64_t l) {
    std::int64_t& s = slot(w);
    if (s == big_mark) big_.erase(w);
    s = l;
  }
  maxplus::Num level_num(Wire w) {
    const std::int64_t l = get(w);
    return l == big_mark ? big_.at(w) : maxplus::Num(static_cast<long>(l));
  }
  void set_num(Wire w, const maxplus::Num& l) {
    std::int64_t small = 0;
    if (l.word(small) && small < small_limit) return set(w, small);
    slot(w) = big_mark;
    big_[w] = l;
  }
  void raise_depth(const maxplus::Num& l) {
    std::int64_t small = 0;
    if (l.word(small))
      depth_small_ = std::max(depth_small_, small);
    else if (l > depth_big_)
      depth_big_ = l;
  }

  void big_gate(const GateView& v, unsigned weight) {
    maxplus::Num top = 0;
    v.each([&](Wire w) {
      maxplus::Num l = level_num(w);
      if (l > top) top = std::move(l);
    });
    top = top + static_cast<long>(weight);
    v.each([&](Wire w) { set_num(w, top); });
    if (v.created) set_num(*v.created, top);
    if (v.ended) set(*v.ended, 0);
    raise_depth(top);
  }

  std::vector<std::int64_t> dense_;
  std::unordered_map<Wire, std::int64_t> sparse_;
  std::unordered_map<Wire, maxplus::Num> big_;
  std::vector<maxplus::Num> columns_;  // the layers of a call's inputs
  std::int64_t depth_small_ = 0;
  maxplus::Num depth_big_ = 0;
};

}  // namespace zemble::depth
