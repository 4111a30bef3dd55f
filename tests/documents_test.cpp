/*
 * Checks that print_of_document writes a two-page document in each printable format exactly as the
 * matching render function does, using either the customization passed in or the default one. EPS
 * keeps only the first page. Formats that cannot print a document throw an Error naming the format
 * and leave the stream empty. A stream in a failed state also makes printing throw.
 */
#include "zemble/printing/documents.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "zemble/render/pdf.hpp"
#include "zemble/render/ps.hpp"

namespace zemble {
namespace {

// The two pages carry different comments, so the EPS check can tell which page was kept.
render::Document two_pages() {
  render::Document doc = render::newpage(35, 10, {render::Comment{"main"}});
  doc.push_back(render::Page{50, 40, {render::Comment{"subroutine"}}});
  return doc;
}

TEST(PrintOfDocument, WritesTheDocument) {
  const render::Custom zemble{"Zemble", "/gatepad 0.3 def\n"};
  struct Case {
    Format format;
    std::string bytes;
  };
  const Case cases[] = {
      {EPS{}, render::document_to_eps(zemble, 1, two_pages())},
      {PDF{}, render::document_to_pdf(zemble, two_pages())},
      {PS{}, render::document_to_ps(zemble, two_pages())},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    print_of_document_custom(zemble, c.format, two_pages(), out);
    // The format's record text labels any case that fails.
    EXPECT_EQ(out.str(), c.bytes) << record_text(c.format, 0);
  }
  // EPS carries the first page only
  std::ostringstream eps;
  print_of_document(EPS{}, two_pages(), eps);
  EXPECT_NE(eps.str().find("% main\n"), std::string::npos);
  EXPECT_EQ(eps.str().find("% subroutine\n"), std::string::npos);
  // the default customization
  std::ostringstream ps;
  print_of_document(PS{}, two_pages(), ps);
  EXPECT_EQ(ps.str(), render::document_to_ps(render::custom(), two_pages()));
}

TEST(PrintOfDocument, FormatsThatCannotPrintADocument) {
  struct Case {
    Format format;
    std::string message;
  };
  const Case cases[] = {
      {ASCII{}, "print_of_document: method ASCII can't be used in this context"},
      {GateCount{}, "print_of_document: method GateCount can't be used in this context"},
      {CustomStyle{pdf()}, "print_of_document: method CustomStyle (" +
                               record_text(pdf(), 0) + ") can't be used in this context"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    try {
      print_of_document(c.format, two_pages(), out);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Even when printing throws, nothing has been written to the stream.
    EXPECT_EQ(out.str(), "");
  }
}

TEST(PrintOfDocument, FailedWriteIsAnError) {
  std::ostringstream closed;
  // With badbit set, every write fails, and both PDF and PS printing report that as an Error.
  closed.setstate(std::ios::badbit);
  EXPECT_THROW(print_of_document(PDF{}, two_pages(), closed), Error);
  EXPECT_THROW(print_of_document(PS{}, two_pages(), closed), Error);
}

}  // namespace
}  // namespace zemble
