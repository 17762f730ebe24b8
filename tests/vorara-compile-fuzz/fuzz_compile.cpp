// libFuzzer target: a source text compiled whole (parse, analysis, lowering, emission, image
// write, read-back and verification) under one of the three profiles, chosen by the first byte.
// A compile may fail with diagnostics, never crash, hang or report a fault of its own: a
// VP_INTERNAL_ diagnostic (the verifier refusing the compiler's own image among them) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vorara/compiler/pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const vorara::PortContract contract;
  const vorara::CompileProfile* profiles[] = {&vorara::tiny_profile(), &vorara::mini_profile(),
                                              &vorara::max_profile()};
  const vorara::CompileProfile& profile = *profiles[data[0] % 3];
  const std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
  auto result = vorara::compile_program(source, "fuzz.py", contract, profile);
  for (const auto& d : result ? result->warnings : result.error()) {
    if (std::string_view(d.code).starts_with("VP_INTERNAL_")) {
      std::fprintf(stderr, "%s\n", vorara::diagnostic_render(d).c_str());
      std::abort();
    }
  }
  return 0;
}
