// Password encryption: the standard security handler, revision 6, AES-256.
//
// The PDF object library computes the encryption dictionary from the passwords,
// key and permissions, but its writer only takes permissions as switches (which
// it turns into its own P value) or copies the encryption of another opened
// document. To write exactly the permissions below, the dictionary is computed
// here, put into a tiny encrypted file, and that file, opened with the user
// password, lends its encryption to the writer when the document is saved.
#include <cstdio>

#include "ops_document.h"

namespace norvane::core {

namespace {

// All eight permission bits of the standard (3, 4, 5, 6, 9, 10, 11 and 12):
// print, modify, copy, annotate, fill forms, extract for accessibility,
// assemble, print at high quality.
constexpr int kPermissions = 3900;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// A one-catalog PDF whose trailer points at the given encryption dictionary.
std::string encrypted_shell(const std::string& encrypt_dict, const std::string& id) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [ ] /Count 0 >>",
      encrypt_dict,
  };
  std::string xref = "xref\n0 4\n0000000000 65535 f \n";
  for (int i = 0; i < 3; ++i) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
    xref += entry;
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref_offset = out.size();
  out += xref;
  out += "trailer\n<< /Size 4 /Root 1 0 R /Encrypt 3 0 R /ID [ <" + hex(id) + "> <" + hex(id) + "> ] >>\n";
  out += "startxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
  return out;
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
      trailer.replaceKey("/ID", QPDFObjectHandle::newArray({QPDFObjectHandle::newString(id),
                                                            QPDFObjectHandle::newString(id)}));
    }
    std::string id1;
    if (QPDFObjectHandle ids = trailer.getKey("/ID"); ids.isArray() && ids.getArrayNItems() > 0) {
      if (QPDFObjectHandle first = ids.getArrayItem(0); first.isString()) id1 = first.getStringValue();
    }

    const std::string& owner = owner_password.empty() ? user_password : owner_password;
    // The file key is 32 fresh bytes from the operating system (through the
    // library's random provider); the hashes and wrapped keys follow from it.
    std::string key, O, U, OE, UE, Perms;
    QPDF::compute_encryption_parameters_V5(user_password.c_str(), owner.c_str(), 5, 6, 32, kPermissions, true, id1,
                                           key, O, U, OE, UE, Perms);
    const std::string dict = "<< /Filter /Standard /V 5 /R 6 /Length 256 /P " + std::to_string(kPermissions) +
                             " /O <" + hex(O) + "> /U <" + hex(U) + "> /OE <" + hex(OE) + "> /UE <" + hex(UE) +
                             "> /Perms <" + hex(Perms) +
                             "> /EncryptMetadata true"
                             " /CF << /StdCF << /CFM /AESV3 /AuthEvent /DocOpen /Length 32 >> >>"
                             " /StmF /StdCF /StrF /StdCF >>";

    auto shell = std::make_shared<std::string>(encrypted_shell(dict, id1));
    // The shell's bytes must live as long as the library's document that reads them.
    std::shared_ptr<QPDF> holder(new QPDF(), [shell](QPDF* p) { delete p; });
    holder->setSuppressWarnings(true);
    holder->processMemoryFile("encryption", shell->data(), shell->size(), user_password.c_str());
    doc.encryption = std::move(holder);
    return Done{};
  });
}

}  // namespace norvane::core
