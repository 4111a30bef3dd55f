#include "zemble/drawing/layout.hpp"

#include <algorithm>
#include <array>

#include "program_view.hpp"
#include "ps_code.hpp"
#include "symbols.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

ColumnLayout assign_x_coordinates(const FormatStyle& style,
                                  const std::vector<Gate>& gates, double x0) {
  return drawing_detail::columns_in(style, gates, {}, x0);
}

Rows::Rows(std::int64_t wire_count, std::string circuit)
    : n_(wire_count), circuit_(std::move(circuit)) {}

double Rows::row(Wire w) const {
  if (!has_row(w)) {
    std::string range = n_ > 0 ? "wires 0 to " + int_text(n_ - 1) : "no wires";
    throw Error("cannot draw wire " + int_text(w) + " of " + circuit_ + ", which has " +
                range);
  }
  return static_cast<double>(n_ - 1 - w);
}

Xarity initial_xarity(const FormatStyle& style, const Arity& inputs) {
  Xarity xs;
  for (const auto& [w, kind] : inputs)
    xs.emplace_hint(xs.end(), w, WireSegment{kind, -style.xoff});
  return xs;
}

XarityUpdate update_xarity(Xarity xarity, const Gate& gate, double x) {
  GateArity a = gate_arity(gate);
  // ended = ins minus outs, started = outs minus ins: each element of the
  // second list removes the first equal element of the first. A wire that
  // changes kind is both ended and started.
  // A few removals are matched by a scan; counted removal keeps a gate of
  // many wires at O(k log k).
  auto minus = [](const std::vector<std::pair<Wire, Wiretype>>& from,
                  const std::vector<std::pair<Wire, Wiretype>>& remove) {
    constexpr std::size_t few = 8;
    if (remove.size() <= few) {
      std::array<bool, few> used{};
      std::vector<std::pair<Wire, Wiretype>> kept;
      for (const auto& f : from) {
        std::size_t j = 0;
        while (j < remove.size() && (used[j] || remove[j] != f)) ++j;
        if (j < remove.size())
          used[j] = true;
        else
          kept.push_back(f);
      }
      return kept;
    }
    std::map<std::pair<Wire, Wiretype>, std::size_t> pending;
    for (const auto& r : remove) ++pending[r];
    std::vector<std::pair<Wire, Wiretype>> kept;
    for (const auto& f : from) {
      auto it = pending.find(f);
      if (it != pending.end() && it->second > 0)
        --it->second;
      else
        kept.push_back(f);
    }
    return kept;
  };
  const auto ended = minus(a.in, a.out);
  const auto started = minus(a.out, a.in);
  XarityUpdate u;
  for (const auto& [w, kind] : ended) {
    auto it = xarity.find(w);
    u.ended[w] = it != xarity.end() ? it->second : WireSegment{Wiretype::Qbit, x};
  }
  for (const auto& [w, kind] : ended) xarity.erase(w);
  for (const auto& [w, kind] : started) xarity[w] = WireSegment{kind, x};
  u.after = std::move(xarity);
  return u;
}

namespace {

// The line from (x0, y0) to (x1, y1), appended to `out`; nothing for a line
// of no length.
void append_line(render::Drawing& out, double x0, double y0, double x1, double y1) {
  if (x0 != x1 || y0 != y1) out.push_back(drawing_detail::line_symbol(x0, y0, x1, y1));
}

// The wire's segment from x0 to x1, appended to `out`: one line for a qubit,
// two for a bit.
void append_typeas(render::Drawing& out, const FormatStyle& style, const Rows& rows,
                   Wire wire, Wiretype kind, double x0, double x1) {
  const double y = rows.row(wire);
  auto line = [&](double yl) { append_line(out, x0, yl, x1, yl); };
  if (kind == Wiretype::Qbit) {
    line(y);
  } else {
    line(y + style.coffs);
    line(y - style.coffs);
  }
}

}  // namespace

render::Drawing render_xarity(const FormatStyle& style, const Rows& rows,
                              const Xarity& xarity, double x) {
  render::Drawing d;
  d.reserve(xarity.size());
  for (const auto& [w, seg] : xarity)
    append_typeas(d, style, rows, w, seg.kind, seg.start, x);
  return d;
}

render::Drawing render_typeas(const FormatStyle& style, const Rows& rows, Wire wire,
                              Wiretype kind, double x0, double x1) {
  render::Drawing d;
  append_typeas(d, style, rows, wire, kind, x0, x1);
  return d;
}

render::Drawing render_line(double x0, double y0, double x1, double y1) {
  render::Drawing d;
  append_line(d, x0, y0, x1, y1);
  return d;
}

}  // namespace zemble
