// The workers under the matrix products: each thread that multiplies keeps a small pool of its
// own, so a product does not pay for starting threads, and the calling thread works through
// the chunks too, so a product never waits for a worker that the system has not scheduled yet.
#pragma once

#include <cstddef>
#include <functional>

namespace veskai_core::detail {

// Runs body(0) … body(count − 1), each exactly once, on the calling thread and on up to
// count − 1 workers of the calling thread's pool; returns once every call has returned.
void run_chunks(size_t count, const std::function<void(size_t)>& body);

}  // namespace veskai_core::detail
