// Printing an already built document (of the drawing back end) in one of the
// printing formats.
#pragma once

#include <iostream>

#include "zemble/printing/formats.hpp"
#include "zemble/render/document.hpp"

namespace zemble {

// Writes the document to `out`: EPS gives page 1 as EPS, PDF the PDF, PS the
// PostScript; Preview shows it with preview_document_custom. ASCII, GateCount
// and CustomStyle fail with the error
//   print_of_document: method GateCount can't be used in this context
// (the format's text in the middle).
void print_of_document_custom(const render::Custom& custom, const Format& format,
                              const render::Document& document,
                              std::ostream& out = std::cout);

// print_of_document_custom with the default customization.
void print_of_document(const Format& format, const render::Document& document,
                       std::ostream& out = std::cout);

}  // namespace zemble
