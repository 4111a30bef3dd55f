// Helpers for the tests of circuit drawings: the PostScript code lines of a
// drawing (what the PostScript writer prints for it) and lookups in the
// generic form.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "zemble/render/document.hpp"

namespace zemble::testing {

// The code lines of the symbols of a drawing, in drawing order, one string.
// Steps that are not symbols show as their kind in brackets ("[Scale]").
inline std::string ps_lines(const render::Drawing& d) {
  static const char* names[] = {"Scale",      "Translate", "SetLineWidth", "Block",
                                "Moveto",     "Lineto",    "ClosePath",    "Arc",
                                "Oval",       "Rectangle", "Stroke",       "Fill",
                                "FillStroke", "TextBox",   "Comment"};
  std::string out;
  for (const render::Step& s : d) {
    if (const auto* sub = std::get_if<render::Subroutine>(&s)) {
      for (const auto& c : sub->custom) out += c.code;
    } else if (const auto* sym = std::get_if<render::Symbol>(&s)) {
      render::append_symbol_code(out, *sym);
    } else {
      out += std::string("[") + names[s.index()] + "]\n";
    }
  }
  return out;
}

// The generic drawing of a symbol step.
inline render::Drawing generic(const render::Step& s) {
  if (const auto* sym = std::get_if<render::Symbol>(&s))
    return render::symbol_subroutine(*sym).drawing;
  return std::get<render::Subroutine>(s).drawing;
}

// The step as a T, or null; a TextBox is found inside its TextStep.
template <class T>
const T* step_as(const render::Step& s) {
  if constexpr (std::is_same_v<T, render::TextBox>) {
    const auto* t = std::get_if<render::TextStep>(&s);
    return t ? &**t : nullptr;
  } else {
    return std::get_if<T>(&s);
  }
}

// Every step of one kind in a drawing, in drawing order, looking inside
// symbols and blocks (they nest a few levels at most).
template <class T>
void collect_steps(const render::Drawing& d, std::vector<T>& out) {
  for (const render::Step& s : d) {
    if (const auto* t = step_as<T>(s)) out.push_back(*t);
    if (const auto* sub = std::get_if<render::Subroutine>(&s))
      collect_steps(sub->drawing, out);
    if (const auto* sym = std::get_if<render::Symbol>(&s))
      collect_steps(generic(*sym), out);
    if (const auto* b = std::get_if<render::Block>(&s)) collect_steps(b->drawing, out);
  }
}
template <class T>
std::vector<T> steps_of(const render::Drawing& d) {
  std::vector<T> out;
  collect_steps(d, out);
  return out;
}

}  // namespace zemble::testing
