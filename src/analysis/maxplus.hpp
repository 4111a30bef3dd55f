// Max-plus arithmetic on exact integers for the depth of circuits: sums along a
// path, maxima across paths, minus infinity for no path at all.
//
// A summary of a circuit maps the layers at which its input wires become
// free to the layers at which its output wires do: one row per output, each
// the longest path to that output from each input (a sparse row, columns
// missing from it are minus infinity). Two more rows and columns complete
// it: index 0 stands, as a column, for the constant 0 (paths that start
// inside the circuit), and, as a row, for the longest path to anywhere in it;
// index 1 is the control line, the wires of the controls that a call adds to
// every gate it reaches. Inputs and outputs follow from index 2 on. With this
// layout the summary of the inverse circuit is the transpose.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <climits>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace zemble::maxplus {

// A 128-bit machine integer (a GCC extension).
__extension__ using Wide = __int128;
__extension__ using UWide = unsigned __int128;

// A path length: a 128-bit machine integer while it fits, a GMP integer beyond
// (only then allocated), so that the common summaries cost no allocation per
// entry. 128 bits hold the lengths of bodies repeated beyond 2^64 layers, as
// deep hierarchies of repeated calls give.
class Num {
 public:
  Num() = default;
  Num(long v) { set(v); }  // NOLINT: plain numbers convert
  explicit Num(const mpz_class& v);
  Num(const Num& o)
      : lo_(o.lo_), hi_(o.hi_), big_(o.big_ ? std::make_unique<mpz_class>(*o.big_) : nullptr) {}
  Num(Num&&) noexcept = default;
  Num& operator=(const Num& o) {
    if (this != &o) *this = Num(o);
    return *this;
  }
  Num& operator=(Num&&) noexcept = default;

  mpz_class mpz() const;
  // The value when it is a machine integer of 64 bits.
  bool word(std::int64_t& out) const {
    // A 64-bit value is its low word, the high word its sign.
    const auto low = static_cast<std::int64_t>(lo_);
    if (big_ || hi_ != (low < 0 ? -1 : 0)) return false;
    out = low;
    return true;
  }

  // The value while it fits 128 bits (not a GMP integer).
  bool fits(Wide& out) const {
    if (big_) return false;
    out = get();
    return true;
  }
  static Num wide(Wide v) {
    Num n;
    n.set(v);
    return n;
  }

  friend Num operator+(const Num& a, const Num& b) {
    Wide r;
    if (!a.big_ && !b.big_ && !__builtin_add_overflow(a.get(), b.get(), &r)) return wide(r);
    return big_sum(a, b);
  }
  friend bool operator==(const Num& a, const Num& b) { return compare(a, b) == 0; }
  friend bool operator<(const Num& a, const Num& b) { return compare(a, b) < 0; }
  friend bool operator>(const Num& a, const Num& b) { return compare(a, b) > 0; }

 private:
  Wide get() const { return static_cast<Wide>(static_cast<UWide>(hi_) << 64 | lo_); }
  void set(Wide v) {
    lo_ = static_cast<std::uint64_t>(v);
    hi_ = static_cast<std::int64_t>(v >> 64);
  }
  static int compare(const Num& a, const Num& b) {
    if (!a.big_ && !b.big_) {
      if (a.hi_ != b.hi_) return a.hi_ < b.hi_ ? -1 : 1;
      return (a.lo_ > b.lo_) - (a.lo_ < b.lo_);
    }
    // A big value lies beyond every small one, on the side of its sign.
    if (!a.big_) return -sgn(*b.big_);
    if (!b.big_) return sgn(*a.big_);
    return cmp(*a.big_, *b.big_);
  }
  static Num big_sum(const Num& a, const Num& b);

  // The value while it fits 128 bits, in two words (so that a Num takes 24
  // bytes, not the 32 that a 128-bit member's alignment would give).
  std::uint64_t lo_ = 0;
  std::int64_t hi_ = 0;
  std::unique_ptr<mpz_class> big_;  // set only when the value does not fit 128 bits
};

inline constexpr std::uint32_t anywhere = 0;  // as a row; the constant 0 as a column
inline constexpr std::uint32_t control = 1;
inline constexpr std::uint32_t first = 2;

// Entries sorted by column; a column not present is minus infinity.
using Entry = std::pair<std::uint32_t, Num>;
using Row = std::vector<Entry>;
using RowView = std::span<const Entry>;

// The row {column: 0}.
Row unit(std::uint32_t column);

// A row that the wires of a body share while its summary is made: the
// entries in one block with a count of the rows that hold it (not atomic: a
// summary is made by one thread), one allocation per row, or one for many
// rows made together (the inputs' at the start). A row without a block is of
// static storage.
class SharedRow {
 public:
  SharedRow() = default;
  // An empty row with room for `capacity` entries, filled by push.
  explicit SharedRow(std::size_t capacity);
  // A row of static storage.
  static SharedRow of_static(RowView r) {
    SharedRow out;
    out.data_ = r.data();
    out.size_ = r.size();
    return out;
  }
  SharedRow(const SharedRow& o) noexcept : block_(o.block_), data_(o.data_), size_(o.size_) {
    if (block_) ++block_->holders;
  }
  SharedRow(SharedRow&& o) noexcept { swap(o); }
  SharedRow& operator=(SharedRow o) noexcept {
    swap(o);
    return *this;
  }
  ~SharedRow() {
    if (block_ && --block_->holders == 0) free(block_);
  }

  explicit operator bool() const { return data_ != nullptr; }
  RowView view() const { return {data_, size_}; }
  bool same(const SharedRow& o) const { return data_ == o.data_ && size_ == o.size_; }

  // Appends an entry to a row made by the constructor (within its room).
  void push(std::uint32_t column, Num v) {
    new (entries(block_) + block_->used) Entry(column, std::move(v));
    size_ = ++block_->used;
  }
  // The row of `size` entries from `from` of this one, in the same block.
  SharedRow part(std::size_t from, std::size_t size) const {
    SharedRow out(*this);
    out.data_ += from;
    out.size_ = size;
    return out;
  }

 private:
  struct Block {
    std::size_t holders;
    std::size_t used;
  };
  static Entry* entries(Block* b) {
    return reinterpret_cast<Entry*>(reinterpret_cast<char*>(b) + sizeof(Block));
  }
  static void free(Block* b) noexcept;
  void swap(SharedRow& o) noexcept {
    std::swap(block_, o.block_);
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
  }

  Block* block_ = nullptr;
  const Entry* data_ = nullptr;
  std::size_t size_ = 0;
};

// A row moved by a constant, as a source of merge; no shift is 0. Arrays
// of them are left unset until filled (so no initializer here).
struct Shifted {
  const Entry* at;  // the entries from here to `end`
  const Entry* end;
  const Num* shift;
  static Shifted of(RowView r, const Num* shift) {
    return Shifted{r.data(), r.data() + r.size(), shift};
  }
  bool empty() const { return at == end; }
};
// The most sources that merge takes.
inline constexpr std::size_t few_sources = 8;

// The maximum of a few shifted rows (at most few_sources), column by column,
// each entry given to emit(column, value) in column order: one pass over the
// rows, without the scatter and sort of the accumulator below. Bodies that
// touch few wires at a time join few rows at a time.
template <class Emit>
void merge(std::span<const Shifted> sources, Emit&& emit) {
  // A few entries in machine integers (the common case) are gathered in
  // column order as they come, then the largest of each column kept.
  struct Cell {
    std::uint32_t column;
    Wide value;
  };
  constexpr std::size_t room = 32;
  std::array<Cell, room> cells;
  std::size_t n = 0;
  bool small = true;
  for (std::size_t k = 0; k < sources.size() && small; ++k) {
    const Shifted& src = sources[k];
    Wide b = 0;
    small = n + static_cast<std::size_t>(src.end - src.at) <= room &&
            (!src.shift || src.shift->fits(b));
    for (const Entry* e = src.at; e != src.end && small; ++e) {
      Wide a = 0, x = 0;
      small = e->second.fits(a) && !__builtin_add_overflow(a, b, &x);
      std::size_t i = n++;
      for (; i > 0 && cells[i - 1].column > e->first; --i) cells[i] = cells[i - 1];
      cells[i] = Cell{e->first, x};
    }
  }
  if (small) {
    for (std::size_t i = 0; i < n;) {
      const std::uint32_t column = cells[i].column;
      Wide top = cells[i].value;
      for (++i; i < n && cells[i].column == column; ++i) top = std::max(top, cells[i].value);
      emit(column, Num::wide(top));
    }
    return;
  }

  // Otherwise (exact numbers beyond 128 bits, or more entries) the rows are
  // walked together, column by column.
  std::array<Shifted, few_sources> heads;
  std::size_t k = 0;
  for (const Shifted& s : sources)
    if (!s.empty()) heads[k++] = s;
  while (k > 0) {
    std::uint32_t column = heads[0].at->first;
    for (std::size_t i = 1; i < k; ++i) column = std::min(column, heads[i].at->first);
    Num best;
    bool any = false;
    // A source at its end gives its place to the last one.
    for (std::size_t i = 0; i < k;) {
      Shifted& h = heads[i];
      if (h.at->first != column) {
        ++i;
        continue;
      }
      Num x = h.shift ? h.at->second + *h.shift : h.at->second;
      if (!any || best < x) best = std::move(x);
      any = true;
      if (++h.at == h.end)
        h = heads[--k];
      else
        ++i;
    }
    emit(column, std::move(best));
  }
}

// The maximum of many shifted rows, column by column, in time linear in the
// entries added (joining them two at a time would copy the growing result
// once per row). Keeps its storage between uses.
class Accumulator {
 public:
  // Adds the entry (column, v).
  void add(std::uint32_t column, const Num& v);
  // Adds shift + r, entry by entry.
  void add(RowView r, const Num& shift);
  bool empty() const { return touched_.empty(); }
  // The maximum of what was added since the last take, sorted by column,
  // appended to `out`.
  void take_into(std::vector<Entry>& out);
  // The same, as a row of its own.
  SharedRow take_row();

 private:
  // Room for the column.
  void reach(std::uint32_t column) {
    if (column >= present_.size()) grow(column);
  }
  void grow(std::uint32_t column);
  Num& slot(std::uint32_t column, bool& fresh);
  // Gives each entry of the maximum to emit(column, value), in column order.
  template <class Emit>
  void take_each(Emit&& emit);

  std::vector<Num> value_;
  std::vector<char> present_;
  std::vector<std::uint32_t> touched_;
};
// The largest entry; minus infinity (nullopt-like: false) for an empty row.
bool row_max(RowView a, Num& out);

// A max-plus affine function of the inputs of the circuit being summarised:
// offset + row. Rows are shared between the wires that a gate leaves at the
// same layer; a function without a row is a wire that does not exist.
struct Fn {
  Num offset;
  SharedRow row;
  explicit operator bool() const { return static_cast<bool>(row); }
};

// The function offset + {anywhere: 0}, the constant `offset`.
Fn constant_fn(const Num& offset);
// The larger of the functions, plus `weight`; the constant 0 when there are
// none (a gate that only creates wires begins at layer 0).
Fn join_fns(std::span<const Fn* const> fns, unsigned weight, Accumulator& acc);

// The rows (outputs + first of them) are held in compressed form: every
// entry in one array, each row a range of it, so that a summary costs a few
// allocations rather than one per row. Rows may be filled in any order.
class Summary {
 public:
  // The arrays of summaries that are gone are kept for the next ones (a few
  // per thread): repeated squaring makes and drops summaries of the same
  // size, and the allocator would otherwise give their memory back to the
  // system and fault it in again each time.
  Summary() : entries_(recycled()) {}
  ~Summary() { recycle(std::move(entries_)); }
  Summary(const Summary& o)
      : inputs(o.inputs), outputs(o.outputs), control_touched(o.control_touched),
        entries_(recycled()), ranges_(o.ranges_) {
    entries_.assign(o.entries_.begin(), o.entries_.end());
  }
  Summary(Summary&&) noexcept = default;
  Summary& operator=(const Summary& o) {
    if (this != &o) *this = Summary(o);
    return *this;
  }
  Summary& operator=(Summary&& o) noexcept {
    std::swap(inputs, o.inputs);
    std::swap(outputs, o.outputs);
    std::swap(control_touched, o.control_touched);
    entries_.swap(o.entries_);
    ranges_.swap(o.ranges_);
    return *this;
  }

  std::uint32_t inputs = 0;
  std::uint32_t outputs = 0;
  bool control_touched = false;  // some gate occupies the control line

  // Makes `n` empty rows.
  void resize(std::size_t n) { ranges_.assign(n, {0, 0}); }
  std::size_t size() const { return ranges_.size(); }
  RowView row(std::size_t r) const {
    return {entries_.data() + ranges_[r].first, ranges_[r].second - ranges_[r].first};
  }
  std::span<Entry> row(std::size_t r) {
    return {entries_.data() + ranges_[r].first, ranges_[r].second - ranges_[r].first};
  }
  // Row r is what is appended to entries() from here until close(r, from).
  std::size_t open() const { return entries_.size(); }
  std::vector<Entry>& entries() { return entries_; }
  void close(std::size_t r, std::size_t from) { ranges_[r] = {from, entries_.size()}; }
  void set_range(std::size_t r, std::size_t from, std::size_t to) { ranges_[r] = {from, to}; }
  // Row r set to shift + v, entry by entry.
  void set_row(std::size_t r, RowView v, const Num& shift = 0);

 private:
  static std::vector<Entry> recycled();
  static void recycle(std::vector<Entry> entries) noexcept;

  std::vector<Entry> entries_;
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;  // [begin, end) per row
};

// The summary of a circuit with `n` wires that does nothing.
Summary identity(std::uint32_t n);
Summary transpose(const Summary& s);
// The summary of `a` followed by `b`, both on the same n wires (n inputs and
// n outputs, output i being the wire of input i); `acc` is kept between
// products.
Summary compose(const Summary& a, const Summary& b, Accumulator& acc);
// `s` repeated r times (r >= 0), by repeated squaring.
Summary power(const Summary& s, const mpz_class& r);

}  // namespace zemble::maxplus
