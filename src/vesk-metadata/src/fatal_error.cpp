// Reporting of a fatal internal error: a built-in text that fails to load.
#include "fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace vesk_metadata {

void fatal_internal_error(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace vesk_metadata
