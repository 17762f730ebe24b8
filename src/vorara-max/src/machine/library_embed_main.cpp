// vorara-embed-library OUT LIB_DIR NAME...: writes the embedded library table of the VM as a
// C++ source file. Every module LIB_DIR/NAME.py (in table order; a name without a source is
// not embedded) is carried as its exact source text and as the image it compiles to, so that
// a program does not compile the library again at every start. A module that does not compile
// is carried without an image: its import compiles the source and reports the diagnostics.
// OUT is rewritten only when its text changes. Exit 0, or 2 for usage and file errors.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/library_image.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/program.h"
#include "vorara/diag.h"

namespace {

// A byte string as C++ string literals: printable ASCII as itself, every other byte as a
// three-digit octal escape (never longer, so a digit after it stays a digit).
void write_literal(std::ostream& out, std::string_view bytes) {
  out << '"';
  size_t column = 0;
  for (unsigned char c : bytes) {
    if (column >= 100) {
      out << "\"\n    \"";
      column = 0;
    }
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out << static_cast<char>(c);
      ++column;
    } else {
      const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)),
                             static_cast<char>('0' + ((c >> 3) & 7)),
                             static_cast<char>('0' + (c & 7))};
      out.write(digits, 4);
      column += 4;
    }
  }
  out << '"';
}

bool read_file(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = std::move(text).str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: vorara-embed-library OUT LIB_DIR NAME...\n";
    return 2;
  }
  const std::string out_path = argv[1];
  const std::string lib_dir = argv[2];
  const vorara::CompileProfile& profile = *vorara::find_compile_profile("max");

  std::ostringstream names, arrays, entries;
  size_t embedded = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string name = argv[i];
    names << "    \"" << name << "\",\n";
    const std::string path = lib_dir + "/" + name + ".py";
    if (!std::filesystem::exists(path)) continue;
    std::string source;
    if (!read_file(path, &source)) {
      std::cerr << "vorara-embed-library: cannot read " << path << "\n";
      return 2;
    }
    const size_t index = embedded++;
    arrays << "const char kSource" << index << "[] = ";
    write_literal(arrays, source);
    arrays << ";\n";

    std::vector<uint8_t> compiled;
    // The same compilation an import would make: the file and module names the traceback and
    // __name__ show.
    vorara::CompileResult result = vorara::compile_program(
        source, "<vorara>/" + name + ".py", vorara::PortContract{}, profile, name);
    if (result) {
      vorara_max::LibraryImage image = vorara_max::library_image_of(*result);
      image.source_hash = vorara::source_hash(source);
      compiled = vorara_max::write_library_image(image);
    } else {
      std::cerr << "vorara-embed-library: warning: " << name
                << " does not compile; it is carried as source only\n";
      for (const vorara::CompileDiagnostic& d : result.error())
        std::cerr << vorara::diagnostic_render(d) << "\n";
    }
    arrays << "const unsigned char kCompiled" << index << "[] = ";
    write_literal(arrays, std::string_view(reinterpret_cast<const char*>(compiled.data()),
                                           compiled.size()));
    arrays << ";\n";
    entries << "    {\"" << name << "\", std::string_view(kSource" << index << ", "
            << source.size() << "), std::span<const uint8_t>(kCompiled" << index << ", "
            << compiled.size() << ")},\n";
  }

  std::ostringstream file;
  file << "// Generated from src/vorara-max/lib at build time; do not edit.\n"
          "#include <iterator>\n\n"
          "#include \"vorara-max/machine/library.h\"\n\n"
          "namespace vorara_max {\nnamespace {\n\n"
          "constexpr std::string_view kNames[kLibraryNameCount] = {\n"
       << names.str() << "};\n\n"
       << arrays.str() << "\n";
  if (embedded == 0)
    file << "const EmbeddedSource* const kSources = nullptr;\nconstexpr size_t kSourceCount = 0;\n";
  else
    file << "const EmbeddedSource kSources[] = {\n"
         << entries.str() << "};\nconstexpr size_t kSourceCount = std::size(kSources);\n";
  file << "\n}  // namespace\n\n"
          "std::span<const std::string_view> library_names() { return kNames; }\n\n"
          "std::span<const EmbeddedSource> embedded_library() { return {kSources, kSourceCount}; }\n\n"
          "}  // namespace vorara_max\n";
  const std::string text = std::move(file).str();

  std::string old;
  if (read_file(out_path, &old) && old == text) return 0;
  const std::string tmp = out_path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::cerr << "vorara-embed-library: cannot write " << tmp << "\n";
      return 2;
    }
  }
  if (std::rename(tmp.c_str(), out_path.c_str()) != 0) {
    std::cerr << "vorara-embed-library: cannot write " << out_path << "\n";
    return 2;
  }
  return 0;
}
