// Gate count keys: classification of a gate, report texts, and the key
// operations (unannotate, no-control flag, inversion, added controls) with
// their forms over whole count maps.
#include <type_traits>

#include "zemble/analysis/gatecount.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

namespace {

// Applies `f` to every key and sums the counts of keys that fall together.
// Keys are visited in ascending order, so the first key that makes `f` fail
// is the smallest such key.
template <class Out, class In, class F>
Out map_keys(const In& counts, F&& f) {
  // Keys that f maps to one result are merged: the first inserts its count, later ones add theirs.
  Out out;
  for (const auto& [key, c] : counts) {
    auto [it, fresh] = out.try_emplace(f(key), c);
    if (!fresh) it->second += c;
  }
  return out;
}

std::string controls_suffix(ControlCounts c) {
  // {0,0} gives "", {2,0} gives ", controls 2", and {2,1} gives " controls 2+1".
  if (c.first == 0 && c.second == 0) return {};
  if (c.second == 0) return ", controls " + int_text(c.first);
  return " controls " + int_text(c.first) + "+" + int_text(c.second);
}

std::string boxid_arg(const BoxId& id) { return "(" + string_of_boxid(id) + ")"; }

std::int64_t size_of(const std::vector<Wire>& v) {
  return static_cast<std::int64_t>(v.size());
}

// A gate key whose inverse is the gate `inverse`.
AnnGatetype gate_key(std::string name, std::optional<std::string> inverse,
                     ControlCounts controls, NoControlFlag ncf,
                     ControllableFlag controllable) {
  return AnnGatetypeGate{std::move(name), std::move(inverse), controls, ncf,
                         controllable};
}

// Keys of gates that cannot be controlled and have no controls.
AnnGatetype plain_key(std::string name, std::optional<std::string> inverse,
                      NoControlFlag ncf) {
  // Such keys are NoCtl, so add_controls_gatetype throws on them unless no_control is set.
  return gate_key(std::move(name), std::move(inverse), nocontrols, ncf,
                  ControllableFlag::NoCtl);
}

// The key of an initialisation or termination: the names followed by the
// digit of its value.
template <class G>
AnnGatetype valued_key(std::string name, std::string inverse, const G& g) {
  // QInit with value true gives name "Init1" and inverse "Term1".
  const char* d = g.value ? "1" : "0";
  return plain_key(name + d, inverse + d, g.no_control);
}

// The inverse of a phase of t is the phase of -t, as gatetype() uses.
std::string phase_name(double t) { return "exp^(" + fixed_text(t) + " i pi)"; }

// The star marks the inverse; the arity counts the targets plus the generalized controls.
std::string rot_name(const QRot& g, bool starred) {
  return with_arity(
      "Rot(" + g.name + (starred ? "*" : "") + "," + fixed_text(g.parameter) + ")",
      size_of(g.targets) + size_of(g.generalized_controls));
}

}  // namespace

// Each nested field is rendered at precedence 11, so any nested constructor it contains is
// parenthesised by paren_if.
std::string record_text(const Gatetype& key, int p) {
  return std::visit(Overload{[&](const GatetypeGate& g) {
                               return record_ctor(p, "Gatetype", g.name, g.controls);
                             },
                             [&](const GatetypeSubroutine& g) {
                               return paren_if(p >= 11,
                                               "GatetypeSubroutine " +
                                                   boxid_arg(g.subroutine) + " " +
                                                   record_text(g.inverted, 11) + " " +
                                                   record_text(g.controls, 11));
                             }},
                    key);
}

std::string record_text(const AnnGatetype& key, int p) {
  return std::visit(
      Overload{[&](const AnnGatetypeGate& g) {
                 return record_ctor(p, "AnnGatetype", g.name, g.inverse_name, g.controls,
                                    g.no_control, g.controllable);
               },
               [&](const AnnGatetypeSubroutine& g) {
                 return paren_if(p >= 11, "AnnGatetypeSubroutine " +
                                              boxid_arg(g.subroutine) + " " +
                                              record_text(g.inverted, 11) + " " +
                                              record_text(g.controls, 11) + " " +
                                              record_text(g.no_control, 11) + " " +
                                              record_text(g.controllable, 11));
               }},
      key);
}

// first counts the controls whose sign is true, second those whose sign is false: signs true,
// false, true give {2,1}.
ControlCounts controltype(const Controls& controls) {
  ControlCounts c = nocontrols;
  for (const Signed& s : controls) ++(s.sign ? c.first : c.second);
  return c;
}

// "H" with n = 1 gives "H, arity 1".
std::string with_arity(std::string_view text, std::int64_t n) {
  std::string out(text);
  out += ", arity ";
  append_int(out, n);
  return out;
}

AnnGatetype gatetype(const Gate& gate) {
  using enum ControllableFlag;
  return std::visit(
      Overload{
          [](const QGate& g) {
            // A self-inverse gate gets no star on either name, so its name and inverse name match.
            // A gate that is not self-inverse gets the star on its name when inverse is set and on
            // its inverse name otherwise.
            const bool si = self_inverse(g.name, g.targets, g.generalized_controls);
            const std::int64_t n = size_of(g.targets) + size_of(g.generalized_controls);
            return gate_key(with_arity(g.name + (g.inverse && !si ? "*" : ""), n),
                            with_arity(g.name + (!g.inverse && !si ? "*" : ""), n),
                            controltype(g.controls), g.no_control, AllCtl);
          },
          [](const QRot& g) {
            return gate_key(rot_name(g, g.inverse), rot_name(g, !g.inverse),
                            controltype(g.controls), g.no_control, AllCtl);
          },
          [](const GPhase& g) {
            return gate_key(phase_name(g.t), phase_name(-g.t), controltype(g.controls),
                            g.no_control, AllCtl);
          },
          [](const CNot& g) {
            return gate_key("CNot", "CNot", controltype(g.controls), g.no_control,
                            AllCtl);
          },
          [](const CGate& g) {
            // A classical gate's key never carries controls, whatever the gate holds; CGate takes
            // the starred name and CGateInv the plain one.
            const std::int64_t n = size_of(g.inputs);
            return gate_key(with_arity(g.name + "*", n), with_arity(g.name, n),
                            nocontrols, g.no_control, AllCtl);
          },
          [](const CGateInv& g) {
            const std::int64_t n = size_of(g.inputs);
            return gate_key(with_arity(g.name, n), with_arity(g.name + "*", n),
                            nocontrols, g.no_control, AllCtl);
          },
          [](const CSwap& g) {
            return gate_key("CSwap", "CSwap", controltype(g.controls), g.no_control,
                            AllCtl);
          },
          [](const QPrep& g) { return plain_key("Prep", "Unprep", g.no_control); },
          [](const QUnprep& g) { return plain_key("Unprep", "Prep", g.no_control); },
          [](const QInit& g) { return valued_key("Init", "Term", g); },
          [](const CInit& g) { return valued_key("CInit", "CTerm", g); },
          [](const QTerm& g) { return valued_key("Term", "Init", g); },
          [](const CTerm& g) { return valued_key("CTerm", "CInit", g); },
          [](const QMeas&) { return plain_key("Meas", std::nullopt, false); },
          [](const QDiscard&) { return plain_key("Discard", std::nullopt, false); },
          [](const CDiscard&) { return plain_key("CDiscard", std::nullopt, false); },
          [](const DTerm&) { return plain_key("CDiscard", std::nullopt, false); },
          [](const Subroutine& g) -> AnnGatetype {
            return AnnGatetypeSubroutine{g->subroutine, g->inverse, controltype(g->controls),
                                         g->no_control, g->controllable};
          },
          [](const Comment&) { return plain_key("Comment", "Comment", true); },
      },
      gate);
}

std::string string_of_gatetype(const Gatetype& key) {
  return std::visit(Overload{[](const GatetypeGate& g) {
                               return "\"" + g.name + "\"" + controls_suffix(g.controls);
                             },
                             [](const GatetypeSubroutine& g) {
                               return std::string("Subroutine") +
                                      (g.inverted ? "*" : "") +
                                      controls_suffix(g.controls) + ": " +
                                      g.subroutine.name + ", shape " + g.subroutine.shape;
                             }},
                    key);
}

// Drops the inverse name and the no-control and controllable flags, so annotated keys that differ
// only in these merge in unannotate_gatecount.
Gatetype unannotate_gatetype(const AnnGatetype& key) {
  return std::visit(
      Overload{[](const AnnGatetypeGate& g) -> Gatetype {
                 return GatetypeGate{g.name, g.controls};
               },
               [](const AnnGatetypeSubroutine& g) -> Gatetype {
                 return GatetypeSubroutine{g.subroutine, g.inverted, g.controls};
               }},
      key);
}

Gatecount unannotate_gatecount(const AnnGatecount& counts) {
  return map_keys<Gatecount>(counts, unannotate_gatetype);
}

AnnGatetype set_ncf_gatetype(AnnGatetype key) {
  // Keys that differed only in this flag become equal and merge in set_ncf_gatecount.
  std::visit([](auto& g) { g.no_control = true; }, key);
  return key;
}

AnnGatecount set_ncf_gatecount(const AnnGatecount& counts) {
  return map_keys<AnnGatecount>(counts,
                                [](const AnnGatetype& k) { return set_ncf_gatetype(k); });
}

// A gate key swaps its name with its inverse name; a subroutine key flips inverted.
AnnGatetype reverse_gatetype(const ErrMsgFn& e, AnnGatetype key) {
  std::visit(Overload{[&](AnnGatetypeGate& g) {
                        if (!g.inverse_name)
                          throw Error(e("reverse_gatetype: gate ") + g.name +
                                      " is not reversible");
                        std::swap(g.name, *g.inverse_name);
                      },
                      [](AnnGatetypeSubroutine& g) { g.inverted = !g.inverted; }},
             key);
  return key;
}

AnnGatecount reverse_gatecount(const ErrMsgFn& e, const AnnGatecount& counts) {
  // The error thrown names the smallest key that has no inverse.
  return map_keys<AnnGatecount>(
      counts, [&](const AnnGatetype& k) { return reverse_gatetype(e, k); });
}

AnnGatetype add_controls_gatetype(const ErrMsgFn& e, ControlCounts controls,
                                  AnnGatetype key) {
  std::visit(
      [&](auto& g) {
        // A no-control key passes through unchanged, even when it is not controllable.
        if (g.no_control) return;
        if (g.controllable == ControllableFlag::NoCtl) {
          // if constexpr selects the message for the alternative, since only a gate key has a
          // name.
          if constexpr (std::is_same_v<std::decay_t<decltype(g)>, AnnGatetypeGate>)
            throw Error(e("add_controls_gatetype: gate ") + g.name +
                        " is not controllable.");
          else
            throw Error(e("add_controls_gatetype: subroutine ") +
                        string_of_boxid(g.subroutine) + " is not controllable.");
        }
        // The added counts are summed per sign onto the existing ones.
        g.controls.first += controls.first;
        g.controls.second += controls.second;
      },
      key);
  return key;
}

AnnGatecount add_controls_gatecount(const ErrMsgFn& e, ControlCounts controls,
                                    const AnnGatecount& counts) {
  return map_keys<AnnGatecount>(counts, [&](const AnnGatetype& k) {
    return add_controls_gatetype(e, controls, k);
  });
}

}  // namespace zemble
