/*
 * Checks how PDF objects turn into text and how a saved form field's facts are read back from a
 * file's bytes. One test converts single objects; the other builds a two-field form in memory,
 * then looks each field up by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_fixtures.h"
#include "selftest/selftest.h"

namespace norvane {
namespace {

TEST(SelftestFill, ObjectTexts) {
  EXPECT_EQ(pdf_object_text(QPDFObjectHandle::newName("/On")), "On");
  // The length is passed because the UTF-16 bytes hold NULs: a plain C string would end right
  // after the byte order mark.
  EXPECT_EQ(pdf_object_text(QPDFObjectHandle::newString(std::string("\xFE\xFF\x00\xC5\x00\x42", 6))), "\u00C5B");
  EXPECT_EQ(pdf_object_text(QPDFObjectHandle::newString("caf\xE9")), "caf\u00E9");  // one character a byte
  EXPECT_EQ(pdf_object_text(QPDFObjectHandle::newInteger(7)), "");
}

TEST(SelftestFill, SavedFieldFactsComeFromTheFieldsOwnDictionary) {
  const test::Bytes bytes = test::to_bytes(test::form_pdf({
      "/Subtype /Widget /FT /Btn /T (agree) /V /On /AS /On /Rect [0 0 16 16] /AP << /N << /On {on} /Off {off} >> >>",
      "/Subtype /Widget /FT /Tx /T <FEFF006E0061006D0065> /V <FEFF00C50042> /Rect [0 20 100 40]",
  }));
  const auto agree = saved_field_facts(bytes, "agree");
  ASSERT_TRUE(agree);
  EXPECT_EQ(agree->value, "On");
  EXPECT_EQ(agree->state, "On");
  EXPECT_TRUE(agree->appearance);
  const auto name = saved_field_facts(bytes, "name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->value, "\u00C5B");
  EXPECT_EQ(name->state, "");
  EXPECT_FALSE(name->appearance);
  // Names match by case, and empty input gives no facts.
  EXPECT_FALSE(saved_field_facts(bytes, "Agree"));
  EXPECT_FALSE(saved_field_facts({}, "agree"));
}

}  // namespace
}  // namespace norvane
