/// @file
/// Outcome tables by index: the outcomes of chosen wires, each a binary
/// number (its key) with a value, and no text made until a row is written.
///
/// The wires are listed in order of significance, the most significant
/// first; a key holds the value of wires[k] at bit n-1-k (n wires), in words
/// of 64 bits, the most significant word first, so rows that ascend by key
/// ascend by outcome text as well:
///
///   OutcomeTable t = probability_table(sim, {w3, w1, w0});
///   for (std::size_t r = 0; r < t.size(); ++r)
///     use(t.text(r), t.values[r]);   // "100" 0.5: w3 is 1, w1 and w0 are 0
///
/// A table of the state vector's probabilities takes a key and a double per
/// row whose probability is not 0: far less than the state it was read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zemble/simulation/run.hpp"

namespace zemble {

/// Rows of outcomes, ascending by key, each with a value (a probability or
/// a count).
template <class Value>
struct OutcomeRows {
  std::vector<Wire> wires;          ///< the most significant first
  std::vector<std::uint64_t> keys;  ///< words() words a row, as said above
  std::vector<Value> values;        ///< one a row

  std::size_t size() const { return values.size(); }
  /// The 64-bit words of a key.
  std::size_t words() const { return (wires.size() + 63) / 64; }
  /// The value of wires[k] in row r.
  bool bit(std::size_t r, std::size_t k) const {
    const std::size_t b = wires.size() - 1 - k;
    return keys[r * words() + words() - 1 - b / 64] >> (b % 64) & 1;
  }
  /// The row's outcome: a '0' or '1' for each wire, wires[0] first.
  std::string text(std::size_t r) const {
    std::string s(wires.size(), '0');
    for (std::size_t k = 0; k < s.size(); ++k)
      if (bit(r, k)) s[k] = '1';
    return s;
  }
};

/// Outcomes with their exact probabilities (those that are not 0).
using OutcomeTable = OutcomeRows<double>;
/// Sampled outcomes with the number of times each occurred.
using OutcomeCounts = OutcomeRows<std::uint64_t>;

/// The probability of each outcome of the wires, as probabilities() and
/// marginal_probabilities() compute them. Error when a wire is not an
/// output of the circuit or is listed twice.
OutcomeTable probability_table(const Simulation& sim, std::vector<Wire> wires,
                               const SimulationOptions& options = {});

/// `shots` outcomes of the wires drawn with the seed, as sample() draws
/// them, counted.
OutcomeCounts sample_table(const Simulation& sim, std::uint64_t shots,
                           std::vector<Wire> wires,
                           const SimulationOptions& options = {});

}  // namespace zemble
