/*
 * Locates the three standard Type 1 font files and loads one from its PFB segments into a
 * FontProgram of clear text, binary and trailer parts. The name and box are read from the clear
 * text. The directory is ZEMBLE_FONT_DIR when set and non-empty, else a fixed system path; both
 * missing_font_files and read_font_program resolve files through path_of. renamed_font_program
 * rewrites the name inside a program already loaded.
 */
#include "zemble/render/fonts.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "zemble/core/circuit.hpp"

namespace zemble::render {

namespace {

const char* file_name(StandardFont font) {
  switch (font) {
    case StandardFont::TimesRoman:
      return "NimbusRoman-Regular.pfb";
    case StandardFont::Helvetica:
      return "NimbusSans-Regular.pfb";
    case StandardFont::Symbol:
      break;
  }
  // Symbol, and any value outside the enumeration, falls through to the symbol file.
  return "StandardSymbolsPS.pfb";
}

std::string path_of(StandardFont font) {
  return font_directory() + "/" + file_name(font);
}

// The value after `key` in the clear text, up to the end of its line.
std::string clear_value(const std::string& clear, std::string_view key) {
  const std::size_t at = clear.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = clear.find_first_of("\r\n", start);
  // With no line end the count is npos, so substr takes the rest of the text; a missing key gives
  // an empty string.
  return clear.substr(start, end == std::string::npos ? end : end - start);
}

}  // namespace

std::string font_directory() {
  const char* dir = std::getenv("ZEMBLE_FONT_DIR");
  return dir && *dir ? dir : "/usr/share/fonts/X11/Type1";
}

std::vector<std::string> missing_font_files() {
  std::vector<std::string> missing;
  for (StandardFont f :
       {StandardFont::TimesRoman, StandardFont::Helvetica, StandardFont::Symbol}) {
    // Only checks that each file opens; the list holds bare file names, not paths.
    if (!std::ifstream(path_of(f), std::ios::binary)) missing.push_back(file_name(f));
  }
  return missing;
}

std::optional<FontProgram> read_font_program(StandardFont font) {
  const std::string path = path_of(font);
  std::ifstream in(path, std::ios::binary);
  // An unopenable file is no error: the caller gets nullopt instead.
  if (!in) return std::nullopt;
  const std::string data((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  auto bad = [&](const std::string& what) {
    return Error("font file " + path + ": " + what);
  };
  if (in.bad()) throw bad("cannot be read");
  // PFB: segments of a 6-byte header (128, the kind: 1 text, 2 binary, 3 the
  // end; a 32-bit little-endian length) and their bytes. The font is text,
  // binary, text: consecutive segments of one kind are one part.
  FontProgram program;
  std::string* parts[3] = {&program.clear, &program.binary, &program.trailer};
  // part indexes parts and starts before the first; last_kind 0 matches no segment kind, so the
  // first segment always opens part 0.
  int part = -1, last_kind = 0;
  std::size_t at = 0;
  for (;;) {
    // Every segment, the end marker included, starts with byte 128; data running out before a
    // kind-3 header also lands here.
    if (at + 2 > data.size() || static_cast<unsigned char>(data[at]) != 128)
      throw bad(
          "not a Type 1 font in PFB segments (a segment header is missing at byte " +
          std::to_string(at) + ")");
    const int kind = static_cast<unsigned char>(data[at + 1]);
    if (kind == 3) break;
    if ((kind != 1 && kind != 2) || at + 6 > data.size())
      throw bad("a segment header at byte " + std::to_string(at) + " is malformed");
    std::size_t length = 0;
    // Bytes at+2..at+5 are read from the most significant down, e.g. 0x10 0x27 0x00 0x00 gives
    // 39*256 + 16 = 10000.
    for (int i = 5; i >= 2; --i)
      length = length * 256 + static_cast<unsigned char>(data[at + i]);
    at += 6;
    if (length > data.size() - at)
      throw bad("a segment at byte " + std::to_string(at) +
                " runs past the end of the file");
    if (kind != last_kind) {
      if (++part > 2) throw bad("more than three parts");
      // Part 1 must be binary (kind 2), parts 0 and 2 text (kind 1).
      if ((part == 1) != (kind == 2)) throw bad("the parts are not text, binary, text");
      last_kind = kind;
    }
    parts[part]->append(data, at, length);
    at += length;
  }
  if (part != 2) throw bad("fewer than three parts");
  std::istringstream bbox(clear_value(program.clear, "/FontBBox {"));
  for (int& v : program.bbox) bbox >> v;
  std::string name = clear_value(program.clear, "/FontName /");
  program.name = name.substr(0, name.find(' '));
  // Fewer than four readable integers after /FontBBox fail the stream.
  if (!bbox || program.name.empty())
    throw bad("no /FontName or /FontBBox in its clear text");
  return program;
}

FontProgram renamed_font_program(FontProgram program, const std::string& name) {
  const std::string from = "/FontName /" + program.name + " ";
  const std::size_t at = program.clear.find(from);
  // Only the first exact "/FontName /old " changes; if it is absent the clear text stays as it
  // was, yet name still takes the new value.
  if (at != std::string::npos)
    program.clear.replace(at, from.size(), "/FontName /" + name + " ");
  program.name = name;
  return program;
}

}  // namespace zemble::render
