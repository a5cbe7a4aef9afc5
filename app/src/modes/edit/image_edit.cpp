/*
 * Changes the pictures of a document by sending small JSON operation batches, then puts the
 * selection back on the changed picture. Moving, resizing and turning all send "move_image" with a
 * new matrix, naming the picture by page and operation index. When the reply is in, the picture is
 * looked up again by the box its matrix should give, because the old selection describes the file
 * before the change. If the page's objects are not listed yet, edit_reselect_image leaves the
 * request in doc.edit.reselect, and edit_reselect_poll has to be called on later frames to finish
 * it.
 */
#include "modes/edit/image_edit.h"

#include <cmath>
#include <utility>

#include "app/app_state.h"
#include "base/folders.h"
#include "documents/doc_changes.h"
#include "documents/tabs.h"
#include "modes/edit/edit_text.h"
#include "modes/edit/image_source.h"
#include "modes/edit/page_objects.h"
#include "pdf/edit_bridge.h"
#include "view/view_geometry.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

PlaceBox to_box(const core::Box& b) { return {b[0], b[1], b[2], b[3]}; }

nlohmann::json matrix_json(const PlaceMatrix& m) { return nlohmann::json::array({m[0], m[1], m[2], m[3], m[4], m[5]}); }

}  // namespace

std::optional<std::string> edit_add_image(AppShared& app, Doc& doc, const fs::path& path, std::uint64_t page,
                                          std::optional<std::array<double, 2>> centre, std::optional<double> width) {
  // This check must stay ahead of the lookup in info.pages below, which is indexed with the page
  // number.
  if (page >= doc.file.page_count()) return std::string("There's no such page.");
  // The picture is read, checked and scaled with the batch on the PDF thread: a large
  // picture never holds the window.
  struct Added {
    BatchChange batch;
    PlaceMatrix matrix;
  };
  // The job gets copies of what it needs from the document, so it doesn't read the Doc while the
  // window goes on using it.
  const PageInfo& info = doc.file.info.pages[page];
  const PlaceBox page_box{info.x0, info.y0, info.x1, info.y1};
  const std::uint64_t id = doc.file.id;
  const std::size_t old_count = doc.file.page_count();
  const ChangedPages changed = std::vector<std::uint64_t>{page};
  // Shared because the completion may run after this function has returned.
  auto outcome = std::make_shared<std::optional<std::string>>();
  doc_task<Added>(
      app, doc, "Add Image…",
      [path, page, page_box, centre, width, id, old_count, changed](Engine& engine) -> Expected<Added> {
        // The temporary pixel file, when one is made, goes when `prepared` does: whatever
        // the batch's outcome.
        auto prepared = prepare_image_file(path, temp_dir());
        if (!prepared) return unexpected(prepared.error());
        const PlaceMatrix matrix = new_picture_matrix(prepared->width, prepared->height, page_box, centre, width);
        nlohmann::json ops = nlohmann::json::array();
        ops.push_back(
            {{"op", "add_image"}, {"page", page}, {"matrix", matrix_json(matrix)}, {"image", prepared->source}});
        auto applied = apply_change_job(engine, id, std::move(ops), changed, old_count);
        if (!applied) return unexpected(std::move(applied.error()));
        // The matrix travels with the batch because it depends on the picture's pixel size, known
        // only inside the job, and the completion needs it to find the picture.
        return Added{std::move(*applied), matrix};
      },
      [outcome, page, changed](AppShared& app, Doc& doc, Expected<Added> added) {
        if (!added) {
          *outcome = added.error();
          set_status(doc.status, added.error());
          return;
        }
        // The change is taken in first, since the reselection looks up the page's objects and
        // stamps the selection with the file's version.
        take_change(doc.file, "Add Image", std::move(added->batch.change), changed);
        // The tool is switched before reselecting because edit_tools_overlays drops a waiting
        // reselection under any other tool.
        doc.edit.tool = EditTool::Image;
        edit_reselect_image(app, doc, page, matrix_box(added->matrix));
      });
  // Holds an error only if the completion has already run; a failure that comes later reaches the
  // status line alone.
  return *outcome;
}

// A drop between pages, or without a known point, falls back to the current page with no centre,
// which new_picture_matrix takes as the middle of the page. Text being edited is committed before
// the picture is added.
void edit_drop_image(AppShared& app, Doc& doc, const fs::path& path, std::optional<std::array<float, 2>> drop) {
  std::uint64_t page = doc.view.current_page;
  std::optional<std::array<double, 2>> centre;
  if (drop) {
    for (const PageSlot& slot : doc.view.slots) {
      if (!slot.contains((*drop)[0], (*drop)[1])) continue;
      page = slot.page;
      const ImVec2 p = screen_to_page(slot, (*drop)[0], (*drop)[1]);
      centre = std::array<double, 2>{p.x, p.y};
      break;
    }
  }
  (void)edit_commit_text(edit_doc_ref(app, doc));
  // The error for a missing page comes only through the return value, so it has to be put on the
  // status line here.
  if (auto error = edit_add_image(app, doc, path, page, centre, std::nullopt)) set_status(doc.status, *error);
}

void edit_move_resize_image(AppShared& app, Doc& doc) {
  if (!doc.edit.selection) return;
  // A copy, since the completion needs the values as they were sent, whatever happens to the
  // selection meanwhile.
  const ImageSel sel = *doc.edit.selection;
  // A drag that ends where it began makes no batch and so no undo step.
  if (!boxes_differ(sel.rect, sel.bbox, 0.01)) return;
  const PlaceMatrix matrix = moved_matrix(sel.matrix, sel.bbox, sel.rect);
  // Comparing widths is enough to tell the two apart, because resized_box keeps the proportions
  // and a new height always comes with a new width.
  const bool resized = std::fabs((sel.rect.x1 - sel.rect.x0) - (sel.bbox.x1 - sel.bbox.x0)) > 0.01;
  nlohmann::json ops = nlohmann::json::array();
  ops.push_back({{"op", "move_image"}, {"page", sel.page}, {"op_index", sel.op}, {"matrix", matrix_json(matrix)}});
  doc_apply_ops(app, doc, resized ? "Resize Image" : "Move Image", std::move(ops),
                [sel, matrix](AppShared& app, Doc& doc, Expected<nlohmann::json> reply) {
                  if (!reply) {
                    // The live box shows a place the file never took on, so the selection is
                    // dropped on failure. edit_rotate_image keeps its selection, as it leaves the
                    // live box alone.
                    doc.edit.selection.reset();
                    set_status(doc.status, reply.error());
                    return;
                  }
                  edit_reselect_image(app, doc, sel.page, matrix_box(matrix));
                });
}

void edit_rotate_image(AppShared& app, Doc& doc) {
  if (!doc.edit.selection) return;
  const ImageSel sel = *doc.edit.selection;
  // The turn starts from the box in the file, not from the live box.
  const PlaceMatrix matrix = quarter_turned_matrix(sel.matrix, sel.bbox);
  nlohmann::json ops = nlohmann::json::array();
  ops.push_back({{"op", "move_image"}, {"page", sel.page}, {"op_index", sel.op}, {"matrix", matrix_json(matrix)}});
  doc_apply_ops(app, doc, "Rotate Image", std::move(ops),
                [sel, matrix](AppShared& app, Doc& doc, Expected<nlohmann::json> reply) {
                  if (!reply) {
                    set_status(doc.status, reply.error());
                    return;
                  }
                  edit_reselect_image(app, doc, sel.page, matrix_box(matrix));
                });
}

void edit_delete_image(AppShared& app, Doc& doc) {
  // The selection is cleared before the batch is sent, so nothing refers to the picture while it
  // is being deleted; it stays cleared if the deletion fails.
  std::optional<ImageSel> sel = std::exchange(doc.edit.selection, std::nullopt);
  if (!sel) return;
  nlohmann::json ops = nlohmann::json::array();
  ops.push_back({{"op", "delete_image"}, {"page", sel->page}, {"op_index", sel->op}});
  doc_apply_ops(app, doc, "Delete Image", std::move(ops), [](AppShared&, Doc& doc, Expected<nlohmann::json> reply) {
    if (!reply) set_status(doc.status, reply.error());
  });
}

namespace {

// Selects the image of the page's objects placed at the box: the last drawn of those
// found there.
void select_placed(Doc& doc, const PageObjectsRef& objects, std::uint64_t page, const PlaceBox& box) {
  if (!objects) return;
  const core::ImagePlacement* found = nullptr;
  for (const core::ImagePlacement& im : objects->images) {
    // Each side may be off by less than a point, so small rounding doesn't lose the picture: 100.4
    // matches 100, but 101 does not.
    if (boxes_differ(to_box(im.bbox), box, 1.0)) continue;
    if (!found || im.op_index >= found->op_index) found = &im;
  }
  if (!found) return;
  const PlaceBox b = to_box(found->bbox);
  const core::Matrix& m = found->matrix;
  doc.edit.selection = ImageSel{page, found->op_index, {m.a, m.b, m.c, m.d, m.e, m.f}, b, b, doc.file.version};
}

}  // namespace

void edit_reselect_image(AppShared& app, Doc& doc, std::uint64_t page, const PlaceBox& box) {
  // Clearing both first means that a failed lookup leaves nothing selected, and that a newer
  // request replaces an older wait.
  doc.edit.selection.reset();
  doc.edit.reselect.reset();
  const std::optional<PageObjectsRef> objects = edit_page_objects_when_ready(edit_doc_ref(app, doc), page);
  if (!objects) {
    doc.edit.reselect = EditState::Reselect{page, box};
    return;
  }
  select_placed(doc, *objects, page, box);
}

void edit_reselect_poll(AppShared& app, Doc& doc) {
  if (!doc.edit.reselect) return;
  const EditState::Reselect r = *doc.edit.reselect;
  // A selection made meanwhile, or a page gone, ends the wait.
  if (doc.edit.selection || r.page >= doc.file.page_count()) {
    doc.edit.reselect.reset();
    return;
  }
  const std::optional<PageObjectsRef> objects = edit_page_objects_when_ready(edit_doc_ref(app, doc), r.page);
  if (!objects) return;
  // The wait is over once the list is in, even if no image matches the box; it is not tried again.
  doc.edit.reselect.reset();
  select_placed(doc, *objects, r.page, r.box);
}

// The result is also empty while the page's objects are unavailable, so an empty list doesn't
// prove that the page has no images.
std::vector<std::pair<std::uint64_t, PlaceBox>> edit_page_images(AppShared& app, Doc& doc, std::uint64_t page) {
  std::vector<std::pair<std::uint64_t, PlaceBox>> out;
  if (PageObjectsRef objects = edit_page_objects(edit_doc_ref(app, doc), page))
    for (const core::ImagePlacement& im : objects->images) out.push_back({im.op_index, to_box(im.bbox)});
  return out;
}

}  // namespace norvane
