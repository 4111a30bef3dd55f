// The circuit of the QFT example, shared by the example program and the
// tests that check it.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "zemble/builder/builder.hpp"

namespace qft_example {

using namespace zemble;

// A Hadamard on each qubit followed by controlled phase rotations by
// 2 pi / 2^k from every later qubit, then the swaps that put the result in
// the order of the input.
inline std::vector<Qubit> qft(Builder& b, std::vector<Qubit> q) {
  const std::size_t n = q.size();
  for (std::size_t i = 0; i < n; ++i) {
    b.hadamard(q[i]);
    for (std::size_t j = i + 1; j < n; ++j) {
      const double k = static_cast<double>(j - i + 1);
      b.phase_2pi_over(q[i], std::pow(2.0, k), q[j]);
    }
  }
  for (std::size_t i = 0; i < n / 2; ++i) b.swap(q[i], q[n - 1 - i]);
  return q;
}

}  // namespace qft_example
