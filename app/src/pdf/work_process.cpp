/*
 * Runs one order in a child process and brings back its bytes or a sentence saying why there are
 * none. The starting side copies the document into a memory file and gives the order a detached
 * thread, which starts the child, sends it the library and then the order, and watches its
 * processor time until a frame arrives. The child receives in that same order, opens the document,
 * runs the work and replies with one frame whose first byte tells the kind. Answer bytes travel as
 * a file descriptor, sentences inside the frame.
 */
#include "pdf/work_process.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf/draw_protocol.h"
#include "pdf/engine.h"
#include "pdf/pdfium.h"
#include "platform/child_process.h"

namespace norvane {

namespace {

// From the process: 'A' the answer (the frame's descriptor holds its bytes), 'E' the
// sentence of why there is none (the frame's other bytes), 'M' its memory ran out.
constexpr std::uint8_t kAnswer = 'A', kError = 'E', kNoMemory = 'M';

// How often a running order's processor time and memory are looked at.
constexpr auto kWatchStep = std::chrono::milliseconds(50);

std::atomic<std::size_t>& running() {
  static std::atomic<std::size_t> n{0};
  return n;
}

// Pages count from 0 in the code and from 1 in the sentence: page 2 gives "Page 3 can’t be shown:
// ...".
std::string page_gave_up(std::uint64_t page, std::string_view reason) {
  return "Page " + std::to_string(page + 1) + " can’t be shown: " + std::string(reason) + ".";
}

// Runs the order in its process and waits for the answer, on the order's own thread.
WorkAnswer run_order(const platform::UniqueFd& document, const WorkOrder& order) {
  const std::string not_done = "Page " + std::to_string(order.page + 1) + " couldn’t be drawn.";
  std::optional<std::filesystem::path> path = draw_process_program();
  if (!path || document.get() < 0) return unexpected(not_done);
  std::uint64_t space = order.memory;
#ifdef NORVANE_SANITIZE
  space = 0;  // the sanitizers reserve far more address space than they use
#endif
  std::unique_ptr<platform::ChildProcess> child =
      platform::ChildProcess::start({path->string(), kWorkProcessArg}, space);
  if (!child) return unexpected(not_done);
  if (!send_library(child->socket()) || !platform::send_frame(child->socket(), order.order, document.get()))
    return unexpected(not_done);
  bool slow = false;
  std::uint64_t peak_space = 0;
  // The bounds are looked at only when a wait ends with nothing to read, so an order can run about
  // one step past `order.cpu`. The highest address space seen is kept, because a later reading may
  // be lower.
  while (!platform::wait_readable(child->socket(), kWatchStep)) {
    if (std::optional<std::uint64_t> s = child->address_space()) peak_space = std::max(peak_space, *s);
    const std::optional<std::chrono::nanoseconds> cpu = child->cpu_time();
    if (cpu && *cpu >= order.cpu) {
      slow = true;
      child->kill();
      break;
    }
  }
  std::optional<platform::Frame> frame;
  // After a kill no frame is read, so a slow order goes on to the end of the function and gets the
  // too-slow sentence.
  if (!slow) frame = platform::recv_frame(child->socket(), 1u << 20);
  if (frame && !frame->bytes.empty()) {
    if (frame->bytes[0] == kAnswer) {
      if (frame->fd.get() < 0) return std::vector<std::uint8_t>();  // an empty answer comes without a file
      std::optional<platform::MappedFile> mapped = platform::map_file(frame->fd.get());
      if (!mapped) return unexpected(not_done);
      try {
        // The bytes are copied because the mapping lasts only as long as `mapped`. Running out of
        // memory here, on the starting side, is reported like the child running out.
        return std::vector<std::uint8_t>(mapped->data, mapped->data + mapped->size);
      } catch (const std::bad_alloc&) {
        return unexpected(page_gave_up(order.page, kPageTooMuchMemoryReason));
      }
    }
    if (frame->bytes[0] == kError) {
      std::string sentence(frame->bytes.begin() + 1, frame->bytes.end());
      return unexpected(sentence.empty() ? not_done : std::move(sentence));
    }
    if (frame->bytes[0] == kNoMemory) return unexpected(page_gave_up(order.page, kPageTooMuchMemoryReason));
    return unexpected(not_done);
  }
  const platform::ChildEnd end = child->end();
  if (slow) return unexpected(page_gave_up(order.page, kPageTooSlowReason));
  // A child that ended without exiting by itself and without a frame is judged by its peak: with a
  // bound of 4 GiB, 2 GiB or more counts as too much memory. Half is enough because an allocation
  // that was refused never shows in the peak.
  if (!end.exited && std::max(peak_space, end.peak_resident) >= order.memory / 2)
    return unexpected(page_gave_up(order.page, kPageTooMuchMemoryReason));
  return unexpected(not_done);
}

void reply(std::uint8_t kind, std::span<const std::uint8_t> bytes, int fd = -1) {
  std::vector<std::uint8_t> frame;
  frame.reserve(1 + bytes.size());
  frame.push_back(kind);
  frame.insert(frame.end(), bytes.begin(), bytes.end());
  platform::send_frame(platform::kChildSocketFd, frame, fd);
}

void reply_error(const std::string& sentence) {
  reply(kError, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(sentence.data()), sentence.size()));
}

}  // namespace

// The document is copied before this returns, so the caller's bytes need not outlive the call. A
// copy that failed leaves a negative descriptor, which `run_order` answers as not drawn. The task
// is shared so that the catch below still has it when the thread, whose closure took the order,
// can't be started; `order.page` is a plain number and survives the move.
void work_process_start(std::span<const std::uint8_t> document, WorkOrder order, UniqueTask<void(WorkAnswer)> then) {
  auto file = std::make_shared<platform::UniqueFd>(platform::memory_file(document, "norvane-document"));
  auto task = std::make_shared<UniqueTask<void(WorkAnswer)>>(std::move(then));
  // Counted before the thread exists, so its decrement can't come first. The thread counts down
  // only after the task has returned.
  ++running();
  try {
    std::thread thread([file, order = std::move(order), task] {
      WorkAnswer answer = run_order(*file, order);
      (*task)(std::move(answer));
      --running();
    });
    pthread_setname_np(thread.native_handle(), "work-order");
    thread.detach();
  } catch (const std::system_error&) {
    --running();
    (*task)(unexpected("Page " + std::to_string(order.page + 1) + " couldn’t be drawn."));
  }
}

std::size_t work_processes_running() { return running().load(); }

// Exit status 0 means an answer or a sentence was replied, 2 that the handover failed, 3 that the
// library couldn't be had, and 4 that memory ran out.
int work_process_main(
    const std::function<WorkAnswer(Engine& engine, std::uint64_t doc_id, std::span<const std::uint8_t> order)>& work) {
  std::optional<Expected<const Pdfium*>> library = receive_library();
  if (!library) return 2;
  Expected<const Pdfium*> loaded = *library;
  if (!loaded) return 3;
  std::optional<platform::Frame> frame = platform::recv_frame(platform::kChildSocketFd);
  if (!frame || frame->bytes.empty() || frame->fd.get() < 0) return 2;
  // Mapped outside the try block, so the bytes outlive the engine and the document opened over
  // them.
  std::optional<platform::MappedFile> bytes = platform::map_file(frame->fd.get());
  if (!bytes) return 2;
  try {
    Engine engine{**loaded, {}, {}};
    constexpr std::uint64_t kId = 1;
    Expected<std::unique_ptr<OpenDoc>> doc = engine_load_borrowed(**loaded, bytes->bytes(), std::nullopt);
    if (!doc) {
      reply_error(doc.error());
      return 0;
    }
    engine.docs.emplace(kId, std::move(*doc));
    WorkAnswer answer = work(engine, kId, frame->bytes);
    if (!answer) {
      reply_error(answer.error());
      return 0;
    }
    platform::UniqueFd out;
    if (!answer->empty()) out = platform::memory_file(*answer, "norvane-answer");
    // Without this check a failed file would go out as an answer with no descriptor, which
    // `run_order` reads as a valid empty answer.
    if (out.get() < 0 && !answer->empty()) {
      reply_error("The answer couldn’t be handed back.");
      return 0;
    }
    reply(kAnswer, {}, out.get());
  } catch (const std::bad_alloc&) {
    // Unwinding has already destroyed the engine and its document, which frees memory for this
    // one-byte frame.
    reply(kNoMemory, {});
    return 4;
  }
  return 0;
}

}  // namespace norvane
