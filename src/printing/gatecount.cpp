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
#include "zemble/printing/gatecount.hpp"

#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "zemble/services.hpp"

namespace zemble {

namespace {

// ---------------------------------------------------------------------------
// Raw keys.

// Everything that gatetype() reads from a gate other than a call or a
// comment. Gates with equal raw keys have equal keys (the name is viewed in
// place, in the circuit being counted).
struct RawKey {
  std::string_view name;
  std::uint64_t parameter = 0;   // the bits of a rotation's or phase's parameter
  std::int64_t wires = 0;        // number of targets, or of inputs
  std::int64_t generalized = 0;  // number of generalized controls
  ControlCounts controls = nocontrols;
  std::uint8_t kind = 0;  // the gate's alternative
  bool flag = false;      // inverse flag, or initial/terminal value
  bool no_control = false;
  friend bool operator==(const RawKey&, const RawKey&) = default;
};

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h = (h ^ v) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

struct RawKeyHash {
  std::size_t operator()(const RawKey& k) const {
    std::uint64_t h = std::hash<std::string_view>{}(k.name);
    h = mix(h, k.parameter);
    h = mix(h, static_cast<std::uint64_t>(k.wires));
    h = mix(h, static_cast<std::uint64_t>(k.generalized));
    h = mix(h, static_cast<std::uint64_t>(k.controls.first));
    h = mix(h, static_cast<std::uint64_t>(k.controls.second));
    h = mix(h,
            k.kind | (std::uint64_t{k.flag} << 8) | (std::uint64_t{k.no_control} << 9));
    return h;
  }
};

// Requires a gate that is neither a Subroutine call nor a Comment.
RawKey raw_key(const Gate& gate) {
  RawKey k;
  k.kind = static_cast<std::uint8_t>(gate.index());
  std::visit(
      [&](const auto& g) {
        if constexpr (requires { g.name; }) k.name = g.name;
        if constexpr (requires { g.inverse; }) k.flag = g.inverse;
        if constexpr (requires { g.value; }) k.flag = g.value;
        if constexpr (requires { g.parameter; })
          k.parameter = std::bit_cast<std::uint64_t>(g.parameter);
        if constexpr (requires { g.t; }) k.parameter = std::bit_cast<std::uint64_t>(g.t);
        if constexpr (requires { g.targets; }) {
          k.wires = static_cast<std::int64_t>(g.targets.size());
          k.generalized = static_cast<std::int64_t>(g.generalized_controls.size());
        }
        if constexpr (requires { g.inputs; })
          k.wires = static_cast<std::int64_t>(g.inputs.size());
        if constexpr (requires { g.controls; }) k.controls = controltype(g.controls);
        if constexpr (requires { g.no_control; }) k.no_control = g.no_control;
      },
      gate);
  return k;
}

// The count of one circuit being built: plain gates under raw keys, call
// contributions under their keys.
class CountBuilder {
 public:
  // A gate other than a call; comments are skipped.
  void add_gate(const Gate& gate) {
    if (std::holds_alternative<Comment>(gate)) return;
    auto [it, fresh] = raw_.try_emplace(raw_key(gate), Tally{&gate, 0});
    ++it->second.n;
  }

  // A call counted as one key, as often as it repeats.
  void add_flat_call(const Subroutine& call) {
    auto [it, fresh] = keyed_.try_emplace(gatetype(call));
    it->second += call.repetitions.count;
  }

  AnnGatecount& keyed() { return keyed_; }

  AnnGatecount take() {
    for (const auto& [raw, tally] : raw_) {
      auto [it, fresh] = keyed_.try_emplace(gatetype(*tally.first));
      it->second += static_cast<unsigned long>(tally.n);
    }
    raw_.clear();
    return std::move(keyed_);
  }

 private:
  struct Tally {
    const Gate* first;  // the first gate seen with this raw key
    std::uint64_t n;
  };
  std::unordered_map<RawKey, Tally, RawKeyHash> raw_;
  AnnGatecount keyed_;
};

// Adds the contribution of one call (see gatecount_of_subroutine_call) to
// `into`. A plain call adds the body's counts times the repetitions without
// copying the body. Otherwise every key is first given the no-control flag
// and the controls, then inverted, each step over all keys before the next,
// so that the first key that fails a step is the one reported.
void add_call_count(const ErrMsgFn& e, const AnnGatetype& key, const mpz_class& r,
                    const AnnGatecount& body, AnnGatecount& into) {
  const auto* call = std::get_if<AnnGatetypeSubroutine>(&key);
  if (!call)
    throw Error(
        e("internal error (gatecount_of_subroutine_call called on non-subroutine)"));
  const std::string b = call->subroutine.name + ", shape " + call->subroutine.shape;
  const bool controlled = call->controls != nocontrols;
  if (controlled && call->controllable == ControllableFlag::NoCtl)
    throw Error(e("gatecount_of_subroutine_call: subroutine " + b + " not controllable"));

  auto add = [&](const AnnGatetype& k, const mpz_class& c) {
    auto [it, fresh] = into.try_emplace(k);
    mpz_addmul(it->second.get_mpz_t(), c.get_mpz_t(), r.get_mpz_t());
  };
  if (!call->no_control && !controlled && !call->inverted) {
    for (const auto& [k, c] : body) add(k, c);
    return;
  }
  std::vector<AnnGatetype> keys;
  keys.reserve(body.size());
  const ErrMsgFn control_e = errmsg_prefix(
      "gatecount_of_subroutine_call, controlling subroutine " + b + ": ", e);
  for (const auto& [k, c] : body) {
    AnnGatetype t = call->no_control ? set_ncf_gatetype(k) : k;
    if (controlled) t = add_controls_gatetype(control_e, call->controls, std::move(t));
    keys.push_back(std::move(t));
  }
  if (call->inverted) {
    const ErrMsgFn invert_e = errmsg_prefix(
        "gatecount_of_subroutine_call, inverting subroutine " + b + ": ", e);
    for (auto& k : keys) k = reverse_gatetype(invert_e, std::move(k));
  }
  auto c = body.begin();
  for (const auto& k : keys) add(k, (c++)->second);
}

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

// The walk of one circuit against a table of finished values.
template <class W>
typename W::Value walk_with_table(W& w, const std::map<BoxId, typename W::Value>& table,
                                  const Circuit& circuit) {
  auto state = w.start(circuit);
  walk_gates(w, state, circuit, 0, [&](const Subroutine& call) {
    auto it = table.find(call.subroutine);
    if (it == table.end())
      w.fail("subroutine not found: " + string_of_boxid(call.subroutine));
    return &it->second;
  });
  return w.finish(state);
}

// The walk of the main circuit with every called body evaluated on demand,
// once, through the namespace.
template <class W>
typename W::Value walk_through_namespace(W& w, const BCircuit& bc) {
  using Value = typename W::Value;
  using Def = Namespace::value_type;
  const Namespace& ns = bc.subroutines;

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
  stack.push_back(Frame{&bc.circuit, nullptr, 0, w.start(bc.circuit)});

  auto cycle = [&](const Def* callee) {
    std::string path;
    bool on = false;
    for (const Frame& f : stack) {
      on = on || f.def == callee;
      if (on) path += string_of_boxid(f.def->first) + " -> ";
    }
    return "subroutine calls itself: " + path + string_of_boxid(callee->first);
  };

  const Def* pending = nullptr;
  auto resolve = [&](const Subroutine& call) -> const Value* {
    auto it = ns.find(call.subroutine);
    if (it == ns.end())
      w.fail("subroutine not found: " + string_of_boxid(call.subroutine));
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
      const Circuit& body = pending->second.body.circuit;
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

struct CountWalker {
  using Value = AnnGatecount;
  using State = CountBuilder;
  const ErrMsgFn& e;

  State start(const Circuit&) { return {}; }
  void gate(State& s, const Gate& g) { s.add_gate(g); }
  void call(State& s, const Subroutine& call, const AnnGatecount& body) {
    add_call_count(e, gatetype(call), call.repetitions.count, body, s.keyed());
  }
  Value finish(State& s) { return s.take(); }
  [[noreturn]] void fail(const std::string& message) { throw Error(e(message)); }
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
    s.base -= static_cast<unsigned long>(call.input_wires.size());
    s.raise_peak(s.base);
    s.base += static_cast<unsigned long>(call.output_wires.size());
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
  CountBuilder count;
  for (const Gate& g : circuit.gates) {
    if (const auto* call = std::get_if<Subroutine>(&g))
      count.add_flat_call(*call);
    else
      count.add_gate(g);
  }
  return count.take();
}

Gatecount gatecount_of_circuit(const Circuit& circuit) {
  return unannotate_gatecount(anngatecount_of_circuit(circuit));
}

AnnGatecount gatecount_of_subroutine_call(const ErrMsgFn& e, const AnnGatetype& call,
                                          const RepeatFlag& repetitions,
                                          const AnnGatecount& body) {
  AnnGatecount out;
  add_call_count(e, call, repetitions.count, body, out);
  return out;
}

AnnGatecount anngatecount_of_circuit_with_sub_cts(const ErrMsgFn& e,
                                                  const SubroutineCounts& table,
                                                  const Circuit& circuit) {
  CountWalker w{e};
  return walk_with_table(w, table, circuit);
}

Gatecount aggregate_gatecounts_of_bcircuit(const BCircuit& circuit) {
  CountWalker w{aggregate_errmsg()};
  return unannotate_gatecount(walk_through_namespace(w, circuit));
}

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
          return static_cast<std::int64_t>(g.output_wires.size()) -
                 static_cast<std::int64_t>(g.input_wires.size());
        else
          return 0;
      },
      gate);
}

mpz_class maxwires_of_circuit_with_sub_maxwires(const SubroutineWires& table,
                                                const Circuit& circuit) {
  PeakWalker w;
  return walk_with_table(w, table, circuit);
}

mpz_class aggregate_maxwires_of_bcircuit(const BCircuit& circuit) {
  PeakWalker w;
  return walk_through_namespace(w, circuit);
}

}  // namespace zemble
