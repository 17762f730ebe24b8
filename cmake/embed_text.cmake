# Turns one text file into a C++ source holding its bytes, so that texts such as the catalogue,
# the name tables and the shader program travel inside the program.
# Run as: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -DNAMESPACE=... [-DINCLUDES=ON] -P
# With INCLUDES, each `#include "name"` in the text is replaced by the file of that name beside
# the input, so two embedded texts can share one piece.
set(source "${INPUT}")
if(INCLUDES)
  file(READ "${INPUT}" text)
  get_filename_component(dir "${INPUT}" DIRECTORY)
  string(REGEX MATCHALL "#include \"[^\"\n]+\"" lines "${text}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" part_name "${line}")
    file(READ "${dir}/${part_name}" part)
    string(REGEX REPLACE "\n$" "" part "${part}")
    string(REPLACE "${line}" "${part}" text "${text}")
  endforeach()
  set(source "${OUTPUT}.src")
  file(WRITE "${source}" "${text}")
endif()
file(READ "${source}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines of 32 bytes so compilers and diffs stay comfortable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} at build time; edit that file, not this one.\n"
"#include <string_view>\n\n"
"namespace ${NAMESPACE} {\n\n"
"namespace {\n"
"const unsigned char kBytes[] = {\n    ${bytes}0x00};\n"
"}  // namespace\n\n"
"std::string_view ${FUNCTION}() {\n"
"  return std::string_view(reinterpret_cast<const char*>(kBytes), ${size});\n"
"}\n\n"
"}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
if(INCLUDES)
  file(REMOVE "${source}")
endif()
