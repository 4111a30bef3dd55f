// The PNG writer of the drawing back end: the document drawn as its SVG
// picture (svg.hpp: every page, one below the other) and rasterized by
// librsvg at a resolution in dots per inch. A point is 1/72 inch, so a page
// of W x H points becomes ceil(W * dpi / 72) x ceil(H * dpi / 72) pixels,
// the size the PDF of the same document shows at that resolution; the file
// records the resolution (its pHYs chunk), so that a program placing it on
// paper gives it the drawing's size in points. The picture is opaque, on
// white, so that it reads on the dark background of a notebook or a slide.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "zemble/render/document.hpp"

namespace zemble::render {

struct Format_PNG {
  // Dots per inch; the default, 216, gives 3 pixels per point, the size at
  // which the SVG of a drawing is displayed (Format_SVG's scale).
  double dpi = 216;
  friend bool operator==(const Format_PNG&, const Format_PNG&) = default;
};

// The most pixels a side of the picture may have, and in all.
inline constexpr std::int64_t png_max_side = 32767;
inline constexpr std::int64_t png_max_pixels = std::int64_t{1} << 27;

// The PNG file of the document. An Error, before anything is produced, when
// the dpi is not a number above 0, when the picture would be larger than the
// limits above (naming its size, and that a fold or a lower dpi makes it
// smaller), or when librsvg or cairo fail (with their message).
std::string document_to_png(const Custom& custom, const Document& document,
                            const Format_PNG& format = {});

// The same, written to the stream once it is whole: a failure writes
// nothing. An Error when the stream fails.
void write_png(std::ostream& out, const Custom& custom, const Document& document,
               const Format_PNG& format = {});

}  // namespace zemble::render
