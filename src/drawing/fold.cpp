#include "zemble/drawing/fold.hpp"

#include <algorithm>
#include <cmath>

#include "program_view.hpp"
#include "ps_code.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

using drawing_detail::ColumnWalk;

std::int64_t paper_columns(const FormatStyle& style, double scale) {
  // A band of k columns ends at xend = k * xoff, and its page is
  // (xend + xoff + 2) * 10 * scale points wide. A style of zero or negative
  // xoff (styles are not checked) gets one column a band.
  const double k = std::floor((paper_width / (10 * scale) - style.xoff - 2) / style.xoff);
  if (!(style.xoff > 0) || !(k >= 1)) return 1;
  constexpr double most = 1e15;  // more columns than any circuit has
  return static_cast<std::int64_t>(std::min(k, most));
}

std::int64_t fold_columns(const FormatStyle& style, const Fold& fold) {
  return std::visit(Overload{
                        [](const NoFold&) -> std::int64_t { return 0; },
                        [](const FoldColumns& f) -> std::int64_t {
                          if (f.columns < 1)
                            throw Error("cannot fold a drawing at " +
                                        int_text(f.columns) +
                                        " columns: a page holds 1 column or more");
                          return f.columns;
                        },
                        [&](const FoldToPaper&) { return paper_columns(style); },
                    },
                    fold);
}

FoldedLayout fold_layout(const FormatStyle& style, std::span<const Gate> gates,
                         std::int64_t columns) {
  return drawing_detail::fold_layout_in(style, gates, columns, {});
}

FoldedLayout drawing_detail::fold_layout_in(const FormatStyle& style,
                                            std::span<const Gate> gates,
                                            std::int64_t columns,
                                            std::span<const Role> roles) {
  FoldedLayout out;
  out.x.reserve(gates.size());
  out.bands.push_back(Band{});
  // The column numbers over the whole list decide the bands; inside a band
  // the gates are placed by a walk started afresh at 0. At the first gate of
  // a band a column has just begun, so the fresh walk is in the state the
  // whole walk is in, and the band is laid out as if drawn alone.
  ColumnWalk<std::int64_t> column(0, 1);
  ColumnWalk<double> walk(0.0, style.xoff);
  std::int64_t next_band = columns;  // the first column of the next band
  for (std::size_t i = 0; i < gates.size(); ++i) {
    const drawing_detail::Placement p =
        drawing_detail::placement_in(gates[i], drawing_detail::role_at(roles, i));
    const std::int64_t c = column.place(p);
    // A gate that takes no place stays in the band of the gate before it.
    if (c >= next_band && !p.free) {
      out.bands.back().last = i;
      out.bands.back().xend = walk.end();
      out.bands.push_back(Band{i, i, 0.0});
      walk = ColumnWalk<double>(0.0, style.xoff);
      next_band = (c / columns + 1) * columns;
    }
    out.x.push_back(walk.place(p));
  }
  out.bands.back().last = gates.size();
  out.bands.back().xend = walk.end();
  return out;
}

render::Drawing render_cut(double x, double y0, double y1) {
  if (y0 == y1) return {};
  // The dash pattern of the prolog's dashedline: 0.3 on, 0.2 off, begun
  // 0.15 into the first dash.
  const double length = std::abs(y1 - y0);
  const double direction = y1 > y0 ? 1.0 : -1.0;
  render::Drawing dashes;
  bool on = true;
  double room = 0.15;  // what is left of the current dash or gap
  for (double t = 0; t < length;) {
    const double end = std::min(length, t + room);
    if (on) {
      dashes.push_back(render::Moveto{x, y0 + direction * t});
      dashes.push_back(render::Lineto{x, y0 + direction * end});
    }
    t = end;
    on = !on;
    room = on ? 0.3 : 0.2;
  }
  dashes.push_back(render::Stroke{});
  render::Drawing d;
  d.push_back(drawing_detail::custom_step(
      std::move(dashes), drawing_detail::ps_code(nullptr, {x, y0, x, y1}, "dashedline")));
  return d;
}

}  // namespace zemble
