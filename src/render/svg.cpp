/*
 * Writes a document as one SVG image, with its pages stacked top to bottom, each page clipped to
 * its own rectangle and flipped so that its y axis points up. run_svg checks the scale and every
 * page size, then writes a header whose width and height are in pixels and whose viewBox is in
 * points. For each page it hands a fresh SvgPage to detail::walk. SvgPage gathers path data until
 * a Stroke, Fill or FillStroke step paints it, and counts the groups that state changes open so
 * that each block can close its own. Output goes into the sink's buffer, and sink.flush is called
 * after each step and each page.
 */
#include "zemble/render/svg.hpp"

#include <algorithm>
#include <cmath>

#include "output.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/render/metrics.hpp"

namespace zemble::render {

namespace {

using detail::append_number;
using detail::append_numbers;
using detail::Sink;

// Text for XML character data and attribute values: the markup characters
// escaped, invalid UTF-8 as U+FFFD, and the control characters that XML
// forbids as "?".
void append_xml_text(std::string& out, std::string_view text) {
  // utf8_next moves i past each decoded character, so the loop has no increment of its own.
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = utf8_next(text, i);
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Tab and newline are below 0x20 too, so they also become "?".
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) {
          out += '?';
        } else {
          append_utf8(out, c);
        }
    }
  }
}

// An XML comment: "--" may not appear inside one, nor "-" at its end, so a
// blank follows every "-".
void append_xml_comment(std::string& out, std::string_view text) {
  // The text is escaped into a separate buffer first, so the dash pass sees the escaped text. For
  // example, "a--b-" becomes "<!-- a- -b-  -->", which has no "--" inside and no "-" right before
  // the closing marker.
  std::string body;
  append_xml_text(body, text);
  out += "<!-- ";
  for (char c : body) {
    out += c;
    if (c == '-') out += ' ';
  }
  out += " -->\n";
}

void append_color(std::string& out, const Color& c) {
  auto byte = [](double v) {
    // Each channel is clamped to [0, 1], scaled to 255 and rounded half up. For example, 0.5 gives
    // 127.5 + 0.5 = 128, and 1.2 gives 255.
    return std::to_string(static_cast<int>(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
  };
  std::visit(Overload{[&](const Color_RGB& x) {
                        out +=
                            "rgb(" + byte(x.r) + "," + byte(x.g) + "," + byte(x.b) + ")";
                      },
                      [&](const Color_Gray& x) {
                        std::string g = byte(x.g);
                        out += "rgb(" + g + "," + g + "," + g + ")";
                      }},
             c);
}

struct SvgPage {
  explicit SvgPage(Sink& s) : sink(s) {}
  Sink& sink;
  // This binds to the sink's buffer at construction, which relies on sink being declared and so
  // initialised before out.
  std::string& out = sink.buffer();
  std::string path;          // path data under construction
  // One counter for the page's top level. begin_block pushes a counter and end_block pops it, so
  // open.back() always counts the groups of the innermost block.
  std::vector<int> open{0};  // groups opened by state changes, per block

  void group(std::string_view attributes) {
    out += "<g ";
    out += attributes;
    out += ">\n";
    // The group stays open until close_groups runs for this block, so the attribute holds for
    // every later step in the same block.
    ++open.back();
  }

  void transform(const char* name, double a, double b) {
    std::string t = "transform=\"";
    t += name;
    t += '(';
    append_number(t, a);
    t += ' ';
    append_number(t, b);
    // For example, Scale 2 3 opens a group with transform="scale(2 3)". Nested transforms compose
    // because their groups nest.
    group(t + ")\"");
  }

  void curves(const std::vector<detail::Point>& p, bool append) {
    // Without append, the curves replace the path under construction. With append, they join it by
    // a line from its current point, or start it with M when it is empty.
    if (!append) path.clear();
    path += append && !path.empty() ? "L" : "M";
    append_numbers(path, p[0].x, p[0].y);
    // p is a start point followed by triples of control points. The test i + 2 < p.size() takes
    // only complete triples.
    for (std::size_t i = 1; i + 2 < p.size(); i += 3) {
      path += 'C';
      append_numbers(path, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x,
                     p[i + 2].y);
    }
  }

  void paint(const Color* fill, bool stroke, const Stroke* dashed = nullptr) {
    // Painting with no path writes nothing. The path is cleared after painting, so each path is
    // painted once.
    if (path.empty()) return;
    out += "<path d=\"";
    out += path;
    out += "\" fill=\"";
    if (fill) {
      append_color(out, *fill);
    } else {
      out += "none";
    }
    // Dashing is written only when dash_on is positive; otherwise the stroke stays solid.
    if (dashed && dashed->dash_on > 0) {
      out += "\" stroke-dasharray=\"";
      append_number(out, dashed->dash_on);
      out += ' ';
      append_number(out, dashed->dash_off);
      out += "\" stroke-dashoffset=\"";
      append_number(out, dashed->dash_phase);
    }
    // The stroke colour is always black. The width comes from the enclosing stroke-width groups or
    // the page default of 1. An unstroked path inherits the page's stroke="none".
    out += stroke ? "\" stroke=\"black\"/>\n" : "\"/>\n";
    path.clear();
  }

  void step(const Step& s) {
    std::visit(Overload{
                   [&](const Scale& x) { transform("scale", x.sx, x.sy); },
                   [&](const Translate& x) { transform("translate", x.dx, x.dy); },
                   [&](const SetLineWidth& x) {
                     std::string a = "stroke-width=\"";
                     append_number(a, x.w);
                     group(a + "\"");
                   },
                   [&](const Moveto& x) {
                     path += 'M';
                     append_numbers(path, x.x, x.y);
                   },
                   [&](const Lineto& x) {
                     // A Lineto with no path under construction starts one.
                     path += path.empty() ? 'M' : 'L';
                     append_numbers(path, x.x, x.y);
                   },
                   [&](const ClosePath&) {
                     // A ClosePath with no path is ignored.
                     if (!path.empty()) path += 'Z';
                   },
                   [&](const Arc& x) {
                     curves(detail::arc_beziers(x.x, x.y, x.r, x.a0, x.a1), x.append);
                   },
                   [&](const Oval& x) {
                     // An oval replaces any path under construction and is always closed.
                     curves(detail::oval_beziers(x.x, x.y, x.rx, x.ry), false);
                     path += 'Z';
                   },
                   [&](const Rectangle& x) {
                     // A rectangle also replaces the path, using relative h and v moves. For
                     // example, x=1, y=2, w=10, h=5 traces right 10, up 5, left 10 and closes.
                     path = "M";
                     append_numbers(path, x.x, x.y);
                     path += 'h';
                     append_numbers(path, x.w);
                     path += 'v';
                     append_numbers(path, x.h);
                     path += 'h';
                     append_numbers(path, -x.w);
                     path += 'Z';
                   },
                   [&](const Stroke& x) { paint(nullptr, true, &x); },
                   [&](const Fill& x) { paint(&x.color, false); },
                   [&](const FillStroke& x) { paint(&x.color, true); },
                   [&](const TextStep& x) { text(*x); },
                   [&](const Comment& x) { append_xml_comment(out, x.text); },
                   [&](const Block&) {},
                   [&](const Subroutine&) {},
                   [&](const Symbol&) {},
               },
               s.variant());
    sink.flush();
  }

  // The text in a coordinate system whose y axis points down, as SVG text
  // wants it, along the segment and shrunk as in the other formats.
  void text(const TextBox& t) {
    // Empty text writes no element.
    if (t.text.empty()) return;
    detail::TextPlacement p =
        detail::place_text(t, string_metric(metric_of(t.font.base), t.text));
    // The matrix is (cos·s, sin·s, sin·s, −cos·s, x, y). The negated y terms cancel the page's y
    // flip, so glyphs stand upright. At angle 0 this is (s 0 0 −s x y).
    out += "<text transform=\"matrix(";
    append_numbers(out, p.cos * p.scale, p.sin * p.scale, p.sin * p.scale,
                   -p.cos * p.scale, p.x);
    append_number(out, p.y);
    // Every base font other than Helvetica gets the serif family list.
    out += t.font.base == BaseFont::Helvetica
               ? ")\" font-family=\"Helvetica, Arial, 'Nimbus Sans', sans-serif\""
               : ")\" font-family=\"'Times New Roman', Times, 'Nimbus Roman', serif\"";
    out += " font-size=\"";
    append_number(out, t.font.size);
    out += "\" fill=\"";
    append_color(out, t.color);
    out += "\">";
    append_xml_text(out, t.text);
    out += "</text>\n";
  }

  void close_groups() {
    // This closes only the groups of the current level, counting it down to zero.
    for (; open.back() > 0; --open.back()) out += "</g>\n";
  }
  void begin_block() {
    out += "<g>\n";
    open.push_back(0);
  }
  // The block's state groups close before its own group, which keeps the nesting balanced.
  void end_block() {
    close_groups();
    open.pop_back();
    out += "</g>\n";
  }
  bool draw_subroutine(const Subroutine&) { return true; }
  bool draw_symbol(const Symbol&) { return true; }
};

void run_svg(Sink& sink, const Custom& custom, const Document& doc, double scale) {
  // Written as !(scale > 0) so that NaN is rejected as well; isfinite rejects infinity.
  if (!(scale > 0) || !std::isfinite(scale))
    throw Error(
        "SVG: the display scale must be a positive number of pixels per point, not " +
        num_text(scale));
  // The image is as wide as the widest page and as tall as all pages together. For example, pages
  // 100×200 and 150×50 give 150×250.
  double width = 0, height = 0;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    detail::check_page_size(doc[i], i + 1);
    width = std::max(width, doc[i].width);
    height += doc[i].height;
  }
  std::string& out = sink.buffer();
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  // Width and height are the point sizes times scale. The viewBox stays in points, so the viewer
  // scales the drawing.
  append_number(out, width * scale);
  out += "\" height=\"";
  append_number(out, height * scale);
  out += "\" viewBox=\"0 0 ";
  append_numbers(out, width);
  append_number(out, height);
  out += "\">\n";
  append_xml_comment(out, "creator: " + custom.creator);
  // top is the y offset of the current page from the top of the image.
  double top = 0;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const Page& page = doc[i];
    std::string id = "zemble-page-" + std::to_string(i + 1);
    out += "<clipPath id=\"" + id + "\"><rect x=\"0\" y=\"";
    append_number(out, top);
    out += "\" width=\"";
    append_number(out, page.width);
    out += "\" height=\"";
    append_number(out, page.height);
    // Page ids are numbered from 1, so each clip path has its own id.
    out += "\"/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
    // Page coordinates have their origin at the bottom left, y upwards.
    out += "<g transform=\"matrix(1 0 0 -1 0 ";
    // This maps page y=0 to top + height and y=height to top. For example, a 50-high page after a
    // 200-high one maps y=0 to 250.
    append_number(out, top + page.height);
    // These defaults are inherited by every path and group on the page.
    out += ")\" fill=\"none\" stroke=\"none\" stroke-width=\"1\">\n";
    // A fresh writer per page starts with open = {0} and an empty path.
    SvgPage writer{sink};
    detail::walk(page.drawing, writer);
    // This closes the groups left open at the page's top level; blocks close their own in
    // end_block.
    writer.close_groups();
    out += "</g>\n</g>\n";
    top += page.height;
    sink.flush();
  }
  out += "</svg>\n";
  sink.flush(true);
}

}  // namespace

// Runs the same writer and collects its output into a string.
std::string document_to_svg(const Custom& custom, const Document& document,
                            const Format_SVG& format) {
  return detail::collect(
      [&](Sink& sink) { run_svg(sink, custom, document, format.scale); });
}

// Runs the same writer with its output streamed to out.
void write_svg(std::ostream& out, const Custom& custom, const Document& document,
               const Format_SVG& format) {
  detail::stream(out, [&](Sink& sink) { run_svg(sink, custom, document, format.scale); });
}

}  // namespace zemble::render
