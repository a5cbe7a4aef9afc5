/*
 * Builds small PDFs in memory, runs prune_unused_xobjects over the whole document and checks which
 * names remain in the /XObject dictionaries. PruneDoc owns the QPDF, and its images, forms and
 * pages are handles into it, so it must outlive them. xobjects() makes a resources dictionary for
 * a page or form, and names_of() reads one back after pruning. The last test goes further: it
 * saves the pruned document and looks for the dropped image's data in the file, with and without
 * encryption.
 */
#include <gtest/gtest.h>

#include "ops_run.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using test::parse;

// A document built by hand: images, forms and pages with the content given.
struct PruneDoc {
  QPDF pdf;
  PruneDoc() {
    // This has to come first: the streams and pages made below are created inside this document.
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
  }
  // One pixel of 8-bit gray takes one byte, hence the one-byte default. Longer data, such as a
  // marker text, is fine here because the tests compare stream bytes and never draw the image.
  QPDFObjectHandle image(const std::string& data = "\x80") {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf, data);
    s.getDict().replaceKey("/Type", parse("/XObject"));
    s.getDict().replaceKey("/Subtype", parse("/Image"));
    s.getDict().replaceKey("/Width", parse("1"));
    s.getDict().replaceKey("/Height", parse("1"));
    s.getDict().replaceKey("/ColorSpace", parse("/DeviceGray"));
    s.getDict().replaceKey("/BitsPerComponent", parse("8"));
    return s;
  }
  // A form; `resources` null: none of its own.
  QPDFObjectHandle form(const std::string& content, QPDFObjectHandle resources = QPDFObjectHandle::newNull()) {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf, content);
    s.getDict().replaceKey("/Type", parse("/XObject"));
    s.getDict().replaceKey("/Subtype", parse("/Form"));
    s.getDict().replaceKey("/BBox", parse("[0 0 1 1]"));
    // Without its own dictionary a form's names are looked up in the page's resources, so the key
    // is left out here instead of being set to an empty dictionary.
    if (!resources.isNull()) s.getDict().replaceKey("/Resources", resources);
    return s;
  }
  QPDFObjectHandle page(const std::string& content, QPDFObjectHandle resources = QPDFObjectHandle::newNull()) {
    return test::add_page(pdf, content, resources, "[0 0 100 100]");
  }
};

// Names are given without the slash, which is added here. The dictionaries are direct objects; a
// test that needs several users to share one makes it indirect itself.
QPDFObjectHandle xobjects(std::initializer_list<std::pair<const char*, QPDFObjectHandle>> entries) {
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  for (const auto& [name, object] : entries) dict.replaceKey(std::string("/") + name, object);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", dict);
  return resources;
}

std::set<std::string> names_of(QPDFObjectHandle resources) {
  std::set<std::string> names;
  // substr(1) takes off the leading slash, so results compare with the names given to xobjects().
  for (const std::string& key : resources.getKey("/XObject").getKeys()) names.insert(key.substr(1));
  return names;
}

TEST(CollectUsedXObjectNames, OnlyNamesDrawnByDo) {
  // Im1 is drawn twice but collected once. The string (Im3), the Do with no operand and Im4, which
  // goes to Tf, add nothing. #20 is an escaped space, so /Im#205 is the name "Im 5".
  auto ops = parse_content("/Im1 Do /Im2 Do /Im1 Do (Im3) Do Do /Im4 Tf /Im#205 Do /im6 Do");
  ASSERT_TRUE(ops.ok());
  EXPECT_EQ(collect_used_xobject_names(ops.value()), (std::set<std::string>{"Im1", "Im2", "Im 5", "im6"}));
}

TEST(PruneUnusedXObjects, InheritedResourcesAreCopiedOnlyWhenReduced) {
  PruneDoc d;
  QPDFObjectHandle one_drawn = d.page("q /Im1 Do Q /im2 Do");
  QPDFObjectHandle all_drawn = d.page("/Im1 Do /Im2 Do");
  QPDFObjectHandle tree = d.pdf.getRoot().getKey("/Pages");
  QPDFObjectHandle inherited = xobjects({{"Im1", d.image()}, {"Im2", d.image()}});
  inherited.replaceKey("/Font", parse("<< /F1 << /Subtype /Type1 /BaseFont /Helvetica >> >>"));
  // Neither page was given resources, so both take them from this tree node.
  tree.replaceKey("/Resources", inherited);

  prune_unused_xobjects(d.pdf);

  // Names match byte for byte: "im2" does not keep "Im2".
  ASSERT_TRUE(one_drawn.getKey("/Resources").isDictionary());
  // The reduced dictionary is a direct object of the page, so changing it cannot reach the node
  // that the other page still inherits from.
  EXPECT_FALSE(one_drawn.getKey("/Resources").isIndirect());
  EXPECT_EQ(names_of(one_drawn.getKey("/Resources")), (std::set<std::string>{"Im1"}));
  EXPECT_TRUE(one_drawn.getKey("/Resources").getKey("/Font").hasKey("/F1"));
  // This page draws both images, so nothing would be dropped and it goes on inheriting without a
  // copy.
  EXPECT_FALSE(all_drawn.hasKey("/Resources"));
  EXPECT_EQ(names_of(tree.getKey("/Resources")), (std::set<std::string>{"Im1", "Im2"}));
}

TEST(PruneUnusedXObjects, SharedFormIsReducedInItsOwnCopy) {
  PruneDoc d;
  // Indirect, so that other objects could refer to the same dictionary. Reducing it in place would
  // take Im2 from them as well, which is why the shared one is checked to be whole at the end.
  QPDFObjectHandle shared = d.pdf.makeIndirectObject(xobjects({{"Im1", d.image()}, {"Im2", d.image()}}));
  QPDFObjectHandle form = d.form("/Im1 Do", shared);
  // Fm2 is listed but drawn by no page: it is dropped and never examined.
  QPDFObjectHandle unreached = d.form("", xobjects({{"Im1", d.image()}}));
  for (int i = 0; i < 2; ++i) d.page("/Fm1 Do", xobjects({{"Fm1", form}, {"Fm2", unreached}}));

  prune_unused_xobjects(d.pdf);

  for (QPDFObjectHandle page : d.pdf.getAllPages()) {
    EXPECT_EQ(names_of(page.getKey("/Resources")), (std::set<std::string>{"Fm1"}));
  }
  QPDFObjectHandle own = form.getDict().getKey("/Resources");
  EXPECT_FALSE(own.isIndirect());
  EXPECT_EQ(names_of(own), (std::set<std::string>{"Im1"}));
  EXPECT_EQ(names_of(shared), (std::set<std::string>{"Im1", "Im2"}));
  // The empty content of this form draws nothing, so examining it would have dropped Im1. That Im1
  // is still listed shows the form was skipped.
  EXPECT_EQ(names_of(unreached.getDict().getKey("/Resources")), (std::set<std::string>{"Im1"}));
}

// A draws B and B draws A, so a walk that did not remember the forms it had visited would never
// return. Each form must still be reduced: Im1, Im2 and the listed but undrawn Self go, and only
// the names in the cycle stay.
TEST(PruneUnusedXObjects, FormCyclesEnd) {
  PruneDoc d;
  QPDFObjectHandle a = d.form("/B Do");
  QPDFObjectHandle b = d.form("/A Do");
  a.getDict().replaceKey("/Resources", xobjects({{"B", b}, {"Im1", d.image()}}));
  b.getDict().replaceKey("/Resources", xobjects({{"A", a}, {"Self", b}, {"Im2", d.image()}}));
  d.page("/A Do", xobjects({{"A", a}}));

  prune_unused_xobjects(d.pdf);

  EXPECT_EQ(names_of(a.getDict().getKey("/Resources")), (std::set<std::string>{"B"}));
  EXPECT_EQ(names_of(b.getDict().getKey("/Resources")), (std::set<std::string>{"A"}));
}

TEST(PruneUnusedXObjects, FormsWithoutResourcesDrawThroughTheirPage) {
  PruneDoc d;
  // Fm1 and Fm2 have no resources of their own: the names they draw are looked
  // up in the page's resources and must stay there.
  QPDFObjectHandle inner = d.form("/Im2 Do");
  QPDFObjectHandle outer = d.form("/Fm2 Do /Im1 Do");
  QPDFObjectHandle page =
      d.page("/Fm1 Do",
             xobjects({{"Fm1", outer}, {"Fm2", inner}, {"Im1", d.image()}, {"Im2", d.image()}, {"Im3", d.image()}}));

  prune_unused_xobjects(d.pdf);

  EXPECT_EQ(names_of(page.getKey("/Resources")), (std::set<std::string>{"Fm1", "Fm2", "Im1", "Im2"}));
}

// Content that cannot be decoded must not be taken for content that draws nothing, or every image
// would be dropped. The page's own stream fails in the first case, the stream of a form it draws
// in the second.
TEST(PruneUnusedXObjects, UnreadableContentKeepsEverything) {
  PruneDoc d;
  QPDFObjectHandle page = d.page("", xobjects({{"Im1", d.image()}}));
  QPDFObjectHandle broken = QPDFObjectHandle::newStream(&d.pdf, "this is no deflate data");
  broken.getDict().replaceKey("/Filter", parse("/FlateDecode"));
  page.replaceKey("/Contents", broken);
  QPDFObjectHandle unread = d.form("", xobjects({{"Im1", d.image()}}));
  // The data is declared as Flate but is plain text, so decoding it fails.
  unread.replaceStreamData("no deflate either", parse("/FlateDecode"), QPDFObjectHandle::newNull());
  QPDFObjectHandle other = d.page("/Fm1 Do", xobjects({{"Fm1", unread}}));

  prune_unused_xobjects(d.pdf);

  EXPECT_EQ(names_of(page.getKey("/Resources")), (std::set<std::string>{"Im1"}));
  EXPECT_EQ(names_of(unread.getDict().getKey("/Resources")), (std::set<std::string>{"Im1"}));
}

// Counts the image XObjects of a saved file and tells whether the marker is in one of them.
std::pair<int, bool> images_in(const test::Bytes& bytes, const char* password, const std::string& marker) {
  auto pdf = test::load(bytes, password);
  int count = 0;
  bool marked = false;
  // This goes over the objects of the file, not over what the pages reach, so an image that no
  // page refers to is still counted.
  for (QPDFObjectHandle object : pdf->getAllObjects()) {
    if (!object.isStream()) continue;
    QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
    if (!subtype.isName() || subtype.getName() != "/Image") continue;
    ++count;
    // Streams may be compressed when saved, so the data is decoded before it is compared with the
    // marker.
    auto data = object.getStreamData(qpdf_dl_all);
    marked |= std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) == marker;
  }
  return {count, marked};
}

TEST(PruneUnusedXObjects, PrunedImagesLeaveTheSavedFileAlsoWhenItIsEncrypted) {
  const std::string secret = "redacted original pixels";
  PruneDoc d;
  d.page("/Kept Do", xobjects({{"Kept", d.image()}, {"Gone", d.image(secret)}}));
  // Written before any pruning and reopened in each round, so both rounds start with the two
  // images.
  const test::Bytes input = test::write_pdf(d.pdf, test::PdfOptions{});
  for (const bool encrypt : {false, true}) {
    auto opened = open_document(input, std::nullopt);
    ASSERT_TRUE(opened.ok());
    Document& doc = opened.value();
    if (encrypt) {
      ASSERT_TRUE(encrypt_document(doc, "pw", "").ok());
    }
    // Pruning only removes the name from the resources. The image itself leaves when the save
    // writes no object for it, which the count of one image below confirms.
    prune_unused_xobjects(*doc.pdf);
    auto saved = save_document(doc);
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    const auto [count, marked] = images_in(saved.value(), encrypt ? "pw" : nullptr, secret);
    EXPECT_EQ(count, 1) << "encrypted " << encrypt;
    EXPECT_FALSE(marked) << "encrypted " << encrypt;
  }
  // Without pruning the orphan would have stayed.
  EXPECT_EQ(images_in(input, nullptr, secret), std::make_pair(2, true));
}

}  // namespace
}  // namespace norvane::core
