#include "zemble/render/png.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "zemble/core/circuit.hpp"

namespace zemble::render {
namespace {

std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// A page of the size with a diagonal line across it.
Document page(double width, double height) {
  return newpage(width, height, {Moveto{0, 0}, Lineto{width, height}, Stroke{}});
}

// The pages lie one below the other, as in the SVG: the picture is as wide
// as the widest and as high as all of them, at dpi/72 pixels a point rounded
// up; the pHYs chunk after IHDR says the resolution in pixels per metre.
TEST(PngWriter, PicturePixelsAreThePagesAtTheResolution) {
  // 100.2 x 50 points above 60 x 30: 100.2 x 80 points in all.
  Document two = page(100.2, 50);
  two.push_back(page(60, 30)[0]);
  struct Case {
    double dpi;
    std::uint32_t width, height, per_metre;
  };
  const Case cases[] = {
      {72, 101, 80, 2835},  // a part of a pixel is a pixel: the drawing is never cut
      {144, 201, 160, 5669},
      {216, 301, 240, 8504},
  };
  for (const Case& c : cases) {
    const std::string png = document_to_png(custom(), two, Format_PNG{c.dpi});
    ASSERT_GT(png.size(), 50u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(u32(png, 16), c.width) << c.dpi;
    EXPECT_EQ(u32(png, 20), c.height) << c.dpi;
    EXPECT_EQ(u32(png, 33), 9u);
    EXPECT_EQ(png.substr(37, 4), "pHYs");
    EXPECT_EQ(u32(png, 41), c.per_metre);
    EXPECT_EQ(u32(png, 45), c.per_metre);
    EXPECT_EQ(png[49], '\x01');
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  }
  std::ostringstream out;
  write_png(out, custom(), two, Format_PNG{72});
  EXPECT_EQ(out.str(), document_to_png(custom(), two, Format_PNG{72}));
}

TEST(PngWriter, RefusesWhatCannotBeAPicture) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<std::pair<Document, double>, std::string> cases[] = {
      {{page(10, 10), 0},
       "PNG: the resolution must be a number of dots per inch above 0, not 0"},
      {{page(10, 10), nan}, "PNG: the resolution must be a number of dots per inch"},
      {{page(10, nan), 72}, "page 1 has the impossible size"},
      {{page(32768, 1), 72},
       "PNG: the drawing is 32768 x 1 pixels at 72 dpi, more than a picture of at most "
       "32767 pixels a side and 134217728 in all holds; fold it or give a lower dpi"},
      {{page(12000, 12000), 72}, "PNG: the drawing is 12000 x 12000 pixels"},
  };
  for (const auto& [input, message] : cases) {
    std::ostringstream out;
    try {
      write_png(out, custom(), input.first, Format_PNG{input.second});
      ADD_FAILURE() << "no error: " << message;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
    }
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace zemble::render
