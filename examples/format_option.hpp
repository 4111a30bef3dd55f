// The "--format KEYWORD" option of the example programs.
#pragma once

#include <string>

#include "zemble/zemble.hpp"

namespace example {

// The format named after "--format" at argv[arg], if that is where the
// option stands, moving arg past it; ASCII otherwise. An unknown keyword is
// an error.
inline zemble::Format format_option(int& arg, int argc, char** argv) {
  if (arg + 1 >= argc || std::string(argv[arg]) != "--format") return zemble::ASCII{};
  const std::string keyword = argv[arg + 1];
  arg += 2;
  for (const auto& [name, f] : zemble::format_enum())
    if (name == keyword) return f;
  throw zemble::Error("unknown format \"" + keyword + "\"");
}

}  // namespace example
