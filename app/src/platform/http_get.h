// One HTTP(S) GET through libcurl: the system's CA bundle, a 20 s connect time-out, a
// 60 s stall limit on reading, at most 5 redirects, http and https only, and the body
// cut at a limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/expected.h"

namespace norvane::platform {

struct HttpAnswer {
  long status = 0;                 // the HTTP status of the last answer
  std::vector<std::uint8_t> body;  // at most the limit + 1 bytes
};

struct HttpFailure {
  bool answered = false;  // false: no answer at all; true: the body broke off
  std::string text;       // the client's description
};

// Reads the body until its end but never more than `limit` + 1 bytes; a longer body
// arrives cut, which is no failure.
Expected<HttpAnswer, HttpFailure> http_get(const std::string& url, std::uint64_t limit, const std::string& user_agent);

}  // namespace norvane::platform
