// The mechanics of outcome tables (outcome_table.hpp): keys laid out for the
// observed wires, a state vector's probabilities gathered by index, rows
// sorted and merged, and draws among rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "zemble/gates/vocabulary.hpp"
#include "zemble/simulation/outcome_table.hpp"
#include "zemble/simulation/state_vector.hpp"

namespace zemble::detail {

// Where the value of each observed wire goes in a key: wires[k] at bit
// n-1-k, the most significant word first.
class KeyLayout {
 public:
  explicit KeyLayout(std::size_t wires) : n_(wires), words_((wires + 63) / 64) {}
  std::size_t words() const { return words_; }
  // Sets the bit of wires[k] in a key of words() words.
  void set(std::uint64_t* key, std::size_t k) const {
    const std::size_t b = n_ - 1 - k;
    key[words_ - 1 - b / 64] |= std::uint64_t{1} << (b % 64);
  }

 private:
  std::size_t n_, words_;
};

// The probabilities of one state-vector run by a dense index over the
// observed wires that are still qubits: bit m-1-r of the index is the value
// of wires[varying[r]] (m of them). The wires that are bits hold the values
// of `fixed`, a key.
struct DenseOutcomes {
  std::vector<Wire> wires;
  std::vector<std::uint64_t> fixed;
  std::vector<std::size_t> varying;
  std::vector<double> p;
};

// The probability of each dense index in the state: `positions[r]` is the
// state position of wires[varying[r]].
void gather_probabilities(DenseOutcomes& d, std::span<const Amplitude> amplitudes,
                          const std::vector<QubitIndex>& positions);

// The rows of the indices whose probability is not 0, in place of the
// dense vector (which it takes over).
OutcomeTable table_of_dense(DenseOutcomes&& d);

// Sorts the rows by key, adding up the values of equal keys.
void sort_rows(OutcomeTable& t);

// Adds the rows of `run`, times `weight`, to those of `into` (both sorted).
void merge_rows(OutcomeTable& into, const OutcomeTable& run, double weight);

// Draws rows by their values: the running sums of the values in row order,
// and the first row whose running sum exceeds draw * total.
class RowDraw {
 public:
  explicit RowDraw(const std::vector<double>& values);
  // The sum of all values.
  double total() const { return sums_.empty() ? 0 : sums_.back(); }
  std::size_t draw(std::mt19937_64& rng, double total) const;

 private:
  std::vector<double> sums_;
};

}  // namespace zemble::detail
