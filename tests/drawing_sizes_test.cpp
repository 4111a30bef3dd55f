// Drawing sizes: the style and the document they give, and the sizes a
// reader measures in the finished document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zemble/core/circuit.hpp"
#include "zemble/drawing/sizes.hpp"

namespace zemble {
namespace {

TEST(DrawingSizes, StyleFollowsTheFontSizeAndGateWidth) {
  struct Case {
    DrawingSizes sizes;
    double gatefont, labelfont, maxgatelabelwidth, xoff;
  };
  const Case cases[] = {
      // Nothing given: the default style.
      {{}, 0.5, 0.3, 1.1, 1.5},
      // 10 points at scale 1 is one unit: twice the default gate font.
      {{1, 10.0, std::nullopt}, 1.0, 0.6, 2.2, 2.2 + 0.6 + 0.1},
      // The same text at scale 2 is half as many units.
      {{2, 10.0, std::nullopt}, 0.5, 0.3, 1.1, 1.5},
      // A gate width of 30 points at scale 1: 3 units, and columns wide
      // enough for it.
      {{1, std::nullopt, 30.0}, 0.5, 0.3, 3.0, 3.0 + 0.3 + 0.1},
      // The paper sizes.
      {paper_sizes(), 0.5, 0.3, 2.5, 2.5 + 0.3 + 0.1},
  };
  for (const Case& c : cases) {
    const FormatStyle s = sized_style(pdf(), c.sizes);
    EXPECT_DOUBLE_EQ(s.gatefont.size, c.gatefont);
    EXPECT_DOUBLE_EQ(s.labelfont.size, c.labelfont);
    EXPECT_DOUBLE_EQ(s.commentfont.size, c.labelfont);
    EXPECT_DOUBLE_EQ(s.maxgatelabelwidth, c.maxgatelabelwidth);
    EXPECT_DOUBLE_EQ(s.xoff, c.xoff);
    EXPECT_LE(s.gateheight, 0.9);
  }
  EXPECT_EQ(sized_style(pdf(), {}), pdf());
}

TEST(DrawingSizes, ScaledDocumentEnlargesPagesAndDrawings) {
  const render::Document doc = render::newpage(20, 30, {render::Moveto{1, 2}});
  const render::Document twice = scaled_document(doc, 2);
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].width, 40);
  EXPECT_EQ(twice[0].height, 60);
  EXPECT_EQ(twice[0].drawing, (render::Drawing{render::Scale{2, 2},
                                               render::Block{{render::Moveto{1, 2}}}}));
  EXPECT_EQ(scaled_document(doc, 1), doc);
}

TEST(DrawingSizes, SizesNotAboveZeroAreErrors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    DrawingSizes sizes;
    std::string message;
  };
  const Case cases[] = {
      {{0, std::nullopt, std::nullopt},
       "drawing scale must be a number above 0, not 0.0"},
      {{nan, std::nullopt, std::nullopt},
       "drawing scale must be a number above 0, not NaN"},
      {{1, -3.0, std::nullopt}, "drawing font size must be a number above 0, not -3.0"},
      {{1, std::nullopt, 0.0}, "drawing gate width must be a number above 0, not 0.0"},
  };
  for (const Case& c : cases) {
    try {
      sized_style(pdf(), c.sizes);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(scaled_document({}, -1), Error);
}

}  // namespace
}  // namespace zemble
