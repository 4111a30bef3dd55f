// Circuit depth through subroutine calls.
//
// A body is walked once per context (the controls and the inversion that the
// calls around it apply, as far as the kind of depth can tell them apart)
// with a max-plus function of its inputs per live wire, which gives its
// summary (maxplus.hpp). The main circuit is walked with a plain layer number
// per wire: machine integers while they fit, exact numbers (maxplus::Num) beyond.
//
// The walk over bodies keeps its own stack: at a call whose summary is not
// known yet it pushes the called body and resumes the caller at that call
// once the body is done, as the gate count does; a call of a subroutine
// whose body is on the stack is a cycle.
#include "zemble/analysis/depth.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "depth_gates.hpp"
#include "main_levels.hpp"
#include "maxplus.hpp"
#include "program_levels.hpp"
#include "wire_fns.hpp"
#include "zemble/core/call_graph.hpp"
#include "zemble/core/services.hpp"

namespace zemble {

using maxplus::Fn;
using maxplus::Summary;
using depth::controls_span;
using depth::Fixed;
using depth::GateView;
using depth::MainLevels;
using depth::span_of;
using depth::view_of;
using depth::fixed_bit;
using depth::inverse_bits;
using depth::first_name;
using depth::irreversible_bits;

namespace {

using Def = Namespace::value_type;

// The two places where this file reads the records of calls and of
// definitions.
using Call = SubroutineCall;
const Call* call_of(const Gate& g) {
  const auto* s = std::get_if<Subroutine>(&g);
  return s ? &**s : nullptr;
}
const OCircuit& body_of(const Def* def) { return def->second->body; }


// ---------------------------------------------------------------------------
// Contexts and kinds.

// What the calls around a body do to its gates: the controls they add to the
// gates that controls reach, and whether the gates end up inverted.
struct Context {
  ControlCounts added = nocontrols;
  bool inverted = false;
  bool controlled() const { return added != nocontrols; }
  friend auto operator<=>(const Context&, const Context&) = default;
};

class Kind {
 public:
  explicit Kind(DepthKind kind) : kind_(std::move(kind)) {
    if (const auto* k = std::get_if<Gatetype>(&kind_))
      if (const auto* g = std::get_if<GatetypeGate>(k)) key_ = *g;
  }

  // The context reduced to what the weights of the gates depend on, so that
  // bodies are summarised once per context that makes a difference.
  Context normalize(Context c) const {
    if (!key_) return Context{c.controlled() ? ControlCounts{1, 0} : nocontrols, false};
    c.added.first = std::min(c.added.first, key_->controls.first + 1);
    c.added.second = std::min(c.added.second, key_->controls.second + 1);
    return c;
  }

  unsigned weight(const Gate& gate, const GateView& v, const Context& c) const {
    return std::visit(
        Overload{
            [](const AnyGate&) { return 1u; },
            [&](const GateName& n) { return v.name && *v.name == n.name ? 1u : 0u; },
            [&](const Gatetype&) { return key_ && key_matches(gate, v, c) ? 1u : 0u; },
        },
        kind_);
  }

 private:
  // Whether the gate, with the context's controls and inversion, counts under
  // the key.
  bool key_matches(const Gate& gate, const GateView& v, const Context& c) const {
    ControlCounts own = nocontrols;
    for (const Signed& s : v.controls) ++(s.sign ? own.first : own.second);
    if (!v.no_control) {
      own.first += c.added.first;
      own.second += c.added.second;
    }
    if (own != key_->controls) return false;
    const AnnGatetype k = gatetype(gate);
    const auto* g = std::get_if<AnnGatetypeGate>(&k);
    if (!g) return false;
    if (!c.inverted) return g->name == key_->name;
    return g->inverse_name && *g->inverse_name == key_->name;
  }

  DepthKind kind_;
  std::optional<GatetypeGate> key_;  // a gate count key of a gate
};

// The context of the body of `call` made in a body of context `c`.
Context callee_context(const Kind& kind, const Context& c, const Call& call) {
  Context out;
  if (!call.no_control) {
    const ControlCounts own = controltype(call.controls);
    out.added = {c.added.first + own.first, c.added.second + own.second};
  }
  out.inverted = c.inverted != call.inverse;
  return kind.normalize(out);
}

// ---------------------------------------------------------------------------
// How a call applies a summary: which wire of the caller each column and each
// row of it stands for.

struct CallMap {
  const Summary* summary = nullptr;
  std::span<const Wire> columns;  // inputs, from maxplus::first on
  std::span<const Wire> rows;     // outputs, from maxplus::first on
  std::vector<Wire> own;          // storage of `columns` and `rows` when made here
};

// ---------------------------------------------------------------------------
// Layers in a body: a function of the body's inputs per live wire.

class BodyLevels {
 public:
  // Every function keeps an entry for the constant 0 (a path may begin at
  // any gate): the same functions for inputs at layer 0 or later, but the
  // entry is what makes the transpose the summary of the inverse.
  // The rows of the inputs (and of the control line) are made in one block.
  BodyLevels(const OCircuit& body, bool controlled) {
    const std::size_t n = body.input_wires.size();
    maxplus::SharedRow starts(2 * (n + 1));
    auto start = [&](std::uint32_t column) {
      const std::size_t from = starts.view().size();
      starts.push(maxplus::anywhere, 0);
      starts.push(column, 0);
      return Fn{0, starts.part(from, 2)};
    };
    for (std::uint32_t i = 0; i < n; ++i)
      wires_[body.input_wires[i]] = start(maxplus::first + i);
    if (controlled) control_ = start(maxplus::control);
  }

  void gate(const GateView& v, bool on_control, unsigned weight) {
    scratch_.clear();
    v.each([&](Wire w) {
      if (Fn* f = wires_.find(w)) scratch_.push_back(f);
    });
    if (on_control) {
      scratch_.push_back(&control_);
      control_touched_ = true;
    }
    Fn f = maxplus::join_fns(scratch_, weight, acc_);
    v.each([&](Wire w) { wires_[w] = f; });
    if (on_control) control_ = f;
    if (v.created) wires_[*v.created] = f;
    if (v.ended) {
      wires_.erase(*v.ended);
      to_anywhere(std::move(f));
    }
  }

  // `controls`: the caller's wires that the call's controls stand for; with
  // `on_control` the body's own control line is among them.
  void call(const CallMap& m, std::span<const Signed> controls, bool on_control) {
    const Summary& s = *m.summary;
    std::vector<Fn> columns(m.columns.size());
    for (std::size_t k = 0; k < m.columns.size(); ++k) {
      const Fn* f = wires_.find(m.columns[k]);
      if (!f) continue;
      columns[k] = *f;
      // The call may leave the wire at an earlier layer than it was (it may
      // exchange wires): what the wire held still counts for the depth.
      to_anywhere(*f);
    }
    Fn control_fn;
    if (!controls.empty() || on_control) {
      scratch_.clear();
      for (const Signed& c : controls) {
        if (const Fn* f = wires_.find(c.value)) scratch_.push_back(f);
      }
      if (on_control) scratch_.push_back(&control_);
      control_fn = maxplus::join_fns(scratch_, 0, acc_);
    }
    auto column = [&](std::uint32_t c) -> const Fn* {
      if (c == maxplus::control) return &control_fn;
      return &columns[c - maxplus::first];
    };
    auto apply = [&](maxplus::RowView r) { return apply_row(r, column); };

    // The inputs that the call does not give back end; with the same lists
    // (the usual call) none does.
    if (!std::equal(m.columns.begin(), m.columns.end(), m.rows.begin(), m.rows.end())) {
      const std::unordered_set<Wire> kept(m.rows.begin(), m.rows.end());
      for (Wire w : m.columns)
        if (!kept.contains(w)) wires_.erase(w);
    }
    for (std::size_t j = 0; j < m.rows.size(); ++j) {
      Fn f = apply(s.row(maxplus::first + j));
      if (f)
        wires_[m.rows[j]] = std::move(f);
      else
        wires_.erase(m.rows[j]);
    }
    if (s.control_touched) {
      Fn f = apply(s.row(maxplus::control));
      for (const Signed& c : controls) wires_[c.value] = f;
      if (on_control) {
        control_ = f;
        control_touched_ = true;
      }
    }
    to_anywhere(apply(s.row(maxplus::anywhere)));
  }

  Summary finish(const OCircuit& body) {
    Summary s;
    s.inputs = static_cast<std::uint32_t>(body.input_wires.size());
    s.outputs = static_cast<std::uint32_t>(body.output_wires.size());
    s.control_touched = control_touched_;
    s.resize(s.outputs + maxplus::first);
    for (std::uint32_t j = 0; j < s.outputs; ++j) {
      if (const Fn* f = wires_.find(body.output_wires[j]))
        s.set_row(maxplus::first + j, f->row.view(), f->offset);
    }
    if (control_touched_)
      s.set_row(maxplus::control, control_.row.view(), control_.offset);
    else
      s.set_row(maxplus::control, maxplus::unit(maxplus::control));
    wires_.for_each([&](const Fn& f) { to_anywhere(f); });
    if (control_touched_) to_anywhere(std::move(control_));
    const std::size_t from = s.open();
    anywhere_.take_into(s.entries());
    s.close(maxplus::anywhere, from);
    return s;
  }

 private:
  // The function r applied to the columns' functions: the largest of
  // v + column(c) over the entries (c, v), the column 0 being the constant 0.
  template <class Column>
  Fn apply_row(maxplus::RowView r, Column&& column) {
    if (r.size() == 1) {
      // One entry: the column's function moved by v, sharing its row.
      const auto& [c, v] = r.front();
      if (c == maxplus::anywhere) return maxplus::constant_fn(v);
      const Fn* f = column(c);
      return *f ? Fn{f->offset + v, f->row} : Fn{};
    }
    for (const auto& [c, v] : r) {
      if (c == maxplus::anywhere) {
        acc_.add(maxplus::anywhere, v);
        continue;
      }
      const Fn* f = column(c);
      if (!*f) continue;
      acc_.add(f->row.view(), f->offset + v);
    }
    if (acc_.empty()) return Fn{};
    return Fn{0, acc_.take_row()};
  }

  // Layers that count for the depth of the body ("anywhere"), gathered in
  // an accumulator of their own.
  void to_anywhere(const Fn& f) {
    if (!f) return;
    anywhere_.add(f.row.view(), f.offset);
  }

  depth::WireFns wires_;
  Fn control_;
  bool control_touched_ = false;
  std::vector<const Fn*> scratch_;
  maxplus::Accumulator anywhere_;  // its own, always open
  maxplus::Accumulator acc_;
};

// ---------------------------------------------------------------------------
// Summaries of bodies, through the namespace, for one kind.

using Find = std::function<const Def*(const BoxId&)>;

class Summaries {
 public:
  Summaries(Kind kind, const ErrMsgFn& e, Find find)
      : kind_(std::move(kind)), e_(e), find_(std::move(find)) {}

  const Kind& kind() const { return kind_; }

  // Looks the call's subroutine up, summarises its body in the context the
  // call gives it (and every body it needs first), checks the call against
  // it as the gate count does, and gives how the call applies the summary.
  CallMap resolve(const Call& call, const Context& caller) {
    const Def* def = find(call.subroutine);
    const Context c = callee_context(kind_, caller, call);
    summarise(def, c);
    return call_map(call, def, c);
  }

  // The summary of a body as a circuit of its own.
  const Summary& body(const Def* def) {
    summarise(def, Context{});
    return info_[def].summaries.at(Context{});
  }

  const Def* find(const BoxId& id) const {
    const Def* def = find_(id);
    if (!def) fail("subroutine not found: " + string_of_boxid(id));
    return def;
  }

 private:
  struct PowerKey {
    Context context;
    bool inverted;
    mpz_class repetitions;
    friend bool operator<(const PowerKey& a, const PowerKey& b) {
      return std::tie(a.context, a.inverted, a.repetitions) <
             std::tie(b.context, b.inverted, b.repetitions);
    }
  };
  struct Info {
    Fixed fixed;
    std::map<Context, Summary> summaries;
    std::map<Context, Summary> transposed;
    std::map<PowerKey, Summary> powers;
  };

  struct Frame {
    const Def* def;
    Context context;
    std::size_t next = 0;
    BodyLevels levels;
    Fixed fixed;
  };

  [[noreturn]] void fail(const std::string& message) const { throw Error(e_(message)); }

  void summarise(const Def* root, const Context& root_context) {
    if (info_[root].summaries.contains(root_context)) return;
    CallStack<Frame> stack;
    auto push = [&](const Def* def, const Context& c) {
      if (stack.active(def->first)) fail(stack.cycle_text(def->first));
      stack.push(&def->first,
                 Frame{def, c, 0, BodyLevels(body_of(def), c.controlled()), Fixed{}});
    };
    push(root, root_context);
    const auto step = [&](Frame& f) {
      const OCircuit& body = body_of(f.def);
      const auto& gates = body.circuit.gates;
      bool descended = false;
      for (; f.next < gates.size(); ++f.next) {
        const Gate& g = gates[f.next];
        if (const Call* call = call_of(g)) {
          const Def* def = find(call->subroutine);
          const Context c = callee_context(kind_, f.context, *call);
          if (!info_[def].summaries.contains(c)) {
            push(def, c);  // invalidates f
            descended = true;
            break;
          }
          const CallMap m = call_map(*call, def, c);
          const Fixed& inner = info_[def].fixed;
          if (!call->no_control)
            f.fixed.uncontrollable |=
                call->inverse ? inverse_bits(inner.uncontrollable) : inner.uncontrollable;
          f.fixed.irreversible |= inner.irreversible;
          f.levels.call(m,
                        call->no_control ? std::span<const Signed>{}
                                         : controls_span(call->controls),
                        f.context.controlled() && !call->no_control);
        } else {
          const GateView v = view_of(g);
          if (v.comment) continue;
          const std::uint16_t bit = fixed_bit(g);
          if (!v.no_control) f.fixed.uncontrollable |= bit;
          f.fixed.irreversible |= bit & irreversible_bits;
          const bool on_control = f.context.controlled() && !v.no_control;
          if (v.empty() && !on_control) continue;
          f.levels.gate(v, on_control, kind_.weight(g, v, f.context));
        }
      }
      return descended;
    };
    walk_calls(stack, step, [&](Frame& f) {
      Info& info = info_[f.def];
      info.summaries[f.context] = f.levels.finish(body_of(f.def));
      info.fixed = f.fixed;
    });
  }

  // Checks the call against the summarised body (the gate count's errors, in
  // its order) and gives how it applies.
  CallMap call_map(const Call& call, const Def* def, const Context& c) {
    Info& info = info_[def];
    const std::string b = string_of_boxid(call.subroutine);
    const bool controlled = !call.controls.empty();
    if (controlled && call.controllable == ControllableFlag::NoCtl)
      fail("depth_of_subroutine_call: subroutine " + b + " not controllable");
    if (controlled && !call.no_control && info.fixed.uncontrollable)
      add_controls_gatetype(
          errmsg_prefix("depth_of_subroutine_call, controlling subroutine " + b + ": ",
                        e_),
          controltype(call.controls),
          AnnGatetypeGate{first_name(info.fixed.uncontrollable), std::nullopt, nocontrols,
                          false, ControllableFlag::NoCtl});
    if (call.inverse && info.fixed.irreversible)
      reverse_gatetype(
          errmsg_prefix("depth_of_subroutine_call, inverting subroutine " + b + ": ", e_),
          AnnGatetypeGate{first_name(info.fixed.irreversible), std::nullopt, nocontrols,
                          false, ControllableFlag::NoCtl});

    const OCircuit& body = body_of(def);
    const auto& ins = call.inverse ? body.output_wires : body.input_wires;
    const auto& outs = call.inverse ? body.input_wires : body.output_wires;
    auto check = [&](const char* what, std::size_t call_n, std::size_t body_n) {
      if (call_n != body_n)
        fail("depth_of_subroutine_call: subroutine " + b + " called with " +
             int_text(static_cast<std::int64_t>(call_n)) + " " + what +
             " wires, its body has " + int_text(static_cast<std::int64_t>(body_n)));
    };
    check("input", call.input_wires.size(), ins.size());
    check("output", call.output_wires.size(), outs.size());

    const Summary& s = info.summaries.at(c);
    const Summary* oriented = &s;
    if (call.inverse) {
      auto [it, fresh] = info.transposed.try_emplace(c);
      if (fresh) it->second = maxplus::transpose(s);
      oriented = &it->second;
    }
    CallMap m;
    if (call.repetitions.count == 1) {
      m.summary = oriented;
      m.columns = span_of(call.input_wires);
      m.rows = span_of(call.output_wires);
      return m;
    }
    // A repeated call with the same wires in and out, each once (the usual
    // call): the call's wires are the body's in order, so the power applies
    // as it is, and serves every such call in the same context.
    if (std::equal(call.input_wires.begin(), call.input_wires.end(),
                   call.output_wires.begin(), call.output_wires.end()) &&
        distinct(call.input_wires)) {
      const PowerKey key{c, call.inverse, call.repetitions.count};
      auto [it, fresh] = info.powers.try_emplace(key);
      if (fresh) it->second = maxplus::power(*oriented, call.repetitions.count);
      m.summary = &it->second;
      m.columns = m.rows = span_of(call.input_wires);
      return m;
    }
    // Otherwise the summary on the caller's wires that the call takes or
    // gives, each iteration taking what the one before left on them. Rare
    // (the builder never makes such a call): not kept.
    std::vector<Wire> wires(call.input_wires.begin(), call.input_wires.end());
    std::unordered_set<Wire> seen(wires.begin(), wires.end());
    for (Wire w : call.output_wires)
      if (seen.insert(w).second) wires.push_back(w);
    Summary p = maxplus::power(on_wires(*oriented, call, wires), call.repetitions.count);
    owned_.push_back(std::make_unique<Summary>(std::move(p)));
    m.summary = owned_.back().get();
    m.own = std::move(wires);
    m.columns = m.rows = span_of(m.own);
    return m;
  }

  // Whether no wire appears twice in `wires`: marks in a table of the
  // wire numbers while they are about as many as the wires, a sorted copy
  // otherwise.
  bool distinct(const std::vector<Wire>& wires) {
    const std::size_t bound = 4 * wires.size() + 64;
    const bool dense = std::all_of(wires.begin(), wires.end(), [&](Wire w) {
      return w >= 0 && static_cast<std::size_t>(w) < bound;
    });
    if (!dense) {
      std::vector<Wire> sorted(wires.begin(), wires.end());
      std::sort(sorted.begin(), sorted.end());
      return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    }
    if (marks_.size() < bound) marks_.resize(bound, 0);
    bool out = true;
    for (Wire w : wires) {
      char& mark = marks_[static_cast<std::size_t>(w)];
      out = out && !mark;
      mark = 1;
    }
    for (Wire w : wires) marks_[static_cast<std::size_t>(w)] = 0;
    return out;
  }

  // The summary s of one iteration of the call, on the caller's `wires`
  // instead of the call's input and output lists.
  static Summary on_wires(const Summary& s, const Call& call,
                          const std::vector<Wire>& wires) {
    std::unordered_map<Wire, std::uint32_t> index;
    for (std::size_t k = 0; k < wires.size(); ++k)
      index.emplace(wires[k], static_cast<std::uint32_t>(k) + maxplus::first);
    auto position = [&](Wire w) { return index.at(w); };
    maxplus::Accumulator acc;
    Summary t;
    auto remap = [&](std::size_t to, maxplus::RowView r) {
      for (const auto& [c, v] : r)
        acc.add(c < maxplus::first ? c : position(call.input_wires[c - maxplus::first]), v);
      const std::size_t from = t.open();
      acc.take_into(t.entries());
      t.close(to, from);
    };
    t.inputs = t.outputs = static_cast<std::uint32_t>(wires.size());
    t.control_touched = s.control_touched;
    t.resize(wires.size() + maxplus::first);
    remap(maxplus::anywhere, s.row(maxplus::anywhere));
    remap(maxplus::control, s.row(maxplus::control));
    for (std::size_t j = 0; j < call.output_wires.size(); ++j)
      remap(position(call.output_wires[j]), s.row(maxplus::first + j));
    return t;
  }

  Kind kind_;
  const ErrMsgFn& e_;
  Find find_;
  std::unordered_map<const Def*, Info> info_;
  std::vector<std::unique_ptr<Summary>> owned_;
  std::vector<char> marks_;  // all 0 between uses of distinct
};

const ErrMsgFn& depth_errmsg() {
  static const ErrMsgFn e = errmsg_prefix("depth_of_bcircuit: ");
  return e;
}

mpz_class anywhere_max(const Summary& s) {
  maxplus::Num d = 0;
  maxplus::row_max(s.row(maxplus::anywhere), d);
  return d < 0 ? mpz_class(0) : d.mpz();
}

}  // namespace

// ---------------------------------------------------------------------------

struct DepthCounter::Impl {
  ErrMsgFn errmsg;
  ErrMsgFn read_errmsg;
  const Namespace* given = nullptr;
  Namespace own;
  std::vector<Summaries> kinds;
  std::vector<MainLevels> levels;
  depth::ProgramLevels program;

  Impl(std::vector<DepthKind> ks, ErrMsgFn e, ErrMsgFn re, const Namespace* ns)
      : errmsg(std::move(e)), read_errmsg(std::move(re)), given(ns), program(ks.size()) {
    kinds.reserve(ks.size());
    for (auto& k : ks)
      kinds.emplace_back(Kind(std::move(k)), errmsg,
                         [this](const BoxId& id) { return find(id); });
    levels.resize(kinds.size());
  }

  // The one place where calls meet the namespace.
  const Def* find(const BoxId& id) const {
    if (given) {
      auto it = given->find(id);
      if (it != given->end()) return &*it;
    }
    auto it = own.find(id);
    return it == own.end() ? nullptr : &*it;
  }
};

DepthCounter::DepthCounter(std::vector<DepthKind> kinds, ErrMsgFn errmsg,
                           ErrMsgFn read_errmsg)
    : impl_(std::make_unique<Impl>(std::move(kinds), std::move(errmsg),
                                   std::move(read_errmsg), nullptr)) {}

DepthCounter::DepthCounter(std::vector<DepthKind> kinds, ErrMsgFn errmsg,
                           const Namespace& subroutines)
    : impl_(std::make_unique<Impl>(std::move(kinds), errmsg, errmsg, &subroutines)) {}

DepthCounter::~DepthCounter() = default;

void DepthCounter::write(const Gate& gate) {
  Impl& im = *impl_;
  // A program read from OpenQASM: measurements, resets and the reader's
  // bookkeeping gates are taken at the level of its statements.
  auto weight = [&](std::size_t k, const Gate& g, const GateView& v) {
    return im.kinds[k].kind().weight(g, v, Context{});
  };
  if (im.program.take(gate, im.levels, weight)) return;
  if (const Call* call = call_of(gate)) {
    for (std::size_t k = 0; k < im.kinds.size(); ++k) {
      const CallMap m = im.kinds[k].resolve(*call, Context{});
      im.levels[k].call(*m.summary, m.columns, m.rows,
                        call->no_control ? std::span<const Signed>{}
                                         : controls_span(call->controls));
    }
    return;
  }
  const GateView v = view_of(gate);
  if (v.comment || v.empty()) return;
  for (std::size_t k = 0; k < im.kinds.size(); ++k)
    im.levels[k].gate(v, im.kinds[k].kind().weight(gate, v, Context{}));
}

bool DepthCounter::read(Wire wire) {
  throw Error(
      impl_->read_errmsg("reading the value of wire " + int_text(wire) + " at run time"));
}

void DepthCounter::subroutine(const BoxId& id, const SharedSubroutine& def) {
  map_provide(impl_->own, id, def);
}

std::vector<mpz_class> DepthCounter::depths() const {
  std::vector<mpz_class> out;
  for (const MainLevels& l : impl_->levels) out.push_back(l.depth());
  return out;
}

std::vector<mpz_class> DepthCounter::subroutine_depths(const BoxId& id) {
  std::vector<mpz_class> out;
  for (Summaries& s : impl_->kinds) out.push_back(anywhere_max(s.body(s.find(id))));
  return out;
}

const Namespace& DepthCounter::subroutines() const { return impl_->own; }

std::vector<mpz_class> depths_of_bcircuit(const BCircuit& circuit,
                                          const std::vector<DepthKind>& kinds) {
  DepthCounter counter(kinds, depth_errmsg(), circuit.subroutines);
  for (const Gate& g : circuit.circuit.gates) counter.write(g);
  return counter.depths();
}

mpz_class depth_of_bcircuit(const BCircuit& circuit, const DepthKind& kind) {
  return depths_of_bcircuit(circuit, {kind}).front();
}

}  // namespace zemble
