#include <memory>
#include <system_error>

#include "ops_document.h"
#include "work_pool.h"

namespace norvane::core {

void release_document(Document document) {
  auto held = std::make_shared<Document>(std::move(document));
  try {
    // One thread, and a short queue: a caller that frees documents faster than they
    // can be freed waits rather than holding them all.
    static WorkPool releases(1, 4);
    releases.submit([held = std::move(held)]() mutable { held.reset(); });
  } catch (const std::system_error&) {
    held.reset();  // no thread to spare: freed here
  }
}

}  // namespace norvane::core
