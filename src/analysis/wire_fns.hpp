// The max-plus functions of the live wires of a body whose depth is being
// summarised (see depth.cpp).
#pragma once

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "maxplus.hpp"
#include "zemble/core/circuit.hpp"

namespace zemble::depth {

// The functions of the live wires: wires numbered from 0 up, as bodies
// number them, in a vector; others (sparse numbers) in a hash map. A wire
// whose function has no row is not live.
class WireFns {
 public:
  maxplus::Fn* find(Wire w) {
    if (w >= 0 && static_cast<std::size_t>(w) < dense_.size())
      return dense_[static_cast<std::size_t>(w)] ? &dense_[static_cast<std::size_t>(w)]
                                                 : nullptr;
    auto it = sparse_.find(w);
    return it == sparse_.end() ? nullptr : &it->second;
  }
  maxplus::Fn& operator[](Wire w) {
    const auto u = static_cast<std::size_t>(w);
    if (w >= 0 && u < dense_.size()) return dense_[u];
    // The vector grows only while wire numbers stay about as many as the
    // wires, so that one large number does not make it large.
    if (w >= 0 && u < 2 * dense_.size() + 64) {
      dense_.resize(std::max(u + 1, 2 * dense_.size()));
      return dense_[u];
    }
    return sparse_[w];
  }
  void erase(Wire w) {
    if (w >= 0 && static_cast<std::size_t>(w) < dense_.size())
      dense_[static_cast<std::size_t>(w)] = maxplus::Fn{};
    else
      sparse_.erase(w);
  }
  template <class F>
  void for_each(F&& f) const {
    for (const maxplus::Fn& x : dense_)
      if (x) f(x);
    for (const auto& [w, x] : sparse_)
      if (x) f(x);
  }

 private:
  std::vector<maxplus::Fn> dense_;
  std::unordered_map<Wire, maxplus::Fn> sparse_;
};

}  // namespace zemble::depth
