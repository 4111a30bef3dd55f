// A sample ordered quantum data type: an unsigned integer held in a register
// of qubits, least significant bit first. It shows the two things a data type
// gives to be compared: the QCData traits (so that it is quantum data, with a
// classical form UInt<bool>) and a QOrd specialisation with q_less; q_greater,
// q_leq, q_geq, q_max and q_min come from the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/circuits/relations.hpp"

namespace sample {

template <class L>
struct UInt {
  std::vector<L> bits;  // bit i has weight 2^i
};

using QUInt = UInt<zemble::Qubit>;  // a register of qubits
using CUInt = UInt<bool>;           // its classical value

// The classical value of `width` bits holding n (n below 2^width).
inline CUInt cuint(std::size_t width, std::uint64_t n) {
  CUInt c;
  for (std::size_t i = 0; i < width; ++i) c.bits.push_back(((n >> i) & 1) != 0);
  return c;
}

// The shape of a register of `width` qubits.
inline QUInt quint_shape(std::size_t width) {
  return QUInt{std::vector<zemble::Qubit>(width)};
}

}  // namespace sample

// The register is quantum data: its leaves are the bits, in order.
template <class L>
struct zemble::QCData<sample::UInt<L>> {
  using Bits = std::vector<L>;
  static constexpr bool one_shape = false;
  template <class F>
  static auto map(const sample::UInt<L>& x, F& f) {
    auto bits = QCData<Bits>::map(x.bits, f);
    return sample::UInt<typename decltype(bits)::value_type>{std::move(bits)};
  }
  template <class U, class F>
  static auto zip(const sample::UInt<L>& x, const sample::UInt<U>& y, F& f) {
    auto bits = QCData<Bits>::zip(x.bits, y.bits, f);
    return sample::UInt<typename decltype(bits)::value_type>{std::move(bits)};
  }
  template <class F>
  static void each(const sample::UInt<L>& x, F& f) {
    QCData<Bits>::each(x.bits, f);
  }
  static void shape_text(std::string& out, const sample::UInt<L>& x) {
    out += "UInt";
    QCData<Bits>::shape_text(out, x.bits);
  }
  static void type_text(std::string& out) {
    out += "UInt ";
    QCData<L>::type_text(out);
  }
};

// x < y. Where x and y differ, the highest such bit decides: x < y when that
// bit of x is 0. The circuit marks the differing bits in y (y ^= x), flips
// the result once per bit i under the condition "bit i differs, every higher
// bit agrees, bit i of x is 0" (at most one of these holds), and restores y.
// No ancilla: 2n controlled nots, one initialisation and n multiply
// controlled nots for n bits. Registers of different widths are an Error.
template <>
struct zemble::QOrd<sample::QUInt> {
  static Qubit q_less(Builder& b, const sample::QUInt& x, const sample::QUInt& y) {
    const std::vector<Qubit> diff = b.controlled_not(y.bits, x.bits).first;
    const Qubit r = b.qinit(false);
    ControlList higher_agree;
    for (std::size_t i = diff.size(); i-- > 0;) {
      b.qnot_at(r, {higher_agree, controls_equal(diff[i], true),
                    controls_equal(x.bits[i], false)});
      higher_agree = higher_agree & controls_equal(diff[i], false);
    }
    b.controlled_not(diff, x.bits);
    return r;
  }
};
