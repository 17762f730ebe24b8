# Writes the embedded library table: NAMES (comma-separated, in table order), LIB_DIR with the
# sources NAME.py, OUT the C++ file. Sources become byte arrays, so any text is kept exactly.
string(REPLACE "," ";" names "${NAMES}")
set(arrays "")
set(entries "")
set(name_list "")
set(index 0)
foreach(name IN LISTS names)
  string(APPEND name_list "    \"${name}\",\n")
  set(path "${LIB_DIR}/${name}.py")
  if(EXISTS "${path}")
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND arrays "const char kSource${index}[] = {${bytes}0};\n")
    string(APPEND entries "    {\"${name}\", std::string_view(kSource${index}, ${size})},\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(entries STREQUAL "")
  set(table "const EmbeddedSource* const kSources = nullptr;\nconstexpr size_t kSourceCount = 0;\n")
else()
  set(table "const EmbeddedSource kSources[] = {\n${entries}};\nconstexpr size_t kSourceCount = std::size(kSources);\n")
endif()
file(WRITE "${OUT}.tmp" "// Generated from src/vorara-max/lib at build time; do not edit.
#include <iterator>

#include \"vorara-max/machine/library.h\"

namespace vorara_max {
namespace {

constexpr std::string_view kNames[kLibraryNameCount] = {
${name_list}};

${arrays}
${table}
}  // namespace

std::span<const std::string_view> library_names() { return kNames; }

std::span<const EmbeddedSource> embedded_library() { return {kSources, kSourceCount}; }

}  // namespace vorara_max
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
