// The PostScript and EPS writers of the drawing back end.
//
// PostScript: a DSC 3.0 document of every page. The header names the creator
// of the customization, the number of pages and the bounding box of the
// largest page; each page has its own %%PageBoundingBox and page size. The
// prolog defines the text fonts in the WinAnsi encoding and the procedure
//
//   string x0 y0 x1 y1 alignment base textbox
//
// which shows the string in the current font along the segment (x0, y0)-(x1,
// y1): alignment 0 starts it at the start, 0.5 centres it, 1 ends it at the
// end; base is the baseline's distance above the segment. A string wider than
// the segment is shrunk to fit (with its distance from the segment). In place
// of the string, textbox also takes an array of runs [/FontName size (text)],
// each shown in its own font: the writer's own text boxes use that form.
// With the customization's embed_fonts the prolog begins with the Type 1
// programs of render/fonts.hpp, named as the standard fonts they stand for:
// Times-Roman always (the customization may show text in it), Helvetica and
// Symbol when text boxes use them; their encrypted parts are written in hex.
// The customization's PostScript definitions follow the prolog, before the
// first page. A Subroutine step is written as its PostScript code, verbatim
// (its drawing when it has none).
//
// EPS: page n alone as an EPSF-3.0 file with %%BoundingBox: 0 0 W H of that
// page (W, H rounded up), the same prolog and definitions.
#pragma once

#include <ostream>
#include <string>

#include "zemble/render/document.hpp"

namespace zemble::render {

std::string document_to_ps(const Custom& custom, const Document& document);
// Page `page`, counted from 1; an Error when the document has no such page.
std::string document_to_eps(const Custom& custom, int page, const Document& document);

// The same, written to a stream as they are produced. An Error when the
// stream fails; what was written stays written.
void write_ps(std::ostream& out, const Custom& custom, const Document& document);
void write_eps(std::ostream& out, const Custom& custom, int page,
               const Document& document);

}  // namespace zemble::render
