#include "maxplus.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace zemble::maxplus {

Num::Num(const mpz_class& v) {
  const std::size_t bits = mpz_sizeinbase(v.get_mpz_t(), 2);
  // The magnitude in two 64-bit words, low first; -2^127 is the one value of
  // 128 bits that is left to the big form.
  if (bits > 127) {
    big_ = std::make_unique<mpz_class>(v);
    return;
  }
  std::uint64_t words[2] = {0, 0};
  mpz_export(words, nullptr, -1, sizeof words[0], 0, 0, v.get_mpz_t());
  const UWide magnitude = static_cast<UWide>(words[1]) << 64 | words[0];
  set(sgn(v) < 0 ? -static_cast<Wide>(magnitude) : static_cast<Wide>(magnitude));
}

mpz_class Num::mpz() const {
  if (big_) return *big_;
  const Wide v = get();
  const UWide magnitude = v < 0 ? -static_cast<UWide>(v) : static_cast<UWide>(v);
  const std::uint64_t words[2] = {static_cast<std::uint64_t>(magnitude),
                                  static_cast<std::uint64_t>(magnitude >> 64)};
  mpz_class out;
  mpz_import(out.get_mpz_t(), 2, -1, sizeof words[0], 0, 0, words);
  if (v < 0) out = -out;
  return out;
}

Num Num::big_sum(const Num& a, const Num& b) {
  mpz_class sum;
  std::int64_t w = 0;
  if (a.big_ && b.big_)
    mpz_add(sum.get_mpz_t(), a.big_->get_mpz_t(), b.big_->get_mpz_t());
  else if (a.big_ && b.word(w))
    sum = *a.big_ + static_cast<long>(w);
  else if (b.big_ && a.word(w))
    sum = *b.big_ + static_cast<long>(w);
  else
    sum = a.mpz() + b.mpz();
  if (mpz_sizeinbase(sum.get_mpz_t(), 2) <= 127) return Num(sum);
  Num out;
  out.big_ = std::make_unique<mpz_class>(std::move(sum));
  return out;
}

SharedRow::SharedRow(std::size_t capacity) {
  void* p = ::operator new(sizeof(Block) + capacity * sizeof(Entry));
  block_ = new (p) Block{1, 0};
  data_ = entries(block_);
}

void SharedRow::free(Block* b) noexcept {
  Entry* e = entries(b);
  for (std::size_t i = 0; i < b->used; ++i) e[i].~Entry();
  b->~Block();
  ::operator delete(b);
}

namespace {

std::vector<std::vector<Entry>>& spare_arrays() {
  // Room for every spare array from the start, so that recycling never
  // allocates.
  thread_local std::vector<std::vector<Entry>> spare = [] {
    std::vector<std::vector<Entry>> v;
    v.reserve(8);
    return v;
  }();
  return spare;
}

}  // namespace

std::vector<Entry> Summary::recycled() {
  auto& spare = spare_arrays();
  if (spare.empty()) return {};
  std::vector<Entry> out = std::move(spare.back());
  spare.pop_back();
  return out;
}

void Summary::recycle(std::vector<Entry> entries) noexcept {
  // Only arrays of moderate size are kept, so that what a thread keeps once
  // its depths are done stays small (8 arrays of at most 2^16 entries).
  constexpr std::size_t largest_kept = std::size_t{1} << 16;
  if (entries.capacity() == 0 || entries.capacity() > largest_kept) return;
  auto& spare = spare_arrays();
  if (spare.size() >= spare.capacity()) return;
  entries.clear();
  spare.push_back(std::move(entries));
}

void Summary::set_row(std::size_t r, RowView v, const Num& shift) {
  const std::size_t from = open();
  entries_.insert(entries_.end(), v.begin(), v.end());
  if (!(shift == 0))
    for (std::size_t i = from; i < entries_.size(); ++i)
      entries_[i].second = entries_[i].second + shift;
  close(r, from);
}

Row unit(std::uint32_t column) { return Row{{column, Num(0)}}; }

void Accumulator::grow(std::uint32_t column) {
  const std::size_t n = std::max<std::size_t>(column + 1, 2 * present_.size());
  present_.resize(n, 0);
  value_.resize(n);
}

Num& Accumulator::slot(std::uint32_t column, bool& fresh) {
  reach(column);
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

void Accumulator::add(RowView r, const Num& shift) {
  if (r.empty()) return;
  reach(r.back().first);  // the row is sorted: its last column is the largest
  Wide s = 0;
  const bool small = shift.fits(s);
  for (const auto& [c, v] : r) {
    const bool fresh = !present_[c];
    if (fresh) {
      present_[c] = 1;
      touched_.push_back(c);
    }
    Num& x = value_[c];
    // In machine integers while they fit.
    Wide a, sum, now;
    if (small && v.fits(a) && !__builtin_add_overflow(a, s, &sum)) {
      if (fresh || (x.fits(now) ? sum > now : x < Num::wide(sum))) x = Num::wide(sum);
    } else {
      Num t = v + shift;
      if (fresh || t > x) x = std::move(t);
    }
  }
}

template <class Emit>
void Accumulator::take_each(Emit&& emit) {
  if (touched_.size() >= present_.size() / 8) {
    // Most columns were touched (a row that gathers every wire, like the
    // longest path to anywhere): a scan in column order beats a sort.
    for (std::uint32_t c = 0; c < present_.size(); ++c)
      if (present_[c]) {
        emit(c, std::move(value_[c]));
        present_[c] = 0;
      }
  } else {
    std::sort(touched_.begin(), touched_.end());
    for (std::uint32_t c : touched_) {
      emit(c, std::move(value_[c]));
      present_[c] = 0;
    }
  }
  touched_.clear();
}

void Accumulator::take_into(std::vector<Entry>& out) {
  out.reserve(out.size() + touched_.size());
  take_each([&](std::uint32_t c, Num&& v) { out.emplace_back(c, std::move(v)); });
}

SharedRow Accumulator::take_row() {
  SharedRow out(touched_.size());
  take_each([&](std::uint32_t c, Num&& v) { out.push(c, std::move(v)); });
  return out;
}

bool row_max(RowView a, Num& out) {
  if (a.empty()) return false;
  out = a.front().second;
  for (const auto& [c, v] : a)
    if (v > out) out = v;
  return true;
}

Fn constant_fn(const Num& offset) {
  // The one row of every constant: static, shared by all threads.
  static const Row source = unit(anywhere);
  return Fn{offset, SharedRow::of_static(source)};
}

Fn join_fns(std::span<const Fn* const> fns, unsigned weight, Accumulator& acc) {
  if (fns.empty()) return constant_fn(static_cast<long>(weight));
  // Wires that a gate left at one layer share their row: a gate on them
  // only moves the offset.
  const bool shared = std::all_of(
      fns.begin(), fns.end(), [&](const Fn* f) { return f->row.same(fns.front()->row); });
  if (shared) {
    Num top = fns.front()->offset;
    for (const Fn* f : fns)
      if (f->offset > top) top = f->offset;
    return Fn{top + static_cast<long>(weight), fns.front()->row};
  }
  if (fns.size() > few_sources) {
    for (const Fn* f : fns)
      if (*f) acc.add(f->row.view(), f->offset);
    return Fn{static_cast<long>(weight), acc.take_row()};
  }
  std::array<Shifted, few_sources> sources;
  std::size_t room = 0;
  for (std::size_t i = 0; i < fns.size(); ++i) {
    sources[i] = Shifted::of(fns[i]->row.view(), &fns[i]->offset);
    room += fns[i]->row.view().size();
  }
  SharedRow row(room);
  merge(std::span(sources.data(), fns.size()),
        [&](std::uint32_t c, Num&& v) { row.push(c, std::move(v)); });
  return Fn{static_cast<long>(weight), std::move(row)};
}

Summary identity(std::uint32_t n) {
  Summary s;
  s.inputs = s.outputs = n;
  s.resize(n + first);
  s.entries().reserve(n + 1);
  for (std::uint32_t r = control; r < n + first; ++r) {
    const std::size_t from = s.open();
    s.entries().emplace_back(r, Num(0));
    s.close(r, from);
  }
  return s;
}

Summary transpose(const Summary& s) {
  Summary t;
  t.inputs = s.outputs;
  t.outputs = s.inputs;
  t.control_touched = s.control_touched;
  const std::size_t n = s.inputs + first;
  // Counting sort by column: the rows of t are laid out in order, then filled
  // by visiting the rows of s in ascending order, so each row of t is sorted.
  std::vector<std::size_t> at(n + 1, 0);
  for (std::size_t r = 0; r < s.size(); ++r)
    for (const auto& [c, v] : s.row(r)) ++at[c + 1];
  for (std::size_t c = 0; c < n; ++c) at[c + 1] += at[c];
  t.resize(n);
  t.entries().resize(at[n]);
  std::vector<std::size_t> next(at.begin(), at.end() - 1);
  for (std::uint32_t r = 0; r < s.size(); ++r)
    for (const auto& [c, v] : s.row(r)) t.entries()[next[c]++] = Entry{r, v};
  for (std::size_t c = 0; c < n; ++c) t.set_range(c, at[c], at[c + 1]);
  return t;
}

namespace {

// What the entry (c, v) of a later row reads from the first summary a: the
// row a gives for column c (the constant 0 for the column anywhere), or
// nothing for a column a does not have.
std::optional<RowView> source_row(const Summary& a, std::uint32_t c) {
  static const Row constant = unit(anywhere);
  if (c == anywhere) return RowView(constant);
  if (c < a.size()) return a.row(c);
  return std::nullopt;
}

// The row r (a row of the second summary) applied after the first summary a,
// added to what the accumulator already holds, appended to `out`: for each
// entry (c, v), v plus what a gives for column c.
void after_accumulated(RowView r, const Summary& a, Accumulator& acc,
                       std::vector<Entry>& out) {
  for (const auto& [c, v] : r) {
    if (c == anywhere) {
      acc.add(anywhere, v);
    } else if (c < a.size()) {
      acc.add(a.row(c), v);
    }
  }
  acc.take_into(out);
}

// The row r (a row of the second summary) applied after the first summary a,
// appended to `out`: for each entry (c, v), v plus what a gives for column c.
// A row of a few entries, the common case of bodies that touch few wires at
// a time, merges its few source rows in one pass.
void after(RowView r, const Summary& a, Accumulator& acc, std::vector<Entry>& out) {
  if (r.size() > few_sources) return after_accumulated(r, a, acc, out);
  std::array<Shifted, few_sources> sources;
  std::size_t k = 0;
  for (const auto& [c, v] : r)
    if (const auto x = source_row(a, c)) sources[k++] = Shifted::of(*x, &v);
  merge(std::span(sources.data(), k),
        [&](std::uint32_t c, Num&& v) { out.emplace_back(c, std::move(v)); });
}

}  // namespace

Summary compose(const Summary& a, const Summary& b, Accumulator& acc) {
  Summary out;
  out.inputs = a.inputs;
  out.outputs = b.outputs;
  out.control_touched = a.control_touched || b.control_touched;
  out.resize(b.size());
  out.entries().reserve(a.open() + b.open());
  for (std::uint32_t r = control; r < b.size(); ++r) {
    const std::size_t from = out.open();
    after(b.row(r), a, acc, out.entries());
    out.close(r, from);
  }
  // The longest path to anywhere: inside a, or through b.
  acc.add(a.row(anywhere), 0);
  const std::size_t from = out.open();
  after_accumulated(b.row(anywhere), a, acc, out.entries());
  out.close(anywhere, from);
  return out;
}

namespace {

// b - a, exact.
Num difference(const Num& a, const Num& b) {
  Wide x, y, d;
  if (a.fits(x) && b.fits(y) && !__builtin_sub_overflow(y, x, &d)) return Num::wide(d);
  return Num(mpz_class(b.mpz() - a.mpz()));
}

// k times d, exact.
Num times(const Num& d, const mpz_class& k) {
  Wide x, p;
  if (d.fits(x) && mpz_fits_slong_p(k.get_mpz_t()) &&
      !__builtin_mul_overflow(x, static_cast<Wide>(k.get_si()), &p))
    return Num::wide(p);
  return Num(mpz_class(d.mpz() * k));
}

// How a power of a summary grows from one to another: row i of the second
// is row i of the first with shift[i] added to each entry (the same
// columns), an empty row having shift 0. The row to anywhere may grow
// otherwise (its entries at rates of their own): then `anywhere` is false
// and shift[anywhere] means nothing.
struct Growth {
  std::vector<Num> shift;
  bool anywhere = true;
};

// a, unless b differs from it on the rows of the outputs and the control
// line; the row to anywhere counts as a shift only if it is one in both.
std::optional<Growth> agreed(Growth a, const Growth& b) {
  if (!std::equal(a.shift.begin() + control, a.shift.end(), b.shift.begin() + control,
                  b.shift.end()))
    return std::nullopt;
  a.anywhere = a.anywhere && b.anywhere && a.shift[anywhere] == b.shift[anywhere];
  return a;
}

// The growth from a to b; nullopt if a row of an output or of the control
// line is not a shift.
std::optional<Growth> growth(const Summary& a, const Summary& b) {
  if (a.size() != b.size() || a.control_touched != b.control_touched) return std::nullopt;
  Growth g;
  g.shift.resize(a.size());
  for (std::size_t r = 0; r < a.size(); ++r) {
    const RowView x = a.row(r);
    const RowView y = b.row(r);
    bool shifted = x.size() == y.size();
    if (shifted && !x.empty()) {
      g.shift[r] = difference(x[0].second, y[0].second);
      // In machine integers while they fit.
      Wide d = 0, u = 0, v = 0, sum = 0;
      bool small = g.shift[r].fits(d);
      for (std::size_t i = 0; i < x.size() && shifted; ++i) {
        small = small && x[i].second.fits(u) && y[i].second.fits(v) &&
                !__builtin_add_overflow(u, d, &sum);
        shifted = x[i].first == y[i].first &&
                  (small ? sum == v : x[i].second + g.shift[r] == y[i].second);
      }
    }
    if (shifted) continue;
    if (r != anywhere) return std::nullopt;
    g.anywhere = false;
  }
  return g;
}

// The growth over m repetitions as one per repetition, if each shift is a
// nonnegative multiple of m (but the row to anywhere, which then grows
// otherwise).
std::optional<Growth> per_repetition(Growth g, const mpz_class& m) {
  const long small_m = mpz_fits_slong_p(m.get_mpz_t()) ? m.get_si() : 0;
  for (std::size_t r = 0; r < g.shift.size(); ++r) {
    if (r == anywhere && !g.anywhere) continue;
    Wide t;
    bool whole;
    if (small_m == 1) {
      whole = !(g.shift[r] < 0);
    } else if (small_m > 0 && g.shift[r].fits(t)) {
      whole = t >= 0 && t % small_m == 0;
      if (whole) g.shift[r] = Num::wide(t / small_m);
    } else {
      const mpz_class x = g.shift[r].mpz();
      whole = sgn(x) >= 0 && mpz_divisible_p(x.get_mpz_t(), m.get_mpz_t());
      if (whole) g.shift[r] = Num(mpz_class(x / m));
    }
    if (whole) {
      continue;
    } else if (r == anywhere) {
      g.anywhere = false;
    } else {
      return std::nullopt;
    }
  }
  return g;
}

// s^r from b = s^m once the repetitions from m on grow by d each (see
// power), r > m: each row moved by (r - m) d. A row to anywhere that grows
// otherwise is the longest path that ends before repetition m (b's), or in
// repetition j + 1 for some j in [m, r): s's own applied after
// s^j = b + (j - m) d, the longest for the last j since no shift is
// negative.
Summary steady(const Summary& s, Summary b, const Growth& d, const mpz_class& m,
               const mpz_class& r, Accumulator& acc) {
  if (!d.anywhere) {
    const mpz_class last = r - 1 - m;
    for (const auto& [c, v] : s.row(anywhere)) {
      if (c == anywhere)
        acc.add(anywhere, v);
      else if (c < b.size())
        acc.add(b.row(c), v + times(d.shift[c], last));
    }
    acc.add(b.row(anywhere), 0);
    const std::size_t from = b.open();
    acc.take_into(b.entries());
    b.close(anywhere, from);
  }
  // Rows with the same shift are common (all of them, often): one product.
  const mpz_class more = r - m;
  const Num* prior = nullptr;
  Num moved;
  for (std::size_t i = d.anywhere ? anywhere : control; i < b.size(); ++i) {
    if (!prior || !(*prior == d.shift[i])) {
      moved = times(d.shift[i], more);
      prior = &d.shift[i];
    }
    if (!(moved == 0))
      for (auto& [c, v] : b.row(i)) v = v + moved;
  }
  return b;
}

}  // namespace

Summary power(const Summary& s, const mpz_class& r) {
  if (r == 0) return identity(s.inputs);
  // Squares from the lowest bit up; the first set bit starts the result
  // instead of a product with the identity.
  //
  // Repetition soon settles into a steady rhythm: from some power m on, each
  // further repetition adds a constant of its own to each row (wires the body
  // leaves alone add 0, busier wires more). Once s^(2m) = s^m + m d row by
  // row, and s^(m+1) = s^m + d confirms it, every higher power follows,
  // s^k = s^m + (k - m) d, so the squaring stops there: a wide body repeated
  // many times costs a few products instead of two per bit.
  //
  // Why: write s^(k+1) as s followed by s^k. Each row of an output (or of
  // the control line) of it is that row of s^k applied after s, which
  // commutes with adding a constant to the row: s^(m+j) = s^m + j d gives
  // s^(m+j+1) = s^(m+1) + j d = s^m + (j+1) d. The row to anywhere, A(k), is
  // the larger of s's own, A(1), and A(k) applied after s, L(A(k)); it never
  // decreases with k (a path in k repetitions is one in k + 1). With shift 0
  // the next row is the same; with a positive shift, A(m+j+1) = A(m+j) + d
  // > A(1) wherever A(1) has an entry, so that L(A(m+j)) is the larger there
  // and A(m+j+2) = L(A(m+j+1)) = L(A(m+j)) + d = A(m+j+1) + d.
  Accumulator acc;
  std::optional<Summary> result;
  Summary base = s;  // s^m
  mpz_class m = 1;
  mpz_class n = r;
  while (true) {
    if (mpz_odd_p(n.get_mpz_t())) result = result ? compose(*result, base, acc) : base;
    n >>= 1;
    if (n == 0) break;
    Summary next = compose(base, base, acc);
    if (auto twice = growth(base, next)) {
      if (const auto d = per_repetition(std::move(*twice), m)) {
        // With m = 1 the one more repetition is the square just made.
        const auto once = m == 1 ? d : growth(base, compose(s, base, acc));
        // r >= 2m here, so r is past the power that set the rhythm.
        if (const auto g = once ? agreed(*d, *once) : std::nullopt)
          return steady(s, std::move(base), *g, m, r, acc);
      }
    }
    base = std::move(next);
    m *= 2;
  }
  return std::move(*result);
}

}  // namespace zemble::maxplus
