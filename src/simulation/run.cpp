#include "zemble/simulation/run.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <unordered_map>

#include "outcome_rows.hpp"
#include "zemble/core/call_graph.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/qasm/program.hpp"
#include "zemble/simulation/basis_state.hpp"
#include "zemble/simulation/outcome_table.hpp"
#include "zemble/simulation/stabilizer_transformer.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"

namespace zemble {

namespace {

// An outcome probability below this counts as 0: its branch is not followed.
constexpr double negligible = 1e-12;

using SvWires = WireTable<QubitIndex, bool>;

// Binds the inputs of the circuit to their values: a qubit becomes a new
// qubit of the simulator.
template <class Q, class MakeQubit>
Bindings<Q, bool> bind_inputs(const Simulation& sim, MakeQubit make_qubit) {
  Bindings<Q, bool> b;
  std::size_t i = 0;
  for (const auto& [w, kind] : sim.circuit.inputs) {
    const bool v = i < sim.inputs.size() && sim.inputs[i];
    ++i;
    if (kind == Wiretype::Qbit)
      b.emplace_hint(b.end(), w, Endpoint_Qubit<Q>{make_qubit(v)});
    else
      b.emplace_hint(b.end(), w, Endpoint_Bit<bool>{v});
  }
  return b;
}

// Whether a discarded qubit leaves without a measurement.
bool traced_out_alone(const StateVectorTransformer& t, QubitIndex q) {
  return t.sv->separable(q);
}
bool traced_out_alone(const StabilizerTransformer&, QubitIndex) { return false; }

// Runs a stream on a simulator (the state vector or the tableau), gate by
// gate. With `defer`, a measurement or discard of a qubit is held back until
// a later gate uses its wire (a comment is no use) or the stream reads its
// bit; one that nothing uses is never done: its qubit stays in the state and
// its outcome is read from the final probabilities. A measurement commutes
// with every gate on other qubits, so doing it late changes no probability.
// A discard of a qubit in a state of its own is done at once: it leaves the
// state without a measurement, and its position is free for the next new
// qubit (a reset is a discard and a new qubit).
template <class Transformer>
class SimulatorRun final : public ReadWriteConsumer {
 public:
  SimulatorRun(Transformer transformer, const Bindings<QubitIndex, bool>& b, bool defer)
      : bindings(b), transformer_(transformer), defer_(defer) {}

  void write(const Gate& gate) override {
    if (!held_.empty() && !annotation(gate)) {
      if (const auto* d = std::get_if<CDiscard>(&gate)) {
        // The end of a measured bit nothing read: held with its measurement.
        if (auto it = held_.find(d->wire); it != held_.end()) {
          it->second.push_back(gate);
          return;
        }
      }
      for (Wire w : wires_of_gate(gate)) release(w);
    }
    if (defer_) {
      const auto* m = std::get_if<QMeas>(&gate);
      const auto* q = std::get_if<QDiscard>(&gate);
      if ((m || q) && !separable_discard(gate)) {
        held_[m ? m->wire : q->wire].push_back(gate);
        return;
      }
    }
    apply(gate);
  }
  bool read(Wire wire) override {
    release(wire);
    return unbind_bit_wire(bindings, wire);
  }
  void subroutine(const BoxId& id, const SharedSubroutine& def) override {
    map_provide(ns_, id, def);
  }

  SvWires bindings;

 private:
  // Applies one gate, a step of the work budget where the simulator has one.
  void apply(const Gate& g) {
    if constexpr (requires { transformer_.work_budget(); })
      if (WorkBudget* budget = transformer_.work_budget()) budget->spend();
    transform_gate(transformer_, ns_, g, bindings);
  }

  // Does what is held back on wire w, in order.
  void release(Wire w) {
    auto it = held_.find(w);
    if (it == held_.end()) return;
    const std::vector<Gate> gates = std::move(it->second);
    held_.erase(it);
    for (const Gate& g : gates) apply(g);
  }

  // A discard of a qubit in a state of its own.
  bool separable_discard(const Gate& g) const {
    const auto* d = std::get_if<QDiscard>(&g);
    if (!d) return false;
    const auto* e = bindings.find(d->wire);
    const auto* q = e ? std::get_if<Endpoint_Qubit<QubitIndex>>(e) : nullptr;
    return q && traced_out_alone(transformer_, q->value);
  }

  Transformer transformer_;
  bool defer_;
  Namespace ns_;
  // The measurements and discards held back, by wire.
  std::unordered_map<Wire, std::vector<Gate>> held_;
};

[[noreturn]] void throw_not_output(Wire w) {
  throw Error("simulation: wire " + int_text(w) + " is not an output of the circuit");
}

// The observed wires, the most significant first: the chosen ones (each an
// output, listed once), or the default ones, the highest wire first.
std::vector<Wire> observed_wires(const Arity& outputs,
                                 const std::optional<std::vector<Wire>>& chosen) {
  if (!chosen) {
    std::vector<Wire> w = default_observed_wires(outputs);
    std::reverse(w.begin(), w.end());
    return w;
  }
  std::set<Wire> seen;
  for (Wire x : *chosen) {
    if (!outputs.count(x)) throw_not_output(x);
    if (!seen.insert(x).second)
      throw Error("simulation: wire " + int_text(x) + " is observed twice");
  }
  return *chosen;
}

// The observed wires, split into those still qubits (their state positions
// and their indices in `wires`) and bits, whose values go into `fixed`.
struct ObservedQubits {
  std::vector<std::size_t> slot;
  std::vector<QubitIndex> position;
  std::vector<std::uint64_t> fixed;
};

ObservedQubits observed_qubits(const SvWires& b, const std::vector<Wire>& wires) {
  const detail::KeyLayout layout(wires.size());
  ObservedQubits o;
  o.fixed.assign(layout.words(), 0);
  for (std::size_t k = 0; k < wires.size(); ++k) {
    const auto* e = b.find(wires[k]);
    if (!e) throw_not_output(wires[k]);
    if (const auto* q = std::get_if<Endpoint_Qubit<QubitIndex>>(e)) {
      o.slot.push_back(k);
      o.position.push_back(q->value);
    } else if (std::get<Endpoint_Bit<bool>>(*e).value) {
      layout.set(o.fixed.data(), k);
    }
  }
  return o;
}

// The outcome probabilities of the observed wires in the final state of a
// run, by index; they become rows once the state is gone.
detail::DenseOutcomes run_outcomes(const StateVector& sv, const SvWires& b,
                                   const std::vector<Wire>& wires) {
  ObservedQubits o = observed_qubits(b, wires);
  detail::DenseOutcomes d;
  d.wires = wires;
  d.fixed = std::move(o.fixed);
  d.varying = std::move(o.slot);
  detail::gather_probabilities(d, sv.amplitudes(), o.position);
  return d;
}

// The outcomes of the observed wires in the final state of a tableau: the
// qubits' affine space as keys, among the fixed values of the bits.
struct ObservedSpace {
  std::vector<std::uint64_t> base;                     // a key
  std::vector<std::vector<std::uint64_t>> generators;  // keys
  std::size_t words = 0;

  // Adds a generator to the key v.
  void add(std::vector<std::uint64_t>& v, std::size_t g) const {
    for (std::size_t w = 0; w < words; ++w) v[w] ^= generators[g][w];
  }
};

ObservedSpace observed_space(const Tableau& t, const SvWires& b,
                             const std::vector<Wire>& wires) {
  ObservedQubits q = observed_qubits(b, wires);
  const OutcomeSpace space = t.outcome_space(q.position);
  const detail::KeyLayout layout(wires.size());
  // A vector of the space (bit j: the j-th observed qubit) as a key.
  auto key = [&](const std::vector<std::uint64_t>& v, std::vector<std::uint64_t> k) {
    for (std::size_t j = 0; j < q.slot.size(); ++j)
      if (v[j / 64] >> (j % 64) & 1) layout.set(k.data(), q.slot[j]);
    return k;
  };
  ObservedSpace o;
  o.words = layout.words();
  o.base = key(space.base, q.fixed);
  for (const auto& g : space.generators)
    o.generators.push_back(key(g, std::vector<std::uint64_t>(o.words, 0)));
  return o;
}

// The largest table of outcomes listed: 2^20 lines.
constexpr std::size_t max_listed_bits = 20;

OutcomeTable run_outcomes(const Tableau& t, const SvWires& b,
                          const std::vector<Wire>& wires) {
  const ObservedSpace o = observed_space(t, b, wires);
  const std::size_t k = o.generators.size();
  if (k > max_listed_bits)
    throw Error("simulation: the observed wires have 2^" +
                int_text(static_cast<std::int64_t>(k)) +
                " equally likely outcomes, more than 2^" +
                int_text(static_cast<std::int64_t>(max_listed_bits)) +
                " to list; sample them instead (--shots)");
  // Every combination of the generators once, in Gray code order: one
  // generator changes from one outcome to the next.
  OutcomeTable table;
  table.wires = wires;
  const std::uint64_t n = std::uint64_t{1} << k;
  table.keys.reserve(n * o.words);
  table.values.assign(n, std::ldexp(1.0, -static_cast<int>(k)));
  std::vector<std::uint64_t> v = o.base;
  for (std::uint64_t i = 0;; ++i) {
    table.keys.insert(table.keys.end(), v.begin(), v.end());
    if (i + 1 == n) break;
    o.add(v, static_cast<std::size_t>(std::countr_zero(i + 1)));
  }
  detail::sort_rows(table);
  return table;
}

// The rows of a run, once its machine is gone.
OutcomeTable rows_of(OutcomeTable&& t) { return std::move(t); }
OutcomeTable rows_of(detail::DenseOutcomes&& d) {
  return detail::table_of_dense(std::move(d));
}

// One outcome drawn from the space: each generator taken with probability
// 1/2, by the top bit of the generator's next number.
std::vector<std::uint64_t> drawn_outcome(const ObservedSpace& o, std::mt19937_64& rng) {
  std::vector<std::uint64_t> v = o.base;
  for (std::size_t g = 0; g < o.generators.size(); ++g)
    if (rng() >> 63) o.add(v, g);
  return v;
}

// Follows a list of outcomes, then the first possible outcome of each later
// measurement, noting the other one as a branch still to run.
class Enumerator final : public OutcomeChooser {
 public:
  Enumerator(std::vector<bool> prefix, std::vector<std::vector<bool>>& todo)
      : prefix_(std::move(prefix)), todo_(todo) {}
  bool choose(double p1) override {
    const double p0 = 1 - p1;
    bool v;
    if (path_.size() < prefix_.size()) {
      v = prefix_[path_.size()];
    } else if (p0 > negligible) {
      v = false;
      if (p1 > negligible) {
        auto other = path_;
        other.push_back(true);
        todo_.push_back(std::move(other));
      }
    } else {
      v = true;
    }
    path_.push_back(v);
    weight *= v ? p1 : p0;
    return v;
  }
  double weight = 1;

 private:
  std::vector<bool> prefix_, path_;
  std::vector<std::vector<bool>>& todo_;
};

// Draws outcomes from the generator.
class Drawer final : public OutcomeChooser {
 public:
  explicit Drawer(std::mt19937_64& rng) : rng_(rng) {}
  bool choose(double p1) override { return unit_interval(rng_) < p1; }

 private:
  std::mt19937_64& rng_;
};

// One result of a simulation: the circuit, the options, and the work
// budget that every run the result takes spends (gates applied, runs of
// subroutine bodies, shots), so that the result as a whole is refused once
// it is spent. The runs below take the budget from here and nowhere else.
struct Job {
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  Job(const Simulation& s, const SimulationOptions& o)
      : sim(s),
        options(o),
        budget{o.max_work, 0, "simulation",
               "steps of work (gates applied, runs of subroutine bodies and shots)"} {}
  const Simulation& sim;
  const SimulationOptions options;
  WorkBudget budget;
};

StateVector make_machine(const SimulationOptions& o, StateVector*) {
  return StateVector(o.seed, o.max_qubits);
}
Tableau make_machine(const SimulationOptions& o, Tableau*) { return Tableau(o.seed); }
StateVectorTransformer transformer_of(StateVector& sv) { return {{}, &sv}; }
StabilizerTransformer transformer_of(Tableau& t) { return {{}, &t}; }

// One run of the circuit on a new simulator; finish(machine, bindings,
// outputs) makes the result.
template <class Machine, class Finish>
auto machine_run(Job& job, OutcomeChooser* chooser, bool defer, Finish finish) {
  Machine m = make_machine(job.options, static_cast<Machine*>(nullptr));
  m.set_chooser(chooser);
  m.set_work_budget(&job.budget);
  SimulatorRun<decltype(transformer_of(m))> run(
      transformer_of(m),
      bind_inputs<QubitIndex>(job.sim, [&](bool v) { return m.add_qubit(v); }), defer);
  const DBResult<Unit> result = job.sim.circuit.stream(run);
  return finish(m, run.bindings, result.outputs);
}

// The outcomes of the observed wires in the final state of one run, with
// weight 1 (the chooser knows the run's weight at its end).
template <class Machine>
OutcomeTable outcomes_run(Job& job, const std::optional<std::vector<Wire>>& chosen,
                          OutcomeChooser& chooser) {
  return rows_of(machine_run<Machine>(
      job, &chooser, true, [&](const Machine& m, const SvWires& b, const Arity& outputs) {
        return run_outcomes(m, b, observed_wires(outputs, chosen));
      }));
}

OutcomeTable outcomes_run(Job& job, const std::optional<std::vector<Wire>>& chosen,
                          OutcomeChooser& chooser) {
  return job.options.simulator == Simulator::Stabilizer
             ? outcomes_run<Tableau>(job, chosen, chooser)
             : outcomes_run<StateVector>(job, chosen, chooser);
}

// The basis state at the end of the circuit.
std::pair<Arity, WireTable<bool, bool>> basis_run(Job& job) {
  auto dt = basis_state_dynamic(&job.budget);
  Arity outputs;
  const auto b = bind_inputs<bool>(job.sim, [](bool v) { return v; });
  // The stream's result carries the output arity; the transform keeps only
  // the value, so the stream is run through a consumer that keeps both.
  detail::TransformConsumer<decltype(dt), bool, bool> consumer(dt, b, {});
  outputs = job.sim.circuit.stream(consumer).outputs;
  return {std::move(outputs), std::move(consumer.bindings)};
}

bool bound_value(const WireTable<bool, bool>& b, Wire w) {
  const auto* e = b.find(w);
  if (!e) throw_not_output(w);
  return std::visit([](const auto& x) { return static_cast<bool>(x.value); }, *e);
}

OutcomeTable basis_probabilities(Job& job,
                                 const std::optional<std::vector<Wire>>& chosen) {
  auto [outputs, b] = basis_run(job);
  OutcomeTable t;
  t.wires = observed_wires(outputs, chosen);
  const detail::KeyLayout layout(t.wires.size());
  t.keys.assign(layout.words(), 0);
  for (std::size_t k = 0; k < t.wires.size(); ++k)
    if (bound_value(b, t.wires[k])) layout.set(t.keys.data(), k);
  t.values = {1.0};
  return t;
}

// Exact probabilities, or nothing when they would take more runs than
// allowed.
std::optional<OutcomeTable> exact(Job& job,
                                  const std::optional<std::vector<Wire>>& chosen) {
  if (job.options.simulator == Simulator::BasisState)
    return basis_probabilities(job, chosen);
  OutcomeTable p;
  std::vector<std::vector<bool>> todo{{}};
  std::uint64_t runs = 0;
  bool first = true;
  while (!todo.empty()) {
    if (runs++ == job.options.max_branches) return std::nullopt;
    std::vector<bool> prefix = std::move(todo.back());
    todo.pop_back();
    Enumerator e(std::move(prefix), todo);
    // The weight is known only at the end of the run: the outcomes are
    // collected with weight 1 and scaled afterwards.
    OutcomeTable r = outcomes_run(job, chosen, e);
    if (first) {
      // The first run's outcomes are taken over, not copied.
      p = std::move(r);
      for (double& q : p.values) q *= e.weight;
      first = false;
      continue;
    } else if (r.wires != p.wires) {
      throw Error(
          "simulation: the circuit's outputs differ from one measurement outcome to "
          "another");
    }
    detail::merge_rows(p, r, e.weight);
  }
  return p;
}

OutcomeTable exact_or_fail(Job&& job, const std::optional<std::vector<Wire>>& chosen) {
  auto p = exact(job, chosen);
  if (!p)
    throw Error("simulation: the measurements of the circuit branch into more than " +
                int_text(static_cast<std::int64_t>(job.options.max_branches)) +
                " runs; sample the circuit instead");
  return std::move(*p);
}

// Outcomes counted by key while shots are drawn.
class Tally {
 public:
  explicit Tally(std::vector<Wire> wires) { counts_.wires = std::move(wires); }
  void add(std::vector<std::uint64_t> key) { ++by_key_[std::move(key)]; }
  void add(const OutcomeTable& t, std::size_t row) {
    const auto key = t.keys.begin() + static_cast<std::ptrdiff_t>(row * t.words());
    add({key, key + static_cast<std::ptrdiff_t>(t.words())});
  }
  void set_wires(const std::vector<Wire>& wires) { counts_.wires = wires; }
  // The rows, ascending by key (the words compare most significant first).
  OutcomeCounts take() {
    for (auto& [key, n] : by_key_) {
      counts_.keys.insert(counts_.keys.end(), key.begin(), key.end());
      counts_.values.push_back(n);
    }
    return std::move(counts_);
  }

 private:
  OutcomeCounts counts_;
  std::map<std::vector<std::uint64_t>, std::uint64_t> by_key_;
};

// Samples of a Clifford circuit. Without measurements that branch, one run
// gives the space of outcomes: a small one is drawn from as a table (as the
// other simulators draw), a large one outcome by outcome. With them, every
// shot is a run of its own, its measurements drawn as they come.
std::optional<OutcomeCounts> stabilizer_sample(
    Job& job, std::uint64_t shots, const std::optional<std::vector<Wire>>& chosen) {
  std::vector<std::vector<bool>> todo;
  Enumerator e({}, todo);
  auto space = [&](const Tableau& t, const SvWires& b, const Arity& outputs) {
    const std::vector<Wire> wires = observed_wires(outputs, chosen);
    return std::pair{wires, observed_space(t, b, wires)};
  };
  auto [wires, o] = machine_run<Tableau>(job, &e, true, space);
  if (todo.empty() && o.generators.size() <= max_listed_bits) return std::nullopt;
  std::mt19937_64 rng(job.options.seed);
  Tally tally(wires);
  for (std::uint64_t s = 0; s < shots; ++s) {
    if (!todo.empty()) {
      Drawer d(rng);
      std::tie(wires, o) = machine_run<Tableau>(job, &d, true, space);
      tally.set_wires(wires);
    }
    tally.add(drawn_outcome(o, rng));
  }
  return tally.take();
}

OutcomeCounts sample_impl(Job&& job, std::uint64_t shots,
                          const std::optional<std::vector<Wire>>& chosen) {
  // Every shot is a draw: too many are refused before any run.
  job.budget.spend(shots);
  if (job.options.simulator == Simulator::Stabilizer)
    if (auto c = stabilizer_sample(job, shots, chosen)) return std::move(*c);
  std::mt19937_64 rng(job.options.seed);
  if (auto p = exact(job, chosen)) {
    const detail::RowDraw rows(p->values);
    std::map<std::size_t, std::uint64_t> drawn;
    for (std::uint64_t s = 0; s < shots; ++s) ++drawn[rows.draw(rng, rows.total())];
    OutcomeCounts c;
    c.wires = p->wires;
    const std::size_t words = p->words();
    for (const auto& [row, n] : drawn) {
      const auto key = p->keys.begin() + static_cast<std::ptrdiff_t>(row * words);
      c.keys.insert(c.keys.end(), key, key + static_cast<std::ptrdiff_t>(words));
      c.values.push_back(n);
    }
    return c;
  }
  // Too many branches: one run per shot, outcomes drawn as they come.
  Tally tally(chosen.value_or(std::vector<Wire>{}));
  for (std::uint64_t s = 0; s < shots; ++s) {
    Drawer d(rng);
    OutcomeTable r = outcomes_run(job, chosen, d);
    tally.set_wires(r.wires);
    tally.add(r, detail::RowDraw(r.values).draw(rng, 1.0));
  }
  return tally.take();
}

// The map of outcome texts of a table whose wires are the highest first.
template <class Value>
std::map<std::string, Value> outcome_map(const OutcomeRows<Value>& t) {
  std::map<std::string, Value> out;
  for (std::size_t r = 0; r < t.size(); ++r)
    out.emplace_hint(out.end(), t.text(r), t.values[r]);
  return out;
}

// The chosen wires, the highest first, for the results that list them in
// ascending order.
std::vector<Wire> highest_first(std::vector<Wire> w) {
  std::sort(w.begin(), w.end(), std::greater<>());
  w.erase(std::unique(w.begin(), w.end()), w.end());
  return w;
}

std::vector<Wire> ascending(std::vector<Wire> w) {
  std::reverse(w.begin(), w.end());
  return w;
}

// The options with the simulator that Auto stands for.
SimulationOptions resolved(const Simulation& sim, SimulationOptions options) {
  options.simulator = chosen_simulator(sim, options);
  return options;
}

}  // namespace

std::vector<Wire> default_observed_wires(const Arity& outputs) {
  std::vector<Wire> bits, qubits;
  for (const auto& [w, kind] : outputs)
    (kind == Wiretype::Cbit ? bits : qubits).push_back(w);
  return bits.empty() ? qubits : bits;
}

namespace {

// The qubits of an arity (a map or a list of wires and kinds).
template <class Wires>
std::int64_t qubits_of(const Wires& a) {
  std::int64_t n = 0;
  for (const auto& [w, kind] : a) n += kind == Wiretype::Qbit;
  return n;
}

// The qubits a body has alive at its fullest, beyond those it starts with:
// `forward` run as written, else run inverted (from its outputs).
struct Extra {
  std::int64_t forward = 0, inverted = 0;
};

}  // namespace

std::int64_t peak_qubits(const BCircuit& circuit) {
  // Each body is summed once, callees first, on the one walker of the call
  // graph: a frame stops at a call of a body not summed yet, which is walked
  // first, and then resumes at that call.
  struct Frame {
    const std::vector<Gate>* gates;
    std::size_t next = 0;
    std::int64_t alive = 0, peak = 0;
  };
  std::map<const BoxId*, Extra> extra;
  std::map<BoxId, const BoxId*> key_of;
  for (const auto& [id, def] : circuit.subroutines) key_of.emplace(id, &id);
  CallStack<Frame> stack;
  const BoxId* walked = nullptr;  // the body of the frame on top, or the main circuit
  std::vector<const BoxId*> ids;  // the body of each frame, innermost last
  const auto push = [&](const BoxId* id, const Circuit& c) {
    const std::int64_t in = qubits_of(c.inputs);
    stack.push(id, Frame{&c.gates, 0, in, in});
    ids.push_back(id);
  };
  // Walks a frame on; true when it pushed a callee to sum first.
  const auto step = [&](Frame& f) {
    for (; f.next < f.gates->size(); ++f.next) {
      const Gate& g = (*f.gates)[f.next];
      const auto* call = std::get_if<Subroutine>(&g);
      const auto key = call ? key_of.find((*call)->subroutine) : key_of.end();
      // A call of a body on the stack is a cycle, which running refuses.
      if (key != key_of.end() && (*call)->repetitions.count > 0 &&
          !stack.active(*key->second)) {
        const auto e = extra.find(key->second);
        if (e == extra.end()) {
          push(key->second, circuit.subroutines.at(*key->second)->body.circuit);
          return true;
        }
        f.peak = std::max(f.peak, f.alive + ((*call)->inverse ? e->second.inverted
                                                              : e->second.forward));
      }
      const GateArity a = gate_arity(g);
      f.alive -= qubits_of(a.in);
      f.alive += qubits_of(a.out);
      f.peak = std::max(f.peak, f.alive);
    }
    return false;
  };
  std::int64_t main_peak = 0;
  const auto done = [&](Frame& f) {
    walked = ids.back();
    ids.pop_back();
    if (!walked) {
      main_peak = f.peak;
      return;
    }
    const Circuit& body = circuit.subroutines.at(*walked)->body.circuit;
    extra[walked] = {f.peak - qubits_of(body.inputs), f.peak - qubits_of(body.outputs)};
  };
  for (const auto& [id, def] : circuit.subroutines) {
    if (extra.count(&id)) continue;
    push(&id, def->body.circuit);
    walk_calls(stack, step, done);
  }
  push(nullptr, circuit.circuit);
  walk_calls(stack, step, done);
  return main_peak;
}

Simulation simulate_dbcircuit(DBCircuit<Unit> circuit, std::vector<bool> inputs) {
  if (inputs.size() > circuit.inputs.size())
    throw Error("simulation: the circuit has " +
                int_text(static_cast<std::int64_t>(circuit.inputs.size())) + " inputs, " +
                int_text(static_cast<std::int64_t>(inputs.size())) + " values are given");
  return Simulation{std::move(circuit), std::move(inputs)};
}

Simulation simulate_bcircuit(BCircuit circuit, std::vector<bool> inputs) {
  Arity in = circuit.circuit.inputs;
  DBCircuit<Unit> d = dbcircuit_of_bcircuit(std::move(circuit));
  d.inputs = std::move(in);
  return simulate_dbcircuit(std::move(d), std::move(inputs));
}

namespace {

// The state of the outputs at the end of a run on the state vector.
FinalState outputs_state(const StateVector& sv, SvWires& bindings, const Arity& outputs) {
  FinalState f;
  std::vector<QubitIndex> positions;
  std::vector<bool> is_output(static_cast<std::size_t>(sv.positions()), false);
  for (const auto& [w, kind] : outputs) {
    if (kind == Wiretype::Qbit) {
      f.qubits.push_back(w);
      positions.push_back(unbind_qubit_wire(bindings, w));
      is_output[static_cast<std::size_t>(positions.back())] = true;
    } else {
      f.bits.push_back(w);
      f.bit_values.push_back(unbind_bit_wire(bindings, w));
    }
  }
  // Qubits alive outside the outputs would make the outputs' state a mixed
  // one; only a product with |0> on them (ended positions) is a state of the
  // outputs alone.
  const auto amplitudes = sv.amplitudes();
  f.amplitudes.assign(std::size_t{1} << positions.size(), 0.0);
  std::uint64_t others = 0;
  for (std::size_t k = 0; k < is_output.size(); ++k)
    if (!is_output[k]) others |= std::uint64_t{1} << k;
  for (std::size_t i = 0; i < amplitudes.size(); ++i) {
    if (amplitudes[i] == Amplitude{}) continue;
    if (i & others)
      throw Error(
          "simulation: qubits alive outside the outputs are entangled with them or not "
          "in state 0, so the outputs have no state of their own; ask for probabilities "
          "instead");
    std::size_t key = 0;
    for (std::size_t j = 0; j < positions.size(); ++j)
      key |= ((i >> positions[j]) & 1) << j;
    f.amplitudes[key] = amplitudes[i];
  }
  return f;
}

}  // namespace

FinalState final_state(const Simulation& sim, const SimulationOptions& asked) {
  SimulationOptions options = resolved(sim, asked);
  if (options.simulator == Simulator::Stabilizer) {
    if (asked.simulator == Simulator::Stabilizer)
      throw Error(
          "simulation: the stabilizer method keeps no amplitudes, so it gives no final "
          "state; ask for probabilities, or use the state-vector method");
    options.simulator = Simulator::StateVector;
  }
  Job job(sim, options);
  FinalState f;
  if (options.simulator == Simulator::BasisState) {
    auto [outputs, b] = basis_run(job);
    std::uint64_t index = 0;
    for (const auto& [w, kind] : outputs) {
      const bool v = bound_value(b, w);
      if (kind == Wiretype::Qbit) {
        if (f.qubits.size() >= static_cast<std::size_t>(options.max_qubits))
          throw Error("simulation: the final state of more than " +
                      int_text(options.max_qubits) +
                      " qubits is too large to list; ask for probabilities instead");
        if (v) index |= std::uint64_t{1} << f.qubits.size();
        f.qubits.push_back(w);
      } else {
        f.bits.push_back(w);
        f.bit_values.push_back(v);
      }
    }
    f.amplitudes.assign(std::size_t{1} << f.qubits.size(), 0.0);
    f.amplitudes[index] = 1.0;
    return f;
  }
  return machine_run<StateVector>(job, nullptr, false, outputs_state);
}

Probabilities probabilities(const Simulation& sim, const SimulationOptions& options) {
  const OutcomeTable t = exact_or_fail(Job(sim, resolved(sim, options)), std::nullopt);
  return {ascending(t.wires), outcome_map(t)};
}

Probabilities marginal_probabilities(const Simulation& sim, std::vector<Wire> wires,
                                     const SimulationOptions& options) {
  const OutcomeTable t =
      exact_or_fail(Job(sim, resolved(sim, options)), highest_first(std::move(wires)));
  return {ascending(t.wires), outcome_map(t)};
}

OutcomeTable probability_table(const Simulation& sim, std::vector<Wire> wires,
                               const SimulationOptions& options) {
  return exact_or_fail(Job(sim, resolved(sim, options)), std::move(wires));
}

Counts sample(const Simulation& sim, std::uint64_t shots,
              const SimulationOptions& options) {
  const OutcomeCounts c =
      sample_impl(Job(sim, resolved(sim, options)), shots, std::nullopt);
  return {ascending(c.wires), outcome_map(c)};
}

Counts sample(const Simulation& sim, std::uint64_t shots, std::vector<Wire> wires,
              const SimulationOptions& options) {
  const OutcomeCounts c = sample_impl(Job(sim, resolved(sim, options)), shots,
                                      highest_first(std::move(wires)));
  return {ascending(c.wires), outcome_map(c)};
}

OutcomeCounts sample_table(const Simulation& sim, std::uint64_t shots,
                           std::vector<Wire> wires, const SimulationOptions& options) {
  return sample_impl(Job(sim, resolved(sim, options)), shots, std::move(wires));
}

}  // namespace zemble
