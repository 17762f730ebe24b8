// The embedded library: VoraRa sources carried in the program, each with the image the build
// compiled it to, loaded on first import,
// and the machine's import state (the library in use, the registry of loaded library modules
// and the environment variables scripts never see).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorara_max {

struct EmbeddedSource {
  std::string_view name;    // the import name, such as "collections.abc"
  std::string_view source;  // VoraRa source text
  // The source compiled at build time (the loader's share of the compile result, checked on
  // load like any image); empty when there is none, and the source is compiled on import.
  std::span<const uint8_t> compiled = {};
};

// The 71 library module names in table order.
inline constexpr size_t kLibraryNameCount = 71;
std::span<const std::string_view> library_names();

// The library built into this program: the entries of library_names() whose source exists,
// in table order.
std::span<const EmbeddedSource> embedded_library();

// Where a library function's code came from, for the traceback of an error raised in it.
struct LibraryFunctionLines {
  std::string name;
  uint32_t first_line = 0;
  std::vector<std::pair<uint64_t, uint32_t>> lines;  // (pc, source line), by pc
};

struct LoadedLibraryModule {
  std::string name;
  uint16_t module = 0;  // code object index
  std::vector<LibraryFunctionLines> functions;  // by function index
};

// The file, line and function of an instruction of a loaded library module.
struct LibrarySourceLine {
  std::string file;  // "<vorara>/NAME.py", the name its compilation was given
  uint32_t line = 0;
  std::string function;
};

struct ImportState {
  // The library imports search; tests and hosts may give their own (it must outlive the
  // machine).
  std::span<const EmbeddedSource> library = embedded_library();
  // Library modules loaded so far, searched linearly; a module whose body failed leaves it.
  std::vector<LoadedLibraryModule> registry;
  // Environment variables os.environ and os.getenv never show, whatever the case of the name,
  // besides the runtime's own secrets (vesk-pal/secrets.h: the device service, the AI keys).
  // A host adds the variables its project names for its keys.
  std::vector<std::string> secret_variables{"TOLVA_AI_KEY"};
};

}  // namespace vorara_max
