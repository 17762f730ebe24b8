// The three compile profiles as immutable statics.
#include "vorara/compiler/profile.h"

namespace vorara {

namespace {
// Serves each profile as one shared constant, so the references and pointers handed out stay valid
// for the whole run and callers may keep them; find_compile_profile matches names exactly, case
// included, and returns null for others.
constexpr CompileProfile kTiny{"tiny", 0x81, 8, 64, false};
constexpr CompileProfile kMini{"mini", 0x83, 16, 256, true};
constexpr CompileProfile kMax{"max", 0x1123, 64, 4096, true};
}  // namespace

const CompileProfile& tiny_profile() { return kTiny; }
const CompileProfile& mini_profile() { return kMini; }
const CompileProfile& max_profile() { return kMax; }

const CompileProfile* find_compile_profile(std::string_view name) {
  if (name.size() == 4) {
    if (name == "tiny") return &kTiny;
    if (name == "mini") return &kMini;
  } else if (name.size() == 3 && name == "max") {
    return &kMax;
  }
  return nullptr;
}

}  // namespace vorara
