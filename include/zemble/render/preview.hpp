// Showing a document in a PDF viewer.
//
// The viewer is the program named by the environment variable
// ZEMBLE_PDF_VIEWER, whose value is split on blanks into the program and its
// first arguments (no quoting: it is never given to a shell); the file's path
// is appended as the last argument. When the variable is unset or blank, the
// viewer is the first of these found through PATH:
//
//   evince okular zathura atril qpdfview mupdf xpdf
//
// (xpdf is given the zoom as "-z <percent>"; the others take none). The
// viewer is started without a shell and waited for.
#pragma once

#include <string>

#include "zemble/render/document.hpp"

namespace zemble::render {

// Shows the PDF file at `path` and returns when the viewer has exited. An
// Error when no viewer is found (it names ZEMBLE_PDF_VIEWER), when the viewer
// cannot be started, or when it exits with a failure status or dies by a
// signal (the error names the viewer and the status).
void system_pdf_viewer(double zoom, const std::string& path);

// Writes the PDF of the document with the customization into a new file of
// the temporary directory (TMPDIR, else /tmp), named ZembleXXXXXX.pdf with a
// unique middle part, created exclusively and readable by its owner only;
// shows it with system_pdf_viewer(100.0, path); deletes it afterwards. When
// writing or the viewer fails, the file stays and the error names it.
void preview_document_custom(const Custom& custom, const Document& document);

// preview_document_custom with the default customization.
void preview_document(const Document& document);

}  // namespace zemble::render
