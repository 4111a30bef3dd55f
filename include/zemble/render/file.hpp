// Writing a document in one of the back end's render formats.
#pragma once

#include <ostream>

#include "zemble/render/document.hpp"
#include "zemble/render/pdf.hpp"
#include "zemble/render/ps.hpp"
#include "zemble/render/svg.hpp"

namespace zemble::render {

// Writes the document to the stream: every page for Format_PDF, Format_PS and
// Format_SVG, page n alone for Format_EPS n (an Error when there is no such
// page). A failed write is an Error; what was written stays written.
void render_custom_file(std::ostream& out, const RenderFormat& format,
                        const Custom& custom, const Document& document);

}  // namespace zemble::render
