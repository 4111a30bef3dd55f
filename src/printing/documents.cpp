/*
 * Writes an already rendered document in the chosen format. EPS, PDF and PS render it to the
 * stream with the given custom settings, and Preview opens it in the previewer without using the
 * stream. Every text format and CustomStyle throws an Error naming the format.
 */
#include "zemble/printing/documents.hpp"

#include "zemble/render/file.hpp"
#include "zemble/render/preview.hpp"
#include "zemble/core/services.hpp"

namespace zemble {

void print_of_document_custom(const render::Custom& custom, const Format& format,
                              const render::Document& document, std::ostream& out) {
  // The message uses record_text at precedence 0, which names the format.
  auto refuse = [&] {
    throw Error("print_of_document: method " + record_text(format, 0) +
                " can't be used in this context");
  };
  // Standard output is a byte stream on this system: PDF needs no switch to
  // binary mode.
  std::visit(
      Overload{
          [&](const EPS&) {
            render::render_custom_file(out, render::Format_EPS{1}, custom, document);
          },
          [&](const PDF&) {
            render::render_custom_file(out, render::Format_PDF{}, custom, document);
          },
          [&](const PS&) {
            render::render_custom_file(out, render::Format_PS{}, custom, document);
          },
          [&](const Preview&) { render::preview_document_custom(custom, document); },
          [&](const ASCII&) { refuse(); },
          [&](const GateCount&) { refuse(); },
          [&](const Depth&) { refuse(); },
          [&](const Summary&) { refuse(); },
          [&](const SummaryJSON&) { refuse(); },
          [&](const CustomStyle&) { refuse(); },
      },
      format);
}

void print_of_document(const Format& format, const render::Document& document,
                       std::ostream& out) {
  // Uses the renderer's default custom settings.
  print_of_document_custom(render::custom(), format, document, out);
}

}  // namespace zemble
