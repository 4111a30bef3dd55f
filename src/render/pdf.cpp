#include "zemble/render/pdf.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "output.hpp"
#include "zemble/circuit.hpp"
#include "zemble/render/glyphs.hpp"
#include "zemble/services.hpp"
#include "zemble/text.hpp"

namespace zemble::render {

namespace {

using detail::append_number;
using detail::append_numbers;
using detail::Sink;

// Objects of fixed numbers; the pages follow, three objects each (page,
// content stream, length of the stream).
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

struct PdfPage {
  explicit PdfPage(Deflater& d) : z(d) {}
  Deflater& z;
  std::string& out = z.input();
  bool path = false;  // a path is under construction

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
                   [&](const Stroke&) { paint("S\n"); },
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
    z.compress(false);
  }

  void text(const TextBox& t) {
    no_path();
    GlyphText glyphs = glyph_text(t.text);
    if (glyphs.runs.empty()) return;
    Metric metric = metric_of(t.font.base);
    unsigned width = 0;
    for (const GlyphRun& run : glyphs.runs) {
      for (char c : run.codes) {
        width += glyph_width(metric, run.font, static_cast<unsigned char>(c));
      }
    }
    detail::TextPlacement p = detail::place_text(t, width / 1000.0);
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
    detail::append_glyph_runs(out, glyphs.runs, t.font,
                              {" /F3 ", " /F2 ", " /F1 ", " Tf ", " Tj"});
    out += " ET\n";
    if (!glyphs.plain) out += "EMC\n";
  }

  void begin_block() {
    no_path();
    out += "q\n";
  }
  void end_block() {
    no_path();
    out += "Q\n";
  }
  bool draw_subroutine(const Subroutine&) { return true; }
  bool draw_symbol(const Symbol&) { return true; }
};

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

void run_pdf(Sink& sink, const Custom& custom, const Document& doc) {
  for (std::size_t i = 0; i < doc.size(); ++i) detail::check_page_size(doc[i], i + 1);
  PdfFile file(sink);
  sink.buffer() += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  file.object(obj_catalog, "<< /Type /Catalog /Pages " + ref(obj_pages) + " >>");
  std::string info = "<< /Creator ";
  append_text_string(info, custom.creator);
  info += " /Producer (zemble) >>";
  file.object(obj_info, info);
  file.object(obj_resources, "<< /Font << /F1 " + ref(obj_times) + " /F2 " +
                                 ref(obj_helvetica) + " /F3 " + ref(obj_symbol) +
                                 " >> /ProcSet [/PDF /Text] >>");
  file.object(obj_times,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
              "/Encoding /WinAnsiEncoding >>");
  file.object(obj_helvetica,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
              "/Encoding /WinAnsiEncoding >>");
  file.object(obj_symbol, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");

  std::string kids;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const Page& page = doc[i];
    int number = obj_first_page + 3 * static_cast<int>(i);
    std::string dict = "<< /Type /Page /Parent " + ref(obj_pages) + " /MediaBox [0 0 ";
    append_numbers(dict, page.width, page.height);
    dict +=
        "] /Resources " + ref(obj_resources) + " /Contents " + ref(number + 1) + " >>";
    file.object(number, dict);
    kids += (i ? " " : "") + ref(number);

    file.begin(number + 1);
    sink.buffer() +=
        "<< /Length " + ref(number + 2) + " /Filter /FlateDecode >>\nstream\n";
    {
      Deflater z(sink);
      PdfPage writer{z};
      detail::walk(page.drawing, writer);
      writer.no_path();
      z.compress(true);
      sink.buffer() += "\nendstream";
      file.end();
      file.object(number + 2, std::to_string(z.written()));
    }
  }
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
