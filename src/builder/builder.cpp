/*
 * Builds circuits gate by gate and streams each gate to a ReadWriteConsumer. A Builder tracks
 * every wire in slots_ with a state and a generation, so a Qubit or Bit handle is accepted only
 * while its wire's generation is unchanged; retype, called by allocate and release, gives a slot
 * its next generation. Each gate method checks its handles, fills a reused scratch gate, merges
 * its own ControlList with the ambient controls_, and writes the gate or skips it when the
 * controls contradict. Boxes and extracted circuits run their bodies in nested Builders that share
 * the box table and generation counter, and apply_circuit replays a circuit onto this builder's
 * wires.
 */
#include "zemble/builder/builder.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

#include "zemble/services.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/text.hpp"

namespace zemble {

namespace {

// The position of an alternative in a variant.
template <class G, class V>
struct alternative_index;
// value counts the alternatives before the first one equal to G, because the && fold stops at the
// match. For variant<A, B, C> and G = B it is 1; a G that is absent gives the number of
// alternatives.
template <class G, class... Ts>
struct alternative_index<G, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    (void)((std::is_same_v<G, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
};
// scratch and write use this index both to find a gate's reused slot and to name the slot to send.
template <class G>
constexpr std::size_t gate_index = alternative_index<G, Gate>::value;

// Lists longer than this are merged through a sorted copy instead of by
// pairwise comparison.
constexpr std::size_t small_list = 16;

std::string wire_text(Wire w) { return "wire " + int_text(w); }

const char* kind_text(Wiretype t) { return t == Wiretype::Qbit ? "a qubit" : "a bit"; }

// Whether a control sits on one of the targets.
bool shares_wire(const Wire* targets, std::size_t n, const Controls& controls,
                 Wire& shared) {
  // Up to 16 by 16 pairs are compared directly. Larger gates sort a copy of the targets once and
  // binary search each control, reporting the first control found.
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
  // Example: wires {3, 1, 3} are compared pairwise and report 3 at the pair (2, 0). Above 16
  // wires, the caller's array is left sorted.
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

// The order of controllability: what allows fewer controls is smaller.
int permissiveness(ControllableFlag f) {
  // NoCtl 0, OnlyClassicalCtl 1, AllCtl 2, so comparing ranks picks the stricter flag; any value
  // outside the three cases also ranks 2.
  switch (f) {
    case ControllableFlag::NoCtl:
      return 0;
    case ControllableFlag::OnlyClassicalCtl:
      return 1;
    case ControllableFlag::AllCtl:
      break;
  }
  return 2;
}

// How far a body can be controlled, and why not further: its first gate
// that limits it, with what to do about that gate. A gate limits nothing
// when it has the no-control flag or can carry controls; gates without a
// controls field count as the gate counter adds controls to them: the
// classical gates as controllable, the others not. A call limits the body to
// its callee's controllability.
struct BodyControl {
  // Starts at the most permissive flag and only ever moves down.
  ControllableFlag flag = ControllableFlag::AllCtl;
  // Empty while flag is AllCtl; otherwise the sentence naming the gate that set flag, written to
  // follow a colon in an error.
  std::string limited_by;
};

BodyControl body_controllability(const Circuit& body) {
  BodyControl out;
  for (std::size_t i = 0; i < body.gates.size(); ++i) {
    const Gate& gate = body.gates[i];
    // CGate, CGateInv and Comment never limit. A call limits to its callee's flag unless it is
    // uncontrolled. Any other gate is free when it has a controls field or its no-control flag is
    // set, and allows no controls otherwise.
    const ControllableFlag flag = std::visit(
        Overload{[](const CGate&) { return ControllableFlag::AllCtl; },
                 [](const CGateInv&) { return ControllableFlag::AllCtl; },
                 [](const Comment&) { return ControllableFlag::AllCtl; },
                 [](const Subroutine& g) {
                   return g->no_control ? ControllableFlag::AllCtl : g->controllable;
                 },
                 [](const auto& g) {
                   if constexpr (requires { g.controls; })
                     return ControllableFlag::AllCtl;
                   if constexpr (requires { g.no_control; })
                     if (g.no_control) return ControllableFlag::AllCtl;
                   return ControllableFlag::NoCtl;
                 }},
        gate);
    // A gate replaces the result only when strictly stricter, so the first gate to reach the final
    // flag is the one reported. For example, a classical-only call at gate 2 and an uncontrollable
    // gate at gate 5 give NoCtl, explained by gate 5.
    if (permissiveness(flag) >= permissiveness(out.flag)) continue;
    out.flag = flag;
    const std::string position =
        "its body's gate " + int_text(static_cast<std::int64_t>(i + 1));
    if (const auto* call = std::get_if<Subroutine>(&gate)) {
      out.limited_by =
          position + " (a call of box " + string_of_boxid((*call)->subroutine) + ") " +
          (flag == ControllableFlag::NoCtl ? "cannot carry controls"
                                           : "takes classical controls only") +
          "; call that box with BoxCall{.no_control = true}";
    } else {
      const std::vector<Wire> wires = wires_of_gate(gate);
      // True when the gate's type has a no_control member, whatever its value; this decides which
      // advice the message gives.
      const bool has_flag = std::visit(
          [](const auto& g) {
            return requires { g.no_control; };
          },
          gate);
      out.limited_by =
          position + " (" + gate_kind_name(gate) + " on wire" +
          (wires.size() == 1 ? "" : "s") + " " +
          string_of_list(
              "", ", ", "", "", [](Wire w) { return int_text(w); }, wires) +
          ") cannot carry controls; " +
          (has_flag ? "give that gate the no-control flag (Builder::with_ancilla does so "
                      "for ancillas)"
                    : "measure or discard outside the box");
    }
    // Nothing ranks below NoCtl, so the rest of the body cannot change the answer.
    if (flag == ControllableFlag::NoCtl) break;
  }
  return out;
}

std::string repetitions_text(const BoxId& id, const mpz_class& n) {
  return "box " + string_of_boxid(id) + ": the repetition count " + int_text(n) +
         " is negative; a call is repeated 0 or more times";
}

// A wire listed twice keeps the kind of its last occurrence.
Arity arity_of(const std::vector<std::pair<Wire, Wiretype>>& wires) {
  Arity a;
  for (const auto& [w, k] : wires) a[w] = k;
  return a;
}

// Keeps the list's order; call_box relies on it to pair the i-th call input with the i-th body
// input.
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

// Rewrites every wire a gate names through f.
template <class F>
void map_gate_wires(Gate& gate, F f) {
  auto list = [&](auto& ws) {
    for (Wire& w : ws) w = f(w);
  };
  auto arity = [&](Arity& a) {
    Arity out;
    for (const auto& [w, k] : a) out[f(w)] = k;
    a = std::move(out);
  };
  // Each member a gate type has among targets, generalized_controls, anchors, controls, target,
  // output, inputs, first and second, and wire is mapped; members a type lacks are skipped at
  // compile time.
  std::visit(
      [&](auto& g) {
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, Subroutine>) {
          // The call is immutable: map a copy and wrap it again.
          SubroutineCall c = *g;
          list(c.input_wires);
          list(c.output_wires);
          arity(c.input_arity);
          arity(c.output_arity);
          for (Signed& s : c.controls) s.value = f(s.value);
          g = std::move(c);
        }
        if constexpr (requires { g.targets; }) list(g.targets);
        if constexpr (requires { g.generalized_controls; }) list(g.generalized_controls);
        if constexpr (requires { g.anchors; }) list(g.anchors);
        if constexpr (requires { g.controls; })
          for (Signed& s : g.controls) s.value = f(s.value);
        if constexpr (requires { g.target; }) g.target = f(g.target);
        if constexpr (requires { g.output; }) g.output = f(g.output);
        if constexpr (requires { g.inputs; }) list(g.inputs);
        if constexpr (requires { g.first; }) {
          g.first = f(g.first);
          g.second = f(g.second);
        }
        if constexpr (requires { g.wire; }) g.wire = f(g.wire);
      },
      gate);
}

// The controls of a gate, or nothing for the alternatives without controls
// and for a Subroutine call (whose controls are immutable).
Controls* controls_field(Gate& gate) {
  // Callers take a null result to mean the gate carries no controls, ambient ones included.
  return std::visit(
      [](auto& g) -> Controls* {
        if constexpr (requires { g.controls; })
          return &g.controls;
        else
          return nullptr;
      },
      gate);
}

// Reads a call's flag through the shared call; types without the member count as not flagged.
bool no_control_field(const Gate& gate) {
  return std::visit(
      [](const auto& g) {
        if constexpr (std::is_same_v<std::decay_t<decltype(g)>, Subroutine>)
          return g->no_control;
        else if constexpr (requires { g.no_control; })
          return g.no_control;
        else
          return false;
      },
      gate);
}

// The consumer of an extraction: collects the gates, passes subroutine
// definitions on to the enclosing circuit and refuses reads.
class Collector final : public ReadWriteConsumer {
 public:
  // errmsg is held by reference, so it must outlive the collector; extract keeps it alive for the
  // whole body.
  Collector(ReadWriteConsumer& parent, const ErrMsgFn& errmsg, bool keep_namespace)
      : parent_(parent), errmsg_(errmsg), keep_(keep_namespace) {}
  void write(const Gate& gate) override { gates.push_back(gate); }
  // Any run-time read inside an extracted body fails with errmsg's text, since an extracted body
  // has no run-time values to read.
  bool read(Wire wire) override {
    throw Error(errmsg_("reading the value of " + wire_text(wire) + " at run time"));
  }
  // Definitions made inside the body always reach the parent consumer; with keep_namespace set
  // they are also kept for the extracted circuit.
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    if (keep_) map_provide(subroutines, id, def);
    parent_.subroutine(id, def);
  }
  std::vector<Gate> gates;
  Namespace subroutines;

 private:
  ReadWriteConsumer& parent_;
  const ErrMsgFn& errmsg_;
  bool keep_;
};

// Accepts and drops every gate and definition; only a read, which it cannot answer, throws.
class NullConsumer final : public ReadWriteConsumer {
 public:
  void write(const Gate&) override {}
  bool read(Wire wire) override {
    throw Error("builder: no consumer answers the read of " + wire_text(wire));
  }
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
};

}  // namespace

namespace detail {

void throw_length_mismatch(std::size_t a, std::size_t b) {
  throw Error("quantum data: the structures differ: a list of length " +
              int_text(static_cast<std::int64_t>(a)) + " against a list of length " +
              int_text(static_cast<std::int64_t>(b)));
}

void throw_box_output_type(const BoxId& id) {
  throw Error("box " + string_of_boxid(id) +
              ": the subroutine was defined with another output type");
}

// A single instance for all builders; it holds no state.
ReadWriteConsumer& null_consumer() {
  static NullConsumer consumer;
  return consumer;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Control lists.

ControlList::ControlList(std::initializer_list<ControlList> lists) {
  // Any inconsistent part makes the whole list inconsistent. Otherwise the parts are concatenated,
  // and normalize removes repeats, keeping each wire's earliest entry.
  for (const auto& l : lists) {
    if (l.inconsistent_) inconsistent_ = true;
    entries_.append(l.entries_);
  }
  normalize();
}

ControlList ControlList::from_entries(std::vector<Entry> entries) {
  ControlList out;
  out.entries_ = Entries(std::move(entries));
  out.normalize();
  return out;
}

// An inconsistent list also gives an empty result, the same as having no controls, so callers must
// test is_inconsistent first.
Controls ControlList::controls() const {
  Controls out;
  if (inconsistent_) return out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back({e.wire, e.sign});
  return out;
}

// A second entry for a wire with the same sign is ignored and keeps the first generation. An
// opposite sign makes the list inconsistent and clears it, and later adds do nothing.
ControlList& ControlList::add(Wire wire, bool sign, std::uint64_t generation) {
  if (inconsistent_) return *this;
  for (const auto& e : entries_) {
    if (e.wire != wire) continue;
    if (e.sign != sign) {
      inconsistent_ = true;
      entries_.clear();
    }
    return *this;
  }
  entries_.push_back({wire, sign, generation});
  return *this;
}

// Keeps each wire's first entry in its original position. Two entries of one wire with different
// signs make the list inconsistent and empty.
void ControlList::normalize() {
  if (inconsistent_) {
    entries_.clear();
    return;
  }
  const std::size_t n = entries_.size();
  if (n <= 1) return;
  if (n <= small_list) {
    // Pairwise, keeping each wire's first entry in place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bool repeated = false;
      for (std::size_t j = 0; j < kept; ++j) {
        if (entries_[j].wire != entries_[i].wire) continue;
        if (entries_[j].sign != entries_[i].sign) {
          inconsistent_ = true;
          entries_.clear();
          return;
        }
        repeated = true;
        break;
      }
      if (!repeated) entries_[kept++] = entries_[i];
    }
    entries_.truncate(kept);
    return;
  }
  // Example: entries (5,+), (2,-), (5,+) sort to positions [1, 0, 2]. Positions 0 and 2 share wire
  // 5 with equal signs, so position 2 is dropped, and (5,+), (2,-) remain in their order.
  std::vector<bool> drop(n, false);
  {
    // Sorted by wire, then by position: the first of each run of one wire
    // stays.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps equal wires in their original order, so each run starts with the entry
    // that came first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return entries_[a].wire < entries_[b].wire;
    });
    for (std::size_t k = 1; k < n; ++k) {
      const Entry& first = entries_[order[k - 1]];
      const Entry& e = entries_[order[k]];
      if (first.wire != e.wire) continue;
      if (first.sign != e.sign) {
        inconsistent_ = true;
        entries_.clear();
        return;
      }
      drop[order[k]] = true;
      order[k] = order[k - 1];  // the run's first entry stays the reference
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!drop[i]) entries_[kept++] = entries_[i];
  entries_.truncate(kept);
}

// a's entries come first, so for a wire in both lists with the same sign, a's generation is kept.
ControlList operator&(ControlList a, const ControlList& b) {
  if (a.inconsistent_ || b.inconsistent_) return Inconsistent;
  // a is already normalized, so an empty b returns it unchanged.
  if (b.entries_.empty()) return a;
  a.entries_.append(b.entries_);
  a.normalize();
  return a;
}

// ---------------------------------------------------------------------------
// The builder: state.

Builder::Builder(ReadWriteConsumer& consumer)
    : Builder(consumer, std::make_shared<detail::SharedState>(), ErrMsgFn(), "") {}

// first_generation_ marks where generations begin for this builder. Every slot retyped afterwards
// gets a higher number, so a smaller nonzero generation belongs to a handle issued before this
// builder existed.
Builder::Builder(ReadWriteConsumer& consumer, std::shared_ptr<detail::SharedState> shared,
                 ErrMsgFn context, const char* owner)
    : consumer_(&consumer),
      shared_(std::move(shared)),
      boxes_(shared_->boxes),
      first_generation_(shared_->generations + 1),
      context_(std::move(context)),
      owner_(owner) {
  // Constructs one default gate per alternative, in alternative order, so slot i holds alternative
  // i, as scratch<G> expects.
  scratch_.reserve(std::variant_size_v<Gate>);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (scratch_.emplace_back(std::in_place_index<I>), ...);
  }
  (std::make_index_sequence<std::variant_size_v<Gate>>{});
}

Builder::~Builder() = default;

// Out-of-range numbers and ended wires both give nullopt.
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

// Gives nullopt for a builder without context, for shape handles (generation 0), for handles
// accepting any generation, and for generations given out since this builder was made. Only an
// older real generation produces the message.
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

// Always throws, trying the reasons in this order: an outer handle, a number outside the circuit,
// a shape, an ended wire, the wrong kind, and finally a live wire of the right kind whose
// generation has moved on.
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

// Passes when the wire is live and the entry's generation is current or any_generation; every
// other case throws with the first matching reason.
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

// A released number is reused before slots_ grows. retype then gives it a fresh generation, so
// handles to its earlier use fail their check.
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

// The wire's number becomes available to allocate, and the new generation makes existing handles
// to it stale.
void Builder::release(Wire w) {
  retype(w, State::Free);
  free_.push(w);
}

// Example: measuring a qubit on wire 4 retypes it from Qbit to Cbit. The returned Bit carries the
// new generation, and the old Qubit handle no longer checks.
void Builder::retype(Wire w, State s) {
  Slot& slot = slots_[w];
  // Generations start at 1 (0 marks shapes) and never repeat within the
  // builders of one circuit.
  slot.generation = ++shared_->generations;
  slot.state = s;
}

// ---------------------------------------------------------------------------
// Emission. Each gate is assembled in a reused gate of its alternative, so
// that the vectors and strings of a gate keep their capacity from one gate
// to the next and emitting allocates nothing in the steady state.

template <class G>
G& Builder::scratch() {
  // Valid because the constructor put alternative gate_index<G> in that slot, and writes through
  // this reference keep that alternative.
  return *std::get_if<gate_index<G>>(&scratch_[gate_index<G>]);
}

// The consumer is given the reused scratch gate, which the next gate of the same kind overwrites.
void Builder::write(std::size_t index) { consumer_->write(scratch_[index]); }

// Returns false, leaving the gate unwritten, when the gate's own list or its merge with the
// ambient controls contradicts itself. Each own control is checked to be a live wire first.
bool Builder::finish_controls(Controls& out, const ControlList& own, bool no_control,
                              const Wire* targets, std::size_t n) {
  if (own.is_inconsistent()) return false;
  out.resize(own.entries().size());
  std::size_t k = 0;
  for (const auto& e : own.entries()) {
    check_control(e);
    out[k++] = Signed{e.wire, e.sign};
  }
  return add_ambient(out, no_control, targets, n);
}

// no_control leaves the ambient list out but still checks the targets against the gate's own
// controls. Example: own [(3,+)] with ambient [(3,+),(7,-)] gives [(3,+),(7,-)]; an ambient (3,-)
// returns false and the gate is skipped.
bool Builder::add_ambient(Controls& out, bool no_control, const Wire* targets,
                          std::size_t n) {
  if (!no_control) {
    if (controls_.is_inconsistent()) return false;
    const auto& ambient = controls_.entries();
    if (!ambient.empty()) {
      const std::size_t own = out.size();
      // Ambient entries are already distinct from one another, so each is compared only with the
      // gate's own first `own` controls.
      if (own * ambient.size() <= small_list * small_list) {
        // Written in place: the gate's controls vector keeps its capacity
        // from gate to gate, so this allocates nothing.
        out.resize(own + ambient.size());
        std::size_t k = own;
        for (const auto& e : ambient) {
          check_control(e);
          bool present = false;
          for (std::size_t i = 0; i < own; ++i) {
            if (out[i].value != e.wire) continue;
            if (out[i].sign != e.sign) return false;
            present = true;
            break;
          }
          if (!present) out[k++] = Signed{e.wire, e.sign};
        }
        out.resize(k);
      } else {
        // Above 16 by 16 pairs, a sorted copy of the gate's own controls in merge_ is binary
        // searched instead.
        merge_.assign(out.begin(), out.end());
        std::sort(merge_.begin(), merge_.end());
        for (const auto& e : ambient) {
          check_control(e);
          const auto it =
              std::lower_bound(merge_.begin(), merge_.end(), Signed{e.wire, false});
          if (it != merge_.end() && it->value == e.wire) {
            if (it->sign != e.sign) return false;
            continue;
          }
          out.push_back({e.wire, e.sign});
        }
      }
    }
  }
  // A wire cannot be both controlled and acted on; for example, a control on wire 2 for a gate
  // targeting wire 2 throws.
  if (!out.empty() && n > 0) {
    Wire shared = 0;
    if (shares_wire(targets, n, out, shared))
      throw Error(wire_text(shared) + " is both a target and a control of a gate");
  }
  return true;
}

// Returns the same handle, since neither the wire nor its generation changes; a skipped gate
// returns it too.
Qubit Builder::send_qgate1(std::string_view name, bool inverse, const Qubit& q,
                           const ControlList& c) {
  check(q);
  QGate& g = scratch<QGate>();
  // Assigned only when different, so the name string keeps its buffer across gates.
  if (g.name != name) g.name.assign(name);
  g.inverse = inverse;
  g.targets.assign(1, q.wire);
  g.generalized_controls.clear();
  g.no_control = false;
  if (finish_controls(g.controls, c, false, &q.wire, 1)) write(gate_index<QGate>);
  return q;
}

// Targets and generalized controls are checked together, and no wire may appear twice across both
// lists; for example, target 3 with generalized control 3 throws.
template <class G>
void Builder::set_gate_wires(G& g, std::string_view name, const Qubit* targets,
                             std::size_t n, const GateFlags* flags) {
  g.targets.clear();
  for (std::size_t i = 0; i < n; ++i) {
    check(targets[i]);
    g.targets.push_back(targets[i].wire);
  }
  g.generalized_controls.clear();
  g.no_control = false;
  if (flags) {
    for (const Qubit& q : flags->generalized_controls) {
      check(q);
      g.generalized_controls.push_back(q.wire);
    }
    g.no_control = flags->no_control;
  }
  // A copy, because find_repeat may sort its input, and the gate's own order must stay.
  acted_.assign(g.targets.begin(), g.targets.end());
  acted_.insert(acted_.end(), g.generalized_controls.begin(),
                g.generalized_controls.end());
  Wire repeated = 0;
  if (find_repeat(acted_.data(), acted_.size(), repeated))
    throw Error("gate " + str_text(std::string(name)) + " uses " + wire_text(repeated) +
                " twice; the targets and generalized controls of a gate must be "
                "different wires");
}

// The gate's no-control flag, set from flags, decides whether the ambient controls are added.
void Builder::send_qgate(std::string_view name, bool inverse, const Qubit* targets,
                         std::size_t n, const ControlList& c, const GateFlags* flags) {
  QGate& g = scratch<QGate>();
  if (g.name != name) g.name.assign(name);
  g.inverse = inverse;
  set_gate_wires(g, name, targets, n, flags);
  if (!finish_controls(g.controls, c, g.no_control, g.targets.data(), g.targets.size()))
    return;
  write(gate_index<QGate>);
}

// Each single-qubit gate sends one QGate named from gate_names; each _inv form sends the same name
// with inverse set.
Qubit Builder::hadamard(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::hadamard, false, q, c);
}
Qubit Builder::qnot(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::qnot, false, q, c);
}
void Builder::qnot_at(Qubit q, const ControlList& c) {
  send_qgate1(gate_names::qnot, false, q, c);
}
Qubit Builder::gate_X(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::pauli_x, false, q, c);
}
Qubit Builder::gate_Y(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::pauli_y, false, q, c);
}
Qubit Builder::gate_Z(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::pauli_z, false, q, c);
}
Qubit Builder::gate_S(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::phase_s, false, q, c);
}
Qubit Builder::gate_S_inv(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::phase_s, true, q, c);
}
Qubit Builder::gate_T(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::phase_t, false, q, c);
}
Qubit Builder::gate_T_inv(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::phase_t, true, q, c);
}
Qubit Builder::gate_V(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::sqrt_not, false, q, c);
}
Qubit Builder::gate_V_inv(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::sqrt_not, true, q, c);
}
// For two-target gates, passing the same qubit twice throws from set_gate_wires.
void Builder::gate_W(Qubit a, Qubit b, const ControlList& c) {
  const Qubit t[] = {a, b};
  send_qgate(gate_names::gate_w, false, t, 2, c, nullptr);
}
void Builder::swap(Qubit a, Qubit b, const ControlList& c) {
  const Qubit t[] = {a, b};
  send_qgate(gate_names::swap, false, t, 2, c, nullptr);
}
// An empty list still writes a gate, with no targets and so no overlap check.
void Builder::multinot(const std::vector<Qubit>& targets, const ControlList& c) {
  send_qgate(gate_names::multinot, false, targets.data(), targets.size(), c, nullptr);
}

void Builder::named_gate(std::string_view name, std::initializer_list<Qubit> targets,
                         const ControlList& c, const GateFlags& flags) {
  send_qgate(name, flags.inverse, targets.begin(), targets.size(), c, &flags);
}
void Builder::named_gate(std::string_view name, const std::vector<Qubit>& targets,
                         const ControlList& c, const GateFlags& flags) {
  send_qgate(name, flags.inverse, targets.data(), targets.size(), c, &flags);
}

// The GateFlags supply the inverse flag, the generalized controls and the no-control flag; the
// parameter is stored as given.
void Builder::rotation(std::string_view name, double parameter,
                       std::initializer_list<Qubit> targets, const ControlList& c,
                       const GateFlags& flags) {
  send_qrot(name, parameter, targets.begin(), targets.size(), c, flags);
}

void Builder::rotation(std::string_view name, double parameter,
                       const std::vector<Qubit>& targets, const ControlList& c,
                       const GateFlags& flags) {
  send_qrot(name, parameter, targets.data(), targets.size(), c, flags);
}

void Builder::send_qrot(std::string_view name, double parameter, const Qubit* targets,
                        std::size_t n, const ControlList& c, const GateFlags& flags) {
  QRot& g = scratch<QRot>();
  if (g.name != name) g.name.assign(name);
  g.inverse = flags.inverse;
  g.parameter = parameter;
  set_gate_wires(g, name, targets, n, &flags);
  if (!finish_controls(g.controls, c, g.no_control, g.targets.data(), g.targets.size()))
    return;
  write(gate_index<QRot>);
}

// The rotations of the gate table, one gate name each.
namespace {
// Wraps a one-target rotation so that the named forms can return their qubit, whose handle is
// unchanged.
Qubit rotate(Builder& b, std::string_view name, Qubit q, double t, const ControlList& c) {
  b.rotation(name, t, {q}, c);
  return q;
}
}  // namespace
Qubit Builder::rotation_x(Qubit q, double t, const ControlList& c) {
  return rotate(*this, gate_names::rotation_x, q, t, c);
}
Qubit Builder::rotation_y(Qubit q, double t, const ControlList& c) {
  return rotate(*this, gate_names::rotation_y, q, t, c);
}
Qubit Builder::rotation_z(Qubit q, double t, const ControlList& c) {
  return rotate(*this, gate_names::rotation_z, q, t, c);
}
Qubit Builder::phase_shift(Qubit q, double t, const ControlList& c) {
  return rotate(*this, gate_names::phase_shift, q, t, c);
}
Qubit Builder::phase_2pi_over(Qubit q, double d, const ControlList& c) {
  return rotate(*this, gate_names::phase_2pi_over, q, d, c);
}

void Builder::global_phase(double t, const ControlList& c, NoControl nc) {
  send_gphase(t, {}, c, nc.set);
}

// Passes no targets, so a global phase is never refused for sharing a wire with its controls.
void Builder::send_gphase(double t, std::vector<Wire> anchors, const ControlList& c,
                          bool no_control) {
  GPhase& g = scratch<GPhase>();
  g.t = t;
  g.anchors = std::move(anchors);
  g.no_control = no_control;
  if (!finish_controls(g.controls, c, no_control, nullptr, 0)) return;
  write(gate_index<GPhase>);
}

// The Bit's handle is returned unchanged, including when the gate is skipped.
Bit Builder::cnot(Bit target, const ControlList& c, NoControl nc) {
  check(target);
  CNot& g = scratch<CNot>();
  g.target = target.wire;
  g.no_control = nc.set;
  if (finish_controls(g.controls, c, nc.set, &target.wire, 1)) write(gate_index<CNot>);
  return target;
}

// No controls are attached here, ambient ones included. The output is a new bit allocated after
// the inputs are checked, so it cannot equal a live input.
Bit Builder::cgate(std::string_view name, const std::vector<Bit>& inputs, NoControl nc) {
  CGate& g = scratch<CGate>();
  if (g.name != name) g.name.assign(name);
  g.inputs.clear();
  for (const Bit& b : inputs) {
    check(b);
    g.inputs.push_back(b.wire);
  }
  g.no_control = nc.set;
  g.output = allocate(State::Cbit);
  write(gate_index<CGate>);
  return bit_handle(g.output);
}

// Consumes output: the bit is released after the gate is written, so its handle and any copy of it
// are stale afterwards.
void Builder::cgate_inv(std::string_view name, Bit output, const std::vector<Bit>& inputs,
                        NoControl nc) {
  check(output);
  CGateInv& g = scratch<CGateInv>();
  if (g.name != name) g.name.assign(name);
  g.output = output.wire;
  g.inputs.clear();
  for (const Bit& b : inputs) {
    check(b);
    if (b.wire == output.wire)
      throw Error(wire_text(b.wire) + " is both the output and an input of a CGateInv");
    g.inputs.push_back(b.wire);
  }
  g.no_control = nc.set;
  write(gate_index<CGateInv>);
  release(output.wire);
}

// The two bits must differ and neither may be a control; both handles stay valid.
void Builder::cswap(Bit a, Bit b, const ControlList& c, NoControl nc) {
  check(a);
  check(b);
  if (a.wire == b.wire)
    throw Error("gate CSwap uses " + wire_text(a.wire) +
                " twice; it swaps two different bits");
  CSwap& g = scratch<CSwap>();
  g.first = a.wire;
  g.second = b.wire;
  g.no_control = nc.set;
  const Wire t[] = {a.wire, b.wire};
  if (finish_controls(g.controls, c, nc.set, t, 2)) write(gate_index<CSwap>);
}

// Initialisations allocate a fresh wire and take no controls, ambient ones included; nc.set is
// only recorded on the gate.
Qubit Builder::qinit(bool value, NoControl nc) {
  const Wire w = allocate(State::Qbit);
  scratch<QInit>() = QInit{value, w, nc.set};
  write(gate_index<QInit>);
  return qubit_handle(w);
}

Bit Builder::cinit(bool value, NoControl nc) {
  const Wire w = allocate(State::Cbit);
  scratch<CInit>() = CInit{value, w, nc.set};
  write(gate_index<CInit>);
  return bit_handle(w);
}

// Terminations and discards check the handle, write the gate, then release the wire, ending every
// handle to it.
void Builder::qterm(bool value, Qubit q, NoControl nc) {
  check(q);
  scratch<QTerm>() = QTerm{value, q.wire, nc.set};
  write(gate_index<QTerm>);
  release(q.wire);
}

void Builder::cterm(bool value, Bit c, NoControl nc) {
  check(c);
  scratch<CTerm>() = CTerm{value, c.wire, nc.set};
  write(gate_index<CTerm>);
  release(c.wire);
}

void Builder::qdiscard(Qubit q) {
  check(q);
  scratch<QDiscard>() = QDiscard{q.wire};
  write(gate_index<QDiscard>);
  release(q.wire);
}

void Builder::cdiscard(Bit c) {
  check(c);
  scratch<CDiscard>() = CDiscard{c.wire};
  write(gate_index<CDiscard>);
  release(c.wire);
}

void Builder::dterm(bool value, Bit c) {
  check(c);
  scratch<DTerm>() = DTerm{value, c.wire};
  write(gate_index<DTerm>);
  release(c.wire);
}

// The qubit's wire continues as a bit. retype gives it a new generation, so the old Qubit handle
// stops checking.
Bit Builder::measure(Qubit q) {
  check(q);
  scratch<QMeas>() = QMeas{q.wire};
  write(gate_index<QMeas>);
  retype(q.wire, State::Cbit);
  return bit_handle(q.wire);
}

// Measure in reverse: the bit's wire becomes a qubit with a new generation.
Qubit Builder::prepare(Bit c, NoControl nc) {
  check(c);
  scratch<QPrep>() = QPrep{c.wire, nc.set};
  write(gate_index<QPrep>);
  retype(c.wire, State::Qbit);
  return qubit_handle(c.wire);
}

Bit Builder::unprepare(Qubit q, NoControl nc) {
  check(q);
  scratch<QUnprep>() = QUnprep{q.wire, nc.set};
  write(gate_index<QUnprep>);
  retype(q.wire, State::Cbit);
  return bit_handle(q.wire);
}

void Builder::comment(std::string text) { comment_label(std::move(text), false, {}); }

void Builder::comment_label(std::string text, bool inverse,
                            std::vector<std::pair<Wire, std::string>> labels) {
  // A label names a wire that exists at this point of the circuit.
  for (const auto& [w, label] : labels)
    if (w < 0 || w >= wire_count() || slots_[w].state == State::Free)
      throw Error("label " + str_text(label) + " on " + wire_text(w) +
                  (w < 0 || w >= wire_count() ? ": not a wire of this circuit"
                                              : ": the wire has ended"));
  Comment& g = scratch<Comment>();
  g.text = std::move(text);
  g.inverse = inverse;
  g.labels = std::move(labels);
  write(gate_index<Comment>);
}

// Asks the consumer for the bit's run-time value; inside an extraction the Collector refuses with
// its errmsg.
bool Builder::dynamic_lift(Bit c) {
  check(c);
  return consumer_->read(c.wire);
}

// ---------------------------------------------------------------------------
// Boxed subroutines.

void Builder::check_subroutine_controls(const BoxId& id, ControllableFlag controllable,
                                        bool changes_wires) const {
  const std::string box = "box " + string_of_boxid(id);
  // Why: the gate of the body that limits it, or the definition's choice.
  auto why = [&] {
    const std::string uncontrolled =
        "call this box with BoxCall{.no_control = true} to leave the call uncontrolled";
    const auto it = boxes_.find(id);
    if (it != boxes_.end() && !it->second.limited_by.empty())
      return ": " + it->second.limited_by + ", or " + uncontrolled;
    return "; " + uncontrolled;
  };
  // Contradicting controls will skip the call, which is acceptable only when its wires come out as
  // they went in and the box accepts controls at all.
  if (controls_.is_inconsistent()) {
    if (changes_wires)
      throw Error(box +
                  ": the call is under contradicting controls, which skip it, but its "
                  "outputs are not its inputs; call it with BoxCall{.no_control = true} "
                  "to leave the call uncontrolled");
    if (controllable == ControllableFlag::NoCtl)
      throw Error(box + ": the subroutine cannot be controlled" + why());
    return;
  }
  if (controls_.entries().empty()) return;
  if (controllable == ControllableFlag::NoCtl)
    throw Error(box + ": the subroutine cannot be controlled" + why());
  // Out-of-range control wires are not judged here; check_control reports them when add_ambient
  // merges the list.
  if (controllable == ControllableFlag::OnlyClassicalCtl)
    for (const auto& e : controls_.entries())
      if (e.wire >= 0 && e.wire < wire_count() && slots_[e.wire].state == State::Qbit)
        throw Error(box + ": the subroutine can only be controlled by bits, and " +
                    wire_text(e.wire) + " is a qubit" + why());
}

// acted_ gets a copy because find_repeat may sort it; with more than 16 inputs the copy ends up
// sorted.
void Builder::check_distinct_inputs(
    const std::string& call, const std::vector<std::pair<Wire, Wiretype>>& inputs) {
  acted_.clear();
  for (const auto& [w, k] : inputs) acted_.push_back(w);
  Wire repeated = 0;
  if (find_repeat(acted_.data(), acted_.size(), repeated))
    throw Error(call + ": " + wire_text(repeated) +
                " is given twice as an input; each input of a call must be a different "
                "wire");
}

// If defining is still set, the box's body is running in a nested builder, so reaching it here is
// a recursive call.
detail::BoxEntry* Builder::find_box(const BoxId& id) const {
  const auto it = boxes_.find(id);
  if (it == boxes_.end()) return nullptr;
  if (it->second.defining)
    throw Error("box " + string_of_boxid(id) + ": the subroutine calls itself");
  return &it->second;
}

detail::BoxEntry& Builder::define_box(
    const BoxId& id, const std::string& input_type,
    std::optional<ControllableFlag> controllable,
    const std::function<detail::BodyResult(Builder&)>& body) {
  // An existing entry for id is reused. New or reused, the Undo guard erases it unless the
  // definition completes.
  auto [it, inserted] = boxes_.try_emplace(id);
  // Forget the entry when the body fails, so that the table holds only
  // complete definitions.
  struct Undo {
    detail::BoxTable& table;
    detail::BoxTable::iterator it;
    bool done = false;
    ~Undo() {
      if (!done) table.erase(it);
    }
  } undo{boxes_, it};

  // Example: a run-time read of wire 3 in the body yields "box <id>: reading the value of wire 3
  // at run time is not possible in a boxed subroutine".
  const std::string prefix = "box " + string_of_boxid(id) + ": ";
  const ErrMsgFn errmsg = [prefix](std::string s) {
    return prefix + s + " is not possible in a boxed subroutine";
  };
  // Filled by the body inside extract. The wire lists go to extract; the output value, types and
  // shapes are used after it returns.
  detail::BodyResult result;
  Extracted ex =
      extract(errmsg, false, errmsg_prefix(prefix), "the subroutine", [&](Builder& sub) {
        result = body(sub);
        return std::pair{result.inputs, result.outputs};
      });

  detail::BoxEntry& entry = it->second;
  entry.input_wires = wires_only(result.inputs);
  entry.input_arity = ex.circuit.inputs;
  entry.output_wires = wires_only(result.outputs);
  entry.output_arity = ex.circuit.outputs;
  // A given controllability only restricts what the body allows.
  BodyControl derived = body_controllability(ex.circuit);
  // A requested flag wins only when stricter than the body's, e.g. OnlyClassicalCtl on an AllCtl
  // body. limited_by then stays empty, so errors give only the advice to call uncontrolled.
  entry.controllable = derived.flag;
  if (controllable &&
      permissiveness(*controllable) < permissiveness(entry.controllable)) {
    entry.controllable = *controllable;
  } else {
    entry.limited_by = std::move(derived.limited_by);
  }
  entry.output = std::move(result.output);

  TypedSubroutine def{
      input_type,
      result.output_type,
      OCircuit{entry.input_wires, std::move(ex.circuit), entry.output_wires},
      id.shape,
      result.output_shape,
      entry.controllable};
  // Sent before defining is cleared and the guard released, so a throw here also drops the entry.
  consumer_->subroutine(id, SharedSubroutine(std::move(def)));
  entry.defining = false;
  undo.done = true;
  return entry;
}

// Returns each output wire with its current generation, in the order of the body's output wires.
std::vector<std::pair<Wire, std::uint64_t>> Builder::call_box(
    const BoxId& id, const detail::BoxEntry& entry,
    const std::vector<std::pair<Wire, Wiretype>>& inputs, const BoxCall& call) {
  // same_wires means the outputs are the inputs, in the same order and with the same kinds; only
  // such calls may be inverted, repeated or skipped.
  const bool same_wires =
      entry.input_wires == entry.output_wires && entry.input_arity == entry.output_arity;
  if (call.repetitions < 0) throw Error(repetitions_text(id, call.repetitions));
  if ((call.inverse || call.repetitions != 1) && !same_wires)
    throw Error("box " + string_of_boxid(id) +
                ": an inverted or repeated call needs a subroutine whose outputs are its "
                "inputs");
  // Inputs pair with the body's inputs by position, so the counts must match exactly.
  if (inputs.size() != entry.input_wires.size())
    throw Error("box " + string_of_boxid(id) + ": the call has " +
                int_text(static_cast<std::int64_t>(inputs.size())) +
                " input wires, the subroutine " +
                int_text(static_cast<std::int64_t>(entry.input_wires.size())));
  check_distinct_inputs("box " + string_of_boxid(id), inputs);
  // Uncontrolled calls, and calls with no ambient controls, skip the controllability check.
  if (!call.no_control && !controls_.empty())
    check_subroutine_controls(id, entry.controllable, !same_wires);

  SubroutineCall g;
  g.input_wires = wires_only(inputs);
  g.controls.clear();
  // Starting from no controls, only an inconsistent ambient list can make this fail. The call is
  // then not written, and each input comes back unchanged.
  if (!add_ambient(g.controls, call.no_control, g.input_wires.data(),
                   g.input_wires.size())) {
    // Under an inconsistent list the call is skipped; its wires stay as
    // they are (it has the same wires on both sides).
    std::vector<std::pair<Wire, std::uint64_t>> same;
    for (const auto& [w, k] : inputs) same.emplace_back(w, slots_[w].generation);
    return same;
  }
  g.subroutine = id;
  g.inverse = call.inverse;
  g.input_arity = arity_of(inputs);

  // The body's input wires stand for the call's inputs; its other output
  // wires are new wires of this circuit.
  std::map<Wire, Wire> inner_to_outer;
  // Example: body inputs [0, 1] given outer wires [7, 4] map 0 to 7 and 1 to 4; a body output 2
  // that is not an input receives a newly allocated wire.
  for (std::size_t i = 0; i < inputs.size(); ++i)
    inner_to_outer[entry.input_wires[i]] = inputs[i].first;
  g.output_wires.clear();
  g.output_arity.clear();
  for (Wire inner : entry.output_wires) {
    const Wiretype kind = entry.output_arity.at(inner);
    const auto it = inner_to_outer.find(inner);
    Wire outer;
    if (it != inner_to_outer.end()) {
      outer = it->second;
      const State s = kind == Wiretype::Qbit ? State::Qbit : State::Cbit;
      // A returned input whose kind changed is retyped, which invalidates the caller's old handle
      // to it.
      if (slots_[outer].state != s) retype(outer, s);
    } else {
      outer = allocate(kind == Wiretype::Qbit ? State::Qbit : State::Cbit);
    }
    g.output_wires.push_back(outer);
    g.output_arity[outer] = kind;
  }
  g.no_control = call.no_control;
  g.controllable = entry.controllable;
  g.repetitions.count = call.repetitions;
  const Subroutine written(std::move(g));
  scratch<Subroutine>() = written;
  write(gate_index<Subroutine>);
  // Inputs the call does not give back end here, and their numbers become free.
  for (const auto& [w, k] : inputs)
    if (!written->output_arity.contains(w)) release(w);

  std::vector<std::pair<Wire, std::uint64_t>> outs;
  outs.reserve(written->output_wires.size());
  for (Wire w : written->output_wires) outs.emplace_back(w, slots_[w].generation);
  return outs;
}

// ---------------------------------------------------------------------------
// Extraction and application of circuits.

Builder::Extracted Builder::extract(
    const ErrMsgFn& errmsg, bool keep_namespace, const ErrMsgFn& context,
    const char* owner,
    const std::function<std::pair<std::vector<std::pair<Wire, Wiretype>>,
                                  std::vector<std::pair<Wire, Wiretype>>>(Builder&)>&
        body) {
  // The collector forwards definitions to this builder's consumer, so boxes defined inside the
  // body are known outside it too.
  Collector collector(*consumer_, errmsg, keep_namespace);
  // The nested builder shares shared_, and with it the box table and the generation counter, so
  // its handles never collide with this builder's.
  Builder sub(collector, shared_, context, owner);
  const auto [ins, outs] = body(sub);
  Extracted ex;
  // The extracted circuit's wire count is the nested builder's slot count, which covers every wire
  // it used.
  ex.circuit = Circuit{arity_of(ins), std::move(collector.gates), arity_of(outs),
                       sub.wire_count()};
  ex.subroutines = std::move(collector.subroutines);
  return ex;
}

// binding is indexed by the applied circuit's wire numbers; -1 means unbound.
void Builder::bind_wire(std::vector<Wire>& binding, Wire inner, Wire outer) const {
  if (inner < 0 || inner >= static_cast<Wire>(binding.size()))
    throw Error("unencapsulate_generic: " + wire_text(inner) + " is outside the circuit");
  binding[inner] = outer;
}

// Resolves an inner wire to its outer wire and requires that wire to be live with the given kind;
// for example, an inner qubit bound to an ended wire throws with "has ended".
Wire Builder::bound_wire(const std::vector<Wire>& binding, Wire inner,
                         Wiretype kind) const {
  const Wire outer =
      inner >= 0 && inner < static_cast<Wire>(binding.size()) ? binding[inner] : -1;
  if (outer < 0)
    throw Error("unencapsulate_generic: " + wire_text(inner) +
                " of the circuit is not bound to a wire");
  const auto actual = wire_kind(outer);
  if (actual != kind)
    throw Error("unencapsulate_generic: " + wire_text(inner) +
                " of the circuit should be " + kind_text(kind) + ", and " +
                wire_text(outer) +
                (actual ? std::string(" holds ") + kind_text(*actual) : " has ended"));
  return outer;
}

// Definitions are registered first, so calls among the gates find their boxes. A box already in
// the table keeps its entry and is not sent to the consumer again.
void Builder::apply_circuit(const BCircuit& circuit, std::vector<Wire>& binding) {
  for (const auto& [id, def] : circuit.subroutines) {
    if (boxes_.contains(id)) continue;
    detail::BoxEntry& entry = boxes_[id];
    entry.defining = false;
    entry.controllable = def->controllable;
    // The body's explanation is kept only when the derived flag equals the definition's flag.
    BodyControl derived = body_controllability(def->body.circuit);
    if (derived.flag == def->controllable)
      entry.limited_by = std::move(derived.limited_by);
    entry.input_wires = def->body.input_wires;
    entry.input_arity = def->body.circuit.inputs;
    entry.output_wires = def->body.output_wires;
    entry.output_arity = def->body.circuit.outputs;
    consumer_->subroutine(id, def);
  }
  for (const Gate& gate : circuit.circuit.gates) apply_gate(gate, binding);
}

void Builder::apply_gate(const Gate& gate, std::vector<Wire>& binding) {
  const GateArity ar = gate_arity(gate);
  // Every input must be bound to a live wire of its kind before anything changes.
  for (const auto& [w, k] : ar.in) bound_wire(binding, w, k);
  auto outer = [&](Wire w) {
    const Wire o = w >= 0 && w < static_cast<Wire>(binding.size()) ? binding[w] : -1;
    if (o < 0 || !wire_kind(o))
      throw Error("unencapsulate_generic: " + wire_text(w) +
                  " of the circuit is not bound to a live wire");
    return o;
  };
  // Sorted, so that a call on many wires costs O(k log k), not O(k^2).
  const std::vector<Wire> in_wires = sorted_wires(ar.in);
  const std::vector<Wire> out_wires = sorted_wires(ar.out);
  auto entering = [&](Wire w) {
    return std::binary_search(in_wires.begin(), in_wires.end(), w);
  };
  auto leaving = [&](Wire w) {
    return std::binary_search(out_wires.begin(), out_wires.end(), w);
  };

  // A copy, so the applied circuit's gates are left untouched.
  Gate g = gate;
  // A call is immutable: its copy here is changed and wrapped again.
  std::optional<SubroutineCall> call;
  if (const auto* s = std::get_if<Subroutine>(&g)) call = **s;
  // The gate's own controls, then the current ones, decided before any wire
  // changes so that a skipped gate leaves the circuit as it was.
  Controls* controls = call ? &call->controls : controls_field(g);
  Controls merged;
  // Gates without a controls field are written without any ambient controls.
  if (controls) {
    if (call) {
      // A call gets the same repetition and controllability checks as call_box.
      if (call->repetitions.count < 0)
        throw Error(repetitions_text(call->subroutine, call->repetitions.count));
      if (!call->no_control && !controls_.empty()) {
        const bool same_wires = call->input_wires == call->output_wires &&
                                call->input_arity == call->output_arity;
        check_subroutine_controls(call->subroutine, call->controllable, !same_wires);
      }
    }
    // The gate's own controls move to outer wires. Only the wires it acts on, its inputs minus its
    // own controls, are checked against the merged controls.
    for (const Signed& s : *controls) merged.push_back({outer(s.value), s.sign});
    std::vector<Wire> own;
    for (const Signed& c : merged) own.push_back(c.value);
    std::sort(own.begin(), own.end());
    std::vector<Wire> acted;
    for (const auto& [w, k] : ar.in)
      if (!std::binary_search(own.begin(), own.end(), binding[w]))
        acted.push_back(binding[w]);
    // Returning here, before any allocation or binding, leaves the circuit and the binding as they
    // were when the controls contradict.
    if (!add_ambient(merged, no_control_field(g), acted.data(), acted.size())) return;
  }

  // Wires the gate starts become new wires here; wires that change kind are
  // retyped and wires it ends are released after it is written.
  for (const auto& [w, k] : ar.out)
    if (!entering(w))
      bind_wire(binding, w, allocate(k == Wiretype::Qbit ? State::Qbit : State::Cbit));
  // The call is mapped on a copy and unwrapped again into call, so controls still points into
  // call's value.
  if (call) {
    Gate mapped = Subroutine(*call);
    map_gate_wires(mapped, outer);
    call = *std::get<Subroutine>(mapped);
  } else {
    map_gate_wires(g, outer);
  }
  // Replaced after mapping, because merged already holds outer wires and would be mapped twice.
  if (controls) *controls = std::move(merged);
  if (call) g = Subroutine(std::move(*call));
  // Labels on bound wires are renamed; a label on an unbound wire keeps its inner number.
  if (auto* c = std::get_if<Comment>(&g)) {
    for (auto& [w, label] : c->labels)
      if (w >= 0 && w < static_cast<Wire>(binding.size()) && binding[w] >= 0)
        w = binding[w];
  }
  consumer_->write(g);

  // A wire that goes in and comes out with another kind is retyped only after the gate is written.
  for (const auto& [w, k] : ar.out) {
    const State s = k == Wiretype::Qbit ? State::Qbit : State::Cbit;
    if (entering(w) && slots_[binding[w]].state != s) retype(binding[w], s);
  }
  // Inputs the gate ends are released and unbound, so a later gate naming them fails in
  // bound_wire.
  for (const auto& [w, k] : ar.in)
    if (!leaving(w)) {
      release(binding[w]);
      binding[w] = -1;
    }
}

}  // namespace zemble
