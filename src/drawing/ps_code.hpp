// The one-line PostScript custom code of a drawn symbol: an optional string
// operand, numbers, then the name of a prolog procedure. Numbers are written
// positionally with the shortest digits that read back exactly (never the
// six decimals of printf); strings are escaped for PostScript parentheses.
#pragma once

#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "zemble/render/document.hpp"

namespace zemble::drawing_detail {

// "(label) 1.5 2.0 gate\n" or, without a label, "1.5 2.0 dot\n".
inline std::string ps_code(const std::string* label,
                           std::initializer_list<double> numbers,
                           std::string_view procedure) {
  std::string out;
  render::append_ps_call(out, label, {numbers.begin(), numbers.size()}, procedure);
  return out;
}

// A drawing of the given steps, moved in (a braced list would copy them,
// nested drawings and texts included).
template <class... S>
render::Drawing steps(S&&... s) {
  render::Drawing d;
  d.reserve(sizeof...(S));
  (d.emplace_back(std::forward<S>(s)), ...);
  return d;
}

// Appends the steps of `more` to `d`, moving them.
inline void append(render::Drawing& d, render::Drawing more) {
  if (d.empty()) {
    d = std::move(more);
    return;
  }
  d.insert(d.end(), std::make_move_iterator(more.begin()),
           std::make_move_iterator(more.end()));
}

// A back-end subroutine: the generic drawing and its PostScript code line.
inline render::Step custom_step(render::Drawing drawing, std::string code) {
  render::Subroutine sub;
  sub.drawing = std::move(drawing);
  sub.custom.reserve(1);
  sub.custom.push_back(render::CustomDef{render::Language::PS, std::move(code)});
  return sub;
}

}  // namespace zemble::drawing_detail
