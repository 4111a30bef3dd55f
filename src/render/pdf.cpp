#include "zemble/render/pdf.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "output.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/render/fonts.hpp"
#include "zemble/render/glyphs.hpp"

namespace zemble::render {

namespace {

using detail::Sink;

// Numbers of the content, each followed by a blank.
template <class... D>
void append_numbers(std::string& out, D... x) {
  ((detail::append_decimal(out, x), out += ' '), ...);
}

// Objects of fixed numbers; the pages follow, three objects each (page,
// content stream, length of the stream), each followed by the forms of the
// symbols that were first placed on it.
enum : int {
  obj_catalog = 1,
  obj_pages,
  obj_info,
  obj_resources,
  obj_times,
  obj_helvetica,
  obj_symbol,
  obj_first_page
};

// The numbered objects of the file and their byte offsets.
class PdfFile {
 public:
  explicit PdfFile(Sink& sink) : sink_(sink) {}
  // A number for a new object, after those of fixed numbers.
  int allocate() { return next_++; }
  void begin(int number) {
    if (static_cast<std::size_t>(number) >= offsets_.size())
      offsets_.resize(number + 1, 0);
    offsets_[number] = sink_.offset();
    sink_.buffer() += std::to_string(number) + " 0 obj\n";
  }
  void end() {
    sink_.buffer() += "\nendobj\n";
    sink_.flush();
  }
  void object(int number, std::string_view body) {
    begin(number);
    sink_.buffer() += body;
    end();
  }
  void finish() {
    std::string& out = sink_.buffer();
    std::size_t xref = sink_.offset();
    out += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_[i]);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " +
           std::to_string(obj_catalog) + " 0 R /Info " + std::to_string(obj_info) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    sink_.flush(true);
  }

 private:
  Sink& sink_;
  std::vector<std::size_t> offsets_{0};
  int next_ = obj_first_page;
};

// A content stream compressed as it is written, at zlib's fastest level:
// drawings are long runs of a few repeated operators, which the fastest level
// still shrinks about ten times, at half the time of the default level.
class Deflater {
 public:
  explicit Deflater(Sink& sink) : sink_(sink) {
    if (deflateInit(&z_, Z_BEST_SPEED) != Z_OK) {
      throw Error("PDF output: cannot start the zlib compressor");
    }
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::string& input() { return in_; }
  void compress(bool finish) {
    if (!finish && in_.size() < (1u << 16)) return;
    z_.next_in = reinterpret_cast<Bytef*>(in_.data());
    z_.avail_in = static_cast<uInt>(in_.size());
    int rc;
    do {
      unsigned char chunk[1 << 15];
      z_.next_out = chunk;
      z_.avail_out = sizeof chunk;
      rc = deflate(&z_, finish ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) throw Error("PDF output: the zlib compressor failed");
      std::size_t n = sizeof chunk - z_.avail_out;
      sink_.buffer().append(reinterpret_cast<char*>(chunk), n);
      written_ += n;
      sink_.flush();
    } while (z_.avail_out == 0 || (finish && rc != Z_STREAM_END));
    in_.clear();
  }
  std::size_t written() const { return written_; }

 private:
  Sink& sink_;
  z_stream z_{};
  std::string in_;
  std::size_t written_ = 0;
};

// The fill colour operator.
void append_fill_color(std::string& out, const Color& c) {
  detail::append_color_operator(out, c, "rg", "g");
}

// A text string of the document information or ActualText: a literal for
// printable ASCII, otherwise UTF-16BE with its byte order mark, in hex.
void append_text_string(std::string& out, std::string_view utf8) {
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  if (ascii) {
    detail::append_string_literal(out, utf8);
    return;
  }
  static const char hex[] = "0123456789ABCDEF";
  auto unit = [&](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
  };
  out += "<FEFF";
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = utf8_next(utf8, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + static_cast<unsigned>(c >> 10));
      unit(0xDC00 + static_cast<unsigned>(c & 0x3FF));
    } else {
      unit(static_cast<unsigned>(c));
    }
  }
  out += '>';
}

// The width of the glyphs at font size 1.
double glyphs_width(const GlyphText& glyphs, const Font& font) {
  return glyphs_metric(metric_of(font.base), glyphs);
}

// Where a drawing paints, in its own coordinates: the box around its path
// points (curves lie inside their control points) and around its texts (one
// font size beyond the text's run on every side), and the largest factor by
// which its transformations widen a stroke (0 when nothing is stroked).
// `formable`: the drawing changes no state outside its blocks, so that it
// leaves the same state behind whether it runs inline or as a form.
struct Extent {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  double stroke_scale = 0;
  bool formable = true;
};

Extent drawing_extent(const Drawing& drawing) {
  struct Walker {
    struct Matrix {
      double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    };
    Extent extent;
    Matrix m;
    std::vector<Matrix> saved;

    void add(double x, double y) {
      const double u = m.a * x + m.c * y + m.e, v = m.b * x + m.d * y + m.f;
      extent.x0 = std::min(extent.x0, u);
      extent.y0 = std::min(extent.y0, v);
      extent.x1 = std::max(extent.x1, u);
      extent.y1 = std::max(extent.y1, v);
    }
    void add(const std::vector<detail::Point>& points) {
      for (const detail::Point& p : points) add(p.x, p.y);
    }
    void stroked() {
      // The Frobenius norm bounds how far the matrix stretches any direction.
      extent.stroke_scale = std::max(
          extent.stroke_scale, std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d));
    }
    void state_change() {
      if (saved.empty()) extent.formable = false;
    }
    void text(const TextBox& t) {
      GlyphText glyphs = glyph_text(t.text);
      if (glyphs.runs.empty()) return;
      const double size = t.font.size;
      const double unit_width = glyphs_width(glyphs, t.font);
      const double width = unit_width * size;
      const detail::TextPlacement p = detail::place_text(t, unit_width);
      for (double u : {-size, width + size}) {
        for (double v : {-size, 2 * size}) {
          add(p.x + p.scale * (p.cos * u - p.sin * v),
              p.y + p.scale * (p.sin * u + p.cos * v));
        }
      }
    }
    void step(const Step& s) {
      std::visit(
          Overload{
              [&](const Scale& x) {
                state_change();
                m.a *= x.sx, m.b *= x.sx, m.c *= x.sy, m.d *= x.sy;
              },
              [&](const Translate& x) {
                state_change();
                m.e += m.a * x.dx + m.c * x.dy;
                m.f += m.b * x.dx + m.d * x.dy;
              },
              [&](const SetLineWidth&) { state_change(); },
              [&](const Moveto& x) { add(x.x, x.y); },
              [&](const Lineto& x) { add(x.x, x.y); },
              [&](const Arc& x) { add(detail::arc_beziers(x.x, x.y, x.r, x.a0, x.a1)); },
              [&](const Oval& x) { add(detail::oval_beziers(x.x, x.y, x.rx, x.ry)); },
              [&](const Rectangle& x) {
                add(x.x, x.y);
                add(x.x + x.w, x.y + x.h);
                add(x.x + x.w, x.y);
                add(x.x, x.y + x.h);
              },
              [&](const Stroke&) { stroked(); },
              [&](const FillStroke&) { stroked(); },
              [&](const TextStep& x) { text(*x); },
              [&](const auto&) {},
          },
          s.variant());
    }
    void begin_block() { saved.push_back(m); }
    void end_block() {
      m = saved.back();
      saved.pop_back();
    }
    bool draw_subroutine(const Subroutine&) { return true; }
    bool draw_symbol(const Symbol&) { return true; }
  };
  Walker walker;
  detail::walk(drawing, walker);
  return walker.extent;
}

// The fonts the text of a document uses, by their resource numbers F1, F2
// and F3 less one: Times-Roman, Helvetica, Symbol.
using UsedFonts = std::array<bool, 3>;

// A symbol drawn once as a form XObject, placed at each use with its numbers
// as the translation.
struct Form {
  std::string name;    // "S" and this name it has in the resources
  double widest_line;  // placed only under line widths up to this one
};

// The forms of a document's symbols. A symbol whose definition is movable
// gets one the second time it is drawn with the same numbers after its point: one drawn
// once stays inline, where it costs no more than its form would.
class Forms {
 public:
  Forms(PdfFile& file, UsedFonts& used) : file_(file), used_(used) {}

  // The form of the symbol, or none: it is to be drawn inline.
  const Form* find(const Symbol& symbol) {
    const SymbolDef* def = symbol.def.get();
    if (!def->movable || def->count < 2) return nullptr;
    Key key{def, {symbol.numbers[2], symbol.numbers[3]}};
    if (def->count < 4) key.rest[1] = 0;
    if (def->count < 3) key.rest[0] = 0;
    Entry& entry = entries_[key];
    if (entry.state == Entry::waiting && ++entry.uses >= 2) entry = make(symbol);
    return entry.state == Entry::made ? &entry.form : nullptr;
  }

  // Writes the forms made since the last call.
  void write_made() {
    for (const auto& [number, body] : pending_) file_.object(number, body);
    pending_.clear();
  }

  // The XObject dictionary of the resources: every form by its name.
  std::string dictionary() const {
    std::string out = "<<";
    for (const auto& [name, number] : names_)
      out += " /S" + name + " " + std::to_string(number) + " 0 R";
    return out + " >>";
  }

 private:
  struct Entry {
    enum State { waiting, made, refused } state = waiting;
    int uses = 0;
    Form form;
  };
  // The room around a form's extent: its box is that much larger on every
  // side.
  static constexpr double margin = 1;
  Entry make(const Symbol& symbol);

  PdfFile& file_;
  UsedFonts& used_;
  // A form draws the symbols of one definition and the same numbers after
  // the first two.
  struct Key {
    const SymbolDef* def;
    std::array<double, 2> rest;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      std::size_t h = std::hash<const SymbolDef*>{}(k.def);
      for (double r : k.rest) h = h * 1000003 ^ std::hash<double>{}(r);
      return h;
    }
  };
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::vector<std::pair<std::string, int>> names_;
  std::vector<std::pair<int, std::string>> pending_;
};

struct PdfPage {
  PdfPage(std::string& content, Deflater* deflater, Forms* symbol_forms, UsedFonts& fonts)
      : out(content), z(deflater), forms(symbol_forms), used(fonts) {}
  std::string& out;
  Deflater* z;   // the compressor of `out`, or none
  Forms* forms;  // the forms symbols may be placed as, or none: all drawn inline
  UsedFonts& used;
  bool path = false;  // a path is under construction
  // The line width, and those of the enclosing blocks.
  double line_width = 1;
  std::vector<double> saved_widths;

  // Ends an unpainted path before an operator that PDF does not allow inside one.
  void no_path() {
    if (path) out += "n\n";
    path = false;
  }

  void curves(const std::vector<detail::Point>& p, bool append) {
    if (!append) no_path();
    append_numbers(out, p[0].x, p[0].y);
    out += append && path ? "l\n" : "m\n";
    for (std::size_t i = 1; i + 2 < p.size(); i += 3) {
      append_numbers(out, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
      out += "c\n";
    }
    path = true;
  }

  void paint(const char* op) {
    if (!path) return;
    out += op;
    path = false;
  }

  void step(const Step& s) {
    std::visit(Overload{
                   [&](const Scale& x) {
                     no_path();
                     append_numbers(out, x.sx, 0.0, 0.0, x.sy, 0.0, 0.0);
                     out += "cm\n";
                   },
                   [&](const Translate& x) {
                     no_path();
                     append_numbers(out, 1.0, 0.0, 0.0, 1.0, x.dx, x.dy);
                     out += "cm\n";
                   },
                   [&](const SetLineWidth& x) {
                     no_path();
                     line_width = x.w;
                     append_numbers(out, x.w);
                     out += "w\n";
                   },
                   [&](const Moveto& x) {
                     append_numbers(out, x.x, x.y);
                     out += "m\n";
                     path = true;
                   },
                   [&](const Lineto& x) {
                     append_numbers(out, x.x, x.y);
                     out += path ? "l\n" : "m\n";  // a line needs a current point
                     path = true;
                   },
                   [&](const ClosePath&) {
                     if (path) out += "h\n";
                   },
                   [&](const Arc& x) {
                     curves(detail::arc_beziers(x.x, x.y, x.r, x.a0, x.a1), x.append);
                   },
                   [&](const Oval& x) {
                     curves(detail::oval_beziers(x.x, x.y, x.rx, x.ry), false);
                     out += "h\n";
                   },
                   [&](const Rectangle& x) {
                     no_path();
                     append_numbers(out, x.x, x.y, x.w, x.h);
                     out += "re\n";
                     path = true;
                   },
                   [&](const Stroke& x) {
                     if (!(x.dash_on > 0)) return paint("S\n");
                     if (!path) return;
                     out += '[';
                     append_numbers(out, x.dash_on, x.dash_off);
                     out += "] ";
                     append_numbers(out, x.dash_phase);
                     out += "d\n";
                     paint("S\n");
                     out += "[] 0 d\n";
                   },
                   [&](const Fill& x) {
                     if (!path) return;
                     append_fill_color(out, x.color);
                     paint("f\n");
                   },
                   [&](const FillStroke& x) {
                     if (!path) return;
                     append_fill_color(out, x.color);
                     paint("B\n");
                   },
                   [&](const TextStep& x) { text(*x); },
                   [&](const Comment& x) {
                     // Comments in content streams are lost on compression; the
                     // text goes into the stream as a comment all the same, so that
                     // an uncompressed copy shows it.
                     out += '%';
                     for (char c : x.text) out += (c == '\n' || c == '\r') ? ' ' : c;
                     out += '\n';
                   },
                   [&](const Block&) {},
                   [&](const Subroutine&) {},
                   [&](const Symbol&) {},
               },
               s.variant());
    if (z) z->compress(false);
  }

  void text(const TextBox& t) {
    no_path();
    GlyphText glyphs = glyph_text(t.text);
    if (glyphs.runs.empty()) return;
    detail::TextPlacement p = detail::place_text(t, glyphs_width(glyphs, t.font));
    if (!glyphs.plain) {
      out += "/Span << /ActualText ";
      append_text_string(out, t.text);
      out += " >> BDC\n";
    }
    out += "BT ";
    append_fill_color(out, t.color);
    append_numbers(out, p.cos * p.scale, p.sin * p.scale, -p.sin * p.scale,
                   p.cos * p.scale, p.x, p.y);
    out += "Tm";
    for (const GlyphRun& run : glyphs.runs) {
      used[run.font == GlyphFont::Symbol        ? 2
           : t.font.base == BaseFont::Helvetica ? 1
                                                : 0] = true;
    }
    detail::append_glyph_runs(out, glyphs.runs, t.font,
                              {" /F3 ", " /F2 ", " /F1 ", " Tf ", " Tj"});
    out += " ET\n";
    if (!glyphs.plain) out += "EMC\n";
  }

  void begin_block() {
    no_path();
    out += "q\n";
    saved_widths.push_back(line_width);
  }
  void end_block() {
    no_path();
    out += "Q\n";
    line_width = saved_widths.back();
    saved_widths.pop_back();
  }
  bool draw_subroutine(const Subroutine&) { return true; }

  // A symbol is placed as its form when there is one for it; otherwise
  // (and while a path is unpainted, which the drawing may continue) it is
  // drawn inline.
  bool draw_symbol(const Symbol& symbol) {
    if (!forms || path) return true;
    const Form* form = forms->find(symbol);
    if (!form || line_width > form->widest_line) return true;
    out += "q 1 0 0 1 ";
    append_numbers(out, symbol.numbers[0], symbol.numbers[1]);
    out += "cm /S";
    out += form->name;
    out += " Do Q\n";
    return false;
  }
};

Forms::Entry Forms::make(const Symbol& symbol) {
  Drawing drawing;
  Symbol origin = symbol;
  origin.numbers[0] = origin.numbers[1] = 0;
  append_symbol_drawing(drawing, origin);
  const Extent extent = drawing_extent(drawing);
  Entry refused;
  refused.state = Entry::refused;
  // A drawing that paints nothing needs no form (nor has a box).
  if (!extent.formable || !(extent.x0 <= extent.x1 && extent.y0 <= extent.y1))
    return refused;
  std::string content;
  PdfPage writer(content, nullptr, nullptr, used_);
  detail::walk(drawing, writer);
  if (writer.path) return refused;  // a path left for what follows
  Entry entry;
  entry.form.name = std::to_string(names_.size() + 1);
  // A stroke reaches at most half its width beyond its path, or five times
  // its width at a miter join (the default miter limit is 10).
  entry.form.widest_line = extent.stroke_scale > 0
                               ? margin / (5 * extent.stroke_scale)
                               : std::numeric_limits<double>::infinity();
  const int number = file_.allocate();
  names_.push_back({entry.form.name, number});
  std::string& dict = pending_.emplace_back(number, std::string()).second;
  dict += "<< /Type /XObject /Subtype /Form /BBox [";
  append_numbers(dict, extent.x0 - margin, extent.y0 - margin, extent.x1 + margin,
                 extent.y1 + margin);
  dict += "] /Resources " + std::to_string(obj_resources) + " 0 R /Length " +
          std::to_string(content.size()) + " >>\nstream\n";
  dict += content;
  dict += "\nendstream";
  entry.state = Entry::made;
  return entry;
}

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

// The font dictionaries by name, not embedded: every viewer has the standard
// fonts.
constexpr const char* named_fonts[3] = {
    "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
    "/Encoding /WinAnsiEncoding >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
    "/Encoding /WinAnsiEncoding >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"};

// What the font descriptor of an embedded font says besides its box: the
// flags (serif 2, symbolic 4, nonsymbolic 32), the height of capitals and
// the width of vertical stems, from the fonts' metrics.
struct FontFacts {
  StandardFont font;
  int flags, cap_height, stem_v;
};
constexpr FontFacts font_facts[3] = {{StandardFont::TimesRoman, 34, 662, 84},
                                     {StandardFont::Helvetica, 32, 729, 88},
                                     {StandardFont::Symbol, 4, 673, 85}};

// Writes the font of resource number `index` + 1 as object `number`: its
// program embedded when its file is there, else by name.
void write_font(PdfFile& file, int number, int index) {
  const FontFacts& facts = font_facts[index];
  const std::optional<FontProgram> program = read_font_program(facts.font);
  if (!program) {
    file.object(number, named_fonts[index]);
    return;
  }
  const int descriptor = file.allocate(), font_file = file.allocate();
  std::string dict = "<< /Type /Font /Subtype /Type1 /BaseFont /" + program->name +
                     " /FirstChar 32 /LastChar 255 /Widths [";
  for (int c = 32; c < 256; ++c) {
    const Metric metric = index == 1 ? Metric::Helvetica : Metric::TimesRoman;
    const GlyphFont glyphs = index == 2 ? GlyphFont::Symbol : GlyphFont::Text;
    dict += (c % 16 == 0 ? "\n"
             : c == 32   ? ""
                         : " ") +
            std::to_string(glyph_width(metric, glyphs, static_cast<unsigned char>(c)));
  }
  dict += "]";
  if (index != 2) dict += " /Encoding /WinAnsiEncoding";
  dict += " /FontDescriptor " + ref(descriptor) + " >>";
  file.object(number, dict);
  const auto& b = program->bbox;
  file.object(descriptor,
              "<< /Type /FontDescriptor /FontName /" + program->name + " /Flags " +
                  std::to_string(facts.flags) + " /FontBBox [" + std::to_string(b[0]) +
                  " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
                  std::to_string(b[3]) + "] /ItalicAngle 0 /Ascent " +
                  std::to_string(b[3]) + " /Descent " + std::to_string(b[1]) +
                  " /CapHeight " + std::to_string(facts.cap_height) + " /StemV " +
                  std::to_string(facts.stem_v) + " /FontFile " + ref(font_file) + " >>");
  const std::size_t length =
      program->clear.size() + program->binary.size() + program->trailer.size();
  file.object(font_file, "<< /Length " + std::to_string(length) + " /Length1 " +
                             std::to_string(program->clear.size()) + " /Length2 " +
                             std::to_string(program->binary.size()) + " /Length3 " +
                             std::to_string(program->trailer.size()) + " >>\nstream\n" +
                             program->clear + program->binary + program->trailer +
                             "\nendstream");
}

void run_pdf(Sink& sink, const Custom& custom, const Document& doc) {
  for (std::size_t i = 0; i < doc.size(); ++i) detail::check_page_size(doc[i], i + 1);
  PdfFile file(sink);
  sink.buffer() += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  file.object(obj_catalog, "<< /Type /Catalog /Pages " + ref(obj_pages) + " >>");
  std::string info = "<< /Creator ";
  append_text_string(info, custom.creator);
  info += " /Producer (zemble) >>";
  file.object(obj_info, info);
  // Fonts by name are written first, all three; embedded fonts at the end,
  // once the pages have shown which ones the text uses.
  const int font_objects[3] = {obj_times, obj_helvetica, obj_symbol};
  if (!custom.embed_fonts) {
    for (int i = 0; i < 3; ++i) file.object(font_objects[i], named_fonts[i]);
  }

  UsedFonts used{};
  Forms forms(file, used);
  std::string kids;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const Page& page = doc[i];
    const int number = file.allocate(), contents = file.allocate(),
              length = file.allocate();
    std::string dict = "<< /Type /Page /Parent " + ref(obj_pages) + " /MediaBox [0 0 ";
    append_numbers(dict, page.width, page.height);
    dict += "] /Resources " + ref(obj_resources) + " /Contents " + ref(contents) + " >>";
    file.object(number, dict);
    kids += (i ? " " : "") + ref(number);

    file.begin(contents);
    sink.buffer() += "<< /Length " + ref(length) + " /Filter /FlateDecode >>\nstream\n";
    {
      Deflater z(sink);
      PdfPage writer(z.input(), &z, &forms, used);
      detail::walk(page.drawing, writer);
      writer.no_path();
      z.compress(true);
      sink.buffer() += "\nendstream";
      file.end();
      file.object(length, std::to_string(z.written()));
    }
    forms.write_made();
  }
  std::string fonts;
  for (int i = 0; i < 3; ++i) {
    if (!custom.embed_fonts) {
      fonts += " /F" + std::to_string(i + 1) + " " + ref(font_objects[i]);
    } else if (used[i]) {
      write_font(file, font_objects[i], i);
      fonts += " /F" + std::to_string(i + 1) + " " + ref(font_objects[i]);
    } else {
      file.object(font_objects[i], "null");
    }
  }
  // The resources come last: they name every form of every page.
  file.object(obj_resources, "<< /Font <<" + fonts + " >> /XObject " +
                                 forms.dictionary() + " /ProcSet [/PDF /Text] >>");
  file.object(obj_pages, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                             std::to_string(doc.size()) + " >>");
  file.finish();
}

}  // namespace

std::string document_to_pdf(const Custom& custom, const Document& document) {
  return detail::collect([&](Sink& sink) { run_pdf(sink, custom, document); });
}

void write_pdf(std::ostream& out, const Custom& custom, const Document& document) {
  detail::stream(out, [&](Sink& sink) { run_pdf(sink, custom, document); });
}

}  // namespace zemble::render
