// The sentence a job on the PDF thread answers with when it fails by throwing.
#pragma once

#include <exception>
#include <string>

namespace norvane {

// For `fault` (std::current_exception() in a handler): a failed allocation says the
// memory ran out; another exception gives its own text.
std::string job_fault_text(std::exception_ptr fault);

}  // namespace norvane
