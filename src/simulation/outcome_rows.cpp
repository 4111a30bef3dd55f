/*
 * Turns a state vector's amplitudes into outcome rows for the observed wires, then keeps the rows
 * ordered. gather_probabilities sums the squared amplitudes into a dense vector indexed by the
 * observed qubits. table_of_dense keeps its nonzero entries as keyed rows, each key starting from
 * the fixed bit values. sort_rows and merge_rows keep keys ascending and summed, and merge_rows
 * needs both tables sorted. RowDraw picks a row by cumulative sums. Both index remappings go
 * through ByteTables, which turns a bit permutation into one table lookup per byte of the index.
 */
#include "outcome_rows.hpp"

#include <algorithm>
#include <bit>
#include <complex>
#include <numeric>

#include "zemble/simulation/state_vector.hpp"

namespace zemble::detail {

namespace {

// Lookup tables that turn an index into an OR of per-byte entries: entry
// (j, v) is what the bits v of byte j of the index stand for. An entry is
// `width` words.
struct ByteTables {
  // `entries` holds bytes*256 entries of `width` words; its size grows with the index width, not
  // with the number of bits added.
  std::size_t bytes, width;
  std::vector<std::uint64_t> entries;

  ByteTables(std::size_t index_bits, std::size_t w)
      : bytes((index_bits + 7) / 8), width(w), entries(bytes * 256 * w, 0) {}
  // Bit `bit` of the index stands for `part` (width words).
  void add(std::size_t bit, const std::uint64_t* part) {
    // Bit 10 lands in byte j=1 as bit 2, so every byte value with bit 2 set gets `part` ORed in.
    const std::size_t j = bit / 8;
    for (std::size_t v = 0; v < 256; ++v)
      if (v >> (bit % 8) & 1)
        for (std::size_t w = 0; w < width; ++w)
          entries[(j * 256 + v) * width + w] |= part[w];
  }
  // ORs what index i stands for into out (width words).
  void apply(std::uint64_t i, std::uint64_t* out) const {
    // An index costs one lookup per byte rather than one test per bit; entries only OR, so `out`
    // must start cleared or hold a base to add to.
    for (std::size_t j = 0; j < bytes; ++j) {
      const std::uint64_t* e = &entries[(j * 256 + (i >> (8 * j) & 255)) * width];
      for (std::size_t w = 0; w < width; ++w) out[w] |= e[w];
    }
  }
};

}  // namespace

void gather_probabilities(DenseOutcomes& d, std::span<const Amplitude> amplitudes,
                          const std::vector<QubitIndex>& positions) {
  const std::size_t m = positions.size();
  d.p.assign(std::size_t{1} << m, 0.0);
  // The state's positions in the order of the index: each amplitude is
  // its own probability.
  bool same = amplitudes.size() == d.p.size();
  // When positions run m-1..0 and the state has exactly m qubits, the dense index equals the state
  // index and no remapping is needed.
  for (std::size_t r = 0; r < m && same; ++r)
    same = positions[r] == static_cast<QubitIndex>(m - 1 - r);
  if (same) {
    for (std::size_t i = 0; i < amplitudes.size(); ++i) d.p[i] = std::norm(amplitudes[i]);
    return;
  }
  // The table spans every state index bit, so state bits that are not observed map to nothing and
  // their amplitudes fold into the same dense entry.
  ByteTables table(static_cast<std::size_t>(std::bit_width(amplitudes.size() - 1)), 1);
  for (std::size_t r = 0; r < m; ++r) {
    // With m=2 and positions {0,3}, state bit 0 maps to dense bit 1 and bit 3 to dense bit 0, so
    // state index 9 adds to p[3].
    const std::uint64_t part = std::uint64_t{1} << (m - 1 - r);
    table.add(static_cast<std::size_t>(positions[r]), &part);
  }
  for (std::size_t i = 0; i < amplitudes.size(); ++i) {
    const double n = std::norm(amplitudes[i]);
    // Zero amplitudes are skipped, which saves the lookup and adds nothing.
    if (n == 0) continue;
    std::uint64_t index = 0;
    table.apply(i, &index);
    d.p[index] += n;
  }
}

OutcomeTable table_of_dense(DenseOutcomes&& d) {
  OutcomeTable t;
  t.wires = std::move(d.wires);
  const KeyLayout layout(t.wires.size());
  const std::size_t words = layout.words(), m = d.varying.size();
  // Dense bit m-1-r expands to the key bit of wires[varying[r]], mirroring gather_probabilities.
  ByteTables spread(m, words);
  std::vector<std::uint64_t> part(words);
  for (std::size_t r = 0; r < m; ++r) {
    std::fill(part.begin(), part.end(), 0);
    layout.set(part.data(), d.varying[r]);
    spread.add(m - 1 - r, part.data());
  }
  std::vector<double>& p = d.p;
  const auto rows = static_cast<std::size_t>(
      std::count_if(p.begin(), p.end(), [](double q) { return q != 0; }));
  t.keys.reserve(rows * words);
  std::size_t row = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == 0) continue;
    // row never exceeds i, so compacting p in place overwrites only entries already read.
    p[row++] = p[i];
    const std::size_t at = t.keys.size();
    t.keys.insert(t.keys.end(), d.fixed.begin(), d.fixed.end());
    // Each key starts from the fixed bits and gets the varying ones ORed in.
    spread.apply(i, t.keys.data() + at);
  }
  p.resize(row);
  t.values = std::move(p);
  return t;
}

void sort_rows(OutcomeTable& t) {
  const std::size_t words = t.words(), n = t.size();
  // Single-word keys sort as plain pairs; the multi-word path sorts indices to avoid copying keys.
  if (words == 1) {
    // One word a key: the rows sorted as they are.
    std::vector<std::pair<std::uint64_t, double>> rows(n);
    for (std::size_t r = 0; r < n; ++r) rows[r] = {t.keys[r], t.values[r]};
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    t.keys.clear();
    t.values.clear();
    for (const auto& [key, value] : rows) {
      // Duplicates are adjacent after sorting, so comparing with the last kept key is enough to
      // sum them.
      if (!t.keys.empty() && t.keys.back() == key) {
        t.values.back() += value;
        continue;
      }
      t.keys.push_back(key);
      t.values.push_back(value);
    }
    return;
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  const std::uint64_t* k = t.keys.data();
  std::sort(order.begin(), order.end(), [k, words](std::size_t a, std::size_t b) {
    // Keys hold their most significant word first, so lexicographic order is numeric order.
    return std::lexicographical_compare(k + a * words, k + (a + 1) * words, k + b * words,
                                        k + (b + 1) * words);
  });
  std::vector<std::uint64_t> keys;
  std::vector<double> values;
  keys.reserve(t.keys.size());
  values.reserve(n);
  for (std::size_t r : order) {
    const std::uint64_t* key = k + r * words;
    if (!values.empty() && std::equal(key, key + words, keys.end() - words)) {
      values.back() += t.values[r];
      continue;
    }
    keys.insert(keys.end(), key, key + words);
    values.push_back(t.values[r]);
  }
  t.keys = std::move(keys);
  t.values = std::move(values);
}

void merge_rows(OutcomeTable& into, const OutcomeTable& run, double weight) {
  const std::size_t words = into.words();
  OutcomeTable out;
  out.wires = into.wires;
  out.keys.reserve(into.keys.size() + run.keys.size());
  out.values.reserve(into.size() + run.size());
  const auto key = [words](const OutcomeTable& t, std::size_t r) {
    return t.keys.data() + r * words;
  };
  std::size_t a = 0, b = 0;
  while (a < into.size() || b < run.size()) {
    // -1 takes the row of `into`, 1 takes the row of `run`, and 0 (equal keys) sums both, so the
    // result stays sorted.
    int order = a == into.size() ? 1 : b == run.size() ? -1 : 0;
    if (order == 0) {
      const std::uint64_t *x = key(into, a), *y = key(run, b);
      const auto diff = std::mismatch(x, x + words, y);
      order = diff.first == x + words ? 0 : *diff.first < *diff.second ? -1 : 1;
    }
    const std::uint64_t* k = order <= 0 ? key(into, a) : key(run, b);
    out.keys.insert(out.keys.end(), k, k + words);
    double v = 0;
    if (order <= 0) v += into.values[a++];
    // Only `run` is scaled; `into` already carries its weights.
    if (order >= 0) v += weight * run.values[b++];
    out.values.push_back(v);
  }
  into = std::move(out);
}

RowDraw::RowDraw(const std::vector<double>& values) : sums_(values.size()) {
  double sum = 0;
  for (std::size_t r = 0; r < values.size(); ++r) sums_[r] = sum += values[r];
}

std::size_t RowDraw::draw(std::mt19937_64& rng, double total) const {
  const double u = unit_interval(rng) * total;
  // upper_bound skips zero rows: with values {0.25,0,0.75} the sums are {0.25,0.25,1}, and a draw
  // of 0.25 gives row 2, never row 1.
  const auto it = std::upper_bound(sums_.begin(), sums_.end(), u);
  // Rounding may leave the draw at the total: the last row.
  return it == sums_.end() ? sums_.size() - 1
                           : static_cast<std::size_t>(it - sums_.begin());
}

}  // namespace zemble::detail
