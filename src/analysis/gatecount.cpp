// Flat and aggregated gate counts and peak wire numbers.
//
// A flat count first tallies gates under a raw key read straight from the
// gate's fields (no text is built), and turns each distinct raw key into its
// gate count key once at the end; that keeps the walk over millions of gates
// to a hash lookup per gate.
//
// Aggregation evaluates, for every subroutine reached from the main circuit,
// a value of its body (its aggregated count, or its peak of live wires). The
// walk keeps its own stack of partly walked bodies: at a call of a subroutine
// whose value is not known yet it pushes the body and resumes the caller at
// that call once the body is done. Each value is stored and reused for every
// later call, so each body is walked once; a call of a subroutine that is
// still on the stack is a cycle.
//
// Inside an aggregation a key is held as a leaf (the key of a gate as it
// stands in some body, stored once) plus what the calls on the way did to it:
// the controls they added, whether one of them set the no-control flag, and
// whether an odd number of them inverted it. Those keys hash and compare as
// a few integers; the text keys are built once, for the result.
#include "zemble/analysis/gatecount.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "gatecount_keys.hpp"
#include "subroutine_cycle.hpp"
#include "zemble/core/services.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble {

namespace {

using gatecount_keys::finish_hash;
using gatecount_keys::hash_controls;
using gatecount_keys::hash_name;
using gatecount_keys::mix;
using gatecount_keys::RawTally;
using gatecount_keys::Table;

// ---------------------------------------------------------------------------
// Derived keys.

// A leaf key with what calls did to it.
struct Derived {
  std::uint32_t leaf = 0;
  bool inverted = false;
  bool no_control = false;  // set by a call; only when the leaf's flag is clear
  ControlCounts added = nocontrols;
  friend bool operator==(const Derived&, const Derived&) = default;
};

struct DerivedHash {
  std::uint64_t operator()(const Derived& d) const {
    std::uint64_t h =
        mix(d.leaf, std::uint64_t{d.inverted} | std::uint64_t{d.no_control} << 1);
    return finish_hash(mix(h, static_cast<std::uint64_t>(d.added.first) << 32 ^
                                  static_cast<std::uint64_t>(d.added.second)));
  }
};

// A count in derived keys.
using Tally = Table<Derived, GateTally, DerivedHash>;

// The leaf keys of one aggregation, each stored once.
class Leaves {
 public:
  std::uint32_t intern(const AnnGatetype& key) {
    auto [it, fresh] = index_.try_emplace(key, static_cast<std::uint32_t>(keys_.size()));
    if (fresh) keys_.push_back(&it->first);
    return it->second;
  }

  const AnnGatetype& operator[](std::uint32_t leaf) const { return *keys_[leaf]; }

  // The key that `d` stands for.
  AnnGatetype key(const Derived& d) const {
    AnnGatetype k = (*this)[d.leaf];
    std::visit(
        [&](auto& g) {
          g.controls.first += d.added.first;
          g.controls.second += d.added.second;
          g.no_control = g.no_control || d.no_control;
        },
        k);
    return d.inverted ? reverse_gatetype(errmsg_identity(), std::move(k)) : k;
  }

  // A count in derived keys of a count in keys.
  Tally tally(const AnnGatecount& counts) {
    Tally t;
    for (const auto& [k, c] : counts) t.at(Derived{intern(k)}).second += GateTally(c);
    return t;
  }

  // The count in keys of a count in derived keys; keys that fall together
  // are summed.
  AnnGatecount counts(const Tally& t) const {
    AnnGatecount out;
    for (const auto& [d, c] : t.entries()) out[key(d)] += c.value();
    return out;
  }

 private:
  std::map<AnnGatetype, std::uint32_t> index_;
  std::vector<const AnnGatetype*> keys_;
};

bool leaf_no_control(const AnnGatetype& k) {
  return std::visit([](const auto& g) { return g.no_control; }, k);
}

bool leaf_controllable(const AnnGatetype& k) {
  return std::visit(
      [](const auto& g) { return g.controllable != ControllableFlag::NoCtl; }, k);
}

bool leaf_reversible(const AnnGatetype& k) {
  const auto* g = std::get_if<AnnGatetypeGate>(&k);
  return !g || g->inverse_name.has_value();
}

// Raises the error of the smallest key among those of `body` that `fails`
// picks, by applying `op` to it. Does nothing when no key fails.
template <class Fails, class Op>
void fail_at_first(const Leaves& leaves, const Tally& body, Fails&& fails, Op&& op) {
  std::optional<AnnGatetype> first;
  for (const auto& [d, c] : body.entries()) {
    if (!fails(d)) continue;
    AnnGatetype k = leaves.key(d);
    if (!first || k < *first) first = std::move(k);
  }
  if (first) op(std::move(*first));
}

// What a call does to the keys of its body: the controls it adds, whether it
// sets the no-control flag, whether it inverts.
struct CallTransform {
  ControlCounts controls = nocontrols;
  bool no_control = false;
  bool inverted = false;
  friend bool operator==(const CallTransform&, const CallTransform&) = default;
};

// Raises the errors of one call (see gatecount_of_subroutine_call) whose body
// has the count `body`: a controlled call of a subroutine that is not
// controllable, then the smallest body key that cannot take the controls,
// then the smallest that cannot be inverted. Returns what the call does to
// the body's keys.
CallTransform check_call(const ErrMsgFn& e, const AnnGatetype& key, const Leaves& leaves,
                         const Tally& body) {
  const auto* call = std::get_if<AnnGatetypeSubroutine>(&key);
  if (!call)
    throw Error(
        e("internal error (gatecount_of_subroutine_call called on non-subroutine)"));
  const std::string b = call->subroutine.name + ", shape " + call->subroutine.shape;
  const bool controlled = call->controls != nocontrols;
  if (controlled && call->controllable == ControllableFlag::NoCtl)
    throw Error(e("gatecount_of_subroutine_call: subroutine " + b + " not controllable"));
  const CallTransform t{call->controls, call->no_control, call->inverted};
  if (controlled) {
    fail_at_first(
        leaves, body,
        [&](const Derived& d) {
          return !(t.no_control || d.no_control || leaf_no_control(leaves[d.leaf])) &&
                 !leaf_controllable(leaves[d.leaf]);
        },
        [&](AnnGatetype k) {
          add_controls_gatetype(
              errmsg_prefix(
                  "gatecount_of_subroutine_call, controlling subroutine " + b + ": ", e),
              call->controls, std::move(k));
        });
  }
  if (call->inverted) {
    fail_at_first(
        leaves, body, [&](const Derived& d) { return !leaf_reversible(leaves[d.leaf]); },
        [&](AnnGatetype k) {
          reverse_gatetype(
              errmsg_prefix(
                  "gatecount_of_subroutine_call, inverting subroutine " + b + ": ", e),
              std::move(k));
        });
  }
  return t;
}

// Adds the body's count, transformed by a call and multiplied by `r`, to
// `into`. The keys of the body get the no-control flag when the call has its
// own set, then the call's controls, then are inverted when the call is.
void apply_call(const CallTransform& t, const mpz_class& r, const Leaves& leaves,
                const Tally& body, Tally& into) {
  // Repetition counts are nearly always machine integers.
  const std::optional<std::uint64_t> word = GateTally(r).word();
  into.reserve(into.entries().size() + body.entries().size());
  for (const auto& [d, c] : body.entries()) {
    Derived k = d;
    // Controls added by the call pass a key by when its own no-control flag
    // is set, or the call sets it.
    const bool leaf_flag = leaf_no_control(leaves[d.leaf]);
    if (!(t.no_control || d.no_control || leaf_flag)) {
      k.added.first += t.controls.first;
      k.added.second += t.controls.second;
    } else if (t.no_control && !leaf_flag) {
      k.no_control = true;
    }
    k.inverted = k.inverted != t.inverted;
    GateTally& slot = into.at(k).second;
    if (word)
      slot.add_product(c, *word);
    else
      slot.add_product(c, r);
  }
}

// Calls grouped by what they contribute: the body they call and what they do
// to its keys. A group's contribution is its body's count transformed once
// and multiplied by the sum of its calls' repetitions, so that many calls of
// a body with many keys cost one pass over those keys per group rather than
// per call.
struct CallGroup {
  const Tally* body = nullptr;
  CallTransform transform;
  ControllableFlag controllable = ControllableFlag::AllCtl;
  friend bool operator==(const CallGroup&, const CallGroup&) = default;
};

struct CallGroupHash {
  std::uint64_t operator()(const CallGroup& g) const {
    std::uint64_t h = mix(reinterpret_cast<std::uintptr_t>(g.body),
                          static_cast<std::uint64_t>(g.transform.controls.first) << 32 ^
                              static_cast<std::uint64_t>(g.transform.controls.second));
    return finish_hash(mix(h, std::uint64_t{g.transform.no_control} |
                                  std::uint64_t{g.transform.inverted} << 1 |
                                  static_cast<std::uint64_t>(g.controllable) << 2));
  }
};

// The summed repetitions of each group, groups in the order of their first
// call.
using CallGroups = Table<CallGroup, mpz_class, CallGroupHash>;

// ---------------------------------------------------------------------------
// Walking circuits whose calls need a value of the called body.
//
// A walker W gives: Value (what a body evaluates to), State (a body being
// walked), start(circuit), gate(state, gate) for every gate other than a
// call, call(state, call, value of the callee), finish(state), and
// fail(message), which raises the walker's error.

// Walks gates from `from` on. `resolve` gives the callee's value, or nullptr
// when it is not known yet; the walk then stops and returns the index of that
// call. Returns the number of gates when the walk is complete.
template <class W, class Resolve>
std::size_t walk_gates(W& w, typename W::State& state, const Circuit& circuit,
                       std::size_t from, Resolve&& resolve) {
  const auto& gates = circuit.gates;
  for (std::size_t i = from; i < gates.size(); ++i) {
    if (const auto* call = std::get_if<Subroutine>(&gates[i])) {
      const typename W::Value* v = resolve(*call);
      if (!v) return i;
      w.call(state, *call, *v);
    } else {
      w.gate(state, gates[i]);
    }
  }
  return gates.size();
}

// The walk of one circuit against a table of finished values; `value`
// turns an entry of the table into the walker's value of it.
template <class W, class T, class Value>
typename W::Value walk_with_table(W& w, const std::map<BoxId, T>& table,
                                  const Circuit& circuit, Value&& value) {
  auto state = w.start(circuit);
  walk_gates(w, state, circuit, 0, [&](const Subroutine& call) {
    auto it = table.find(call->subroutine);
    if (it == table.end())
      w.fail("subroutine not found: " + string_of_boxid(call->subroutine));
    return value(it->second);
  });
  return w.finish(state);
}

// The walk of the main circuit with every called body evaluated on demand,
// once, through the namespace.
template <class W>
typename W::Value walk_through_namespace(W& w, const Circuit& main, const Namespace& ns) {
  using Value = typename W::Value;
  using Def = Namespace::value_type;

  struct Entry {
    bool active = false;  // its body is on the stack
    std::optional<Value> value;
  };
  std::unordered_map<const Def*, Entry> table;

  struct Frame {
    const Circuit* circuit;
    const Def* def;  // nullptr for the main circuit
    std::size_t next;
    typename W::State state;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&main, nullptr, 0, w.start(main)});

  auto cycle = [&](const Def* callee) {
    return subroutine_cycle_text(stack, callee->first, [](const Frame& f) {
      return f.def ? &f.def->first : nullptr;
    });
  };

  const Def* pending = nullptr;
  auto resolve = [&](const Subroutine& call) -> const Value* {
    auto it = ns.find(call->subroutine);
    if (it == ns.end())
      w.fail("subroutine not found: " + string_of_boxid(call->subroutine));
    const Def* def = &*it;
    Entry& entry = table[def];
    if (entry.value) return &*entry.value;
    if (entry.active) w.fail(cycle(def));
    pending = def;
    return nullptr;
  };

  for (;;) {
    Frame& f = stack.back();
    f.next = walk_gates(w, f.state, *f.circuit, f.next, resolve);
    if (f.next < f.circuit->gates.size()) {
      // Walk the callee first; the caller resumes at the same call.
      table[pending].active = true;
      const Circuit& body = pending->second->body.circuit;
      stack.push_back(Frame{&body, pending, 0, w.start(body)});
      continue;
    }
    Value v = w.finish(f.state);
    if (stack.size() == 1) return v;
    Entry& entry = table[f.def];
    entry.value = std::move(v);
    entry.active = false;
    stack.pop_back();
  }
}

// Aggregated counts in derived keys. A call's errors are raised at the first
// call of its group, which is where they arise in circuit order; the
// contributions are added when the body is done.
struct CountWalker {
  struct State {
    RawTally raw;
    CallGroups groups;
  };
  using Value = Tally;
  const ErrMsgFn& e;
  Leaves leaves;

  State start(const Circuit&) { return {}; }
  void gate(State& s, const Gate& g) { s.raw.add(g); }
  void call(State& s, const Subroutine& call, const Tally& body) {
    const CallGroup group{&body,
                          {controltype(call->controls), call->no_control, call->inverse},
                          call->controllable};
    const std::size_t before = s.groups.entries().size();
    mpz_class& sum = s.groups.at(group).second;
    if (s.groups.entries().size() != before) check_call(e, gatetype(call), leaves, body);
    sum += call->repetitions.count;
  }
  Value finish(State& s) {
    Tally out;
    for (const auto& [g, r] : s.groups.entries())
      apply_call(g.transform, r, leaves, *g.body, out);
    s.raw.for_each_key([&](const AnnGatetype& k, std::uint64_t n) {
      out.at(Derived{leaves.intern(k)}).second += n;
    });
    return out;
  }
  [[noreturn]] void fail(const std::string& message) { throw Error(e(message)); }
  // The count in plain keys.
  Gatecount plain(const Tally& t) const {
    Gatecount out;
    for (const auto& [d, c] : t.entries())
      out[unannotate_gatetype(leaves.key(d))] += c.value();
    return out;
  }
};

// Live wires: `base` at the last call (or the start) plus `delta` since, and
// the peak. Between calls the wires move by small steps, kept in machine
// integers; they are folded into the big numbers at each call.
struct PeakState {
  mpz_class base;
  mpz_class peak;
  std::int64_t delta = 0;
  std::int64_t top = 0;  // largest delta since the last fold

  void raise_peak(const mpz_class& w) {
    if (w > peak) peak = w;
  }
  void fold() {
    if (top > 0) raise_peak(base + top);
    base += delta;
    delta = top = 0;
  }
};

struct PeakWalker {
  using Value = mpz_class;
  using State = PeakState;

  State start(const Circuit& c) {
    State s;
    s.base = static_cast<unsigned long>(c.inputs.size());
    s.peak = s.base;
    return s;
  }
  void gate(State& s, const Gate& g) {
    s.delta += gate_wires_change(g);
    if (s.delta > s.top) s.top = s.delta;
  }
  void call(State& s, const Subroutine& call, const mpz_class& x) {
    s.fold();
    s.base += x;
    s.base -= static_cast<unsigned long>(call->input_wires.size());
    s.raise_peak(s.base);
    s.base += static_cast<unsigned long>(call->output_wires.size());
    s.base -= x;
    s.raise_peak(s.base);
  }
  Value finish(State& s) {
    s.fold();
    return std::move(s.peak);
  }
  [[noreturn]] void fail(const std::string& message) { throw Error(message); }
};

const ErrMsgFn& aggregate_errmsg() {
  static const ErrMsgFn e = errmsg_prefix("aggregate_gatecounts_of_bcircuit: ");
  return e;
}

}  // namespace

AnnGatecount anngatecount_of_circuit(const Circuit& circuit) {
  AnnGatecount out;
  RawTally raw;
  for (const Gate& g : circuit.gates) {
    if (const auto* call = std::get_if<Subroutine>(&g))
      out[gatetype(g)] += (*call)->repetitions.count;
    else
      raw.add(g);
  }
  raw.for_each_key([&](AnnGatetype k, std::uint64_t n) { out[std::move(k)] += n; });
  return out;
}

Gatecount gatecount_of_circuit(const Circuit& circuit) {
  return unannotate_gatecount(anngatecount_of_circuit(circuit));
}

AnnGatecount gatecount_of_subroutine_call(const ErrMsgFn& e, const AnnGatetype& call,
                                          const RepeatFlag& repetitions,
                                          const AnnGatecount& body) {
  Leaves leaves;
  const Tally in = leaves.tally(body);
  Tally out;
  apply_call(check_call(e, call, leaves, in), repetitions.count, leaves, in, out);
  return leaves.counts(out);
}

AnnGatecount anngatecount_of_circuit_with_sub_cts(const ErrMsgFn& e,
                                                  const SubroutineCounts& table,
                                                  const Circuit& circuit) {
  CountWalker w{e, {}};
  std::map<const AnnGatecount*, Tally> tallies;  // the table's counts, as called
  const Tally result = walk_with_table(w, table, circuit, [&](const AnnGatecount& c) {
    auto [it, fresh] = tallies.try_emplace(&c);
    if (fresh) it->second = w.leaves.tally(c);
    return &it->second;
  });
  return w.leaves.counts(result);
}

Gatecount aggregate_gatecounts_of_bcircuit(const BCircuit& circuit) {
  CountWalker w{aggregate_errmsg(), {}};
  return w.plain(walk_through_namespace(w, circuit.circuit, circuit.subroutines));
}

// ---------------------------------------------------------------------------
// Counting a stream.

namespace {

// The calls of the main circuit grouped by key; the views point into the
// group's first call, which the group keeps.
struct MainCallKey {
  std::string_view name, shape;
  ControlCounts controls = nocontrols;
  bool inverse = false;
  bool no_control = false;
  ControllableFlag controllable = ControllableFlag::AllCtl;
  friend bool operator==(const MainCallKey&, const MainCallKey&) = default;
};

struct MainCallKeyHash {
  std::uint64_t operator()(const MainCallKey& k) const {
    std::uint64_t h = mix(hash_name(k.name), hash_name(k.shape));
    h = mix(h, static_cast<std::uint64_t>(k.controls.first) << 32 ^
                   static_cast<std::uint64_t>(k.controls.second));
    return finish_hash(mix(h, std::uint64_t{k.inverse} |
                                  std::uint64_t{k.no_control} << 1 |
                                  static_cast<std::uint64_t>(k.controllable) << 2));
  }
};

MainCallKey main_call_key(const Subroutine& call) {
  return {call->subroutine.name, call->subroutine.shape, controltype(call->controls),
          call->inverse,         call->no_control,       call->controllable};
}

// A group of the main circuit's calls: its first call, the summed
// repetitions, and the highest level of live wires, less the call's inputs,
// at which a call of the group starts (the callee's peak comes on top).
struct MainCalls {
  std::optional<Subroutine> first;
  mpz_class repetitions;
  std::int64_t top = 0;
};

// A peak walker that also notes the peak of the body of each call.
struct PeakRecorder : PeakWalker {
  std::map<const Subroutine*, mpz_class> peaks;
  void call(State& s, const Subroutine& call, const mpz_class& x) {
    peaks.emplace(&call, x);
    PeakWalker::call(s, call, x);
  }
};

}  // namespace

struct GatecountRun::State {
  ErrMsgFn refusal;
  std::int64_t inputs = 0;
  Namespace subroutines;
  RawTally raw;
  Table<MainCallKey, MainCalls, MainCallKeyHash> calls;
  std::int64_t level = 0;  // live wires
  std::int64_t peak = 0;
  bool registers = false;  // a register declaration of the OpenQASM reader was seen

  // The main circuit as far as the aggregation looks at it: a call per
  // group, repeated as often as the group's calls together.
  Circuit grouped_calls() const {
    Circuit c;
    for (Wire w = 0; w < inputs; ++w) c.inputs.emplace(w, Wiretype::Qbit);
    for (const auto& [key, group] : calls.entries()) {
      SubroutineCall call = **group.first;
      call.repetitions.count = group.repetitions;
      c.gates.emplace_back(Subroutine(std::move(call)));
    }
    return c;
  }
};

GatecountRun::GatecountRun(ErrMsgFn refusal, const Arity& inputs)
    : s_(std::make_unique<State>()) {
  s_->refusal = std::move(refusal);
  s_->inputs = s_->level = s_->peak = static_cast<std::int64_t>(inputs.size());
}

GatecountRun::~GatecountRun() = default;

void GatecountRun::write(const Gate& gate) {
  State& s = *s_;
  if (const auto* call = std::get_if<Subroutine>(&gate)) {
    const MainCallKey key = main_call_key(*call);
    auto& entry = s.calls.at(key);
    MainCalls& group = entry.second;
    if (!group.first) {
      group.first = *call;
      entry.first = main_call_key(*group.first);
      group.top = s.level - static_cast<std::int64_t>((*call)->input_wires.size());
    }
    group.repetitions += (*call)->repetitions.count;
    group.top = std::max(
        group.top, s.level - static_cast<std::int64_t>((*call)->input_wires.size()));
  } else if (const auto* c = std::get_if<Comment>(&gate)) {
    if (!s.registers && register_declaration(*c)) s.registers = true;
  } else {
    s.raw.add(gate);
  }
  s.level += gate_wires_change(gate);
  s.peak = std::max(s.peak, s.level);
}

bool GatecountRun::read(Wire wire) { refuse_runtime_read(s_->refusal, wire); }

void GatecountRun::subroutine(const BoxId& id, const SharedSubroutine& def) {
  map_provide(s_->subroutines, id, def);
}

const Namespace& GatecountRun::subroutines() const { return s_->subroutines; }

GatecountList GatecountRun::flat_count_list() const {
  GatecountList keys;
  keys.reserve(s_->calls.entries().size() + s_->raw.size());
  for (const auto& [key, group] : s_->calls.entries())
    keys.push_back(gatetype(*group.first), GateTally(group.repetitions));
  s_->raw.for_each_key(
      [&](const AnnGatetype& k, std::uint64_t n) { keys.push_back(k, GateTally(n)); });
  keys.sort_keys();
  return keys;
}

Gatecount GatecountRun::flat_count() const { return flat_count_list().gatecount(); }

Gatecount GatecountRun::aggregated_count() const {
  CountWalker w{aggregate_errmsg(), {}};
  Tally result = walk_through_namespace(w, s_->grouped_calls(), s_->subroutines);
  s_->raw.for_each_key([&](const AnnGatetype& k, std::uint64_t n) {
    result.at(Derived{w.leaves.intern(k)}).second += n;
  });
  return w.plain(result);
}

mpz_class GatecountRun::aggregated_peak() const {
  PeakRecorder w;
  const Circuit main = s_->grouped_calls();
  walk_through_namespace(w, main, s_->subroutines);
  mpz_class peak = static_cast<long>(s_->peak);
  for (std::size_t i = 0; i < main.gates.size(); ++i) {
    const mpz_class top = static_cast<long>(s_->calls.entries()[i].second.top) +
                          w.peaks.at(&std::get<Subroutine>(main.gates[i]));
    if (top > peak) peak = top;
  }
  return peak;
}

bool GatecountRun::declares_qasm_registers() const { return s_->registers; }

std::int64_t gate_wires_change(const Gate& gate) {
  return std::visit(
      [](const auto& g) -> std::int64_t {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, CGate> || std::is_same_v<G, QInit> ||
                      std::is_same_v<G, CInit>)
          return 1;
        else if constexpr (std::is_same_v<G, CGateInv> || std::is_same_v<G, QTerm> ||
                           std::is_same_v<G, CTerm> || std::is_same_v<G, QDiscard> ||
                           std::is_same_v<G, CDiscard> || std::is_same_v<G, DTerm>)
          return -1;
        else if constexpr (std::is_same_v<G, Subroutine>)
          return static_cast<std::int64_t>(g->output_wires.size()) -
                 static_cast<std::int64_t>(g->input_wires.size());
        else
          return 0;
      },
      gate);
}

mpz_class maxwires_of_circuit_with_sub_maxwires(const SubroutineWires& table,
                                                const Circuit& circuit) {
  PeakWalker w;
  return walk_with_table(w, table, circuit, [](const mpz_class& x) { return &x; });
}

mpz_class aggregate_maxwires_of_bcircuit(const BCircuit& circuit) {
  PeakWalker w;
  return walk_through_namespace(w, circuit.circuit, circuit.subroutines);
}

}  // namespace zemble
