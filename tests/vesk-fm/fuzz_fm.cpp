// libFuzzer target: bytes through the `.fm` parser, then the write-back round trip of what it
// accepts: parse, write, parse again gives the same tree, and the written text writes back to
// itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tree_equal.h"
#include "vesk-fm/document.h"
#include "vesk-fm/writer.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_fm: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto first = vesk_fm::fm_parse_document(bytes);
  if (!first) return 0;
  const std::string written = vesk_fm::fm_write_document(*first);
  auto second = vesk_fm::fm_parse_document(written);
  if (!second) finding("the written document does not parse", second.error() + "\n" + written);
  const std::string difference = tree_difference(*first, *second);
  if (!difference.empty()) finding("the written document is another tree", difference + "\n" + written);
  if (vesk_fm::fm_write_document(*second) != written) finding("writing is not stable", written);
  return 0;
}
