#include "platform/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <new>

namespace norvane::platform {

namespace {

struct Sink {
  std::vector<std::uint8_t>* body;
  std::uint64_t cap;  // the limit + 1
  bool cut = false;
  bool out_of_memory = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  const std::uint64_t room = sink->cap - sink->body->size();
  const std::size_t take = n < room ? n : static_cast<std::size_t>(room);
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
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return unexpected(HttpFailure{false, "the HTTP client couldn’t be set up"});
  HttpAnswer answer;
  Sink sink{&answer.body, limit == UINT64_MAX ? limit : limit + 1};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && sink.cut)) return answer;
  std::string text = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  if (sink.out_of_memory) text = "out of memory";
  // An error status decides over a body that broke off.
  if (answer.status >= 400) return answer;
  return unexpected(HttpFailure{answer.status > 0, text});
}

}  // namespace norvane::platform
