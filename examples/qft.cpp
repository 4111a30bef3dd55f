// The quantum Fourier transform on n qubits (default 4), written with the
// builder and printed:
//
//   qft [--format KEYWORD] [n]
//     printed in the format named by KEYWORD (ascii, pdf, ps, eps, gatecount,
//     ...; default ascii)
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "format_option.hpp"
#include "zemble/zemble.hpp"

using namespace zemble;

// A Hadamard on each qubit followed by controlled phase rotations by
// 2 pi / 2^k from every later qubit, then the swaps that put the result in
// the order of the input.
std::vector<Qubit> qft(Builder& b, std::vector<Qubit> q) {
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

int main(int argc, char** argv) {
  try {
    int arg = 1;
    const Format format = example::format_option(arg, argc, argv);
    const int n = arg < argc ? std::stoi(argv[arg]) : 4;
    if (n < 0) throw Error("the number of qubits must not be negative");
    print_generic(format, qft)(std::vector<Qubit>(static_cast<std::size_t>(n)));
  } catch (const std::exception& e) {
    std::cerr << "qft: " << e.what() << "\n";
    return 1;
  }
}
