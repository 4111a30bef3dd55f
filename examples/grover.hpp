// Grover's search over a predicate written as ordinary C++ code, shared by
// the example program and the tests that check it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "zemble/circuits/boolgen.hpp"
#include "zemble/circuits/oracles.hpp"

namespace grover_example {

using namespace zemble;

// The predicate, once over its boolean type: bool for the classical truth
// table, QBool for the oracle. x is a number of five bits, least significant
// first: bit 0 set, bits 1 and 2 different, and bit 3 or bit 4 set; it holds
// for 6 of the 32 numbers.
template <class B>
B predicate(const std::vector<B>& x) {
  return x[0] && (x[1] ^ x[2]) && (x[3] || x[4]);
}

// The number of bits of the searched number.
inline constexpr std::size_t bits = 5;

// The bits of n, least significant first.
inline std::vector<bool> bits_of(std::uint64_t n) {
  std::vector<bool> v(bits);
  for (std::size_t i = 0; i < bits; ++i) v[i] = (n >> i) & 1;
  return v;
}

// The number of inputs the predicate holds for.
inline std::uint64_t marked_count() {
  std::uint64_t m = 0;
  for (std::uint64_t n = 0; n < (std::uint64_t{1} << bits); ++n)
    m += predicate(bits_of(n));
  return m;
}

// The angle theta of the search: sin^2 theta = M / N.
inline double theta() {
  return std::asin(std::sqrt(static_cast<double>(marked_count()) /
                             static_cast<double>(std::uint64_t{1} << bits)));
}

// The number of iterations that brings the marked inputs closest to
// certainty: the k that makes (2k + 1) theta nearest pi / 2.
inline int best_iterations() {
  return static_cast<int>(std::floor(std::numbers::pi / (4 * theta())));
}

// The probability of finding a marked input after k iterations.
inline double closed_form(int k) {
  const double s = std::sin((2 * k + 1) * theta());
  return s * s;
}

// The reflection about the uniform superposition: Hadamards, a Z on the
// last qubit controlled by all others being 0 (after the nots), undone.
inline std::vector<Qubit> diffusion(Builder& b, std::vector<Qubit> x) {
  for (Qubit q : x) b.hadamard(q);
  for (Qubit q : x) b.qnot_at(q);
  const std::vector<Qubit> rest(x.begin(), x.end() - 1);
  b.gate_Z(x.back(), rest);
  for (Qubit q : x) b.qnot_at(q);
  for (Qubit q : x) b.hadamard(q);
  return x;
}

// The search circuit on `bits` qubits starting at 0: the uniform
// superposition, then k iterations of the phase oracle of the predicate and
// the diffusion.
inline std::vector<Qubit> search(Builder& b, std::vector<Qubit> x, int k) {
  const auto oracle = decToCircMonad(predicate<QBool>);
  for (Qubit q : x) b.hadamard(q);
  for (int i = 0; i < k; ++i) {
    x = phase_oracle(b, oracle, x);
    x = diffusion(b, x);
  }
  return x;
}

}  // namespace grover_example
