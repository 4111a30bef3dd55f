/*
 * Writes a document as PostScript with DSC comments: either every page, under one bounding box
 * large enough for the widest and the tallest page, or a single page as EPS. Both forms start with
 * a header and bounding-box lines. append_setup then writes the font resources, a prolog that
 * re-encodes the text fonts and defines the text and rectangle procedures, and the customization's
 * definitions. Each page is walked by PsPage, which turns each drawing step into operators and
 * flushes the sink after each step. The same run functions serve both output paths: collect builds
 * a string, and stream writes to an ostream.
 */
#include "zemble/render/ps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "output.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/render/fonts.hpp"
#include "zemble/render/glyphs.hpp"

namespace zemble::render {

namespace {

using detail::append_number;
using detail::append_numbers;
using detail::Sink;

// The text fonts in the WinAnsi encoding (Latin-1 and the typographic signs);
// the Symbol font keeps its own encoding.
void append_prolog_body(std::string& out) {
  // The encoding array lists 256 glyph names, eight per line. A code with no WinAnsi name becomes
  // .notdef.
  out += "/ZembleEncoding [";
  for (int c = 0; c < 256; ++c) {
    const char* name = winansi_glyph_name(static_cast<unsigned char>(c));
    out += c % 8 == 0 ? "\n" : " ";
    out += '/';
    out += name ? name : ".notdef";
  }
  // zemble-reencode copies every entry of a font except FID, replaces its Encoding and defines the
  // copy under a new name. textbox takes the text, x0 y0 x1 y1, an alignment fraction a and a
  // baseline offset b. It rotates to the line from (x0,y0) to (x1,y1) and shrinks text wider than
  // that line by f = len/w. It then moves (len - w*f)*a along the line and b*f across it. For
  // example, with len 100, w 60 and a 0.5, f is 1 and the text starts 20 along. zemble-rect takes
  // x y w h.
  out +=
      "\n] def\n"
      "/zemble-reencode { findfont dup length dict begin\n"
      "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
      "  /Encoding ZembleEncoding def currentdict end definefont pop } bind def\n"
      "/Zemble-Times-Roman /Times-Roman zemble-reencode\n"
      "/Zemble-Helvetica /Helvetica zemble-reencode\n"
      // a run [/FontName size (text)] selects its font and leaves its text
      "/zemble-run { aload pop 3 1 roll exch findfont exch scalefont setfont } bind def\n"
      "/zemble-textwidth { dup type /stringtype eq { stringwidth pop }\n"
      "  { 0 exch { zemble-run stringwidth pop add } forall } ifelse } bind def\n"
      "/zemble-textshow { dup type /stringtype eq { show }\n"
      "  { { zemble-run show } forall } ifelse } bind def\n"
      "/textbox { 8 dict begin\n"
      "  /b exch def /a exch def /y1 exch def /x1 exch def /y0 exch def /x0 exch def\n"
      "  /s exch def gsave\n"
      "  /len x1 x0 sub dup mul y1 y0 sub dup mul add sqrt def\n"
      "  /w s zemble-textwidth def\n"
      "  /f w len gt len 0 gt and { len w div } { 1 } ifelse def\n"
      "  x0 y0 translate len 0 gt { y1 y0 sub x1 x0 sub atan rotate } if\n"
      "  len w f mul sub a mul b f mul translate f f scale\n"
      "  0 0 moveto s zemble-textshow grestore end } bind def\n"
      "/zemble-rect { newpath 4 2 roll moveto 1 index 0 rlineto 0 exch rlineto\n"
      "  neg 0 rlineto closepath } bind def\n";
}

void append_color(std::string& out, const Color& c) {
  detail::append_color_operator(out, c, "setrgbcolor", "setgray");
}

// p holds a start point followed by groups of three points: two control points and an end point.
// Points left over after the last full group are ignored. append continues the current path with
// lineto instead of starting a new one.
void append_curves(std::string& out, const std::vector<detail::Point>& p, bool append) {
  append_numbers(out, p[0].x, p[0].y);
  out += append ? "lineto\n" : "newpath moveto\n";
  for (std::size_t i = 1; i + 2 < p.size(); i += 3) {
    append_numbers(out, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
    out += "curveto\n";
  }
}

// Comment text: every line of it after "% ".
void append_comment(std::string& out, std::string_view text) {
  out += "% ";
  for (char c : text) {
    out += c;
    // A "% " follows every line break, so no line of the text can become PostScript code.
    if (c == '\n' || c == '\r') out += "% ";
  }
  out += '\n';
}

// Acts as the visitor that detail::walk calls for each step of a page. sink is declared before out
// because out is initialized from sink's buffer, and members are initialized in declaration order.
struct PsPage {
  explicit PsPage(Sink& s) : sink(s) {}
  Sink& sink;
  std::string& out = sink.buffer();

  void step(const Step& s) {
    std::visit(Overload{
                   [&](const Scale& x) {
                     append_numbers(out, x.sx, x.sy);
                     out += "scale\n";
                   },
                   [&](const Translate& x) {
                     append_numbers(out, x.dx, x.dy);
                     out += "translate\n";
                   },
                   [&](const SetLineWidth& x) {
                     append_numbers(out, x.w);
                     out += "setlinewidth\n";
                   },
                   [&](const Moveto& x) {
                     append_numbers(out, x.x, x.y);
                     out += "moveto\n";
                   },
                   [&](const Lineto& x) {
                     append_numbers(out, x.x, x.y);
                     out += "lineto\n";
                   },
                   [&](const ClosePath&) { out += "closepath\n"; },
                   [&](const Arc& x) {
                     // Without append, the arc starts a new path. With append, PostScript's arc
                     // joins it to the current point with a line.
                     if (!x.append) out += "newpath ";
                     append_numbers(out, x.x, x.y, x.r, x.a0, x.a1);
                     out += "arc\n";
                   },
                   [&](const Oval& x) {
                     append_curves(out, detail::oval_beziers(x.x, x.y, x.rx, x.ry),
                                   false);
                     out += "closepath\n";
                   },
                   [&](const Rectangle& x) {
                     append_numbers(out, x.x, x.y, x.w, x.h);
                     out += "zemble-rect\n";
                   },
                   [&](const Stroke& x) {
                     // A dash_on that is not positive, or NaN, gives a solid stroke. A dashed
                     // stroke runs inside gsave so the dash setting does not persist. grestore
                     // brings back the path that stroke consumed, so newpath clears it afterwards.
                     if (!(x.dash_on > 0)) {
                       out += "stroke\n";
                       return;
                     }
                     out += "gsave [";
                     append_numbers(out, x.dash_on, x.dash_off);
                     out += "] ";
                     append_numbers(out, x.dash_phase);
                     out += "setdash stroke grestore newpath\n";
                   },
                   [&](const Fill& x) {
                     // The fill colour is set inside gsave, so the colour used for later strokes
                     // is kept. grestore brings the path back, and newpath then drops it.
                     out += "gsave ";
                     append_color(out, x.color);
                     out += "fill grestore newpath\n";
                   },
                   [&](const FillStroke& x) {
                     // Here grestore restores the path, which is then stroked in the colour that
                     // was current before.
                     out += "gsave ";
                     append_color(out, x.color);
                     out += "fill grestore stroke\n";
                   },
                   [&](const TextStep& x) { text(*x); },
                   [&](const Comment& x) { append_comment(out, x.text); },
                   [&](const Block&) {},
                   [&](const Subroutine&) {},
                   [&](const Symbol&) {},
               },
               s.variant());
    // Flushing after every step lets streamed output drain while the page is being written.
    sink.flush();
  }

  void text(const TextBox& t) {
    out += "gsave ";
    append_color(out, t.color);
    out += '[';
    // The text becomes an array of runs, each opened by one of these prefixes, in the [/FontName
    // size (text)] form that zemble-run reads.
    detail::append_glyph_runs(
        out, glyph_text(t.text).runs, t.font,
        {"[/Symbol ", "[/Zemble-Helvetica ", "[/Zemble-Times-Roman ", " ", "]"});
    out += "] ";
    append_numbers(out, t.x0, t.y0, t.x1, t.y1, detail::alignment_fraction(t.alignment),
                   -t.base * t.font.size);
    out += "textbox grestore\n";
  }

  void begin_block() { out += "gsave\n"; }
  void end_block() { out += "grestore\n"; }

  // Writes the code of every PostScript-language definition of the subroutine, in order. Returns
  // true only when none was found.
  bool draw_subroutine(const Subroutine& s) {
    bool written = false;
    for (const CustomDef& d : s.custom) {
      if (d.language != Language::PS) continue;
      out += d.code;
      // A newline is added so that the next operator starts on its own line.
      if (!d.code.empty() && d.code.back() != '\n') out += '\n';
      written = true;
    }
    sink.flush();
    return !written;
  }

  // Writes the symbol's code and always returns false.
  bool draw_symbol(const Symbol& s) {
    append_symbol_code(out, s);
    sink.flush();
    return false;
  }
};

// The rounded-up size of the bounding box: an integer, which PostScript
// readers hold in 32 bits.
std::string bbox(double points) {
  // The size is rounded up, so 595.3 becomes 596. The negated test also rejects NaN.
  const double up = std::ceil(points);
  if (!(up <= 2147483647.0))
    throw Error("cannot write a page of " + num_text(points) +
                " points into a PostScript document: its bounding box holds at most "
                "2147483647 points");
  return std::to_string(static_cast<std::int64_t>(up));
}

// what is "" for the document's box and "Page" for a page's box.
void append_bbox_lines(std::string& out, const char* what, double w, double h) {
  out += "%%";
  out += what;
  out += "BoundingBox: 0 0 " + bbox(w) + " " + bbox(h) + "\n%%";
  out += what;
  out += "HiResBoundingBox: 0 0 ";
  append_number(out, w);
  out += ' ';
  append_number(out, h);
  out += '\n';
}

void append_header(std::string& out, const Custom& custom, bool eps) {
  out += eps ? "%!PS-Adobe-3.0 EPSF-3.0\n" : "%!PS-Adobe-3.0\n";
  out += "%%Creator: ";
  // Line breaks in the creator become spaces, so it stays on its one comment line.
  for (char c : custom.creator) out += (c == '\n' || c == '\r') ? ' ' : c;
  out += '\n';
}

// The standard fonts of the writer and of the drawing prolog, by their own
// names.
struct StandardName {
  StandardFont font;
  const char* name;
};
// Index 0 is Times-Roman, 1 is Helvetica and 2 is Symbol, the order that fonts_in_use fills in.
constexpr StandardName standard_fonts[3] = {{StandardFont::TimesRoman, "Times-Roman"},
                                            {StandardFont::Helvetica, "Helvetica"},
                                            {StandardFont::Symbol, "Symbol"}};

// The fonts that the text boxes of the pages use, by the order of
// standard_fonts. Times-Roman always: the customization's procedures may
// show text in it.
std::array<bool, 3> fonts_in_use(std::span<const Page> pages) {
  struct Scan {
    std::array<bool, 3> used{true, false, false};
    void step(const Step& s) {
      const auto* t = std::get_if<TextStep>(&s.variant());
      if (!t) return;
      for (const GlyphRun& run : glyph_text((*t)->text).runs) {
        // A Symbol run counts for Symbol whatever the box's base font. Any other run counts for
        // Helvetica when the box's base font is Helvetica, and for Times-Roman otherwise.
        used[run.font == GlyphFont::Symbol            ? 2
             : (*t)->font.base == BaseFont::Helvetica ? 1
                                                      : 0] = true;
      }
    }
    void begin_block() {}
    void end_block() {}
    // Returns true, as PsPage does for a subroutine without PostScript code.
    bool draw_subroutine(const Subroutine&) { return true; }
    bool draw_symbol(const Symbol&) { return false; }
  } scan;
  for (const Page& page : pages) detail::walk(page.drawing, scan);
  return scan.used;
}

// A font program as a document resource, its encrypted part in hex lines
// (a PostScript file stays text), under the standard font's name, so that
// finding that font finds it.
void append_font_resource(std::string& out, const FontProgram& program) {
  out += "%%BeginResource: font " + program.name + "\n";
  out += program.clear;
  // The clear part is ended with a newline so that the hex lines start on their own line.
  if (!program.clear.empty() && program.clear.back() != '\n' &&
      program.clear.back() != '\r')
    out += '\n';
  // The binary part is written as lowercase hex, 32 bytes (64 digits) per line, and the last line
  // is ended as well.
  static const char hex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < program.binary.size(); ++i) {
    const auto byte = static_cast<unsigned char>(program.binary[i]);
    out += hex[byte >> 4];
    out += hex[byte & 15];
    if (i % 32 == 31 || i + 1 == program.binary.size()) out += '\n';
  }
  out += program.trailer;
  if (!program.trailer.empty() && program.trailer.back() != '\n') out += '\n';
  out += "%%EndResource\n";
}

void append_setup(std::string& out, const Custom& custom, std::span<const Page> pages) {
  // The fonts: embedded ones are supplied, the others needed.
  std::vector<FontProgram> supplied;
  std::string needed;
  // With embedding on, a font that is in use and whose program can be read is supplied. A font
  // that is not in use, or whose program cannot be read, is listed as needed instead.
  if (custom.embed_fonts) {
    const std::array<bool, 3> used = fonts_in_use(pages);
    for (int i = 0; i < 3; ++i) {
      std::optional<FontProgram> program =
          used[i] ? read_font_program(standard_fonts[i].font) : std::nullopt;
      if (program) {
        // Renaming the program to the standard name makes findfont on that name, including inside
        // zemble-reencode, find the embedded copy.
        supplied.push_back(
            renamed_font_program(std::move(*program), standard_fonts[i].name));
      } else {
        needed += std::string(" ") + standard_fonts[i].name;
      }
    }
  } else {
    needed = " Times-Roman Helvetica Symbol";
  }
  if (!needed.empty()) out += "%%DocumentNeededResources: font" + needed + "\n";
  if (!supplied.empty()) {
    out += "%%DocumentSuppliedResources: font";
    for (const FontProgram& f : supplied) out += " " + f.name;
    out += "\n";
  }
  out += "%%EndComments\n%%BeginProlog\n";
  // The font resources come before the prolog body, because the prolog looks up Times-Roman and
  // Helvetica as soon as it runs.
  for (const FontProgram& f : supplied) append_font_resource(out, f);
  append_prolog_body(out);
  out += "%%EndProlog\n";
  out += "%%BeginSetup\n";
  // The customization's definitions come after the prolog, so they can use its procedures.
  out += custom.ps_defs;
  if (!custom.ps_defs.empty() && custom.ps_defs.back() != '\n') out += '\n';
  out += "%%EndSetup\n";
}

void write_page_content(Sink& sink, const Page& page) {
  PsPage writer{sink};
  detail::walk(page.drawing, writer);
}

void run_ps(Sink& sink, const Custom& custom, const Document& doc) {
  // The document's bounding box takes the largest width and the largest height over all pages.
  // Each page also gets its own box and PageSize.
  double w = 0, h = 0;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    detail::check_page_size(doc[i], i + 1);
    w = std::max(w, doc[i].width);
    h = std::max(h, doc[i].height);
  }
  std::string& out = sink.buffer();
  append_header(out, custom, false);
  out += "%%Pages: " + std::to_string(doc.size()) + "\n";
  append_bbox_lines(out, "", w, h);
  append_setup(out, custom, doc);
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const Page& page = doc[i];
    out += "%%Page: " + std::to_string(i + 1) + " " + std::to_string(i + 1) + "\n";
    append_bbox_lines(out, "Page", page.width, page.height);
    out += "%%BeginPageSetup\n<< /PageSize [";
    append_numbers(out, page.width, page.height);
    // save and restore around each page keep one page's state from carrying over into the next.
    out += "] >> setpagedevice\n%%EndPageSetup\nsave\n";
    write_page_content(sink, page);
    out += "restore showpage\n%%PageTrailer\n";
    sink.flush();
  }
  // The final flush(true) ends the output.
  out += "%%Trailer\n%%EOF\n";
  sink.flush(true);
}

void run_eps(Sink& sink, const Custom& custom, int number, const Document& doc) {
  // number counts pages from 1, so 0 and any value above the page count are rejected.
  if (number < 1 || static_cast<std::size_t>(number) > doc.size()) {
    throw Error("EPS output of page " + std::to_string(number) +
                ": the document has no such page (it has " + std::to_string(doc.size()) +
                (doc.size() == 1 ? " page)" : " pages)"));
  }
  const Page& page = doc[static_cast<std::size_t>(number) - 1];
  detail::check_page_size(page, static_cast<std::size_t>(number));
  std::string& out = sink.buffer();
  append_header(out, custom, true);
  append_bbox_lines(out, "", page.width, page.height);
  out += "%%Pages: 1\n";
  // Fonts are scanned only on this page, so an EPS file supplies or needs only what the page uses.
  append_setup(out, custom, std::span<const Page>(&page, 1));
  // EPS output has no page setup, so no setpagedevice is written.
  out += "%%Page: 1 1\nsave\n";
  write_page_content(sink, page);
  out += "restore showpage\n%%Trailer\n%%EOF\n";
  sink.flush(true);
}

}  // namespace

std::string document_to_ps(const Custom& custom, const Document& document) {
  // The whole output is gathered into one string.
  return detail::collect([&](Sink& sink) { run_ps(sink, custom, document); });
}

std::string document_to_eps(const Custom& custom, int page, const Document& document) {
  return detail::collect([&](Sink& sink) { run_eps(sink, custom, page, document); });
}

void write_ps(std::ostream& out, const Custom& custom, const Document& document) {
  // The output is written to out, flushed step by step.
  detail::stream(out, [&](Sink& sink) { run_ps(sink, custom, document); });
}

void write_eps(std::ostream& out, const Custom& custom, int page,
               const Document& document) {
  detail::stream(out, [&](Sink& sink) { run_eps(sink, custom, page, document); });
}

}  // namespace zemble::render
