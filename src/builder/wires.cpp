/*
 * Keeps the builder's table of wire slots: each slot is free, a qubit or a bit, and carries a
 * generation drawn from a counter shared by all builders of one circuit. A handle names a wire
 * together with a generation, so it stays valid only while its slot keeps that generation.
 * Allocation takes a freed slot from free_ before growing the table, and every allocation or
 * release stamps a new generation, which turns older handles stale. The handle checks turn a
 * stale, foreign, shape or out-of-range handle into a message naming its cause. The file also
 * holds the repeated-wire and arity helpers and a consumer that drops writes and refuses reads.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal.hpp"

namespace zemble {

using namespace builder_detail;

namespace {

// Drops every gate and subroutine definition it is given and throws on any read, naming the wire.
class NullConsumer final : public ReadWriteConsumer {
 public:
  void write(const Gate&) override {}
  bool read(Wire wire) override {
    throw Error("builder: no consumer answers the read of " + wire_text(wire));
  }
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
};

}  // namespace

namespace builder_detail {

// Whether a control sits on one of the targets.
bool shares_wire(const Wire* targets, std::size_t n, const Controls& controls,
                 Wire& shared) {
  // With n targets and m controls, pairwise comparison is used while n*m is at most 256. For
  // example, 20 targets and 10 controls make 200 comparisons and stay pairwise, but 20 and 20 make
  // 400, so a sorted copy of the targets is binary-searched for each control. The caller's targets
  // are never reordered.
  if (n * controls.size() <= small_list * small_list) {
    for (std::size_t i = 0; i < n; ++i)
      for (const Signed& s : controls)
        if (targets[i] == s.value) {
          shared = s.value;
          return true;
        }
    return false;
  }
  std::vector<Wire> sorted(targets, targets + n);
  std::sort(sorted.begin(), sorted.end());
  for (const Signed& s : controls)
    if (std::binary_search(sorted.begin(), sorted.end(), s.value)) {
      shared = s.value;
      return true;
    }
  return false;
}

// Whether a wire occurs twice among the n wires; sorts them when there are
// many, so the caller passes a copy. O(n log n).
bool find_repeat(Wire* wires, std::size_t n, Wire& repeated) {
  // Up to 16 wires, a quadratic scan leaves the array untouched and reports the later copy of the
  // first pair found. Above 16, the array is sorted in place so that equal wires become
  // neighbours, and the smallest repeated wire is reported.
  if (n <= small_list) {
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (wires[i] == wires[j]) {
          repeated = wires[i];
          return true;
        }
    return false;
  }
  std::sort(wires, wires + n);
  const Wire* it = std::adjacent_find(wires, wires + n);
  if (it == wires + n) return false;
  repeated = *it;
  return true;
}

// When a wire is listed twice, the later kind overwrites the earlier one.
Arity arity_of(const std::vector<std::pair<Wire, Wiretype>>& wires) {
  Arity a;
  for (const auto& [w, k] : wires) a[w] = k;
  return a;
}

std::vector<Wire> wires_only(const std::vector<std::pair<Wire, Wiretype>>& wires) {
  std::vector<Wire> out;
  out.reserve(wires.size());
  for (const auto& [w, k] : wires) out.push_back(w);
  return out;
}

std::vector<Wire> sorted_wires(const std::vector<std::pair<Wire, Wiretype>>& wires) {
  std::vector<Wire> out = wires_only(wires);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace builder_detail

namespace detail {

// One static instance is built on first use and handed to every caller.
ReadWriteConsumer& null_consumer() {
  static NullConsumer consumer;
  return consumer;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The builder: state.

Builder::Builder(ReadWriteConsumer& consumer)
    : Builder(consumer, std::make_shared<detail::SharedState>(), ErrMsgFn(), "") {}

// first_generation_ is one past the shared counter at construction time. Any handle with a lower,
// nonzero generation was made by an earlier builder of the same circuit, and foreign_handle
// reports it.
Builder::Builder(ReadWriteConsumer& consumer, std::shared_ptr<detail::SharedState> shared,
                 ErrMsgFn context, const char* owner)
    : consumer_(&consumer),
      shared_(std::move(shared)),
      boxes_(shared_->boxes),
      first_generation_(shared_->generations + 1),
      context_(std::move(context)),
      owner_(owner) {
  scratch_.reserve(std::variant_size_v<Gate>);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (scratch_.emplace_back(std::in_place_index<I>), ...);
  }
  (std::make_index_sequence<std::variant_size_v<Gate>>{});
}

Builder::~Builder() = default;

// Wires out of range and free slots both give no kind.
std::optional<Wiretype> Builder::wire_kind(Wire wire) const {
  if (wire < 0 || wire >= wire_count()) return std::nullopt;
  switch (slots_[wire].state) {
    case State::Qbit:
      return Wiretype::Qbit;
    case State::Cbit:
      return Wiretype::Cbit;
    case State::Free:
      break;
  }
  return std::nullopt;
}

// Reports a handle as foreign only when a context function is set and the generation is real
// (neither 0 nor any_generation) and older than this builder. For example, with first_generation_
// 10, generation 4 yields the message and generation 12 yields nullopt.
std::optional<std::string> Builder::foreign_handle(Wire w, std::uint64_t generation,
                                                   bool control) const {
  if (!context_ || generation == 0 || generation == ControlList::Entry::any_generation ||
      generation >= first_generation_)
    return std::nullopt;
  return context_(std::string(control ? "the control on " : "") + wire_text(w) +
                  " belongs to the enclosing circuit, not to " + owner_ +
                  "; pass it in among the inputs" +
                  (control ? ", or put the controls around the call instead" : ""));
}

// Always throws. The checks run from the most specific cause to the least: foreign, out of range,
// shape, ended, wrong kind. If none of them applies, the slot was reused and now holds a newer
// generation.
void Builder::fail_handle(Wire w, std::uint64_t generation, State expected) const {
  const char* want = expected == State::Qbit ? "a qubit" : "a bit";
  if (auto foreign = foreign_handle(w, generation, false)) throw Error(*foreign);
  if (w < 0 || w >= wire_count())
    throw Error(wire_text(w) + " is not a wire of this circuit");
  if (generation == 0)
    throw Error(wire_text(w) + ": the handle is a shape, not a wire of the circuit");
  const Slot& s = slots_[w];
  if (s.state == State::Free) throw Error(wire_text(w) + " has ended");
  if (s.state != expected)
    throw Error(wire_text(w) + " holds " +
                (s.state == State::Qbit ? "a qubit" : "a bit") + " where " + want +
                " is expected");
  throw Error(wire_text(w) + ": the handle's " +
              (expected == State::Qbit ? "qubit" : "bit") +
              " has ended; the wire now holds a newer one");
}

// Accepts a live slot whose generation matches the entry, or any generation when the entry says
// so. Otherwise it throws with the first cause found, checking for a shape before a foreign
// handle.
void Builder::check_control(const ControlList::Entry& e) const {
  if (e.wire >= 0 && e.wire < wire_count()) {
    const Slot& s = slots_[e.wire];
    if (s.state != State::Free && (e.generation == ControlList::Entry::any_generation ||
                                   e.generation == s.generation))
      return;
  }
  if (e.generation == 0)
    throw Error("control on " + wire_text(e.wire) +
                ": the handle is a shape, not a wire of the circuit");
  if (auto foreign = foreign_handle(e.wire, e.generation, true)) throw Error(*foreign);
  if (e.wire < 0 || e.wire >= wire_count())
    throw Error("control on " + wire_text(e.wire) + ": not a wire of this circuit");
  throw Error("control on " + wire_text(e.wire) + ": the wire has ended");
}

// A new wire number equals the current slot count, so wire numbers stay dense indices into slots_.
Wire Builder::allocate(State s) {
  Wire w;
  if (!free_.empty()) {
    w = free_.top();
    free_.pop();
  } else {
    w = wire_count();
    slots_.emplace_back();
  }
  retype(w, s);
  return w;
}

// Retyping the slot gives it a new generation, so every handle still held for the released wire
// becomes stale.
void Builder::release(Wire w) {
  retype(w, State::Free);
  free_.push(w);
}

void Builder::retype(Wire w, State s) {
  Slot& slot = slots_[w];
  // Generations start at 1 (0 marks shapes) and never repeat within the
  // builders of one circuit.
  slot.generation = ++shared_->generations;
  slot.state = s;
}

}  // namespace zemble
