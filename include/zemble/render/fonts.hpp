// The font programs that documents carry when their fonts are embedded: the
// Type 1 fonts of Debian's fonts-urw-base35, metric-compatible with the
// standard Times-Roman, Helvetica and Symbol that the writers measure text
// with. They are read at run time, in PFB form, from font_directory(); the
// library holds none of them (they are about 270 kB), so a machine without
// the package still writes every document, with the fonts named and not
// embedded.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zemble::render {

enum class StandardFont { TimesRoman, Helvetica, Symbol };

// The folder of the font files: the environment variable ZEMBLE_FONT_DIR
// when it is set and not empty, else /usr/share/fonts/X11/Type1.
std::string font_directory();

// The file names of the fonts that cannot be embedded because their files
// are missing from font_directory(); empty when every font can be.
std::vector<std::string> missing_font_files();

// A Type 1 font program in its three parts.
struct FontProgram {
  std::string name;         // the font's own name (its /FontName)
  std::string clear;        // the clear-text part, up to "eexec" and its line end
  std::string binary;       // the encrypted part, as binary bytes
  std::string trailer;      // the 512 zeros and "cleartomark"
  std::array<int, 4> bbox;  // the font's /FontBBox
};

// The program of a font from its file, or nothing when the file is missing.
// A file that cannot be read or is not a Type 1 font in PFB segments is an
// Error that names it.
std::optional<FontProgram> read_font_program(StandardFont font);

// The same font program with another /FontName, as PostScript needs it to
// stand in for a standard font by that font's own name.
FontProgram renamed_font_program(FontProgram program, const std::string& name);

}  // namespace zemble::render
