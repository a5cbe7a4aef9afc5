// Heavy pages drawn, and read, in a drawing process of the program's own
// (pdf/draw_protocol.h), so that no such page holds the PDF thread: the thread hands a heavy page's request to
// the document's process and goes on with its other work, takes the answer in between
// its jobs, and ends a process whose drawing passes its bound in CPU time or memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf/engine.h"
#include "pdf/page_reading.h"
#include "pdf/worker.h"
#include "platform/fd_io.h"

namespace norvane {

// Why a page whose drawing process ran out of its memory is shown as a stand-in.
inline constexpr std::string_view kPageTooMuchMemoryReason = "it needs too much memory to draw";

// The address space a drawing process may take: every page the content measure accepts
// fits (the largest, eight million operators in ten-segment paths, takes PDFium some
// 470 MB, and draws within 768 MiB of address space), and so do the images a page may
// need decoded (kMaxPageImageBytes, with room for their converted copies).
inline constexpr std::uint64_t kDrawProcessMemory = std::uint64_t{1} << 30;
// The processor time a drawing process may spend on one page (loading it included)
// before the page is given up as too slow. Longer than the PDF thread's own bound: the
// process holds no other work, and a heavy page that other readers draw in ten seconds
// takes PDFium up to three times as long, its loading (some 4–10 s for the largest page
// the content measure accepts) apart.
inline constexpr std::chrono::seconds kMaxProcessDrawTime{40};
// A process that has drawn nothing for this long is ended.
inline constexpr std::chrono::seconds kDrawProcessIdle{30};

struct ProcessRead;

// The drawing processes of one PDF thread, one per document at most. Used on that
// thread only; the answers are read on threads of their own, which mark them waiting
// (with the thread's lock held) and wake the thread.
class DrawProcesses {
 public:
  explicit DrawProcesses(WorkerShared& shared);
  ~DrawProcesses();  // ends every process
  DrawProcesses(const DrawProcesses&) = delete;
  DrawProcesses& operator=(const DrawProcesses&) = delete;

  // Takes the request when its page is heavy (or was given up by a process before) and
  // a process can draw it; its answer comes from collect(). False: draw it here.
  bool take(Engine& engine, const RenderRequest& req);
  // Starts the process of document `doc_id` (`doc`, open under that id or about to be)
  // and opens the document there, ahead of its first heavy request, and loads page
  // `load` there when asked: the process's start, the document's loading and the page's
  // parsing go on while the thread measures the page and the window lays it out.
  // Nothing when the document has a process already.
  // A process started by prepare_file for the same bytes is taken as the document's.
  void prepare(std::uint64_t doc_id, const OpenDoc& doc, std::optional<std::uint64_t> load);
  // Starts the process of document `doc_id` before the document is open here, from its
  // file as read ahead (`file`, in memory; `bytes`, the bytes read, known by where they
  // lie and their size, not read here), and loads page `load` there: the process parses
  // the page while the thread that read the file measures it. The document's opening
  // takes the process (prepare) when it loads those very bytes, and ends it otherwise.
  void prepare_file(std::uint64_t doc_id, platform::UniqueFd file, std::span<const std::uint8_t> bytes,
                    std::optional<std::uint64_t> load);
  // Ends a process started by prepare or prepare_file that no request has come to (its
  // page turned out not to be heavy, or the document didn't open).
  void unprepare(std::uint64_t doc_id);
  // Reads page `page` of document `doc_id` (one read in its process: page_read_in_process)
  // in the document's process, started when it has none, behind the requests it holds;
  // collect() calls `then` with the reading once it is in, and keeps it with the
  // document. A read the process gives up (it died, ran out of memory, or passed
  // kMaxProcessDrawTime on the page) is empty, and so is the page from then on in that
  // version; a read of a document changed or closed meanwhile is empty and not kept.
  void read(Engine& engine, std::uint64_t doc_id, std::uint64_t page, PageReadingThen then);
  // Reads page `page`'s characters' codes alone the same way; they are not kept, and a
  // read given up gives the page up as read() does.
  void read_codes(Engine& engine, std::uint64_t doc_id, std::uint64_t page, PageCodesThen then);
  // Lets go of a request the window no longer asks for; a process drawing it is ended.
  // False when the request is not one of these.
  bool drop(const RenderRequest& req);
  // The answers that came in, and the stand-ins of the pages whose process passed its
  // bound; ends processes past their CPU-time bound, idle ones and those of documents
  // closed or changed.
  std::vector<RenderResult> collect(Engine& engine);
  // Whether answers came in that collect() has not taken; read with the thread's lock held.
  bool answers_waiting() const;
  // Whether the request is with a process (drawn there, not here).
  bool holds(const RenderRequest& req) const;
  // How long the thread may wait before collect() has to look again; none while there
  // is nothing to watch.
  std::optional<std::chrono::milliseconds> next_check() const;
  // Keeps a process started ahead, with PDFium set up and no document, from now on: the
  // next document that needs a process takes it, and another is started in its place.
  void warm();
  // Whether the process kept ready was taken (or ended) and is to be replaced; the thread
  // replaces it (restock) once it has nothing else to do, so that no answer waits for a
  // process's start.
  bool wants_spare() const;
  void restock();
  // Whether a process started ahead waits to be taken, for tests.
  bool warmed() const;
  // How many processes were started, for tests.
  std::uint64_t started() const;

  struct State;

 private:
  void ask(Engine& engine, std::uint64_t doc_id, ProcessRead asked);
  std::unique_ptr<State> state_;
};

// Asks the PDF thread of `worker` to keep a drawing process ready (DrawProcesses::warm).
void worker_keep_draw_process_ready(PdfWorker& worker);

// Whether page `index` is drawn, printed and copied in a process of its own: it is heavy
// (engine_page_heavy), or a test says so.
bool draw_process_page_heavy(const OpenDoc& doc, std::uint64_t index);
// The program a drawing or work process runs: this one, or the one a test set.
std::optional<std::filesystem::path> draw_process_program();

// For tests: which pages count as heavy in place of the content measure (an empty
// function restores it), and which program is started as the drawing process (by
// default this one).
void draw_process_set_heavy_for_tests(std::function<bool(const OpenDoc&, std::uint64_t)> heavy);
void draw_process_set_program(std::filesystem::path program);

}  // namespace norvane
