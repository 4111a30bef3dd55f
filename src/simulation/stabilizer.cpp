#include "zemble/simulation/stabilizer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "zemble/core/text.hpp"

namespace zemble {

namespace {

// Bits of the operators of one word: destabilizers are the even operators,
// stabilizers the odd ones.
constexpr std::uint64_t stabilizer_bits = 0xAAAAAAAAAAAAAAAAull;
constexpr std::uint64_t destabilizer_bits = 0x5555555555555555ull;

std::size_t word_of(std::size_t row) { return row >> 6; }
std::uint64_t bit_of(std::size_t row) { return std::uint64_t{1} << (row & 63); }

// The first operator in `rows` (one bit per operator), or npos.
std::size_t first_row(const std::vector<std::uint64_t>& rows) {
  for (std::size_t w = 0; w < rows.size(); ++w)
    if (rows[w]) return w * 64 + static_cast<std::size_t>(std::countr_zero(rows[w]));
  return std::string::npos;
}

[[noreturn]] void fail(const std::string& what) {
  throw Error("stabilizer simulation: " + what);
}

}  // namespace

Tableau::Tableau(std::uint64_t seed) : rng_(seed) {}

void Tableau::check(QubitIndex q) const {
  if (q < 0 || static_cast<std::size_t>(q) >= n_ || !alive_[static_cast<std::size_t>(q)])
    fail("no qubit is alive at position " + int_text(q));
}

void Tableau::grow() {
  const std::size_t capacity = std::max<std::size_t>(32, 2 * capacity_);
  const std::size_t words = (2 * capacity + 63) / 64;
  std::vector<std::uint64_t> x(capacity * words, 0), z(capacity * words, 0);
  for (std::size_t q = 0; q < n_; ++q) {
    std::copy_n(xs(q), words_, &x[q * words]);
    std::copy_n(zs(q), words_, &z[q * words]);
  }
  x_ = std::move(x);
  z_ = std::move(z);
  r_.resize(words, 0);
  capacity_ = capacity;
  words_ = words;
}

QubitIndex Tableau::add_qubit(bool value) {
  QubitIndex q;
  if (!free_.empty()) {
    // A freed position holds |0> as a pair of its own.
    q = free_.back();
    free_.pop_back();
  } else {
    if (n_ == capacity_) grow();
    q = static_cast<QubitIndex>(n_++);
    const std::size_t k = static_cast<std::size_t>(q);
    xs(k)[word_of(2 * k)] |= bit_of(2 * k);
    zs(k)[word_of(2 * k + 1)] |= bit_of(2 * k + 1);
    alive_.push_back(false);
  }
  alive_[static_cast<std::size_t>(q)] = true;
  if (value) x(q);
  return q;
}

// The conjugation rules of the gates: each operator P becomes U P U^dagger.
// An operator's bits (x, z) with sign r stand for (-1)^r i^(xz) X^x Z^z.

void Tableau::h(QubitIndex q) {
  check(q);
  std::uint64_t *x = xs(q), *z = zs(q);
  for (std::size_t w = 0; w < words_; ++w) {
    r_[w] ^= x[w] & z[w];
    std::swap(x[w], z[w]);
  }
}

void Tableau::s(QubitIndex q) {
  check(q);
  std::uint64_t *x = xs(q), *z = zs(q);
  for (std::size_t w = 0; w < words_; ++w) {
    r_[w] ^= x[w] & z[w];
    z[w] ^= x[w];
  }
}

void Tableau::s_dagger(QubitIndex q) {
  check(q);
  std::uint64_t *x = xs(q), *z = zs(q);
  for (std::size_t w = 0; w < words_; ++w) {
    r_[w] ^= x[w] & ~z[w];
    z[w] ^= x[w];
  }
}

void Tableau::x(QubitIndex q) {
  check(q);
  const std::uint64_t* z = zs(q);
  for (std::size_t w = 0; w < words_; ++w) r_[w] ^= z[w];
}

void Tableau::y(QubitIndex q) {
  check(q);
  const std::uint64_t *x = xs(q), *z = zs(q);
  for (std::size_t w = 0; w < words_; ++w) r_[w] ^= x[w] ^ z[w];
}

void Tableau::z(QubitIndex q) {
  check(q);
  const std::uint64_t* x = xs(q);
  for (std::size_t w = 0; w < words_; ++w) r_[w] ^= x[w];
}

void Tableau::cnot(QubitIndex control, QubitIndex target) {
  check(control);
  check(target);
  if (control == target) fail("a controlled gate acts on its own control");
  std::uint64_t *xc = xs(control), *zc = zs(control), *xt = xs(target), *zt = zs(target);
  for (std::size_t w = 0; w < words_; ++w) {
    r_[w] ^= xc[w] & zt[w] & ~(xt[w] ^ zc[w]);
    xt[w] ^= xc[w];
    zc[w] ^= zt[w];
  }
}

void Tableau::cz(QubitIndex a, QubitIndex b) {
  check(a);
  check(b);
  if (a == b) fail("a controlled gate acts on its own control");
  std::uint64_t *xa = xs(a), *za = zs(a), *xb = xs(b), *zb = zs(b);
  for (std::size_t w = 0; w < words_; ++w) {
    r_[w] ^= xa[w] & xb[w] & (za[w] ^ zb[w]);
    za[w] ^= xb[w];
    zb[w] ^= xa[w];
  }
}

void Tableau::swap(QubitIndex a, QubitIndex b) {
  check(a);
  check(b);
  if (a == b) return;
  std::swap_ranges(xs(a), xs(a) + words_, xs(b));
  std::swap_ranges(zs(a), zs(a) + words_, zs(b));
}

// The phase of a product h * p, qubit by qubit: with (x, z) of h and (a, b)
// of p, i^(xz) i^(ab) (-1)^(z a) i^(-(x^a)(z^b)) adds to the sign, an exponent
// of i kept modulo 4 in two bit planes (lo, hi) per operator.
void Tableau::multiply_rows(const std::vector<std::uint64_t>& rows, std::size_t p) {
  std::size_t first = words_, last = 0;
  for (std::size_t w = 0; w < words_; ++w)
    if (rows[w]) {
      first = std::min(first, w);
      last = w + 1;
    }
  if (first == words_) return;
  lo_.assign(words_, 0);
  hi_.assign(words_, 0);
  const std::size_t pw = word_of(p);
  const std::uint64_t pb = bit_of(p);
  for (std::size_t j = 0; j < n_; ++j) {
    std::uint64_t *xj = xs(j), *zj = zs(j);
    const bool a = xj[pw] & pb, b = zj[pw] & pb;
    if (!a && !b) continue;
    for (std::size_t w = first; w < last; ++w) {
      const std::uint64_t m = rows[w];
      if (!m) continue;
      const std::uint64_t x = xj[w], z = zj[w];
      std::uint64_t vlo, vhi;
      if (a && !b) {  // X: Z on h gives i, Y gives -i
        vlo = z;
        vhi = x & z;
      } else if (b && !a) {  // Z: X on h gives -i, Y gives i
        vlo = x;
        vhi = x & ~z;
      } else {  // Y: X on h gives i, Z gives -i
        vlo = x ^ z;
        vhi = z & ~x;
      }
      vlo &= m;
      vhi &= m;
      const std::uint64_t carry = lo_[w] & vlo;
      lo_[w] ^= vlo;
      hi_[w] ^= vhi ^ carry;
      if (a) xj[w] ^= m;
      if (b) zj[w] ^= m;
    }
  }
  const bool rp = r_[pw] & pb;
  for (std::size_t w = first; w < last; ++w)
    r_[w] ^= (hi_[w] ^ (rp ? rows[w] : 0)) & rows[w];
}

// The ordered product of (-1)^(r_i) i^(x_i z_i) X^(x_i) Z^(z_i), qubit by
// qubit, is i^(sum x_i z_i) (-1)^(sum over i < k of z_i x_k) X^X Z^Z with X
// and Z the parities; as a Pauli operator i^(XZ) X^X Z^Z, its exponent of i
// loses XZ.
bool Tableau::product_sign(const std::vector<std::uint64_t>& rows) const {
  std::uint64_t exponent = 0;
  for (std::size_t w = 0; w < words_; ++w)
    exponent += 2 * static_cast<std::uint64_t>(std::popcount(r_[w] & rows[w]));
  for (std::size_t j = 0; j < n_; ++j) {
    const std::uint64_t *xj = xs(j), *zj = zs(j);
    std::uint64_t both = 0, pairs = 0, xpar = 0, zpar = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      const std::uint64_t m = rows[w];
      if (!m) continue;
      const std::uint64_t x = xj[w] & m, z = zj[w] & m;
      both += static_cast<std::uint64_t>(std::popcount(x & z));
      // The parity of the z bits before each operator of the word.
      std::uint64_t prefix = z;
      for (int shift = 1; shift < 64; shift *= 2) prefix ^= prefix << shift;
      const std::uint64_t before = (prefix << 1) ^ (zpar ? ~std::uint64_t{0} : 0);
      pairs += static_cast<std::uint64_t>(std::popcount(before & x));
      xpar ^= static_cast<std::uint64_t>(std::popcount(x)) & 1;
      zpar ^= static_cast<std::uint64_t>(std::popcount(z)) & 1;
    }
    exponent += both + 2 * pairs + 4 - (xpar & zpar);
  }
  return (exponent & 3) >> 1;
}

void Tableau::set_single(std::size_t row, std::size_t q, bool z_part, bool sign) {
  const std::size_t w = word_of(row);
  const std::uint64_t b = bit_of(row);
  for (std::size_t j = 0; j < n_; ++j) {
    xs(j)[w] &= ~b;
    zs(j)[w] &= ~b;
  }
  (z_part ? zs(q) : xs(q))[w] |= b;
  r_[w] = sign ? r_[w] | b : r_[w] & ~b;
}

bool Tableau::collapse(std::size_t q, std::optional<bool> forced) {
  auto choose = [&](double p1) {
    if (forced) return *forced;
    return chooser_ ? chooser_->choose(p1) : unit_interval(rng_) < p1;
  };
  std::vector<std::uint64_t> rows(words_);
  const std::uint64_t* xq = xs(q);
  for (std::size_t w = 0; w < words_; ++w) rows[w] = xq[w] & stabilizer_bits;
  std::size_t p = first_row(rows);
  bool outcome;
  if (p != std::string::npos) {
    // A stabilizer anticommutes with Z on q: the outcome is random. Every
    // other operator that does is multiplied by it, and it becomes +-Z.
    outcome = choose(0.5);
    std::copy_n(xq, words_, rows.begin());
    rows[word_of(p)] &= ~bit_of(p);
    multiply_rows(rows, p);
    set_single(p, q, true, outcome);
  } else {
    // Z on q is +-1 times the product of the stabilizers whose destabilizers
    // anticommute with it. That product replaces one of them, and the
    // other destabilizers are fixed to commute with it.
    std::vector<std::uint64_t> stabilizers(words_);
    for (std::size_t w = 0; w < words_; ++w) {
      rows[w] = xq[w] & destabilizer_bits;
      stabilizers[w] = rows[w] << 1;
    }
    const bool sign = product_sign(stabilizers);
    outcome = choose(sign ? 1.0 : 0.0);
    const std::size_t d = first_row(rows);
    rows[word_of(d)] &= ~bit_of(d);
    multiply_rows(rows, d);
    p = d + 1;
    set_single(p, q, true, sign);
  }
  // No other operator acts on q any more: the qubit is a pair of its own,
  // reset to |0>.
  std::copy_n(zs(q), words_, rows.begin());
  rows[word_of(p)] &= ~bit_of(p);
  multiply_rows(rows, p);
  set_single(p, q, true, false);
  set_single(p - 1, q, false, false);
  alive_[q] = false;
  free_.push_back(static_cast<QubitIndex>(q));
  return outcome;
}

double Tableau::probability_of_one(QubitIndex q) const {
  check(q);
  const std::size_t k = static_cast<std::size_t>(q);
  std::vector<std::uint64_t> stabilizers(words_);
  for (std::size_t w = 0; w < words_; ++w) {
    if (xs(k)[w] & stabilizer_bits) return 0.5;
    stabilizers[w] = (xs(k)[w] & destabilizer_bits) << 1;
  }
  return product_sign(stabilizers) ? 1.0 : 0.0;
}

bool Tableau::measure(QubitIndex q) {
  check(q);
  return collapse(static_cast<std::size_t>(q), std::nullopt);
}

void Tableau::terminate(QubitIndex q, bool value, std::string_view gate, Wire wire) {
  const double p1 = probability_of_one(q);
  const double other = value ? 1 - p1 : p1;
  if (other > 0)
    fail(std::string(gate) + " on wire " + int_text(wire) + " finds the value " +
         (value ? "0" : "1") + " with probability " + (other == 1 ? "1" : "1/2"));
  collapse(static_cast<std::size_t>(q), value);
}

OutcomeSpace Tableau::outcome_space(std::span<const QubitIndex> qubits) const {
  std::vector<char> observed(n_, 0);
  for (QubitIndex q : qubits) {
    check(q);
    if (observed[static_cast<std::size_t>(q)]) fail("a qubit is observed twice");
    observed[static_cast<std::size_t>(q)] = 1;
  }
  // On a copy: Gaussian elimination of the stabilizers. First those with an
  // X part are made independent on it (pivots); the others are products of
  // Z alone, which fix the outcomes of all qubits to an affine subspace.
  // Eliminating the unobserved qubits from those leaves the products that
  // act on observed qubits only: their signs are the parities the outcomes
  // must have.
  Tableau t = *this;
  t.chooser_ = nullptr;
  const std::size_t words = words_;
  std::vector<std::uint64_t> live(words, 0);
  for (std::size_t row = 1; row < 2 * n_; row += 2) live[word_of(row)] |= bit_of(row);
  std::vector<std::uint64_t> rows(words);
  auto eliminate = [&](bool z_part, bool want_observed) {
    for (std::size_t j = 0; j < n_; ++j) {
      if (z_part && static_cast<bool>(observed[j]) == want_observed) continue;
      const std::uint64_t* col = z_part ? t.zs(j) : t.xs(j);
      for (std::size_t w = 0; w < words; ++w) rows[w] = col[w] & live[w];
      const std::size_t p = first_row(rows);
      if (p == std::string::npos) continue;
      live[word_of(p)] &= ~bit_of(p);
      rows[word_of(p)] &= ~bit_of(p);
      t.multiply_rows(rows, p);
    }
  };
  eliminate(false, false);
  eliminate(true, true);  // the unobserved qubits
  // The constraints: one per remaining stabilizer, a bit per observed qubit.
  const std::size_t k = qubits.size(), kw = (k + 63) / 64;
  std::vector<std::size_t> remaining;
  for (std::size_t w = 0; w < words; ++w)
    for (std::uint64_t b = live[w]; b; b &= b - 1)
      remaining.push_back(w * 64 + static_cast<std::size_t>(std::countr_zero(b)));
  std::vector<std::vector<std::uint64_t>> constraint(remaining.size(),
                                                     std::vector<std::uint64_t>(kw, 0));
  std::vector<bool> parity(remaining.size());
  for (std::size_t i = 0; i < remaining.size(); ++i)
    parity[i] = t.r_[word_of(remaining[i])] & bit_of(remaining[i]);
  for (std::size_t c = 0; c < k; ++c) {
    const std::uint64_t* col = t.zs(static_cast<std::size_t>(qubits[c]));
    for (std::size_t i = 0; i < remaining.size(); ++i)
      if (col[word_of(remaining[i])] & bit_of(remaining[i]))
        constraint[i][c / 64] |= std::uint64_t{1} << (c % 64);
  }
  // Reduced row echelon form over the observed qubits.
  std::vector<std::size_t> pivot_of_row;
  std::vector<char> is_pivot(k, 0);
  std::size_t rank = 0;
  for (std::size_t c = 0; c < k && rank < constraint.size(); ++c) {
    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
    std::size_t found = rank;
    while (found < constraint.size() && !(constraint[found][c / 64] & bit)) ++found;
    if (found == constraint.size()) continue;
    std::swap(constraint[found], constraint[rank]);
    const bool pf = parity[found];
    parity[found] = parity[rank];
    parity[rank] = pf;
    for (std::size_t i = 0; i < constraint.size(); ++i)
      if (i != rank && (constraint[i][c / 64] & bit)) {
        for (std::size_t w = 0; w < kw; ++w) constraint[i][w] ^= constraint[rank][w];
        parity[i] = parity[i] != parity[rank];
      }
    pivot_of_row.push_back(c);
    is_pivot[c] = 1;
    ++rank;
  }
  OutcomeSpace out;
  out.qubits = k;
  out.base.assign(kw, 0);
  for (std::size_t i = 0; i < rank; ++i)
    if (parity[i])
      out.base[pivot_of_row[i] / 64] |= std::uint64_t{1} << (pivot_of_row[i] % 64);
  for (std::size_t c = 0; c < k; ++c) {
    if (is_pivot[c]) continue;
    std::vector<std::uint64_t> g(kw, 0);
    g[c / 64] |= std::uint64_t{1} << (c % 64);
    for (std::size_t i = 0; i < rank; ++i)
      if (constraint[i][c / 64] & (std::uint64_t{1} << (c % 64)))
        g[pivot_of_row[i] / 64] |= std::uint64_t{1} << (pivot_of_row[i] % 64);
    out.generators.push_back(std::move(g));
  }
  return out;
}

}  // namespace zemble
