#include "zemble/render/png.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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

// The pixels of an 8-bit RGB or RGBA PNG file, decoded: the IDAT chunks
// inflated and the rows unfiltered. gray(x, y) is the mean of the colour
// parts of a pixel, 0 black to 255 white; alpha(x, y) its opacity.
struct Picture {
  std::uint32_t width = 0, height = 0, channels = 0;
  std::vector<unsigned char> data;  // rows of width * channels bytes
  int gray(std::uint32_t x, std::uint32_t y) const {
    const unsigned char* p = &data[(y * width + x) * channels];
    return (p[0] + p[1] + p[2]) / 3;
  }
  int alpha(std::uint32_t x, std::uint32_t y) const {
    return channels == 4 ? data[(y * width + x) * channels + 3] : 255;
  }
};

Picture decode(const std::string& png) {
  Picture p;
  p.width = u32(png, 16);
  p.height = u32(png, 20);
  EXPECT_EQ(png[24], 8);  // bits per channel
  p.channels = png[25] == 6 ? 4 : 3;
  std::string idat;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = u32(png, at);
    if (png.compare(at + 4, 4, "IDAT") == 0) idat.append(png, at + 8, length);
    at += 12 + length;
  }
  const std::size_t stride = p.width * p.channels;
  std::vector<unsigned char> raw(p.height * (stride + 1));
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()),
                       idat.size()),
            Z_OK);
  p.data.assign(p.height * stride, 0);
  for (std::size_t y = 0; y < p.height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* in = &raw[y * (stride + 1) + 1];
    unsigned char* out = &p.data[y * stride];
    const unsigned char* up = y > 0 ? &p.data[(y - 1) * stride] : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= p.channels ? out[i - p.channels] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= p.channels ? up[i - p.channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4: {
          const int pa = std::abs(b - c), pb = std::abs(a - c),
                    pc = std::abs(a + b - 2 * c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          break;
      }
      out[i] = static_cast<unsigned char>(in[i] + predicted);
    }
  }
  return p;
}

// Opaque white where nothing is drawn; the pages one below the other, the
// first at the top, each at its place at 72 dpi (a pixel a point).
TEST(PngWriter, PagesAreDrawnOnWhiteOneBelowTheOther) {
  // Page coordinates grow upwards: the left half of the first page and the
  // whole of the second, black.
  Document two = newpage(100, 50, {Rectangle{0, 0, 50, 50}, Fill{Color_RGB{0, 0, 0}}});
  two.push_back(newpage(60, 30, {Rectangle{0, 0, 60, 30}, Fill{Color_RGB{0, 0, 0}}})[0]);
  const Picture p = decode(document_to_png(custom(), two, Format_PNG{72}));
  ASSERT_EQ(p.width, 100u);
  ASSERT_EQ(p.height, 80u);
  struct Case {
    std::uint32_t x, y;
    int gray;
  };
  const Case cases[] = {
      {10, 25, 0},    // first page, left half
      {90, 25, 255},  // first page, right half
      {30, 65, 0},    // second page
      {80, 65, 255},  // right of the narrower second page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.gray(c.x, c.y), c.gray) << c.x << "," << c.y;
    EXPECT_EQ(p.alpha(c.x, c.y), 255) << c.x << "," << c.y;
  }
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
