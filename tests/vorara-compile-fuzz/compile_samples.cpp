// Seeds for the compiler fuzzer: the compiler's fixture modules under each profile and the
// smaller stdlib modules under max, each file one profile byte followed by the source text.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxSeed = 16 * 1024;  // keeps each run of the target short

int written = 0;

void write_seed(const fs::path& out, char profile, const fs::path& source) {
  std::ifstream in(source, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::ofstream seed(out / ("seed" + std::to_string(written++)), std::ios::binary);
  seed << profile << text.str();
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
