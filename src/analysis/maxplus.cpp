#include "maxplus.hpp"

#include <algorithm>
#include <optional>

namespace zemble::maxplus {

Num Num::big_sum(const Num& a, const Num& b) {
  mpz_class sum;
  if (a.big_ && b.big_)
    mpz_add(sum.get_mpz_t(), a.big_->get_mpz_t(), b.big_->get_mpz_t());
  else if (a.big_)
    sum = *a.big_ + b.small_;
  else if (b.big_)
    sum = *b.big_ + a.small_;
  else
    sum = mpz_class(a.small_) + b.small_;
  Num out;
  if (sum.fits_slong_p())
    out.small_ = sum.get_si();
  else
    out.big_ = std::make_unique<mpz_class>(std::move(sum));
  return out;
}

Row shifted(const Row& a, const Num& shift) {
  Row out = a;
  if (!(shift == 0))
    for (auto& [c, v] : out) v = v + shift;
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

Row unit(std::uint32_t column) { return Row{{column, Num(0)}}; }

Num& Accumulator::slot(std::uint32_t column, bool& fresh) {
  if (column >= present_.size()) {
    const std::size_t n = std::max<std::size_t>(column + 1, 2 * present_.size());
    present_.resize(n, 0);
    value_.resize(n);
  }
  fresh = !present_[column];
  if (fresh) {
    present_[column] = 1;
    touched_.push_back(column);
  }
  return value_[column];
}

void Accumulator::add(std::uint32_t column, const Num& v) {
  bool fresh;
  Num& x = slot(column, fresh);
  if (fresh || v > x) x = v;
}

void Accumulator::add(const Row& r, const Num& shift) {
  for (const auto& [c, v] : r) {
    bool fresh;
    Num& x = slot(c, fresh);
    Num sum = v + shift;
    if (fresh || sum > x) x = std::move(sum);
  }
}

Row Accumulator::take() {
  std::sort(touched_.begin(), touched_.end());
  Row out;
  out.reserve(touched_.size());
  for (std::uint32_t c : touched_) {
    out.emplace_back(c, value_[c]);
    present_[c] = 0;
  }
  touched_.clear();
  return out;
}

bool row_max(const Row& a, Num& out) {
  if (a.empty()) return false;
  out = a.front().second;
  for (const auto& [c, v] : a)
    if (v > out) out = v;
  return true;
}

Fn unit_fn(std::uint32_t column, const Num& offset) {
  // The constant 0 is the start of every gate that only creates wires:
  // shared rather than allocated each time.
  static const auto source = std::make_shared<const Row>(unit(anywhere));
  return Fn{offset,
            column == anywhere ? source : std::make_shared<const Row>(unit(column))};
}

Fn join_fns(const std::vector<const Fn*>& fns, unsigned weight, Accumulator& acc) {
  if (fns.empty()) return unit_fn(anywhere, static_cast<long>(weight));
  // Wires that a gate left at one layer share their row: a gate on them
  // only moves the offset.
  const bool shared = std::all_of(
      fns.begin(), fns.end(), [&](const Fn* f) { return f->row == fns.front()->row; });
  if (shared) {
    Num top = fns.front()->offset;
    for (const Fn* f : fns)
      if (f->offset > top) top = f->offset;
    return Fn{top + static_cast<long>(weight), fns.front()->row};
  }
  for (const Fn* f : fns)
    if (*f) acc.add(*f->row, f->offset);
  return Fn{static_cast<long>(weight), std::make_shared<const Row>(acc.take())};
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
Row after(const Row& r, const Summary& a, Accumulator& acc) {
  for (const auto& [c, v] : r) {
    if (c == anywhere) {
      acc.add(anywhere, v);
    } else if (c < a.rows.size()) {
      acc.add(a.rows[c], v);
    }
  }
  return acc.take();
}

}  // namespace

Summary compose(const Summary& a, const Summary& b) {
  Summary out;
  out.inputs = a.inputs;
  out.outputs = b.outputs;
  out.control_touched = a.control_touched || b.control_touched;
  out.rows.resize(b.rows.size());
  Accumulator acc;
  for (std::uint32_t r = control; r < b.rows.size(); ++r)
    out.rows[r] = after(b.rows[r], a, acc);
  acc.add(a.rows[anywhere], 0);
  out.rows[anywhere] = after(b.rows[anywhere], a, acc);
  return out;
}

Summary power(const Summary& s, const mpz_class& r) {
  if (r == 0) return identity(s.inputs);
  // Squares from the lowest bit up; the first set bit starts the result
  // instead of a product with the identity.
  std::optional<Summary> result;
  Summary base = s;
  mpz_class n = r;
  while (true) {
    if (mpz_odd_p(n.get_mpz_t())) result = result ? compose(*result, base) : base;
    n >>= 1;
    if (n == 0) break;
    base = compose(base, base);
  }
  return std::move(*result);
}

}  // namespace zemble::maxplus
