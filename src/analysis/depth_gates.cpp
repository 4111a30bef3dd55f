/*
 * Reduces each gate to the wires, controls and name that depth needs (view_of), and keeps a 13-bit
 * set of the gates that controls or inversion cannot reach. fixed_bit gives a gate's place in that
 * set. inverse_bits maps a set to the set of the gates' inverses. first_name picks one name from a
 * set, so that the error for a call names the same gate whatever order the body's gates come in.
 */
#include "depth_gates.hpp"

#include <array>

#include "zemble/core/services.hpp"

namespace zemble::depth {

// Wires the gate acts on go in up to two lists and in `single`. Controls stay apart in `controls`.
// `created` and `ended` mark a wire that begins or stops here. A subroutine call gives an empty
// view, and a comment gives an empty view with `comment` set.
GateView view_of(const Gate& gate) {
  GateView v;
  // Appends to the fixed slots of `single`. CSwap fills two of them, every other gate at most one.
  auto one = [&](Wire w) { v.single[v.singles++] = w; };
  std::visit(Overload{
                 [&](const QGate& g) {
                   // Targets and generalized controls count alike: a gate joins the layers of all
                   // its wires.
                   v.lists[0] = span_of(g.targets);
                   v.lists[1] = span_of(g.generalized_controls);
                   v.controls = controls_span(g.controls);
                   v.no_control = g.no_control;
                   v.name = &g.name.str();
                 },
                 [&](const QRot& g) {
                   v.lists[0] = span_of(g.targets);
                   v.lists[1] = span_of(g.generalized_controls);
                   v.controls = controls_span(g.controls);
                   v.no_control = g.no_control;
                   v.name = &g.name.str();
                 },
                 [&](const GPhase& g) {
                   v.lists[0] = span_of(g.anchors);
                   v.controls = controls_span(g.controls);
                   v.no_control = g.no_control;
                 },
                 [&](const CNot& g) {
                   one(g.target);
                   v.controls = controls_span(g.controls);
                   v.no_control = g.no_control;
                 },
                 [&](const CGate& g) {
                   v.lists[0] = span_of(g.inputs);
                   // The output is only created, not listed. Its first layer comes from the
                   // inputs' layers.
                   v.created = g.output;
                   v.no_control = g.no_control;
                   v.name = &g.name.str();
                 },
                 [&](const CGateInv& g) {
                   v.lists[0] = span_of(g.inputs);
                   // The output is both listed and ended. Its layer counts for the depth, and then
                   // the wire is gone.
                   one(g.output);
                   v.ended = g.output;
                   v.no_control = g.no_control;
                   v.name = &g.name.str();
                 },
                 [&](const CSwap& g) {
                   one(g.first);
                   one(g.second);
                   v.controls = controls_span(g.controls);
                   v.no_control = g.no_control;
                 },
                 [&](const QPrep& g) {
                   one(g.wire);
                   v.no_control = g.no_control;
                 },
                 [&](const QUnprep& g) {
                   one(g.wire);
                   v.no_control = g.no_control;
                 },
                 [&](const QInit& g) {
                   v.created = g.wire;
                   v.no_control = g.no_control;
                 },
                 [&](const CInit& g) {
                   v.created = g.wire;
                   v.no_control = g.no_control;
                 },
                 [&](const QTerm& g) {
                   one(g.wire);
                   v.ended = g.wire;
                   v.no_control = g.no_control;
                 },
                 [&](const CTerm& g) {
                   one(g.wire);
                   v.ended = g.wire;
                   v.no_control = g.no_control;
                 },
                 [&](const QMeas& g) { one(g.wire); },
                 [&](const QDiscard& g) {
                   one(g.wire);
                   v.ended = g.wire;
                 },
                 [&](const CDiscard& g) {
                   one(g.wire);
                   v.ended = g.wire;
                 },
                 [&](const DTerm& g) {
                   one(g.wire);
                   v.ended = g.wire;
                 },
                 [&](const Subroutine&) {},
                 [&](const Comment&) { v.comment = true; },
             },
             gate);
  return v;
}

namespace {

// Gates that controls or inversion cannot reach, as the gate count keys
// them: the keys that a call's controls would fail on, and those that an
// inverted call would; the bit of each is its place here.
constexpr std::array<const char*, 13> fixed_names = {
    "Prep",   "Unprep", "Init0",  "Init1", "Term0",   "Term1",    "CInit0",
    "CInit1", "CTerm0", "CTerm1", "Meas",  "Discard", "CDiscard",
};
// The place of the inverse of each.
constexpr std::array<std::uint8_t, 13> fixed_inverse = {1, 0, 4, 5,  2,  3, 8,
                                                        9, 6, 7, 10, 11, 12};

}  // namespace

// The bit is the gate's index in fixed_names. QInit, QTerm, CInit and CTerm add their value: a
// CTerm with value 1 gives bit 8 + 1 = 9, which is "CTerm1". DTerm shares bit 12 with CDiscard.
// Any other gate gives 0.
std::uint16_t fixed_bit(const Gate& gate) {
  auto bit = [](int i) { return static_cast<std::uint16_t>(1u << i); };
  return std::visit(Overload{
                        [&](const QPrep&) { return bit(0); },
                        [&](const QUnprep&) { return bit(1); },
                        [&](const QInit& g) { return bit(2 + g.value); },
                        [&](const QTerm& g) { return bit(4 + g.value); },
                        [&](const CInit& g) { return bit(6 + g.value); },
                        [&](const CTerm& g) { return bit(8 + g.value); },
                        [&](const QMeas&) { return bit(10); },
                        [&](const QDiscard&) { return bit(11); },
                        [&](const CDiscard&) { return bit(12); },
                        [&](const DTerm&) { return bit(12); },
                        [&](const auto&) { return std::uint16_t{0}; },
                    },
                    gate);
}

// Moves each set bit i to fixed_inverse[i]. For example, Init0 (bit 2) becomes Term0 (bit 4), and
// Prep (bit 0) becomes Unprep (bit 1). Meas, Discard and CDiscard map to themselves.
std::uint16_t inverse_bits(std::uint16_t bits) {
  std::uint16_t out = 0;
  for (std::size_t i = 0; i < fixed_names.size(); ++i)
    if (bits >> i & 1) out |= static_cast<std::uint16_t>(1u << fixed_inverse[i]);
  return out;
}

// The alphabetically smallest name among the set bits, compared as strings. For bits 2 and 10,
// "Init0" < "Meas", so the result is "Init0".
std::string first_name(std::uint16_t bits) {
  std::string best;
  for (std::size_t i = 0; i < fixed_names.size(); ++i)
    if ((bits >> i & 1) && (best.empty() || fixed_names[i] < best)) best = fixed_names[i];
  return best;
}

}  // namespace zemble::depth
