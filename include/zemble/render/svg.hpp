// The SVG writer of the drawing back end: every page of a document in one SVG
// picture, one page below the other, each clipped to its own size. Pages are
// drawn by their generic drawings (a Subroutine step by its drawing), text is
// SVG text in the font families of Times-Roman and Helvetica, placed and
// shrunk to fit with the same metrics as in the other formats. Comments
// become XML comments.
#pragma once

#include <ostream>
#include <string>

#include "zemble/render/document.hpp"

namespace zemble::render {

// The picture is displayed at format.scale pixels per point; a scale that is
// not a positive finite number is an Error.
std::string document_to_svg(const Custom& custom, const Document& document,
                            const Format_SVG& format = {});

// The same, written to a stream as it is produced. An Error when the stream
// fails; what was written stays written.
void write_svg(std::ostream& out, const Custom& custom, const Document& document,
               const Format_SVG& format = {});

}  // namespace zemble::render
