// The generated tables of glyph widths and encodings (metrics_tables.cpp,
// made by scripts/gen-font-metrics).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zemble::render::tables {

struct CodeByte {
  char32_t code_point;
  unsigned char byte;
};

extern const std::uint16_t times_widths[256];
extern const std::uint16_t helvetica_widths[256];
extern const std::uint16_t symbol_widths[256];
extern const char* const winansi_names[256];
extern const CodeByte winansi_extra[];
extern const std::size_t winansi_extra_count;
extern const CodeByte symbol_chars[];
extern const std::size_t symbol_char_count;

}  // namespace zemble::render::tables
