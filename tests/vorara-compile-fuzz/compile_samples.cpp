// Seeds for the compiler fuzzer: the compiler's fixture modules under each profile and the
// smaller stdlib modules under max, each seed one profile byte followed by a source text (a
// module cut into pieces of whole top-level statements).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vorara-parser/parser.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxSeed = 16 * 1024;  // the larger stdlib modules add little of their own
constexpr size_t kPieceBytes = 1024;

int written = 0;

void write_text(const fs::path& out, char profile, std::string_view text) {
  std::ofstream seed(out / ("seed" + std::to_string(written++)), std::ios::binary);
  seed << profile << text;
}

// The pieces of a module that parses, each a run of whole top-level statements (a piece ends at
// the end of the line a statement ends on, so decorators and comments stay with what follows
// them) of about kPieceBytes at most; one statement longer than that is a piece of its own. A
// module that does not parse is one piece, as it stands.
std::vector<std::string_view> module_pieces(std::string_view text) {
  const vorara_parser::ParsedModule parsed = vorara_parser::parse_module(text);
  if (!parsed.errors.empty() || text.size() <= kPieceBytes) return {text};
  std::vector<std::string_view> pieces;
  size_t start = 0;
  const auto& statements = parsed.statements;
  for (size_t i = 0; i < statements.size(); ++i) {
    size_t end = text.find('\n', statements[i].span.end);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const bool last = i + 1 == statements.size();
    // Statements that share a line ("a = 1; b = 2") stay in one piece.
    if (!last && statements[i + 1].span.start < end) continue;
    const size_t next_end = last ? text.size() : statements[i + 1].span.end;
    if (last || next_end - start > kPieceBytes) {
      const size_t cut = last ? text.size() : end;
      pieces.push_back(text.substr(start, cut - start));
      start = cut;
    }
  }
  if (pieces.empty()) pieces.push_back(text);
  return pieces;
}

// A source file as seeds: under each profile, each of its pieces. Small inputs keep each run of
// the target short; the pieces together hold every statement the file has.
void write_seed(const fs::path& out, char profile, const fs::path& source) {
  std::ifstream in(source, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string whole = text.str();
  for (std::string_view piece : module_pieces(whole)) write_text(out, profile, piece);
}

void add_tree(const fs::path& out, const fs::path& root, std::string_view profiles) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (it->is_directory(ec) && (p.filename() == "site-packages" || p.filename() == "__pycache__")) {
      it.disable_recursion_pending();
      continue;
    }
    if (p.extension() != ".py" || !it->is_regular_file(ec) || it->file_size(ec) > kMaxSeed) continue;
    for (char profile : profiles) write_seed(out, profile, p);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorara_compile_samples CORPUS_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  add_tree(out, fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/vorara", std::string_view("\0\1\2", 3));
  add_tree(out, fs::path(TOLVA_SOURCE_DIR) / "tests/diff/cases", "\2");
  add_tree(out, PYTHON_STDLIB_DIR, "\2");
  std::printf("%d seeds\n", written);
  return 0;
}
