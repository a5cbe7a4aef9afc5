// Form completion and the pruning of orphaned XObjects are not built yet.
// Pruning is only needed after redaction or text removal, which are not built
// either, so no successful batch reaches it.
#include "edits.h"
#include "ops_run.h"

namespace norvane::core {

OpValue run_op(Batch&, const op::CompleteForm&) { return not_built("complete_form"); }

void prune_unused_xobjects(QPDF&) {}

}  // namespace norvane::core
