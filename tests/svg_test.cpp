#include "zemble/render/svg.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "zemble/core/circuit.hpp"

namespace zemble::render {
namespace {

// The elements of the page, between its coordinate group and the group's end.
std::string page_body(const Drawing& d) {
  std::string svg = document_to_svg(custom(), newpage(100, 50, d));
  std::string open = "stroke-width=\"1\">\n";
  std::size_t begin = svg.find(open) + open.size();
  std::size_t end = svg.rfind("</g>\n</g>\n</svg>\n");
  return svg.substr(begin, end - begin);
}

// Numbers are the shortest digits of their value at single precision,
// rounded to six decimals first: short decimals as they are, longer ones as
// the general conversion gives them.
TEST(SvgWriter, NumbersAreTheShortestDigitsOfTheirSinglePrecisionValue) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {0.5, "0.5"},         {-0.000001, "-0.000001"}, {1e-7, "0"},
      {-4e-7, "0"},         {123456, "123456"},       {16777215, "16777215"},
      {1500000.15, "1500000.1"},  // single precision keeps one decimal here
      {22.0828427125, "22.082844"}, {1e9, "1000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_body({Moveto{c.x, 0}, Lineto{0, 0}, Stroke{}}),
              "<path d=\"M" + std::string(c.text) + " 0 L0 0 \" fill=\"none\" stroke=\"black\"/>\n")
        << c.x;
  }
  // A sweep over many magnitudes against the general conversion.
  Drawing sweep{Moveto{0, 0}};
  std::string expected = "<path d=\"M0 0 ";
  for (int i = -3000; i <= 3000; ++i) {
    for (double scale : {1e-6, 3.7e-4, 0.05, 1.5, 417.0, 65536.5}) {
      const double x = i * scale + (i % 7) * 1e-7;
      sweep.push_back(Lineto{x, 0});
      auto f = static_cast<float>(std::round(x * 1e6) / 1e6);
      if (f == 0) f = 0;
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
      expected += "L" + std::string(buf, r.ptr) + " 0 ";
    }
  }
  sweep.push_back(Stroke{});
  EXPECT_EQ(page_body(sweep), expected + "\" fill=\"none\" stroke=\"black\"/>\n");
}

TEST(SvgWriter, StepsToElements) {
  const Font times{BaseFont::TimesRoman, 0.5};
  struct Case {
    Drawing drawing;
    std::string body;
  };
  const Case cases[] = {
      {{}, ""},
      {{Moveto{1, 2}, Lineto{3, 4}, Stroke{}},
       "<path d=\"M1 2 L3 4 \" fill=\"none\" stroke=\"black\"/>\n"},
      {{Rectangle{1, 2, 3, 4}, Fill{Color_RGB{1, 0, 0}}},
       "<path d=\"M1 2 h3 v4 h-3 Z\" fill=\"rgb(255,0,0)\"/>\n"},
      {{Moveto{0, 0}, Lineto{1, 0}, ClosePath{}, FillStroke{Color_Gray{0.5}}},
       "<path d=\"M0 0 L1 0 Z\" fill=\"rgb(128,128,128)\" stroke=\"black\"/>\n"},
      {{Arc{0, 0, 2, 0, 90}, Stroke{}},
       "<path d=\"M2 0 C2 1.104569 1.104569 2 0 2 \" fill=\"none\" stroke=\"black\"/>\n"},
      {{Stroke{}}, ""},  // nothing to paint
      // state changes open groups that end with the page or the block
      {{Scale{10, 10}, SetLineWidth{0.1}},
       "<g transform=\"scale(10 10)\">\n<g stroke-width=\"0.1\">\n</g>\n</g>\n"},
      {{Block{{Translate{1, 2}}}, Translate{3, 4}},
       "<g>\n<g transform=\"translate(1 2)\">\n</g>\n</g>\n"
       "<g transform=\"translate(3 4)\">\n</g>\n"},
      // no "--" inside a comment
      {{Comment{"a--b-"}}, "<!-- a- - b-  -->\n"},
      {{Subroutine{{Moveto{0, 0}, Lineto{1, 1}, Stroke{}}, {{Language::PS, "0 0 dot"}}}},
       "<path d=\"M0 0 L1 1 \" fill=\"none\" stroke=\"black\"/>\n"},
      // text upright in the page's upward y axis, centred with the metrics:
      // "H" is 0.361 wide at 0.5, so it starts at (2 - 0.361) / 2
      {{TextBox{Alignment::Center, times, Color_RGB{0, 0, 1}, 0, 1, 2, 1, 0, "H"}},
       "<text transform=\"matrix(1 0 0 -1 0.8195 1)\" font-family=\"'Times New Roman', "
       "Times, 'Nimbus Roman', serif\" font-size=\"0.5\" "
       "fill=\"rgb(0,0,255)\">H</text>\n"},
      {{TextBox{Alignment::Left,
                {BaseFont::Helvetica, 1},
                black,
                0,
                0,
                9,
                0,
                0,
                "<a & \"b\">\t\u03b8"}},
       "<text transform=\"matrix(1 0 0 -1 0 0)\" font-family=\"Helvetica, Arial, 'Nimbus "
       "Sans', sans-serif\" font-size=\"1\" fill=\"rgb(0,0,0)\">&lt;a &amp; "
       "&quot;b&quot;&gt;?"
       "\u03b8</text>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_body(c.drawing), c.body) << ::testing::PrintToString(c.body);
  }
}

TEST(SvgWriter, PagesOneBelowTheOther) {
  Document doc = newpage(100, 50, {});
  doc.push_back(Page{120, 30, {}});
  std::string svg = document_to_svg({"Zemble", ""}, doc);
  // Coordinates in points, displayed at 3 pixels per point.
  EXPECT_NE(svg.find("width=\"360\" height=\"240\" viewBox=\"0 0 120 80\""),
            std::string::npos);
  EXPECT_NE(svg.find("<!-- creator: Zemble -->"), std::string::npos);
  // each page clipped to its box and flipped so that y points up
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<g transform=\"matrix(1 0 0 -1 0 50)\""), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"50\" width=\"120\" height=\"30\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<g transform=\"matrix(1 0 0 -1 0 80)\""), std::string::npos);
}

// The display scale sets the width and height, never the coordinates; a
// scale that is not a positive finite number is refused.
TEST(SvgWriter, DisplayScale) {
  const Document doc = newpage(100, 50, {});
  const std::pair<double, const char*> cases[] = {
      {1, "width=\"100\" height=\"50\" viewBox=\"0 0 100 50\""},
      {0.5, "width=\"50\" height=\"25\" viewBox=\"0 0 100 50\""},
      {2.25, "width=\"225\" height=\"112.5\" viewBox=\"0 0 100 50\""},
  };
  for (const auto& [scale, header] : cases) {
    const std::string svg = document_to_svg(custom(), doc, Format_SVG{.scale = scale});
    EXPECT_NE(svg.find(header), std::string::npos) << scale << "\n" << svg.substr(0, 200);
  }
  for (double bad : {0.0, -2.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW((void)document_to_svg(custom(), doc, Format_SVG{.scale = bad}), Error)
        << bad;
  }
}

}  // namespace
}  // namespace zemble::render
