// Dense matrices of the standard gates, built in the tests from Pauli matrices, products and
// tensor products, independently of the gate vocabulary's own code. A basis index has the first
// qubit as its most significant bit.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "zemble/gates/vocabulary.hpp"

namespace zemble::testing {

using C = std::complex<double>;

struct Dense {
  int qubits = 0;
  std::vector<C> a;  // row-major, dimension 2^qubits
  int dim() const { return 1 << qubits; }
  C& at(int r, int c) { return a[static_cast<std::size_t>(r * dim() + c)]; }
  C at(int r, int c) const { return a[static_cast<std::size_t>(r * dim() + c)]; }
};

inline Dense zeros(int qubits) {
  return Dense{qubits, std::vector<C>(std::size_t(1) << (2 * qubits))};
}

inline Dense identity_of(int qubits) {
  Dense m = zeros(qubits);
  for (int i = 0; i < m.dim(); ++i) m.at(i, i) = 1;
  return m;
}

inline Dense one_qubit(C a, C b, C c, C d) { return Dense{1, {a, b, c, d}}; }

inline Dense operator*(const Dense& x, const Dense& y) {
  Dense p = zeros(x.qubits);
  for (int r = 0; r < x.dim(); ++r)
    for (int k = 0; k < x.dim(); ++k)
      for (int c = 0; c < x.dim(); ++c) p.at(r, c) += x.at(r, k) * y.at(k, c);
  return p;
}

inline Dense operator*(C s, Dense m) {
  for (C& e : m.a) e *= s;
  return m;
}

inline Dense operator+(Dense x, const Dense& y) {
  for (std::size_t i = 0; i < x.a.size(); ++i) x.a[i] += y.a[i];
  return x;
}

inline Dense kron(const Dense& x, const Dense& y) {
  Dense k = zeros(x.qubits + y.qubits);
  for (int r = 0; r < x.dim(); ++r)
    for (int c = 0; c < x.dim(); ++c)
      for (int s = 0; s < y.dim(); ++s)
        for (int t = 0; t < y.dim(); ++t)
          k.at(r * y.dim() + s, c * y.dim() + t) = x.at(r, c) * y.at(s, t);
  return k;
}

namespace ref {
using namespace std::complex_literals;
inline constexpr double pi = std::numbers::pi;
inline Dense I() { return identity_of(1); }
inline Dense X() { return one_qubit(0, 1, 1, 0); }
inline Dense Y() { return one_qubit(0, -1i, 1i, 0); }
inline Dense Z() { return one_qubit(1, 0, 0, -1); }
inline Dense H() { return C(1 / std::sqrt(2.0)) * (X() + Z()); }
inline Dense P(double t) { return one_qubit(1, 0, 0, std::polar(1.0, t)); }
// exp(-i t M/2) for a matrix M whose square is the identity.
inline Dense rot(const Dense& m, double t) {
  return C(std::cos(t / 2)) * identity_of(m.qubits) + C(0, -std::sin(t / 2)) * m;
}
// U(theta, phi, lambda) = Rz(phi) Ry(theta) Rz(lambda) times the global phase that makes its
// first entry cos(theta/2).
inline Dense U(double theta, double phi, double lambda) {
  return std::polar(1.0, (phi + lambda) / 2) * (rot(Z(), phi) * rot(Y(), theta) * rot(Z(), lambda));
}
// The gate on the second part when the first qubit is 1.
inline Dense controlled(const Dense& u) {
  return kron(one_qubit(1, 0, 0, 0), identity_of(u.qubits)) + kron(one_qubit(0, 0, 0, 1), u);
}
}  // namespace ref

// A k-qubit matrix acting on the listed qubits of n (the first listed the most significant bit
// of the matrix's index).
inline Dense on(int n, const Dense& m, const std::vector<int>& q) {
  Dense full = zeros(n);
  auto bit = [n](int index, int qubit) { return index >> (n - 1 - qubit) & 1; };
  for (int r = 0; r < full.dim(); ++r)
    for (int c = 0; c < full.dim(); ++c) {
      bool rest_equal = true;
      int mr = 0, mc = 0;
      for (int k = 0; k < n; ++k) {
        bool listed = false;
        for (std::size_t j = 0; j < q.size(); ++j)
          if (q[j] == k) {
            listed = true;
            mr |= bit(r, k) << (q.size() - 1 - j);
            mc |= bit(c, k) << (q.size() - 1 - j);
          }
        if (!listed && bit(r, k) != bit(c, k)) rest_equal = false;
      }
      if (rest_equal) full.at(r, c) = m.at(mr, mc);
    }
  return full;
}

inline Dense on(int n, const Dense& m, std::initializer_list<int> qubits) {
  return on(n, m, std::vector<int>(qubits));
}

inline Dense cx(int n, int control, int target) {
  return on(n, ref::controlled(ref::X()), {control, target});
}

inline Dense dense_of(const GateMatrix& g) {
  Dense d = zeros(g.qubits);
  for (int r = 0; r < d.dim(); ++r)
    for (int c = 0; c < d.dim(); ++c) d.at(r, c) = g.at(r, c);
  return d;
}

// Equal up to rounding, entry by entry.
inline ::testing::AssertionResult same_matrix(const Dense& x, const Dense& y) {
  if (x.qubits != y.qubits)
    return ::testing::AssertionFailure() << x.qubits << " qubits against " << y.qubits;
  for (int r = 0; r < x.dim(); ++r)
    for (int c = 0; c < x.dim(); ++c)
      if (std::abs(x.at(r, c) - y.at(r, c)) > 1e-12)
        return ::testing::AssertionFailure() << "entry (" << r << "," << c << "): " << x.at(r, c)
                                             << " against " << y.at(r, c);
  return ::testing::AssertionSuccess();
}

// The relative-phase Toffolis as their OpenQASM bodies define them, multiplied out: u2(0,pi) is
// H and u1(t) is P(t).
inline Dense rccx_body() {
  using namespace ref;
  const int c = 2;
  const Dense steps[] = {on(3, H(), {c}),  on(3, P(pi / 4), {c}),  cx(3, 1, c),
                         on(3, P(-pi / 4), {c}), cx(3, 0, c), on(3, P(pi / 4), {c}),
                         cx(3, 1, c),      on(3, P(-pi / 4), {c}), on(3, H(), {c})};
  Dense m = identity_of(3);
  for (const Dense& s : steps) m = s * m;
  return m;
}

inline Dense rc3x_body() {
  using namespace ref;
  const int d = 3;
  const Dense steps[] = {
      on(4, H(), {d}),        on(4, P(pi / 4), {d}), cx(4, 2, d), on(4, P(-pi / 4), {d}),
      on(4, H(), {d}),        cx(4, 0, d),           on(4, P(pi / 4), {d}), cx(4, 1, d),
      on(4, P(-pi / 4), {d}), cx(4, 0, d),           on(4, P(pi / 4), {d}), cx(4, 1, d),
      on(4, P(-pi / 4), {d}), on(4, H(), {d}),       on(4, P(pi / 4), {d}), cx(4, 2, d),
      on(4, P(-pi / 4), {d}), on(4, H(), {d})};
  Dense m = identity_of(4);
  for (const Dense& s : steps) m = s * m;
  return m;
}

}  // namespace zemble::testing
