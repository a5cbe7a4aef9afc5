/*
 * Turns the locale's language codes into the engine's names, keeps those with a language file and
 * starts one Tesseract engine for them. The library is opened at run time, once per process, and
 * its table of functions is shared by each engine made. Creation goes from folder to languages to
 * library to init and answers null at the first that fails, so an engine handed out has been
 * started. Reading a page turns it grey, gives it to the engine and walks the result by lines and,
 * within them, by words.
 */
#include "platform/ocr_engine.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>

#include <tesseract/capi.h>

#include "platform/system_library.h"

namespace norvane::platform {

namespace fs = std::filesystem;

namespace {

// The folder of the engine's language files: TESSDATA_PREFIX when set, else the first
// of the usual places that exists.
std::optional<fs::path> tessdata_folder() {
  // An empty variable counts as unset. A set one is taken without looking for the folder: when it
  // names none, no languages are found and no engine is made.
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return fs::path(prefix);
  for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                          "/usr/share/tessdata", "/usr/local/share/tessdata"}) {
    // With an error code given, a folder that can't be looked at counts as absent instead of
    // throwing.
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return fs::path(dir);
  }
  return std::nullopt;
}

// The languages with a file in the folder; orientation detection and the equation
// model are not languages.
std::vector<std::string> installed_languages(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that can't be opened gives an empty list, and an error midway ends the loop with the
  // names found so far; neither throws.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".traineddata") continue;
    std::string name = p.stem().string();
    if (name == "osd" || name == "equ" || name.empty()) continue;
    names.push_back(std::move(name));
  }
  // A folder is read in no set order; sorting makes the list the same each time.
  std::sort(names.begin(), names.end());
  return names;
}

// The engine's name of a locale's language ("de" → "deu"; "zh_TW" → "chi_tra").
std::string engine_name(std::string_view code) {
  static const std::map<std::string_view, std::string_view> names = {
      {"af", "afr"}, {"am", "amh"}, {"ar", "ara"}, {"az", "aze"}, {"be", "bel"}, {"bg", "bul"}, {"bn", "ben"},
      {"bs", "bos"}, {"ca", "cat"}, {"cs", "ces"}, {"cy", "cym"}, {"da", "dan"}, {"de", "deu"}, {"el", "ell"},
      {"en", "eng"}, {"eo", "epo"}, {"es", "spa"}, {"et", "est"}, {"eu", "eus"}, {"fa", "fas"}, {"fi", "fin"},
      {"fr", "fra"}, {"ga", "gle"}, {"gl", "glg"}, {"gu", "guj"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"},
      {"hu", "hun"}, {"hy", "hye"}, {"id", "ind"}, {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"}, {"ka", "kat"},
      {"kk", "kaz"}, {"km", "khm"}, {"kn", "kan"}, {"ko", "kor"}, {"lt", "lit"}, {"lv", "lav"}, {"mk", "mkd"},
      {"ml", "mal"}, {"mr", "mar"}, {"ms", "msa"}, {"mt", "mlt"}, {"my", "mya"}, {"nb", "nor"}, {"ne", "nep"},
      {"nl", "nld"}, {"nn", "nor"}, {"no", "nor"}, {"pa", "pan"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"},
      {"ru", "rus"}, {"sk", "slk"}, {"sl", "slv"}, {"sq", "sqi"}, {"sr", "srp"}, {"sv", "swe"}, {"sw", "swa"},
      {"ta", "tam"}, {"te", "tel"}, {"th", "tha"}, {"tl", "tgl"}, {"tr", "tur"}, {"uk", "ukr"}, {"ur", "urd"},
      {"uz", "uzb"}, {"vi", "vie"}};
  // Chinese is chosen by territory, since its two scripts have separate language files: "zh_HK"
  // gives "chi_tra", while "zh" and "zh_CN" give "chi_sim". The size test keeps substr(3) from
  // throwing on plain "zh".
  if (code.substr(0, 2) == "zh" && (code.size() == 2 || code[2] == '_')) {
    std::string_view land = code.size() > 3 ? code.substr(3) : std::string_view();
    return (land == "TW" || land == "HK" || land == "MO") ? "chi_tra" : "chi_sim";
  }
  // A code not in the table passes unchanged, so "deu" stays "deu". Several codes may give one
  // name ("nb", "nn" and "no" all give "nor"); ocr_engine_languages drops the repeats.
  auto it = names.find(code);
  return it != names.end() ? std::string(it->second) : std::string(code);
}

// The engine's functions, from its library opened when text is first recognised.
struct Tess {
  // Kept after binding because one_omp_thread looks up one more function through it.
  void* handle = nullptr;
  // decltype takes just the type from the engine's header, so each pointer fits its function
  // without the program being linked to the library.
  decltype(&::TessBaseAPICreate) create = nullptr;
  decltype(&::TessBaseAPIDelete) destroy = nullptr;
  decltype(&::TessBaseAPIInit3) init = nullptr;
  decltype(&::TessBaseAPISetPageSegMode) set_page_seg_mode = nullptr;
  decltype(&::TessBaseAPISetImage) set_image = nullptr;
  decltype(&::TessBaseAPISetSourceResolution) set_source_resolution = nullptr;
  decltype(&::TessBaseAPIRecognize) recognize = nullptr;
  decltype(&::TessBaseAPIGetIterator) get_iterator = nullptr;
  decltype(&::TessResultIteratorDelete) iterator_delete = nullptr;
  decltype(&::TessResultIteratorGetPageIterator) page_iterator = nullptr;
  decltype(&::TessPageIteratorBegin) begin = nullptr;
  decltype(&::TessPageIteratorBoundingBox) bounding_box = nullptr;
  decltype(&::TessPageIteratorIsAtFinalElement) is_at_final_element = nullptr;
  decltype(&::TessResultIteratorNext) next = nullptr;
  decltype(&::TessResultIteratorGetUTF8Text) utf8_text = nullptr;
  decltype(&::TessDeleteText) delete_text = nullptr;
};

// None when the library or one of its functions is missing.
const Tess* tess_library() {
  // Set up once, on the first call, even when threads call together. A failure is kept as well: a
  // library that was missing then is not looked for again.
  static const Tess* const lib = []() -> const Tess* {
    Tess t;
    t.handle = open_system_library("libtesseract.so.5");
    if (!t.handle) return nullptr;
    void* h = t.handle;
    // The chain stops at the first function that can't be bound, and the table is then given up
    // whole, so callers need not test single pointers.
    const bool all = bind_function(h, "TessBaseAPICreate", t.create) &&
                     bind_function(h, "TessBaseAPIDelete", t.destroy) && bind_function(h, "TessBaseAPIInit3", t.init) &&
                     bind_function(h, "TessBaseAPISetPageSegMode", t.set_page_seg_mode) &&
                     bind_function(h, "TessBaseAPISetImage", t.set_image) &&
                     bind_function(h, "TessBaseAPISetSourceResolution", t.set_source_resolution) &&
                     bind_function(h, "TessBaseAPIRecognize", t.recognize) &&
                     bind_function(h, "TessBaseAPIGetIterator", t.get_iterator) &&
                     bind_function(h, "TessResultIteratorDelete", t.iterator_delete) &&
                     bind_function(h, "TessResultIteratorGetPageIterator", t.page_iterator) &&
                     bind_function(h, "TessPageIteratorBegin", t.begin) &&
                     bind_function(h, "TessPageIteratorBoundingBox", t.bounding_box) &&
                     bind_function(h, "TessPageIteratorIsAtFinalElement", t.is_at_final_element) &&
                     bind_function(h, "TessResultIteratorNext", t.next) &&
                     bind_function(h, "TessResultIteratorGetUTF8Text", t.utf8_text) &&
                     bind_function(h, "TessDeleteText", t.delete_text);
    return all ? new Tess(t) : nullptr;  // kept for the program's life, as the library is
  }();
  return lib;
}

// OpenMP reads OMP_THREAD_LIMIT when the engine's library is loaded, before the
// program could set it, and the engine asks for several threads in places whatever
// omp_set_num_threads says. No active parallel level makes every parallel region of
// the calling thread run on that thread alone: many times faster when the cores are
// busy, and never slower on few cores. OpenMP came with the engine's library.
void one_omp_thread(const Tess& tess) {
  using SetLevels = void (*)(int);
  // dlsym on a library's handle also searches the libraries it depends on, which is how OpenMP's
  // function is found here. When it isn't found, the setting stays as it was.
  if (auto set = reinterpret_cast<SetLevels>(dlsym(tess.handle, "omp_set_max_active_levels"))) set(0);
}

// Owns one engine handle from construction to destruction. init must succeed before recognize is
// called; ocr_engine_create sees to that.
class TesseractEngine final : public OcrEngine {
 public:
  TesseractEngine(const Tess& tess, fs::path folder, std::string languages)
      : tess_(tess), folder_(std::move(folder)), languages_(std::move(languages)), api_(tess.create()) {}
  ~TesseractEngine() override {
    if (api_) tess_.destroy(api_);
  }
  // A copy would hold the same handle and destroy it a second time.
  TesseractEngine(const TesseractEngine&) = delete;
  TesseractEngine& operator=(const TesseractEngine&) = delete;

  // Apart from the constructor so that a failure can be answered: false when no handle was created
  // or when the engine can't load the languages from the folder (it answers 0 for success).
  bool init() {
    one_omp_thread(tess_);
    return api_ && tess_.init(api_, folder_.c_str(), languages_.c_str()) == 0;
  }

  std::optional<std::uint32_t> max_image_dimension() const override { return std::nullopt; }

  Expected<std::vector<OcrEngineLine>> recognize(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                                 std::uint32_t height, float ppi) override {
    // Multiplied in 64 bits: 70000 × 70000 is 4,900,000,000, which would wrap in 32.
    const std::uint64_t count = std::uint64_t{width} * height;
    // The engine takes its sizes as int, hence the upper limit on both sides. The buffer may be
    // longer than the image needs, but not shorter.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || bgra.size() / 4 < count)
      return unexpected(std::string("The image has no pixels for its size."));
    // Grey, as the engine reads best: 0.299 R + 0.587 G + 0.114 B.
    std::vector<std::uint8_t> grey(count);
    const std::uint8_t* p = bgra.data();
    // The weights add up to 1000 and the 500 rounds to the nearest: pure red gives (255 × 299 +
    // 500) / 1000 = 76, and white stays 255. Red is p[2], as the bytes come blue first.
    for (std::uint64_t i = 0; i < count; ++i, p += 4)
      grey[i] = static_cast<std::uint8_t>((p[2] * 299u + p[1] * 587u + p[0] * 114u + 500u) / 1000u);

    tess_.set_page_seg_mode(api_, tesseract::PSM_AUTO);
    // One byte a pixel and `width` bytes a row, as the grey rows have no padding. The resolution
    // is set after the image it belongs to.
    tess_.set_image(api_, grey.data(), static_cast<int>(width), static_cast<int>(height), 1, static_cast<int>(width));
    // Zero, negative, NaN or huge values fall back to 300. Others are rounded to whole dots: 299.6
    // gives 300.
    const float dpi = ppi > 0 && ppi < 100000 ? ppi : 300.0f;
    tess_.set_source_resolution(api_, static_cast<int>(dpi + 0.5f));
    if (tess_.recognize(api_, nullptr) != 0) return unexpected(std::string("the page could not be read"));

    std::vector<OcrEngineLine> lines;
    // Frees the iterator on each way out of the function.
    std::unique_ptr<TessResultIterator, void (*)(TessResultIterator*)> it(tess_.get_iterator(api_),
                                                                          tess_.iterator_delete);
    if (!it) return lines;
    // This is another view of the same iterator, not a second one: moving `it` moves `page` too,
    // and it must not be deleted on its own.
    TessPageIterator* page = tess_.page_iterator(it.get());
    tess_.begin(page);
    int l = 0, t = 0, r = 0, b = 0;
    // An iterator with no line has no line box.
    if (!tess_.bounding_box(page, tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) return lines;
    do {
      OcrEngineLine line;
      // The text belongs to the caller and has to go back through the engine's own delete
      // function. A null leaves the line's text empty.
      if (char* text = tess_.utf8_text(it.get(), tesseract::RIL_TEXTLINE)) {
        line.text = text;
        tess_.delete_text(text);
      }
      // The engine ends each line with a line break of its own.
      while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == '\r')) line.text.pop_back();
      // Steps through the line's words. The test for the last word must come before `next`, which
      // would otherwise go on into the following line, and the outer loop's step would then skip
      // that line. A word without a box still gets an entry, so the entries keep step with the
      // words.
      do {
        // An empty word has no box.
        if (tess_.bounding_box(page, tesseract::RIL_WORD, &l, &t, &r, &b))
          line.words.push_back(OcrWordBox{static_cast<float>(l), static_cast<float>(t), static_cast<float>(r - l),
                                          static_cast<float>(b - t)});
        else
          line.words.push_back(std::nullopt);
        if (tess_.is_at_final_element(page, tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)) break;
      } while (tess_.next(it.get(), tesseract::RIL_WORD));
      lines.push_back(std::move(line));
    } while (tess_.next(it.get(), tesseract::RIL_TEXTLINE));
    return lines;
  }

 private:
  // The table lives as long as the program, so the reference outlasts each engine.
  const Tess& tess_;
  fs::path folder_;
  std::string languages_;
  TessBaseAPI* api_;
};

}  // namespace

// Keeps the order of preference and drops repeats: "de", "fr", "de" with "deu" and "eng" installed
// gives just "deu". English comes in only when nothing matched; it is not added to a match.
std::vector<std::string> ocr_engine_languages(const std::vector<std::string>& locale_languages,
                                              const std::vector<std::string>& installed) {
  auto has = [&](const std::string& name) {
    return std::find(installed.begin(), installed.end(), name) != installed.end();
  };
  std::vector<std::string> chosen;
  for (const std::string& code : locale_languages) {
    std::string name = engine_name(code);
    if (has(name) && std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
  }
  if (chosen.empty() && has("eng")) chosen.push_back("eng");
  return chosen;
}

// Gathers the raw locale texts first, then cuts each down to a code. Repeats are kept here, as
// "de" from both LANGUAGE and LANG.
std::vector<std::string> ocr_locale_languages() {
  std::vector<std::string> texts;
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string_view rest(list);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      texts.emplace_back(rest.substr(0, colon));
      // Needed to end the loop: npos + 1 is 0, so remove_prefix would take nothing away and the
      // last entry would come again without end.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // The first one set and not empty wins, in the order the system itself gives them; the others
  // are not read.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(name); v && *v) {
      texts.emplace_back(v);
      break;
    }
  }
  std::vector<std::string> codes;
  for (std::string t : texts) {
    // Cuts off the encoding and the variant: "de_AT.UTF-8" becomes "de_AT", "sr_RS@latin" becomes
    // "sr_RS". Empty entries, as between two colons in LANGUAGE, are dropped next, as are "C" and
    // "POSIX", which name no language.
    t = t.substr(0, t.find_first_of(".@"));
    if (t.empty() || t == "C" || t == "POSIX") continue;
    std::string language = t.substr(0, t.find('_'));
    // engine_name needs the territory to choose between the Chinese scripts; for other languages
    // its table holds the bare code.
    codes.push_back(language == "zh" ? t : language);
  }
  return codes;
}

std::unique_ptr<OcrEngine> ocr_engine_create() {
  auto folder = tessdata_folder();
  if (!folder) return nullptr;
  // The languages are settled before the library is opened, so a system with no fitting language
  // file never loads it.
  std::vector<std::string> languages = ocr_engine_languages(ocr_locale_languages(), installed_languages(*folder));
  if (languages.empty()) return nullptr;
  std::string joined;
  // Tesseract takes several languages as one text joined by plus signs, as "deu+eng".
  for (const std::string& l : languages) joined += (joined.empty() ? "" : "+") + l;
  const Tess* tess = tess_library();
  if (!tess) return nullptr;
  auto engine = std::make_unique<TesseractEngine>(*tess, *folder, joined);
  // On failure the unique_ptr destroys the half-started engine.
  if (!engine->init()) return nullptr;
  return engine;
}

}  // namespace norvane::platform
