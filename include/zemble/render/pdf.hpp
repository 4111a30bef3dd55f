// The PDF writer of the drawing back end.
//
// A PDF 1.7 file of every page: the standard fonts Times-Roman, Helvetica and
// Symbol, by name (text in the first two uses the WinAnsi encoding), or, with
// the customization's embed_fonts, those of them that the text uses, embedded
// as the Type 1 programs of render/fonts.hpp (whole, under their own names,
// with their widths); one
// zlib-compressed content stream per page, the customization's creator in
// the document information. A Subroutine step is drawn by its drawing. A
// symbol whose definition is movable is drawn inline the first time; from its
// second use with the same numbers after its point on, it is drawn once as a
// form XObject and placed with a translation, which keeps a page of 10^6
// symbols short. Numbers of the content keep six decimals.
//
// Text stays text: it can be selected, searched and extracted. Latin-1 and
// the typographic signs of WinAnsi are shown in the text font, Greek letters
// and mathematical signs in the Symbol font; any other character is shown as
// "?". A text box holding anything but WinAnsi characters carries the exact
// text as its ActualText, so copying and extraction give back θ, ⟩, ☃ as
// they were written.
//
// Every page box is written at the page's true size, however large. A user
// unit (a page box in larger units) would keep huge pages under the 14400
// points (200 inches) that some viewers accept, but poppler-based viewers
// ignore it and would show such a page cut to a fraction; ghostscript and
// poppler open a large page box as it is.
//
// A path belongs to the painting step that follows it. PDF allows nothing
// but path steps between the two: a state change, block or text that comes
// while a path is unpainted ends that path without painting it. A painting
// step without a path draws nothing.
#pragma once

#include <ostream>
#include <string>

#include "zemble/render/document.hpp"

namespace zemble::render {

std::string document_to_pdf(const Custom& custom, const Document& document);

// The same, written to a stream as it is produced. An Error when the stream
// fails; what was written stays written.
void write_pdf(std::ostream& out, const Custom& custom, const Document& document);

}  // namespace zemble::render
