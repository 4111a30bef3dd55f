// Grover's search over a predicate written as ordinary C++ code
// (grover.hpp): the predicate is lifted into a phase oracle that cleans up
// its scratch qubits, the search circuit's gate counts are printed, and the
// simulation shows the marked inputs coming out with high probability.
//
//   grover_search [ITERATIONS]
#include <cstdlib>
#include <iostream>
#include <string>

#include "grover.hpp"
#include "zemble/zemble.hpp"

using namespace zemble;
using namespace grover_example;

int main(int argc, char** argv) {
  try {
    const int k = argc > 1 ? std::stoi(argv[1]) : best_iterations();
    std::cout << "Searching " << (1u << bits) << " inputs, " << marked_count()
              << " marked, with " << k << (k == 1 ? " iteration.\n\n" : " iterations.\n\n");
    auto circuit = [k](Builder& b, std::vector<Qubit> x) {
      return b.measure(search(b, x, k));
    };
    print_unary(GateCount{}, circuit, std::vector<Qubit>(bits));

    const Probabilities p =
        probabilities(simulate_unary(circuit, std::vector<Qubit>(bits), bits_of(0)));
    std::cout << "\nOutcomes (highest bit first) with probability above 1%:\n";
    double found = 0;
    for (const auto& [outcome, q] : p.outcomes) {
      const std::uint64_t n = std::stoull(outcome, nullptr, 2);
      const bool marked = predicate(bits_of(n));
      if (marked) found += q;
      if (q > 0.01)
        std::cout << "  " << outcome << " (" << n << ")  " << q
                  << (marked ? "  marked" : "") << "\n";
    }
    std::cout << "\nProbability of a marked input: " << found
              << "\nsin^2((2k+1) theta), sin^2 theta = M/N: " << closed_form(k) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "grover_search: " << e.what() << "\n";
    return 1;
  }
}
