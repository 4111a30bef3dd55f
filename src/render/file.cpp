/*
 * Sends a document to the writer of the format chosen at runtime, handing EPS its page and SVG its
 * format value.
 */
#include "zemble/render/file.hpp"

#include "zemble/core/services.hpp"

namespace zemble::render {

void render_custom_file(std::ostream& out, const RenderFormat& format,
                        const Custom& custom, const Document& document) {
  std::visit(Overload{
                 [&](const Format_PDF&) { write_pdf(out, custom, document); },
                 [&](const Format_PS&) { write_ps(out, custom, document); },
                 [&](const Format_EPS& e) { write_eps(out, custom, e.page, document); },
                 [&](const Format_SVG& s) { write_svg(out, custom, document, s); },
             },
             format);
}

}  // namespace zemble::render
