// The symbols of circuit drawings as compact steps (render::Symbol): each
// kind of symbol and label has one definition, made the first time it is
// drawn, that holds its PostScript procedure, its escaped label and how its
// generic drawing is made; a drawn symbol holds the definition and its
// numbers only.
//
// Definitions are made by a table that belongs to one drawing. While a
// SymbolScope lives, the symbols drawn on its thread in its style share the
// definitions of its table; a symbol drawn outside a scope (or in another
// style) gets a definition of its own.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zemble/drawing/style.hpp"
#include "zemble/render/document.hpp"

namespace zemble::drawing_detail {

enum class SymbolKind : std::uint8_t {
  Not,
  Swap,
  Dot,
  Circle,
  Bar,
  DBar,
  Init,
  Term,
  DTerm,
  Gate,
  CircGate,
  GPhase,
  Box,
  CLabel,
  RLabel,
  CommentBeside,   // a comment with wire labels: beside its vertical
  CommentCentred,  // a comment without wire labels: centred on it
  LNumber,
  RNumber,
};
inline constexpr std::size_t symbol_kind_count = 19;

using SharedDef = std::shared_ptr<const render::SymbolDef>;

class SymbolTable {
 public:
  explicit SymbolTable(const FormatStyle& style);
  const FormatStyle& style() const { return *style_; }
  // The definition of the kind with the label ("" for a kind without one).
  const SharedDef& find(SymbolKind kind, std::string_view label);

 private:
  // Labels are looked up as they come, without a string made for each.
  struct LabelHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  using Defs = std::unordered_map<std::string, SharedDef, LabelHash, std::equal_to<>>;
  std::shared_ptr<const FormatStyle> style_;
  std::array<Defs, symbol_kind_count> defs_;
};

// The table of the current drawing on this thread, for as long as it lives.
class SymbolScope {
 public:
  explicit SymbolScope(const FormatStyle& style);
  ~SymbolScope();
  SymbolScope(const SymbolScope&) = delete;
  SymbolScope& operator=(const SymbolScope&) = delete;

 private:
  friend render::Step symbol(const FormatStyle&, SymbolKind, std::string_view,
                             std::initializer_list<double>);
  const FormatStyle& style_;
  SymbolTable table_;
  SymbolScope* outer_;
};

// The symbol of the kind and label in the style, at the numbers (as many as
// the kind takes).
render::Step symbol(const FormatStyle& style, SymbolKind kind, std::string_view label,
                    std::initializer_list<double> numbers);

// A straight stroked line from (x0, y0) to (x1, y1), with the code line
// "x0 y0 x1 y1 line"; the one definition of lines needs no style.
render::Step line_symbol(double x0, double y0, double x1, double y1);

}  // namespace zemble::drawing_detail
