/*
 * Downloads one URL into memory with a libcurl opened at run time, so a system without it gets a
 * failure from http_get(). That function sets up a handle for a single transfer, and write_body()
 * collects the bytes and stops the transfer at the cap. The flags left in Sink then tell a body
 * that was cut on purpose from a real failure.
 */
#include "platform/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <new>

#include "platform/system_library.h"

namespace norvane::platform {

namespace {

// libcurl's functions, from the library opened at the first download.
struct Curl {
  // The types come from curl's header; decltype neither calls the functions nor links them.
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) init = nullptr;
  decltype(&::curl_easy_cleanup) cleanup = nullptr;
  decltype(&::curl_easy_setopt) setopt = nullptr;
  decltype(&::curl_easy_perform) perform = nullptr;
  decltype(&::curl_easy_getinfo) getinfo = nullptr;
  decltype(&::curl_easy_strerror) strerror = nullptr;
};

// None when the library or one of its functions is missing.
const Curl* curl_library() {
  // Made once: a failure is remembered too, and the library isn't looked for again.
  static const Curl* const lib = []() -> const Curl* {
    void* handle = open_system_library("libcurl.so.4");
    if (!handle) return nullptr;
    Curl c;
    if (!bind_function(handle, "curl_global_init", c.global_init) || !bind_function(handle, "curl_easy_init", c.init) ||
        !bind_function(handle, "curl_easy_cleanup", c.cleanup) ||
        !bind_function(handle, "curl_easy_setopt", c.setopt) ||
        !bind_function(handle, "curl_easy_perform", c.perform) ||
        !bind_function(handle, "curl_easy_getinfo", c.getinfo) ||
        !bind_function(handle, "curl_easy_strerror", c.strerror))
      return nullptr;
    c.global_init(CURL_GLOBAL_DEFAULT);
    return new Curl(c);  // kept for the program's life, as the library is
  }();
  return lib;
}

struct Sink {
  std::vector<std::uint8_t>* body;
  std::uint64_t cap;  // the limit + 1
  bool cut = false;
  bool out_of_memory = false;
};

// Returning anything but n makes libcurl stop with CURLE_WRITE_ERROR. With a limit of 10 the cap
// is 11: holding 8 bytes and given 5, it takes 3, sets cut and returns 0. The body never grows
// past the cap, so room can't wrap below zero.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::uint64_t room = sink->cap - sink->body->size();
  const std::size_t take = n < room ? n : static_cast<std::size_t>(room);
  // A C++ exception must not pass through libcurl's C code, so it becomes a flag.
  try {
    sink->body->insert(sink->body->end(), data, data + take);
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
    return 0;
  }
  if (take < n) {
    sink->cut = true;
    return 0;  // stops the transfer: enough has been read
  }
  return n;
}

}  // namespace

Expected<HttpAnswer, HttpFailure> http_get(const std::string& url, std::uint64_t limit, const std::string& user_agent) {
  const Curl* lib = curl_library();
  if (!lib) return unexpected(HttpFailure{false, "the HTTP client couldn’t be set up"});
  std::unique_ptr<CURL, void (*)(CURL*)> curl(lib->init(), lib->cleanup);
  if (!curl) return unexpected(HttpFailure{false, "the HTTP client couldn’t be set up"});
  HttpAnswer answer;
  // Adding 1 to UINT64_MAX would wrap the cap to 0.
  Sink sink{&answer.body, limit == UINT64_MAX ? limit : limit + 1};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  lib->setopt(c, CURLOPT_URL, url.c_str());
  lib->setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  lib->setopt(c, CURLOPT_ERRORBUFFER, error);
  lib->setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib->setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  lib->setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  lib->setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  lib->setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  lib->setopt(c, CURLOPT_MAXREDIRS, 5L);
  lib->setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  lib->setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  lib->setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = lib->perform(c);
  lib->getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  // A stop at the cap reaches here as a write error, yet it is a success; cut tells it from
  // running out of memory.
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && sink.cut)) return answer;
  std::string text = error[0] ? std::string(error) : std::string(lib->strerror(rc));
  if (sink.out_of_memory) text = "out of memory";
  // An error status decides over a body that broke off.
  if (answer.status >= 400) return answer;
  // The status stays 0 when no HTTP answer came; a 200 whose body broke off sets answered.
  return unexpected(HttpFailure{answer.status > 0, text});
}

}  // namespace norvane::platform
