// What the rooms of the builder share (src/builder/*.cpp): wire texts for
// messages, the checks of repeated wires, the arities of wire lists, and the
// reused gate of each alternative that emission fills. Not installed.
//
// The builder's sources are split by concern: wires and handles (wires.cpp),
// control lists (controls.cpp), gate emission (gates.cpp), boxes and calls
// (boxes.cpp), extraction and replay of circuits (extraction.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

namespace builder_detail {

// The position of an alternative in a variant.
template <class G, class V>
struct alternative_index;
template <class G, class... Ts>
struct alternative_index<G, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    (void)((std::is_same_v<G, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
};
template <class G>
constexpr std::size_t gate_index = alternative_index<G, Gate>::value;

// Lists longer than this are merged through a sorted copy instead of by
// pairwise comparison.
constexpr std::size_t small_list = 16;

inline std::string wire_text(Wire w) { return "wire " + int_text(w); }

inline const char* kind_text(Wiretype t) {
  return t == Wiretype::Qbit ? "a qubit" : "a bit";
}

// Whether a control sits on one of the targets.
bool shares_wire(const Wire* targets, std::size_t n, const Controls& controls,
                 Wire& shared);

// Whether a wire occurs twice among the n wires; sorts them when there are
// many, so the caller passes a copy. O(n log n).
bool find_repeat(Wire* wires, std::size_t n, Wire& repeated);

Arity arity_of(const std::vector<std::pair<Wire, Wiretype>>& wires);
std::vector<Wire> wires_only(const std::vector<std::pair<Wire, Wiretype>>& wires);
std::vector<Wire> sorted_wires(const std::vector<std::pair<Wire, Wiretype>>& wires);

// How far a body can be controlled, and why not further: its first gate
// that limits it, with what to do about that gate. A gate limits nothing
// when it has the no-control flag or can carry controls; gates without a
// controls field count as the gate counter adds controls to them: the
// classical gates as controllable, the others not. A call limits the body to
// its callee's controllability.
struct BodyControl {
  ControllableFlag flag = ControllableFlag::AllCtl;
  std::string limited_by;
};

BodyControl body_controllability(const Circuit& body);

std::string repetitions_text(const BoxId& id, const mpz_class& n);

}  // namespace builder_detail

// The reused gate of alternative G that emission fills before handing it
// on (gates.cpp; a call fills it in boxes.cpp).

template <class G>
G& Builder::scratch() {
  return *std::get_if<builder_detail::gate_index<G>>(
      &scratch_[builder_detail::gate_index<G>]);
}

}  // namespace zemble
