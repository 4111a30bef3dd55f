// Gate tallies held in machine words until they overflow, and compact count
// lists in key order.
#include <algorithm>

#include "zemble/analysis/gatecount.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

namespace {

// GMP's machine-word functions take an unsigned long.
static_assert(sizeof(unsigned long) == sizeof(std::uint64_t));

// The static_assert above guarantees the cast to unsigned long keeps all 64 bits.
mpz_class mpz_of(std::uint64_t n) { return mpz_class(static_cast<unsigned long>(n)); }

}  // namespace

// mpz_fits_ulong_p is false for negative values and for values of 2^64 or more; only those are
// kept as a heap copy in big_.
GateTally::GateTally(const mpz_class& n) {
  if (mpz_fits_ulong_p(n.get_mpz_t())) {
    small_ = mpz_get_ui(n.get_mpz_t());
  } else {
    big_ = std::make_unique<mpz_class>(n);
  }
}

// big_ is deep-copied, so two tallies never share one exact number.
GateTally::GateTally(const GateTally& other)
    : small_(other.small_),
      big_(other.big_ ? std::make_unique<mpz_class>(*other.big_) : nullptr) {}

GateTally& GateTally::operator=(const GateTally& other) {
  // Assigns from a temporary copy, so the deep copy of big_ is made exactly as in the copy
  // constructor.
  if (this != &other) *this = GateTally(other);
  return *this;
}

// Once a tally has a big_ it stays exact; the word path is taken only while big_ is null.
GateTally& GateTally::operator+=(std::uint64_t n) {
  if (big_) {
    mpz_add_ui(big_->get_mpz_t(), big_->get_mpz_t(), n);
  } else if (__builtin_add_overflow(small_, n, &small_)) {
    // small_ holds the sum less 2^64.
    big_ = std::make_unique<mpz_class>(mpz_of(small_));
    // Restores the wrapped-away 2^64: small_ = 2^64 - 1 plus n = 2 wraps small_ to 1, and big_
    // becomes 1 + 2^64.
    mpz_setbit(big_->get_mpz_t(), 64);
  }
  return *this;
}

GateTally& GateTally::operator+=(const GateTally& n) {
  // A word-sized addend goes through the overflow-checked word addition above.
  if (!n.big_) return *this += n.small_;
  // Promotes this tally to exact form before adding an exact addend.
  if (!big_) big_ = std::make_unique<mpz_class>(mpz_of(small_));
  *big_ += *n.big_;
  return *this;
}

// Adds c * r. The word path is used only when c is a word and the product fits 64 bits; c = 2^40,
// r = 2^30 overflows and goes through mpz_addmul_ui instead.
void GateTally::add_product(const GateTally& c, std::uint64_t r) {
  std::uint64_t p = 0;
  if (!c.big_ && !__builtin_mul_overflow(c.small_, r, &p)) {
    *this += p;
    return;
  }
  if (!big_) big_ = std::make_unique<mpz_class>(mpz_of(small_));
  if (c.big_)
    mpz_addmul_ui(big_->get_mpz_t(), c.big_->get_mpz_t(), r);
  else
    mpz_addmul_ui(big_->get_mpz_t(), mpz_of(c.small_).get_mpz_t(), r);
}

void GateTally::add_product(const GateTally& c, const mpz_class& r) {
  // Besides c being a word, r must itself fit an unsigned long before the word product is tried.
  if (!c.big_ && mpz_fits_ulong_p(r.get_mpz_t())) {
    const std::uint64_t rs = mpz_get_ui(r.get_mpz_t());
    std::uint64_t p = 0;
    if (!__builtin_mul_overflow(c.small_, rs, &p)) {
      *this += p;
      return;
    }
  }
  if (!big_) big_ = std::make_unique<mpz_class>(mpz_of(small_));
  if (c.big_)
    mpz_addmul(big_->get_mpz_t(), c.big_->get_mpz_t(), r.get_mpz_t());
  else
    mpz_addmul(big_->get_mpz_t(), mpz_of(c.small_).get_mpz_t(), r.get_mpz_t());
}

mpz_class GateTally::value() const { return big_ ? *big_ : mpz_of(small_); }

std::string GateTally::text() const {
  return big_ ? int_text(*big_) : std::to_string(small_);
}

// Mixed forms compare through value(), which builds an exact number for the word side.
bool operator==(const GateTally& a, const GateTally& b) {
  if (!a.big_ && !b.big_) return a.small_ == b.small_;
  return a.value() == b.value();
}

std::strong_ordering operator<=>(const GateTally& a, const GateTally& b) {
  if (!a.big_ && !b.big_) return a.small_ <=> b.small_;
  // cmp gives only a sign, mapped here onto std::strong_ordering.
  const int c = cmp(a.value(), b.value());
  return c < 0 ? std::strong_ordering::less
               : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// ---------------------------------------------------------------------------

GatecountList::GatecountList(const Gatecount& counts) {
  entries_.reserve(counts.size());
  // Entries follow the map's order; sort_keys is not needed to keep that order.
  for (const auto& [key, n] : counts) push_back(key, GateTally(n));
}

void GatecountList::push_back(const Gatetype& key, GateTally n) {
  if (const auto* g = std::get_if<GatetypeGate>(&key))
    push_gate(g->name, g->controls, std::move(n));
  else
    push_call(std::get<GatetypeSubroutine>(key), std::move(n));
}

void GatecountList::push_back(const AnnGatetype& key, GateTally n) {
  if (const auto* g = std::get_if<AnnGatetypeGate>(&key))
    push_gate(g->name, g->controls, std::move(n));
  else
    push_call(std::get<GatetypeSubroutine>(unannotate_gatetype(key)), std::move(n));
}

void GatecountList::push_gate(std::string_view name, ControlCounts controls, GateTally n) {
  Entry e;
  e.count = std::move(n);
  // name_at is the offset of the name in names_, which holds all gate names back to back; for a
  // call, name_at indexes calls_ instead.
  e.name_at = names_.size();
  e.name_size = static_cast<std::uint32_t>(name.size());
  e.controls = controls;
  names_ += name;
  entries_.push_back(std::move(e));
}

void GatecountList::push_call(GatetypeSubroutine key, GateTally n) {
  Entry e;
  e.count = std::move(n);
  e.call = true;
  e.name_at = calls_.size();
  calls_.push_back(std::move(key));
  entries_.push_back(std::move(e));
}

// Order: all gates before all calls, calls by their key, gates by name and then by control counts.
bool GatecountList::less(const Entry& a, const Entry& b) const {
  if (a.call != b.call) return b.call;  // gates before calls
  if (a.call) return calls_[a.name_at] < calls_[b.name_at];
  if (const int c = name(a).compare(name(b)); c != 0) return c < 0;
  return a.controls < b.controls;
}

void GatecountList::sort_keys() {
  std::sort(entries_.begin(), entries_.end(),
            [&](const Entry& a, const Entry& b) { return less(a, b); });
  // After the sort, equal keys are adjacent; n counts the entries kept, and each run is folded
  // into its first entry. A, A, B with counts 1, 2, 5 gives A 3 and B 5, with n = 2.
  std::size_t n = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Since entries are sorted, "not less than the previous kept entry" means equal to it.
    if (n > 0 && !less(entries_[n - 1], entries_[i]))
      entries_[n - 1].count += entries_[i].count;
    else if (n++ != i)
      entries_[n - 1] = std::move(entries_[i]);
  }
  // Drops the moved-from tail left by the merge.
  entries_.resize(n);
}

Gatetype GatecountList::key(std::size_t i) const {
  const Entry& e = entries_[i];
  if (e.call) return calls_[e.name_at];
  // Copies the name out of names_ into a fresh string.
  return GatetypeGate{std::string(name(e)), e.controls};
}

Gatecount GatecountList::gatecount() const {
  // Filled in key order, each entry placed at the end: no search per key.
  Gatecount out;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    out.emplace_hint(out.end(), key(i), count(i).value());
  return out;
}

}  // namespace zemble
