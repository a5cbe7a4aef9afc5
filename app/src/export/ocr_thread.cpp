/*
 * Runs text recognition on one detached thread that takes requests from a channel and answers each
 * through the reply channel it carries. A request either asks whether an engine can be made or
 * brings a page image, which is shrunk to the engine's limit, read, and answered with line boxes
 * scaled back to the image as sent. Callers on different threads share one sender behind a mutex,
 * made on first use. Failures inside a request become answers, so the loop goes on to the next
 * one.
 */
#include "export/ocr_thread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "base/text.h"
#include "text_utf8.h"

namespace norvane {

namespace {

// The smallest engine limit taken, and the one used when the engine doesn't say.
constexpr std::uint32_t kSmallestLimit = 1000;
constexpr std::uint32_t kUnknownLimit = 10000;

std::atomic<std::uint64_t> g_threads_started{0};

// Empty text counts as blank, since no character contradicts it.
bool is_blank(std::string_view text) {
  for (char32_t c : core::decode_utf8_lossy(text))
    if (!is_white_space(c)) return false;
  return true;
}

// A float truncated toward zero into 32 unsigned bits (negative gives 0, too large
// the largest value), then raised to 1.
std::uint32_t working_side(float v) {
  std::uint32_t side = 0;
  // The negated test also catches NaN, and the next one catches values from 2^32 up; converting
  // either straight to an integer would be undefined.
  if (!(v > 0))
    side = 0;
  else if (v >= 4294967296.0f)
    side = std::numeric_limits<std::uint32_t>::max();
  else
    side = static_cast<std::uint32_t>(v);
  return std::max<std::uint32_t>(side, 1);
}

// The weights of one output sample of a triangle-filter pass from n to k samples.
struct Taps {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Gives, for each output sample, the run of source samples it draws on and their shares. From 4
// samples to 2, r and t are 2; output 0 is centred at c = 1 and takes samples 0 to 2 with raw
// weights 0.75, 0.75 and 0.25, which become about 0.43, 0.43 and 0.14.
std::vector<Taps> triangle_taps(std::uint32_t n, std::uint32_t k) {
  const float r = static_cast<float>(n) / static_cast<float>(k);
  // The triangle widens with the reduction so that no source sample is skipped, and never gets
  // narrower than one sample to each side.
  const float t = std::max(r, 1.0f);
  std::vector<Taps> taps(k);
  for (std::uint32_t j = 0; j < k; ++j) {
    const float c = (static_cast<float>(j) + 0.5f) * r;
    std::int64_t lo = static_cast<std::int64_t>(std::floor(c - t));
    lo = std::clamp<std::int64_t>(lo, 0, static_cast<std::int64_t>(n) - 1);
    std::int64_t hi = std::min<std::int64_t>(n, static_cast<std::int64_t>(std::ceil(c + t)));
    // Keeps at least one source sample in the run.
    hi = std::max(hi, lo + 1);
    Taps& tap = taps[j];
    tap.first = static_cast<std::uint32_t>(lo);
    float sum = 0;
    for (std::int64_t i = lo; i < hi; ++i) {
      const float w = std::max(0.0f, 1.0f - std::fabs((static_cast<float>(i) - (c - 0.5f)) / t));
      tap.weights.push_back(w);
      sum += w;
    }
    // The shares must add up to 1, or samples near the edges, where the triangle is cut off, would
    // come out darker.
    if (sum > 0)
      for (float& w : tap.weights) w /= sum;
  }
  return taps;
}

// Recognition of one request; exceptions are the thread body's to catch.
void serve(OcrRequest& request, const OcrEngineFactory& make_engine) {
  // The engine is made only to see whether that succeeds and is dropped at once; an exception
  // counts as no.
  if (auto* check = std::get_if<OcrCheckLanguage>(&request)) {
    bool yes = false;
    try {
      yes = make_engine() != nullptr;
    } catch (...) {
      yes = false;
    }
    check->reply.send(yes);
    check->reply.close();
    return;
  }
  auto& recognize = std::get<OcrRecognize>(request);
  // This answer stands when the request holds no image, and an exception restores it.
  OcrReply reply = unexpected(std::string(kOcrStopped));
  try {
    if (recognize.image) reply = recognize_page_image(*recognize.image, make_engine);
  } catch (...) {
    reply = unexpected(std::string(kOcrStopped));
  }
  recognize.reply.send(std::move(reply));  // a requester that has gone drops the lines
  recognize.reply.close();                 // which wakes the window
  recognize.image.reset();
}

// The loop ends when recv gives nothing, which means the sending end has gone.
void ocr_thread_main(Receiver<OcrRequest> requests, OcrEngineFactory make_engine) {
  while (std::optional<OcrRequest> request = requests.recv()) serve(*request, make_engine);
}

// The process-wide sender, made once and never released.
struct OcrSender {
  std::mutex m;
  Sender<OcrRequest> tx;
};

// A function-local static is initialised once even when several threads arrive together. The
// object is never deleted, so no destructor closes the channel at exit while the detached thread
// may still be using it.
OcrSender& ocr_sender() {
  static OcrSender* sender = [] {
    auto* s = new OcrSender;
    s->tx = ocr_thread_start([] { return platform::ocr_engine_create(); });
    ++g_threads_started;
    return s;
  }();
  return *sender;
}

}  // namespace

std::string ocr_error_text(const std::string& message) {
  // Cuts trailing spaces and the control characters from tab to carriage return, so "bad data\n"
  // is quoted as "bad data".
  std::string_view m(message);
  while (!m.empty() && (m.back() == ' ' || (m.back() >= '\t' && m.back() <= '\r'))) m.remove_suffix(1);
  return fmt::format("Tesseract couldn’t recognize the text: {}", m);
}

Expected<OcrWorkingImage> ocr_working_image(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t limit) {
  OcrWorkingImage out;
  const std::uint32_t longest = std::max(width, height);
  if (longest <= limit) {
    out.width = width;
    out.height = height;
    out.pixels.assign(pixels.begin(), pixels.end());
    return out;
  }
  // An image of 20000 × 8000 with limit 10000 gives s = 0.5 and a working size of 10000 × 4000.
  const float s = static_cast<float>(limit) / static_cast<float>(longest);
  const std::uint32_t ww = working_side(static_cast<float>(width) * s);
  const std::uint32_t wh = working_side(static_cast<float>(height) * s);
  std::uint64_t need = 0;
  // The size is worked out with overflow checks, because the passes below index the pixels by
  // width and height without further tests.
  if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &need) ||
      __builtin_mul_overflow(need, std::uint64_t{4}, &need) || pixels.size() < need)
    return unexpected(std::string(kOcrDamagedImage));

  // Vertically first: height → wh rows of width pixels, four channels each.
  const std::vector<Taps> vt = triangle_taps(height, wh);
  // The values between the passes stay floats, so rounding to bytes happens only once, at the end.
  std::vector<float> mid(std::size_t{width} * wh * 4, 0.0f);
  const std::size_t row = std::size_t{width} * 4;
  for (std::uint32_t j = 0; j < wh; ++j) {
    float* dst = &mid[j * row];
    const Taps& tap = vt[j];
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      const float w = tap.weights[k];
      const std::uint8_t* src = &pixels[(tap.first + k) * row];
      for (std::size_t x = 0; x < row; ++x) dst[x] += w * static_cast<float>(src[x]);
    }
  }
  // Then horizontally: width → ww pixels in each row.
  const std::vector<Taps> ht = triangle_taps(width, ww);
  out.width = ww;
  out.height = wh;
  out.scale = s;
  out.pixels.resize(std::size_t{ww} * wh * 4);
  for (std::uint32_t y = 0; y < wh; ++y) {
    const float* src = &mid[y * row];
    std::uint8_t* dst = &out.pixels[std::size_t{y} * ww * 4];
    for (std::uint32_t i = 0; i < ww; ++i) {
      float acc[4] = {0, 0, 0, 0};
      const Taps& tap = ht[i];
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const float* p = &src[(tap.first + k) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += tap.weights[k] * p[c];
      }
      // The clamp keeps the float within a byte's range before the conversion.
      for (int c = 0; c < 4; ++c)
        dst[i * 4 + c] = static_cast<std::uint8_t>(std::round(std::clamp(acc[c], 0.0f, 255.0f)));
    }
  }
  return out;
}

OcrReply recognize_page_image(const OcrPageImage& image, const OcrEngineFactory& make_engine) {
  std::unique_ptr<platform::OcrEngine> engine = make_engine();
  if (!engine) return unexpected(std::string(kOcrNoLanguage));
  std::uint32_t limit = kUnknownLimit;
  // A reported limit of 500 is raised to 1000; one of 3000 is used as it is.
  if (auto reported = engine->max_image_dimension()) limit = std::max(*reported, kSmallestLimit);

  Expected<OcrWorkingImage> working = ocr_working_image(image.pixels, image.width, image.height, limit);
  if (!working) return unexpected(std::move(working.error()));
  const float s = working->scale;
  // A point is 1/72 inch, so a page drawn at 3 pixels per point and halved for the engine has 3 ×
  // 72 × 0.5 = 108 pixels per inch.
  const float ppi = image.scale * 72.0f * s;
  auto found = engine->recognize(working->pixels, working->width, working->height, ppi);
  if (!found) return unexpected(ocr_error_text(found.error()));

  std::vector<OcrLine> lines;
  for (const platform::OcrEngineLine& line : *found) {
    if (line.words.empty()) continue;
    // The box starts inside out, so the first word with usable coordinates sets its sides.
    float left = std::numeric_limits<float>::max(), top = left;
    float right = -left, bottom = -left;
    for (const auto& word : line.words) {
      if (!word) continue;
      // fmin/fmax keep the running value when the word's coordinate is not a number.
      left = std::fmin(left, word->x);
      top = std::fmin(top, word->y);
      right = std::fmax(right, word->x + word->width);
      bottom = std::fmax(bottom, word->y + word->height);
    }
    // A box no word has set is still inside out and fails this test, as does one without width or
    // height.
    if (!(left < right && top < bottom) || is_blank(line.text)) continue;
    // Dividing by s returns to pixels of the sent image: with s = 0.5, words spanning 10 to 50
    // give x = 20 and width 80.
    lines.push_back(OcrLine{line.text, left / s, top / s, (right - left) / s, (bottom - top) / s});
  }
  return lines;
}

// A failed start is not reported here; callers notice it when their sends fail.
Sender<OcrRequest> ocr_thread_start(OcrEngineFactory make_engine) {
  auto [tx, rx] = make_thread_channel<OcrRequest>();
  try {
    std::thread thread([rx = std::move(rx), make_engine = std::move(make_engine)]() mutable {
      pthread_setname_np(pthread_self(), "ocr");
      ocr_thread_main(std::move(rx), std::move(make_engine));
    });
    // Nobody joins the thread; it runs until its request channel closes.
    thread.detach();
  } catch (...) {
    // The receiving end went with the failed start: every send on `tx` fails.
  }
  return std::move(tx);
}

Receiver<OcrReply> ocr_recognize_request(OcrPageImage image) {
  auto [tx, rx] = make_channel<OcrReply>();
  OcrSender& sender = ocr_sender();
  // The lock covers only the hand-over; waiting for the answer is left to the holder of the
  // returned receiver.
  std::lock_guard<std::mutex> lock(sender.m);
  // A failed send drops the request: the image is freed and the reply channel closes.
  sender.tx.send(OcrRecognize{std::move(tx), std::make_unique<OcrPageImage>(std::move(image))});
  return std::move(rx);
}

bool ocr_language_available() {
  auto [tx, rx] = make_thread_channel<bool>();
  OcrSender& sender = ocr_sender();
  {
    // The lock ends with this block, before the wait below, so other threads can queue requests
    // meanwhile.
    std::lock_guard<std::mutex> lock(sender.m);
    if (!sender.tx.send(OcrCheckLanguage{std::move(tx)})) return false;
  }
  // A reply channel closed without an answer counts as no language.
  return rx.recv().value_or(false);
}

std::uint64_t ocr_threads_started() { return g_threads_started.load(); }

}  // namespace norvane
