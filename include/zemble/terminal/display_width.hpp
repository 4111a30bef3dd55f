// How many terminal columns text takes: most characters take one, the wide
// characters of East Asian scripts (and the emoji shown as pictures) take
// two, and combining marks, zero-width spaces and joiners, and variation
// selectors take none (they sit on the character before them).
//
// The table is our own and small: the ranges of the scripts and symbols that
// terminals agree on. Characters whose width depends on the terminal's
// settings (the "ambiguous" ones, such as box-drawing characters and
// circled operators) count as one, as they do outside East Asian locales.
#pragma once

#include <cstddef>
#include <string_view>

namespace zemble {

// The columns one code point takes: 0, 1 or 2. Control characters count as
// one here; printers replace them before they measure.
int char_width(char32_t c);

// The columns UTF-8 text takes (an invalid byte is one U+FFFD, one column).
std::size_t display_width(std::string_view text);

}  // namespace zemble
