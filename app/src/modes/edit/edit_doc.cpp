/*
 * Bundles one document's editing parts by reference, so both arguments must outlive the result.
 */
#include "modes/edit/edit_doc.h"

#include "app/app_state.h"

namespace norvane {

EditDocRef edit_doc_ref(AppShared& shared, Doc& doc) {
  return EditDocRef{*shared.worker, doc.file, doc.edit, doc.status, shared.prefs, &shared, &doc};
}

}  // namespace norvane
