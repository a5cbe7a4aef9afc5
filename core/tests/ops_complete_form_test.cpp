/*
 * Builds small documents in memory, runs complete_form on them and checks both the count it
 * returns and the /AcroForm it leaves in the document root. A test first makes field nodes and
 * widgets as objects of the document, then hangs them on pages, and may put an existing form in
 * the root before the call. Results are compared by object identifier, so the checks tell a field
 * that is referenced from one that was copied. The last test takes the same work through
 * apply_ops, from written bytes to saved bytes.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "ops_run.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using nlohmann::json;

using test::parse;

// A document whose pages carry the annotations the tests give them.
struct FormDoc {
  QPDF pdf;
  FormDoc() {
    // Has to come first: it gives the document the root and page tree that the helpers below and
    // the tests build on.
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
  }
  // Made indirect so that the object has an identifier of its own, which /Parent, /Annots and
  // /Fields can refer to and the tests can compare.
  QPDFObjectHandle object(const std::string& text) { return pdf.makeIndirectObject(parse(text)); }
  // A field node (with a partial name when `name` is given) under an optional parent.
  QPDFObjectHandle node(const char* name, QPDFObjectHandle parent = QPDFObjectHandle::newNull()) {
    QPDFObjectHandle n = object("<< >>");
    if (name) n.replaceKey("/T", QPDFObjectHandle::newString(name));
    if (!parent.isNull()) n.replaceKey("/Parent", parent);
    return n;
  }
  // With a name, the result is field and widget in one dictionary; with nullptr it has no /T and
  // depends on its parents for one.
  QPDFObjectHandle widget(const char* name, QPDFObjectHandle parent = QPDFObjectHandle::newNull()) {
    QPDFObjectHandle w = node(name, parent);
    w.replaceKey("/Subtype", parse("/Widget"));
    w.replaceKey("/Rect", parse("[0 0 10 10]"));
    return w;
  }
  void page(std::vector<QPDFObjectHandle> annots) {
    QPDFObjectHandle p = parse("<< /Type /Page /MediaBox [0 0 100 100] >>");
    p.replaceKey("/Annots", QPDFObjectHandle::newArray(annots));
    // The false appends the page after the existing ones, so pages keep the order of the calls,
    // which the expected order of /Fields relies on.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(p)), false);
  }
  QPDFObjectHandle acro_form() { return pdf.getRoot().getKey("/AcroForm"); }
};

std::vector<QPDFObjGen> ids_of(QPDFObjectHandle array) {
  std::vector<QPDFObjGen> ids;
  for (QPDFObjectHandle item : array.getArrayAsVector()) ids.push_back(item.getObjGen());
  return ids;
}

TEST(CompleteForm, WithoutWidgetsNothingChanges) {
  FormDoc d;
  // The second annotation has a /T but no /Subtype, so a name alone does not make it a widget.
  d.page({d.object("<< /Subtype /Link /Rect [0 0 1 1] >>"), d.node("lonely")});
  d.page({});
  EXPECT_EQ(complete_form(d.pdf), 0u);
  EXPECT_FALSE(d.pdf.getRoot().hasKey("/AcroForm"));
}

TEST(CompleteForm, OrphanWidgetsBecomeFields) {
  FormDoc d;
  QPDFObjectHandle top = d.node("address");
  QPDFObjectHandle street = d.node("street", top);
  QPDFObjectHandle radio = d.node("choice");
  QPDFObjectHandle plain = d.widget("plain");
  d.page({d.widget(nullptr, d.node(nullptr, street)),                             // three levels below "address"
          d.widget(nullptr, radio), d.widget(nullptr, radio), d.widget(nullptr),  // no parent, no name: no field
          parse("<< /Subtype /Widget /T (direct) >>"), d.object("<< /Subtype /Link /T (link) >>"),
          d.object("<< /Subtype /widget /T (case) >>")});
  d.page({plain, d.widget("street 2", top)});

  // The first widget climbs to "address", the two under "choice" share one entry, and "street 2"
  // climbs to "address" again, which leaves address, choice and plain, in the order first met. The
  // direct dictionary, the link and the lower-case /widget add nothing.
  EXPECT_EQ(complete_form(d.pdf), 3u);

  QPDFObjectHandle form = d.acro_form();
  ASSERT_TRUE(form.isIndirect());
  EXPECT_EQ(ids_of(form.getKey("/Fields")),
            (std::vector<QPDFObjGen>{top.getObjGen(), radio.getObjGen(), plain.getObjGen()}));
  EXPECT_TRUE(form.getKey("/NeedAppearances").isBool() && form.getKey("/NeedAppearances").getBoolValue());
  EXPECT_EQ(form.getKey("/DA").getStringValue(), "/Helv 0 Tf 0 g");
  EXPECT_EQ(form.getKey("/DR").getKeys(), (std::set<std::string>{"/Font"}));
  EXPECT_EQ(form.getKey("/DR").getKey("/Font").getKeys(), (std::set<std::string>{"/Helv"}));
  QPDFObjectHandle helv = form.getKey("/DR").getKey("/Font").getKey("/Helv");
  EXPECT_TRUE(helv.isIndirect());
  // Resolved, because a plain unparse of an indirect object gives only its reference.
  EXPECT_EQ(helv.unparseResolved(),
            "<< /BaseFont /Helvetica /Encoding /WinAnsiEncoding /Subtype /Type1 /Type /Font >>");
}

TEST(CompleteForm, ExistingInteractiveForms) {
  struct Case {
    const char* what;
    const char* acro_form;  // "@" makes it an object of its own
    bool fields_listed_first;
    // Whether /DR is expected to be added, and /DA too when the given form has none; a form that
    // is its own object gets neither.
    bool gets_defaults;
  };
  const Case cases[] = {
      {"a reference lacking DA", "@<< /Fields [] >>", false, false},
      {"a reference listing the field already", "@<< /Fields [FIELD] /DA (/Cour 9 Tf 0 g) >>", true, false},
      {"a direct dictionary", "<< /Fields [OTHER] /DA (/Cour 9 Tf 0 g) /Q 1 >>", false, true},
      {"a direct dictionary listing the field", "<< /Fields [FIELD OTHER] >>", true, true},
      {"not a dictionary", "5", false, true},
  };
  for (const auto& c : cases) {
    FormDoc d;
    QPDFObjectHandle field = d.widget("name");
    QPDFObjectHandle other = d.node("other");
    d.page({field});
    std::string text = c.acro_form;
    const bool own_object = text[0] == '@';
    if (own_object) text.erase(0, 1);
    // Puts real references in place of the tokens, for example "[FIELD OTHER]" becomes "[N 0 R M 0
    // R]" with the two object numbers. The search is case-sensitive, so the key /Fields is not
    // taken for FIELD.
    for (auto [token, id] :
         {std::pair{std::string("FIELD"), field.getObjGen()}, {std::string("OTHER"), other.getObjGen()}}) {
      if (auto at = text.find(token); at != std::string::npos) {
        text.replace(at, token.size(), std::to_string(id.getObj()) + " 0 R");
      }
    }
    // The document is passed along because the text may now hold indirect references, which need
    // an owner to resolve in.
    QPDFObjectHandle given = QPDFObjectHandle::parse(&d.pdf, text);
    if (own_object) given = d.pdf.makeIndirectObject(given);
    d.pdf.getRoot().replaceKey("/AcroForm", given);

    // The count is 1 even where the field was listed beforehand, so it counts the fields found
    // from widgets, not the entries added.
    EXPECT_EQ(complete_form(d.pdf), 1u) << c.what;

    QPDFObjectHandle form = d.acro_form();
    ASSERT_TRUE(form.isIndirect()) << c.what;
    if (own_object) {
      // A form that was already an object is changed in place, so other references to it stay
      // good.
      EXPECT_EQ(form.getObjGen(), given.getObjGen()) << c.what;
    }
    EXPECT_TRUE(form.getKey("/NeedAppearances").getBoolValue()) << c.what;
    std::vector<QPDFObjGen> expected;
    if (text.find(std::to_string(other.getObjGen().getObj()) + " 0 R") != std::string::npos) {
      // A field already listed keeps its place, while a new one goes after the existing entries:
      // [OTHER] becomes other, field, and [FIELD OTHER] stays as it is.
      expected = c.fields_listed_first ? std::vector{field.getObjGen(), other.getObjGen()}
                                       : std::vector{other.getObjGen(), field.getObjGen()};
    } else {
      expected = {field.getObjGen()};
    }
    EXPECT_EQ(ids_of(form.getKey("/Fields")), expected) << c.what;
    EXPECT_EQ(form.hasKey("/DR"), c.gets_defaults) << c.what;
    if (text.find("/Cour") != std::string::npos) {
      EXPECT_EQ(form.getKey("/DA").getStringValue(), "/Cour 9 Tf 0 g") << c.what;
    } else {
      EXPECT_EQ(form.hasKey("/DA"), c.gets_defaults) << c.what;
    }
    if (text.find("/Q 1") != std::string::npos) {
      // Unrelated keys survive when a direct dictionary becomes an object of its own.
      EXPECT_EQ(form.getKey("/Q").getIntValue(), 1) << c.what;
    }
  }
}

TEST(CompleteForm, FieldsHeldInAnObjectOfTheirOwnAreExtended) {
  for (const bool direct_form : {false, true}) {
    FormDoc d;
    QPDFObjectHandle listed = d.node("listed");
    QPDFObjectHandle orphan = d.widget("orphan");
    d.page({orphan});
    QPDFObjectHandle fields = d.pdf.makeIndirectObject(QPDFObjectHandle::newArray({listed}));
    QPDFObjectHandle form = parse("<< /DA (/Helv 0 Tf 0 g) >>");
    form.replaceKey("/Fields", fields);
    d.pdf.getRoot().replaceKey("/AcroForm", direct_form ? form : d.pdf.makeIndirectObject(form));

    // "listed" has no widget on a page, so it stays in the array but is not counted.
    EXPECT_EQ(complete_form(d.pdf), 1u);

    QPDFObjectHandle now = d.acro_form().getKey("/Fields");
    EXPECT_TRUE(now.isIndirect()) << direct_form;
    EXPECT_EQ(now.getObjGen(), fields.getObjGen()) << direct_form;
    // Read through the handle made before the call, which shows the new entry went into the same
    // array and not into a replacement.
    EXPECT_EQ(ids_of(fields), (std::vector<QPDFObjGen>{listed.getObjGen(), orphan.getObjGen()})) << direct_form;
  }
}

TEST(CompleteForm, ClimbsAtMostEightParents) {
  FormDoc d;
  std::vector<QPDFObjectHandle> chain{d.node("level 0")};
  // Each node hangs under the one before, so chain[0] is the root and chain[9] the deepest. Step n
  // up from the widget lands on chain[10 - n].
  for (int level = 1; level <= 9; ++level) chain.push_back(d.node("level", chain.back()));
  d.page({d.widget(nullptr, chain.back())});  // nine parents above it, ten with the root
  EXPECT_EQ(complete_form(d.pdf), 1u);
  // Eight steps up from the widget reach chain[2].
  EXPECT_EQ(ids_of(d.acro_form().getKey("/Fields")), (std::vector<QPDFObjGen>{chain[2].getObjGen()}));
}

TEST(CompleteForm, AsABatchOperation) {
  FormDoc d;
  d.page({d.widget("one"), d.widget("two")});
  const test::Bytes input = test::write_pdf(d.pdf, test::PdfOptions{});
  EditRequest request;
  // The operation is put in the request directly, so no JSON is read for it.
  request.ops = {op::CompleteForm{}};
  auto out = apply_ops(input, request, {});
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(out.value().reply["results"], json::parse(R"([{"fields": 2}])"));
  auto saved = test::load(out.value().bytes);
  QPDFObjectHandle form = saved->getRoot().getKey("/AcroForm");
  EXPECT_EQ(form.getKey("/Fields").getArrayNItems(), 2);
  EXPECT_TRUE(form.getKey("/NeedAppearances").getBoolValue());
  const auto check = test::run_qpdf("--check", out.value().bytes);
  EXPECT_EQ(check.exit_code, 0) << check.output;

  // A document without widgets is no error for the batch: it succeeds and reports zero fields.
  auto none = apply_ops(test::make_pdf(), request, {});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value().reply["results"], json::parse(R"([{"fields": 0}])"));
}

}  // namespace
}  // namespace norvane::core
