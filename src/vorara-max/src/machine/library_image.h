// A library module compiled ahead of time: what the loader needs of a compile result (the VBC
// image, the global names, the functions' parameters and defaults, the line tables), written
// as one byte string that the build embeds beside the module's source. It uses the compiler
// and the standard library only, so the build tool that writes the strings links the compiler
// alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorara-max/machine/library.h"

namespace vorara {
struct CompiledProgram;
}

namespace vorara_max {

// A parameter default the loader can take without running code: a literal, or the hidden
// global the module body stores a computed default in ("late").
struct LibraryDefault {
  enum class Kind : uint8_t { None = 0, Bool = 1, Int = 2, Float = 3, Str = 4, Late = 5 };
  Kind kind = Kind::None;
  bool flag = false;
  int64_t integer = 0;
  double number = 0;
  std::string text;  // Str: the text; Late: the hidden global's name
};

struct LibraryFunction {
  std::string name;
  uint16_t function = 0;
  std::vector<std::string> params;  // starred names with their stars, "*" and "/" markers
  std::vector<std::optional<LibraryDefault>> defaults;  // one per entry of params
};

struct LibraryImage {
  uint32_t source_hash = 0;  // vorara::source_hash of the source it was compiled from
  std::vector<uint8_t> image;
  std::vector<std::string> global_names;
  std::vector<LibraryFunction> functions;
  std::vector<LibraryFunctionLines> lines;  // by function index, pcs ascending
};

// The functions of a compile result with their parameters and defaults; the table starts with
// function 1 (function 0 is the module body).
std::vector<LibraryFunction> library_functions(const vorara::CompiledProgram& program);
// Per function, its name, first line and (pc, line) pairs sorted by pc.
std::vector<LibraryFunctionLines> library_lines(const vorara::CompiledProgram& program);
// Everything but the source hash, which the caller sets from the text it compiled.
LibraryImage library_image_of(const vorara::CompiledProgram& program);

std::vector<uint8_t> write_library_image(const LibraryImage& image);
// Absent when the bytes are not a whole image of this format (wrong tag or version, cut
// short, trailing bytes).
std::optional<LibraryImage> read_library_image(std::span<const uint8_t> bytes);

}  // namespace vorara_max
