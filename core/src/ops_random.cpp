/*
 * Draws random bytes from getrandom, for direct callers and, through a provider object, for the
 * PDF library. A failed read reaches the former as an error value and the latter as an exception.
 */
#include <sys/random.h>

#include <cerrno>
#include <mutex>

#include <qpdf/QUtil.hh>
#include <qpdf/RandomDataProvider.hh>

#include "ops_document.h"
#include "ops_random.h"

namespace norvane::core {

namespace {

bool fill_from_getrandom(unsigned char* data, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const ssize_t n = getrandom(data + done, len - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // getrandom may deliver fewer bytes than asked, so the next round continues behind those
    // already written.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

class GetrandomProvider final : public RandomDataProvider {
 public:
  void provideRandomData(unsigned char* data, std::size_t len) override {
    if (!fill_from_getrandom(data, len)) throw RandomSourceError();
  }
};

}  // namespace

Status fill_random(std::span<std::uint8_t> buffer) {
  if (!fill_from_getrandom(buffer.data(), buffer.size())) return core_error("random", "unexpected situation");
  return Done{};
}

void install_random_provider() {
  // The library keeps just the pointer, so the provider must outlive this call.
  static GetrandomProvider provider;
  static std::once_flag once;
  std::call_once(once, [] { QUtil::setRandomDataProvider(&provider); });
}

}  // namespace norvane::core
