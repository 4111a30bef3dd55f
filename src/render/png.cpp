#include "zemble/render/png.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "output.hpp"
#include "zemble/core/output.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/render/svg.hpp"

// Fontconfig, under librsvg's text, keeps its font cache for the life of the
// process and frees it never: in a build with AddressSanitizer that cache is
// not reported as a leak of ours. Every other leak still is.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace zemble::render {

namespace {

constexpr double points_per_inch = 72;
constexpr double meters_per_inch = 0.0254;

[[noreturn]] void fail(const std::string& what) { throw Error("PNG: " + what); }

struct GObjectFree {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// A GError's message, the error freed.
std::string take_message(GError* error) {
  std::string message = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

void append_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((v >> shift) & 0xff);
}

// The file with a pHYs chunk giving the resolution, placed right after the
// IHDR chunk (8 bytes of signature, then 25 of IHDR) as the format asks.
std::string with_resolution(const std::string& png, double dpi) {
  constexpr std::size_t after_ihdr = 8 + 25;
  if (png.size() < after_ihdr || png.compare(12, 4, "IHDR") != 0)
    fail("cairo wrote no PNG header");
  const auto per_meter = static_cast<std::uint32_t>(std::lround(dpi / meters_per_inch));
  std::string chunk;
  append_u32(chunk, 9);
  chunk += "pHYs";
  append_u32(chunk, per_meter);
  append_u32(chunk, per_meter);
  chunk += '\x01';  // the unit is the metre
  const auto* typed = reinterpret_cast<const Bytef*>(chunk.data() + 4);
  append_u32(chunk, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), typed, 13)));
  std::string out;
  out.reserve(png.size() + chunk.size());
  out.append(png, 0, after_ihdr);
  out += chunk;
  out.append(png, after_ihdr);
  return out;
}

// A number as a user writes it: a whole one without decimals.
std::string number_text(double n) {
  return std::abs(n) < 1e15 && n == std::floor(n) ? int_text(static_cast<std::int64_t>(n))
                                                  : num_text(n);
}

cairo_status_t append_bytes(void* closure, const unsigned char* data,
                            unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string document_to_png(const Custom& custom, const Document& document,
                            const Format_PNG& format) {
  const double dpi = format.dpi;
  if (!(dpi > 0) || !std::isfinite(dpi))
    fail("the resolution must be a number of dots per inch above 0, not " +
         number_text(dpi));
  // The size is checked before the SVG is made, so that a drawing too large
  // for a picture costs nothing; the SVG at dpi/72 pixels per point is then
  // the picture at its size in pixels (pages one below the other).
  double points_wide = 0, points_high = 0;
  for (std::size_t i = 0; i < document.size(); ++i) {
    const Page& page = document[i];
    detail::check_page_size(page, i + 1);
    points_wide = std::max(points_wide, page.width);
    points_high += page.height;
  }
  const double width = points_wide * dpi / points_per_inch;
  const double height = points_high * dpi / points_per_inch;
  const double w = std::ceil(width), h = std::ceil(height);
  if (!(w <= png_max_side && h <= png_max_side && w * h <= png_max_pixels))
    fail("the drawing is " + number_text(w) + " x " + number_text(h) + " pixels at " +
         number_text(dpi) + " dpi, more than a picture of at most " +
         int_text(png_max_side) + " pixels a side and " + int_text(png_max_pixels) +
         " in all holds; fold it or give a lower dpi");
  const std::string svg =
      document_to_svg(custom, document, Format_SVG{dpi / points_per_inch});

  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectFree> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
  if (!handle) fail("librsvg cannot read the drawing: " + take_message(error));
  const int iw = std::max(1, static_cast<int>(w)), ih = std::max(1, static_cast<int>(h));

  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    fail("cairo cannot make a picture of " + int_text(iw) + " x " + int_text(ih) +
         " pixels: " + cairo_status_to_string(cairo_surface_status(surface.get())));
  {
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    const RsvgRectangle viewport{0, 0, width, height};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
      fail("librsvg cannot draw the drawing: " + take_message(error));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      fail(std::string("cairo cannot draw the drawing: ") +
           cairo_status_to_string(cairo_status(cr.get())));
  }
  cairo_surface_flush(surface.get());
  std::string png;
  const cairo_status_t written =
      cairo_surface_write_to_png_stream(surface.get(), append_bytes, &png);
  if (written != CAIRO_STATUS_SUCCESS)
    fail(std::string("cairo cannot write the picture: ") +
         cairo_status_to_string(written));
  return with_resolution(png, dpi);
}

void write_png(std::ostream& out, const Custom& custom, const Document& document,
               const Format_PNG& format) {
  write_output(out, document_to_png(custom, document, format), "PNG output");
}

}  // namespace zemble::render
