#include "maxplus.hpp"

#include <algorithm>

namespace zemble::maxplus {

Row shifted(const Row& a, const mpz_class& shift) {
  Row out = a;
  if (shift != 0)
    for (auto& [c, v] : out) v += shift;
  return out;
}

Row join(const Row& a, const Row& b) {
  Row out;
  out.reserve(a.size() + b.size());
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (i->first < j->first) {
      out.push_back(*i++);
    } else if (j->first < i->first) {
      out.push_back(*j++);
    } else {
      out.emplace_back(i->first, i->second < j->second ? j->second : i->second);
      ++i;
      ++j;
    }
  }
  out.insert(out.end(), i, a.end());
  out.insert(out.end(), j, b.end());
  return out;
}

Row unit(std::uint32_t column) { return Row{{column, mpz_class(0)}}; }

bool row_max(const Row& a, mpz_class& out) {
  if (a.empty()) return false;
  out = a.front().second;
  for (const auto& [c, v] : a)
    if (v > out) out = v;
  return true;
}

Fn unit_fn(std::uint32_t column, const mpz_class& offset) {
  // The constant 0 is the start of every gate that only creates wires:
  // shared rather than allocated each time.
  static const auto source = std::make_shared<const Row>(unit(anywhere));
  return Fn{offset,
            column == anywhere ? source : std::make_shared<const Row>(unit(column))};
}

Fn join_fns(const std::vector<const Fn*>& fns, unsigned weight) {
  if (fns.empty()) return unit_fn(anywhere, weight);
  // Wires that a gate left at one layer share their row: a gate on them
  // only moves the offset.
  const bool shared = std::all_of(
      fns.begin(), fns.end(), [&](const Fn* f) { return f->row == fns.front()->row; });
  if (shared) {
    mpz_class top = fns.front()->offset;
    for (const Fn* f : fns)
      if (f->offset > top) top = f->offset;
    return Fn{top + weight, fns.front()->row};
  }
  Row acc = materialize(*fns.front());
  for (std::size_t i = 1; i < fns.size(); ++i) acc = join(acc, materialize(*fns[i]));
  return Fn{weight, std::make_shared<const Row>(std::move(acc))};
}

Row materialize(const Fn& f) { return f ? shifted(*f.row, f.offset) : Row{}; }

Summary identity(std::uint32_t n) {
  Summary s;
  s.inputs = s.outputs = n;
  s.rows.resize(n + first);
  for (std::uint32_t r = control; r < n + first; ++r) s.rows[r] = unit(r);
  return s;
}

Summary transpose(const Summary& s) {
  Summary t;
  t.inputs = s.outputs;
  t.outputs = s.inputs;
  t.control_touched = s.control_touched;
  t.rows.resize(s.inputs + first);
  for (std::uint32_t r = 0; r < s.rows.size(); ++r)
    for (const auto& [c, v] : s.rows[r]) t.rows[c].emplace_back(r, v);
  // Rows were visited in ascending order, so each new row is sorted.
  return t;
}

namespace {

// The row r (a row of the second summary) applied after the first summary a:
// for each entry (c, v), v plus what a gives for column c.
Row after(const Row& r, const Summary& a) {
  Row acc;
  for (const auto& [c, v] : r) {
    if (c == anywhere) {
      acc = join(acc, Row{{anywhere, v}});
    } else if (c < a.rows.size()) {
      acc = join(acc, shifted(a.rows[c], v));
    }
  }
  return acc;
}

}  // namespace

Summary compose(const Summary& a, const Summary& b) {
  Summary out;
  out.inputs = a.inputs;
  out.outputs = b.outputs;
  out.control_touched = a.control_touched || b.control_touched;
  out.rows.resize(b.rows.size());
  for (std::uint32_t r = control; r < b.rows.size(); ++r)
    out.rows[r] = after(b.rows[r], a);
  out.rows[anywhere] = join(a.rows[anywhere], after(b.rows[anywhere], a));
  return out;
}

Summary power(const Summary& s, const mpz_class& r) {
  Summary result = identity(s.inputs);
  Summary base = s;
  mpz_class n = r;
  while (n > 0) {
    if (mpz_odd_p(n.get_mpz_t())) result = compose(result, base);
    n >>= 1;
    if (n > 0) base = compose(base, base);
  }
  return result;
}

}  // namespace zemble::maxplus
