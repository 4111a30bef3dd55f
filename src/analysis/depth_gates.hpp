// What the depth reads of a gate other than a call: the wires it occupies,
// and whether controls or inversion could reach it (the gates that a call's
// controls or its inversion would fail on, as the gate count keys them).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zemble/core/circuit.hpp"

namespace zemble::depth {

// The wires a gate other than a call or a comment occupies, without copying
// them: up to two lists, its controls and up to two single wires. A wire that
// the gate creates is not among them; a wire that it ends is.
struct GateView {
  std::span<const Wire> lists[2];
  std::span<const Signed> controls;
  std::array<Wire, 2> single{};
  std::uint8_t singles = 0;
  std::optional<Wire> created;
  std::optional<Wire> ended;
  bool no_control = false;
  bool comment = false;
  const std::string* name = nullptr;  // gates with a name

  template <class F>
  void each(F&& f) const {
    for (const auto& list : lists)
      for (Wire w : list) f(w);
    for (const Signed& c : controls) f(c.value);
    for (std::uint8_t i = 0; i < singles; ++i) f(single[i]);
  }
  bool empty() const {
    return lists[0].empty() && lists[1].empty() && controls.empty() && singles == 0 &&
           !created;
  }
};

template <class V>
std::span<const Wire> span_of(const V& v) {
  return {v.data(), v.size()};
}

template <class V>
std::span<const Signed> controls_span(const V& v) {
  return {v.data(), v.size()};
}

// Requires a gate that is not a call.
GateView view_of(const Gate& gate);

// A set of the gates that controls or inversion cannot reach is a bit mask
// over the names of such gates.
inline constexpr std::uint16_t irreversible_bits = 0x1C00;

// The bit of a gate that cannot be controlled, or 0.
std::uint16_t fixed_bit(const Gate& gate);
// The set of the inverses of the gates of a set.
std::uint16_t inverse_bits(std::uint16_t bits);
// The smallest name of the set, by character code (the key order).
std::string first_name(std::uint16_t bits);

// What the expanded gates of a body hold that calls cannot control or invert.
struct Fixed {
  std::uint16_t uncontrollable = 0;  // reached by added controls
  std::uint16_t irreversible = 0;
};

}  // namespace zemble::depth
