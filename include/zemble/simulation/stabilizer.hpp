// Stabilizer (tableau) simulation of Clifford circuits, of any width.
//
// A Tableau holds the state of n qubits as 2n Pauli operators with signs: n
// stabilizers, whose common +1 eigenstate the state is, and n
// destabilizers, which complete them to a basis of the Pauli group. The
// bits are kept column by column: for each qubit, one bit per operator for
// its X part and one for its Z part, 64 operators to a word, so that a gate
// on one or two qubits updates all operators with a few word operations per
// 64 of them (time linear in n per gate, memory quadratic in n in all).
// Destabilizer k and stabilizer k are operators 2k and 2k+1. A measurement
// is the standard tableau measurement: random when a stabilizer
// anticommutes with Z on the qubit, else its outcome is the sign of the
// product of the stabilizers that the destabilizers select.
//
// As in the state vector, a qubit is a position (QubitIndex); a measured or
// terminated qubit is reset to |0> as a pair of its own (destabilizer X,
// stabilizer Z) and its position is reused by the next new qubit.
//
// The gates of circuits reach it through StabilizerTransformer
// (stabilizer_transformer.hpp).
//
// Outcome distributions are exact: measuring some qubits of a stabilizer
// state gives each outcome of an affine subspace with the same probability
// 2^-k. outcome_space() returns that subspace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "zemble/simulation/state_vector.hpp"

namespace zemble {

struct WorkBudget;  // transformer/transform.hpp

// The outcomes of measuring some qubits: base xor any combination of the
// generators, each with probability 2^-generators.size(). Bit k of a vector
// (word k / 64, bit k % 64) is the k-th measured qubit.
struct OutcomeSpace {
  std::size_t qubits = 0;
  std::vector<std::uint64_t> base;
  std::vector<std::vector<std::uint64_t>> generators;  // independent
};

class Tableau {
 public:
  explicit Tableau(std::uint64_t seed = 0);

  // Measurement outcomes come from the chooser instead of the generator
  // (nullptr: the generator again). The chooser must outlive its use.
  void set_chooser(OutcomeChooser* chooser) { chooser_ = chooser; }
  // The work budget that calls and gates run under (none when null); it
  // must outlive its use.
  void set_work_budget(WorkBudget* budget) { budget_ = budget; }
  WorkBudget* work_budget() const { return budget_; }

  // A new qubit in the basis state `value`.
  QubitIndex add_qubit(bool value);

  void h(QubitIndex q);
  void s(QubitIndex q);
  void s_dagger(QubitIndex q);
  void x(QubitIndex q);
  void y(QubitIndex q);
  void z(QubitIndex q);
  void cnot(QubitIndex control, QubitIndex target);
  void cz(QubitIndex a, QubitIndex b);
  void swap(QubitIndex a, QubitIndex b);

  // The probability that measuring the qubit gives 1: 0, 1/2 or 1.
  double probability_of_one(QubitIndex q) const;
  // Measures the qubit and ends it: the outcome, drawn with its probability.
  bool measure(QubitIndex q);
  // Ends the qubit without a look at it: a measurement whose outcome is
  // forgotten.
  void discard(QubitIndex q) { measure(q); }
  // Ends a qubit that must hold `value`; Error naming the gate and the wire
  // when it may hold the other.
  void terminate(QubitIndex q, bool value, std::string_view gate, Wire wire);

  // The outcomes of measuring the qubits (distinct, alive) all at once; the
  // state is left as it is.
  OutcomeSpace outcome_space(std::span<const QubitIndex> qubits) const;

  int positions() const { return static_cast<int>(n_); }

 private:
  std::uint64_t* xs(std::size_t q) { return &x_[q * words_]; }
  std::uint64_t* zs(std::size_t q) { return &z_[q * words_]; }
  const std::uint64_t* xs(std::size_t q) const { return &x_[q * words_]; }
  const std::uint64_t* zs(std::size_t q) const { return &z_[q * words_]; }
  void check(QubitIndex q) const;
  void grow();
  // Operators h in `rows` (one bit per operator) become h times operator p.
  void multiply_rows(const std::vector<std::uint64_t>& rows, std::size_t p);
  // The sign bit of the product of the operators in `rows`.
  bool product_sign(const std::vector<std::uint64_t>& rows) const;
  // Operator `row` becomes the sign times X (or Z) on qubit q alone.
  void set_single(std::size_t row, std::size_t q, bool z_part, bool sign);
  // Measures qubit q with the outcome `forced` when given, else chosen;
  // leaves it reset to |0> as a pair of its own.
  bool collapse(std::size_t q, std::optional<bool> forced);

  std::size_t n_ = 0, capacity_ = 0, words_ = 0;
  std::vector<std::uint64_t> x_, z_, r_;
  std::vector<std::uint64_t> lo_, hi_;  // scratch of multiply_rows
  std::vector<bool> alive_;
  std::vector<QubitIndex> free_;
  std::mt19937_64 rng_;
  OutcomeChooser* chooser_ = nullptr;
  WorkBudget* budget_ = nullptr;
};

}  // namespace zemble
