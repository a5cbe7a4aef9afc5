// Password encryption: the standard security handler, revision 6, AES-256.
//
// The PDF object library computes the encryption dictionary from the passwords,
// key and permissions, but its writer only takes permissions as switches (which
// it turns into its own P value) or copies the encryption of another opened
// document. To write exactly the permissions below, the dictionary is computed
// here, put into a tiny encrypted file, and that file, opened with the user
// password, lends its encryption to the writer when the document is saved.
#include "ops_document.h"
#include "sample_pdf.h"

namespace norvane::core {

namespace {

// All eight permission bits of the standard (3, 4, 5, 6, 9, 10, 11 and 12):
// print, modify, copy, annotate, fill forms, extract for accessibility,
// assemble, print at high quality.
constexpr int kPermissions = 3900;

// A one-catalog PDF whose trailer points at the encryption dictionary.
std::string encrypted_shell(pdf::Dict encrypt_dict, const std::string& id) {
  pdf::Document shell("1.7");
  const pdf::Ref catalog = shell.reserve();
  const pdf::Ref pages = shell.add(pdf::Dict{{"Type", pdf::name("Pages")}, {"Kids", pdf::Array{}}, {"Count", 0}});
  shell.put(catalog, pdf::Dict{{"Type", pdf::name("Catalog")}, {"Pages", pages}});
  const pdf::Ref encrypt = shell.add(std::move(encrypt_dict));
  shell.trailer()
      .set("Root", catalog)
      .set("Encrypt", encrypt)
      .set("ID", pdf::Array{pdf::HexString{id}, pdf::HexString{id}});
  return pdf::save(shell, pdf::XrefForm::Table);
}

}  // namespace

Status encrypt_document(Document& doc, const std::string& user_password, const std::string& owner_password) {
  if (user_password.empty()) return core_error("password", "Choose a password.");
  install_random_provider();
  return guarded([&]() -> Status {
    // A second "encrypt" in one batch replaces the first.
    doc.encryption.reset();

    QPDFObjectHandle trailer = doc.pdf->getTrailer();
    if (!trailer.hasKey("/ID")) {
      std::string id(16, '\0');
      if (auto r = fill_random({reinterpret_cast<std::uint8_t*>(id.data()), id.size()}); !r) return r.error();
      trailer.replaceKey(
          "/ID", QPDFObjectHandle::newArray({QPDFObjectHandle::newString(id), QPDFObjectHandle::newString(id)}));
    }
    std::string id1;
    if (QPDFObjectHandle ids = trailer.getKey("/ID"); ids.isArray() && ids.getArrayNItems() > 0) {
      if (QPDFObjectHandle first = ids.getArrayItem(0); first.isString()) id1 = first.getStringValue();
    }

    const std::string& owner = owner_password.empty() ? user_password : owner_password;
    // The file key is 32 fresh bytes from the operating system (through the
    // library's random provider); the hashes and wrapped keys follow from it.
    std::string key, O, U, OE, UE, Perms;
    QPDF::compute_encryption_parameters_V5(user_password.c_str(), owner.c_str(), 5, 6, 32, kPermissions, true, id1, key,
                                           O, U, OE, UE, Perms);
    pdf::Dict dict{
        {"Filter", pdf::name("Standard")},
        {"V", 5},
        {"R", 6},
        {"Length", 256},
        {"P", kPermissions},
        {"O", pdf::HexString{O}},
        {"U", pdf::HexString{U}},
        {"OE", pdf::HexString{OE}},
        {"UE", pdf::HexString{UE}},
        {"Perms", pdf::HexString{Perms}},
        {"EncryptMetadata", true},
        {"CF",
         pdf::Dict{
             {"StdCF", pdf::Dict{{"CFM", pdf::name("AESV3")}, {"AuthEvent", pdf::name("DocOpen")}, {"Length", 32}}}}},
        {"StmF", pdf::name("StdCF")},
        {"StrF", pdf::name("StdCF")},
    };

    auto shell = std::make_shared<std::string>(encrypted_shell(std::move(dict), id1));
    // The shell's bytes must live as long as the library's document that reads them.
    std::shared_ptr<QPDF> holder(new QPDF(), [shell](QPDF* p) { delete p; });
    holder->setSuppressWarnings(true);
    holder->processMemoryFile("encryption", shell->data(), shell->size(), user_password.c_str());
    doc.encryption = std::move(holder);
    doc.encryption_password = user_password;
    return Done{};
  });
}

}  // namespace norvane::core
