#include "modes/edit/redaction.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/doc_changes.h"
#include "documents/doc_tasks.h"
#include "documents/tabs.h"
#include "modes/annotate/unicode_space.h"
#include "modes/edit/edit_text.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"
#include "pdf/page_reading.h"
#include "pdf/page_stamp.h"
#include "view/page_facts.h"
#include "view/view_search.h"
#include "view/view_select.h"

namespace norvane {

std::string edit_marked_count_text(std::size_t count) {
  if (count == 0) return "No areas marked";
  if (count == 1) return "1 area marked";
  return fmt::format("{} areas marked", count);
}

nlohmann::json redaction_batch(std::span<const RedactionMark> marks) {
  std::map<std::uint64_t, nlohmann::json> by_page;
  for (const RedactionMark& m : marks) {
    auto& rects = by_page[m.page];
    if (rects.is_null()) rects = nlohmann::json::array();
    // Boxes travel as the 32-bit numbers they were drawn with.
    rects.push_back({float(m.box.x0), float(m.box.y0), float(m.box.x1), float(m.box.y1)});
  }
  nlohmann::json ops = nlohmann::json::array();
  for (auto& [page, rects] : by_page) ops.push_back({{"op", "redact"}, {"page", page}, {"rects", std::move(rects)}});
  return ops;
}

namespace {

// A counter of the reply that is a non-negative integer, else 0.
std::uint64_t counter(const nlohmann::json& redacted, const char* key) {
  if (!redacted.is_object()) return 0;
  auto it = redacted.find(key);
  if (it == redacted.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto v = it->get<std::int64_t>();
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

std::string counted(std::uint64_t n, const char* one, const char* more) {
  return n == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}", n, more);
}

}  // namespace

std::string redaction_sentence(const nlohmann::json& redacted, std::uint64_t words) {
  std::vector<std::string> parts;
  if (words > 0) parts.push_back(counted(words, "word", "words"));
  if (auto n = counter(redacted, "images_removed")) parts.push_back(counted(n, "image", "images"));
  if (auto n = counter(redacted, "images_changed"))
    parts.push_back(n == 1 ? std::string("part of 1 image") : fmt::format("parts of {} images", n));
  if (auto n = counter(redacted, "paths_removed")) parts.push_back(counted(n, "drawing", "drawings"));
  if (auto n = counter(redacted, "annotations_removed"))
    parts.push_back(counted(n, "note or field", "notes or fields"));
  if (parts.empty()) return "Nothing was under the boxes; they’re painted black.";
  return fmt::format("Removed {}.", join_comma(parts));
}

namespace {

// The stamps of the pages, in the order asked; none when the PDF thread can't give them.
std::optional<std::map<std::uint64_t, std::uint64_t>> stamps_of(PdfWorker& worker, const DocFile& file,
                                                                const std::set<std::uint64_t>& pages) {
  auto stamps = worker_page_stamps(worker, file.id, {pages.begin(), pages.end()});
  if (!stamps || stamps->size() != pages.size()) return std::nullopt;
  std::map<std::uint64_t, std::uint64_t> out;
  auto it = stamps->begin();
  for (std::uint64_t p : pages) out[p] = *it++;
  return out;
}

}  // namespace

namespace {

// Says how many marks were dropped because their page moved or changed.
void tell_dropped(std::optional<StatusLine>& status, std::size_t dropped) {
  if (dropped == 1) {
    set_status(status, "1 redaction mark was dropped: its page moved or changed.");
  } else if (dropped > 1) {
    set_status(status, fmt::format("{} redaction marks were dropped: their pages moved or changed.", dropped));
  }
}

// Drops the marks whose page's stamp is not theirs any more (`stamps`: of the pages as
// they now stand; none: nobody can tell which page is which, and every mark goes). A
// mark whose own stamp is still coming, or whose page was not asked, was made on the
// page as it stands and stays. Answers how many went.
std::size_t drop_moved(const DocFile& file, EditState& edit,
                       const std::optional<std::map<std::uint64_t, std::uint64_t>>& stamps) {
  const std::size_t before = edit.marks.size();
  std::erase_if(edit.marks, [&](const RedactionMark& m) {
    if (!stamps || m.page >= file.page_count()) return true;
    const auto now = stamps->find(m.page);
    if (now == stamps->end() || m.stamp == 0) return false;
    return now->second == 0 || now->second != m.stamp;
  });
  return before - edit.marks.size();
}

// Asks for the pages' stamps, a heavy page stamped where it is read (never loaded on the
// PDF thread); the answer wakes the window.
Receiver<Expected<std::vector<std::uint64_t>>> ask_stamps(PdfWorker& worker, const DocFile& file,
                                                          std::vector<std::uint64_t> pages) {
  auto [tx, rx] = make_channel<Expected<std::vector<std::uint64_t>>>();
  worker_submit(
      *worker.shared,
      Job([id = file.id, pages = std::move(pages),
           tx = std::make_shared<Sender<Expected<std::vector<std::uint64_t>>>>(std::move(tx))](Engine& engine) mutable {
        page_stamps_read(engine, id, std::move(pages),
                         [tx](Expected<std::vector<std::uint64_t>> stamps) { tx->send(std::move(stamps)); });
      }));
  return std::move(rx);
}

// The stamps of an answer by page; none when the PDF thread could not give them.
std::optional<std::map<std::uint64_t, std::uint64_t>> by_page(
    const StampsAsked& asked, const std::optional<Expected<std::vector<std::uint64_t>>>& got) {
  if (!got || !*got || (*got)->size() != asked.pages.size()) return std::nullopt;
  std::map<std::uint64_t, std::uint64_t> out;
  for (std::size_t i = 0; i < asked.pages.size(); ++i) out[asked.pages[i]] = (**got)[i];
  return out;
}

// Takes in the stamps that came (with `wait`, the marks' own stamps are waited for):
// first those of marks just made (a mark whose page gave none goes, as it would not have
// been made), then a check's, applied when the window still shows the version it was
// asked at. Answers how many marks the check dropped.
std::size_t take_stamps(const DocFile& file, EditState& edit, std::optional<StatusLine>& status, bool wait) {
  for (auto it = edit.marks_stamping.begin(); it != edit.marks_stamping.end();) {
    std::optional<Expected<std::vector<std::uint64_t>>> got;
    if (wait) {
      got = it->answer.recv();
    } else if (it->answer.try_recv(got) == Poll::Empty) {
      ++it;
      continue;
    }
    const auto stamps = by_page(*it, got);
    const std::set<std::uint64_t> asked(it->pages.begin(), it->pages.end());
    std::erase_if(edit.marks, [&](RedactionMark& m) {
      if (m.stamp != 0 || !asked.count(m.page)) return false;
      const auto found = stamps ? stamps->find(m.page) : std::map<std::uint64_t, std::uint64_t>::const_iterator();
      if (!stamps || found == stamps->end() || found->second == 0) return true;
      m.stamp = found->second;
      return false;
    });
    it = edit.marks_stamping.erase(it);
  }
  if (!edit.marks_checking) return 0;
  std::optional<Expected<std::vector<std::uint64_t>>> got;
  if (edit.marks_checking->answer.try_recv(got) == Poll::Empty) return 0;
  const StampsAsked asked = std::move(*edit.marks_checking);
  edit.marks_checking.reset();
  if (asked.version != file.version) return 0;  // asked again for the version shown now
  const std::size_t dropped = drop_moved(file, edit, by_page(asked, got));
  edit.marks_checked = file.version;
  tell_dropped(status, dropped);
  return dropped;
}

}  // namespace

std::size_t redaction_marks_check(PdfWorker& worker, DocFile& file, EditState& edit, std::optional<StatusLine>& status,
                                  bool wait) {
  std::vector<RedactionMark>& marks = edit.marks;
  const std::size_t taken = take_stamps(file, edit, status, wait);
  if (edit.marks_checked == file.version) return taken;
  if (marks.empty() && edit.marks_stamping.empty()) {
    edit.marks_checked = file.version;
    edit.marks_checking.reset();
    return taken;
  }
  std::set<std::uint64_t> pages;
  for (const RedactionMark& m : marks)
    if (m.page < file.page_count()) pages.insert(m.page);
  if (wait) {
    const std::size_t dropped = drop_moved(file, edit, stamps_of(worker, file, pages));
    edit.marks_checked = file.version;
    edit.marks_checking.reset();
    tell_dropped(status, dropped);
    return taken + dropped;
  }
  // The marks' own stamps come first; a check of this version is asked once.
  if (!edit.marks_stamping.empty() || (edit.marks_checking && edit.marks_checking->version == file.version))
    return taken;
  std::vector<std::uint64_t> list(pages.begin(), pages.end());
  edit.marks_checking = StampsAsked{list, file.version, ask_stamps(worker, file, list)};
  return taken;
}

bool redaction_marks_settled(const DocFile& file, const EditState& edit) {
  return edit.marks_stamping.empty() && !edit.marks_checking && edit.marks_checked == file.version;
}

void redaction_marks_add(PdfWorker& worker, DocFile& file, EditState& edit, std::optional<StatusLine>& status,
                         std::span<const std::pair<std::uint64_t, PageBox>> boxes, bool wait) {
  redaction_marks_check(worker, file, edit, status, wait);
  std::set<std::uint64_t> pages;
  for (const auto& [page, box] : boxes)
    if (page < file.page_count()) pages.insert(page);
  if (!wait) {
    // Drawn at once; their stamps come later (take_stamps).
    for (const auto& [page, box] : boxes)
      if (pages.count(page)) edit.marks.push_back(RedactionMark{page, box, 0});
    if (pages.empty()) return;
    std::vector<std::uint64_t> list(pages.begin(), pages.end());
    edit.marks_stamping.push_back(StampsAsked{list, file.version, ask_stamps(worker, file, list)});
    return;
  }
  const auto stamps = stamps_of(worker, file, pages);
  if (!stamps) return;
  for (const auto& [page, box] : boxes) {
    auto it = stamps->find(page);
    if (it == stamps->end() || it->second == 0) continue;
    edit.marks.push_back(RedactionMark{page, box, it->second});
  }
}

std::optional<std::string> edit_whiteout(AppShared& app, Doc& doc, std::uint64_t page, const PageBox& box) {
  nlohmann::json ops = nlohmann::json::array();
  ops.push_back({{"op", "add_rects"},
                 {"page", page},
                 {"rects", nlohmann::json::array({{float(box.x0), float(box.y0), float(box.x1), float(box.y1)}})},
                 {"color", {1, 1, 1}}});
  auto outcome = std::make_shared<std::optional<std::string>>();
  doc_apply_ops(app, doc, "Whiteout", std::move(ops), [outcome](AppShared&, Doc& doc, Expected<nlohmann::json> reply) {
    if (reply) return;
    *outcome = reply.error();
    set_status(doc.status, reply.error());
  });
  return *outcome;
}

std::size_t edit_mark_matches(AppShared& app, Doc& doc) {
  // Marks whose pages changed go first, so that they are not counted against the new ones.
  redaction_marks_check(*app.worker, doc.file, doc.edit, doc.status, app.tasks_wait);
  // The matches' line boxes and their pages' stamps are read on the PDF thread: a
  // search can match on every page of a long document. A heavy page's characters and
  // stamp come with its reading from its drawing process: none is loaded on the thread.
  struct Found {
    std::vector<std::pair<std::uint64_t, PageBox>> boxes;
    std::map<std::uint64_t, std::uint64_t> stamps;
  };
  auto added = std::make_shared<std::size_t>(0);
  doc_task_handed<Found>(
      app, doc, "Mark Matches…",
      [hits = doc.view.search.hits, id = doc.file.id](Engine& engine, TaskReply<Found> reply) mutable {
        std::vector<std::uint64_t> pages;
        for (const SearchHit& hit : hits)
          if (pages.empty() || pages.back() != hit.page) pages.push_back(hit.page);
        auto found = std::make_shared<Found>();
        auto matches = std::make_shared<std::vector<SearchHit>>(std::move(hits));
        auto next = std::make_shared<std::size_t>(0);  // the first match not yet boxed
        engine_walk_readings(
            engine, id, pages,
            [id, pages, found, matches, next](Engine& e, std::size_t at, const PageReading* reading) {
              const std::uint64_t page = pages[at];
              const std::vector<PageChar> chars = reading ? reading->chars : page_chars_job(e, id, page);
              std::uint64_t stamp = reading ? reading->stamp : 0;
              if (!reading) {
                Expected<std::vector<std::uint64_t>> one = page_stamps_job(e, id, std::span(&page, 1));
                if (one && one->size() == 1) stamp = one->front();
              }
              found->stamps[page] = stamp;
              for (; *next < matches->size() && (*matches)[*next].page == page; ++*next) {
                const SearchHit& hit = (*matches)[*next];
                for (const LineRect& r : selection_rects(chars, hit.start, hit.end))
                  found->boxes.push_back({page, PageBox{r.x0 - 1.0f, r.y0 - 1.0f, r.x1 + 1.0f, r.y1 + 1.0f}});
              }
            },
            [found, reply = std::move(reply)](Engine&) mutable { reply(std::move(*found)); });
      },
      [added](AppShared&, Doc& doc, Expected<Found> found) {
        const std::size_t before = doc.edit.marks.size();
        if (found) {
          for (const auto& [page, box] : found->boxes) {
            auto it = found->stamps.find(page);
            if (page >= doc.file.page_count() || it == found->stamps.end() || it->second == 0) continue;
            doc.edit.marks.push_back(RedactionMark{page, box, it->second});
          }
        }
        *added = doc.edit.marks.size() - before;
        if (*added == 0) {
          const std::string query = search_trim(doc.view.search.query);
          set_status(doc.status, query.empty() ? std::string("Search for the words to remove first.")
                                               : fmt::format("Nothing found for “{}”.", query));
        }
      });
  return *added;
}

Expected<std::string> edit_apply_redactions(AppShared& app, Doc& doc) {
  std::vector<RedactionMark>& marks = doc.edit.marks;
  redaction_marks_check(*app.worker, doc.file, doc.edit, doc.status, app.tasks_wait);
  // Marks whose stamps are still read, or not yet checked against the page as it now
  // stands, wait: what is applied is only what is still where it was marked.
  doc.edit.redact_waiting = false;
  if (!redaction_marks_settled(doc.file, doc.edit)) {
    doc.edit.redact_waiting = true;
    return std::string();
  }
  if (marks.empty()) return unexpected(std::string("Drag boxes over what must go first."));

  // The words under the marks, counted before they go, from the marked pages' text. In
  // the window a page whose text is still read keeps the redaction waiting (it is
  // carried out on a later frame, edit_redaction_poll); outside it the text is waited for.
  std::uint64_t words = 0;
  bool read = true;
  for (const RedactionMark& m : marks) {
    PageCharsRef chars = app.tasks_wait ? worker_page_chars(*app.worker, doc.file, m.page)
                                        : chars_when_ready(*app.worker, doc.file, doc.view.facts, m.page);
    if (!chars) {
      read = false;
      continue;
    }
    words += split_unicode_space(chars_text_in_rect(*chars, m.box.x0, m.box.y0, m.box.x1, m.box.y1)).size();
  }
  if (!read) {
    doc.edit.redact_waiting = true;
    return std::string();
  }
  auto outcome = std::make_shared<Expected<std::string>>(unexpected(std::string()));
  doc_apply_ops(app, doc, "Redact", redaction_batch(marks),
                [outcome, words](AppShared& app, Doc& doc, Expected<nlohmann::json> reply) mutable {
                  if (!reply) {
                    set_status(doc.status, reply.error());
                    *outcome = unexpected(reply.error());
                    return;
                  }
                  const nlohmann::json redacted = reply->is_object()
                                                      ? reply->value("redacted", nlohmann::json::object())
                                                      : nlohmann::json::object();
                  if (words == 0) {
                    const std::uint64_t glyphs = counter(redacted, "glyphs_removed");
                    if (glyphs > 0) words = std::max<std::uint64_t>(glyphs / 6, 1);
                  }
                  const std::string message = redaction_sentence(redacted, words) + " Save to make it permanent.";
                  doc.edit.marks.clear();
                  doc.edit.marks_checked = doc.file.version;
                  if (!search_trim(doc.view.search.query).empty() && app.worker)
                    search_start(doc.view.search, doc.file, *app.worker);
                  set_status(doc.status, message);
                  *outcome = message;
                });
  return *outcome;
}

void edit_redaction_poll(AppShared& app, Doc& doc) {
  if (!doc.edit.redact_waiting || !app.worker) return;
  // Marks cleared meanwhile leave nothing to carry out.
  if (doc.edit.marks.empty()) {
    doc.edit.redact_waiting = false;
    return;
  }
  (void)edit_apply_redactions(app, doc);
}

}  // namespace norvane
