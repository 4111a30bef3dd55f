// The column walk of the layout, shared by the plain layout and the folded
// one: gates are fed in order, each as "wide" or as the one wire it touches,
// and each is given its x. The arithmetic is the layout's own (x + step,
// x += 2 * step), so that a walk started afresh at 0 for a band of a folded
// drawing gives the very same numbers as a drawing of those gates alone.
#pragma once

#include <algorithm>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/services.hpp"

namespace zemble::drawing_detail {

// How a gate takes its place: a wide gate has a column of its own; a gate
// touching exactly one wire may share a column with gates on other wires.
struct Placement {
  bool wide = true;
  Wire wire = 0;      // the one wire of a narrow gate
  bool free = false;  // takes no place: at the x of the current column
};

inline Placement placement_of(const Gate& gate) {
  // A comment is wide without asking for its wires.
  if (std::holds_alternative<Comment>(gate)) return {};
  const std::vector<Wire> ws = wires_of_gate(gate);
  if (ws.size() != 1) return {};
  return {false, ws[0]};
}

// The state of the walk: the x of the current column and the wires used by
// one-wire gates in it. Only membership matters; a column rarely holds many,
// so a short list is searched. X is double for coordinates, or an integer
// with step 1 for column numbers.
template <class X>
class ColumnWalk {
 public:
  ColumnWalk(X x0, X step) : x_(x0), step_(step) {}

  // The x of the next gate.
  X place(const Placement& p) {
    if (p.free) return x_;
    if (p.wide) {
      if (column_.empty()) {
        const X at = x_;
        x_ += step_;
        return at;
      }
      const X at = x_ + step_;
      x_ += 2 * step_;
      column_.clear();
      return at;
    }
    if (std::find(column_.begin(), column_.end(), p.wire) == column_.end()) {
      column_.push_back(p.wire);
      return x_;
    }
    const X at = x_ + step_;
    x_ += step_;
    column_.assign(1, p.wire);
    return at;
  }

  // Where the wires end: the column after the last one in use.
  X end() const { return column_.empty() ? x_ : x_ + step_; }

 private:
  X x_;
  X step_;
  std::vector<Wire> column_;
};

}  // namespace zemble::drawing_detail
