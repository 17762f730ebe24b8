// tolva-bundle: published programs for tests.
//   tolva-bundle make RUNTIME PROJECT OUT [--entry BUNDLE_PATH=FILE[:text|code|binary|template]]...
//     writes RUNTIME (without a bundle of its own) with a bundle of PROJECT, as the publisher
//     gathers it, plus the given entries (binary unless a kind follows), mode 0755.
//   tolva-bundle list EXE
//     one line per entry in index order: KIND PATH LENGTH, " sealed" after a sealed entry; an
//     executable without a bundle prints nothing and exits 1.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "vesk-project/bundle.h"
#include "vesk-project/control_library.h"
#include "vesk-project/project.h"
#include "vesk-project/publish.h"
#include "vesk-runtime/project_files.h"
#include "vesk-runtime/veskrust_host.h"

namespace {

int usage() {
  std::fputs(
      "usage: tolva-bundle make RUNTIME PROJECT OUT [--entry BUNDLE_PATH=FILE[:text|code|binary|template]]...\n"
      "       tolva-bundle list EXE\n",
      stderr);
  return 2;
}

std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<vesk_project::EntryKind> kind_named(std::string_view text) {
  using vesk_project::EntryKind;
  for (EntryKind k : {EntryKind::Text, EntryKind::Code, EntryKind::Binary, EntryKind::Template})
    if (vesk_project::entry_kind_text(k) == text) return k;
  return std::nullopt;
}

int make(const std::vector<std::string>& args) {
  if (args.size() < 5) return usage();
  std::vector<vesk_project::BundleFile> extra;
  for (size_t i = 5; i < args.size(); ++i) {
    if (args[i] != "--entry" || i + 1 >= args.size()) return usage();
    const std::string& spec = args[++i];
    const size_t eq = spec.find('=');
    if (eq == std::string::npos || eq == 0) return usage();
    std::string file = spec.substr(eq + 1);
    auto kind = vesk_project::EntryKind::Binary;
    if (const size_t colon = file.rfind(':'); colon != std::string::npos) {
      if (auto k = kind_named(std::string_view(file).substr(colon + 1))) {
        kind = *k;
        file.resize(colon);
      }
    }
    auto bytes = read_file(file);
    if (!bytes) {
      std::fprintf(stderr, "tolva-bundle: %s: cannot be read\n", file.c_str());
      return 1;
    }
    extra.push_back({spec.substr(0, eq), std::move(*bytes), kind, false});
  }
  // The runtime is copied from its file as the program is written, without its own bundle.
  std::error_code ec;
  vesk_project::RuntimeImageFile image{args[2], std::filesystem::file_size(args[2], ec)};
  if (ec || !std::ifstream(args[2], std::ios::binary)) {
    std::fprintf(stderr, "tolva-bundle: %s: cannot be read\n", args[2].c_str());
    return 1;
  }
  if (auto own = vesk_project::read_bundle_from_file(args[2]); own && own->appended_len <= image.len)
    image.len -= own->appended_len;
  auto project = vesk_project::load_project(args[3]);
  if (!project) {
    std::fprintf(stderr, "tolva-bundle: %s\n", project.error().c_str());
    return 1;
  }
  const bool module_given = std::any_of(extra.begin(), extra.end(), [](const vesk_project::BundleFile& f) {
    return f.path == vesk_runtime::kBundledModuleEntry;
  });
  auto collected =
      vesk_runtime::collect_publish_entries(*project, false, vesk_project::global_control_folder(), module_given);
  if (!collected) {
    std::fprintf(stderr, "tolva-bundle: %s\n", collected.error().c_str());
    return 1;
  }
  auto& files = collected->entries;
  // A given entry replaces the project's entry of the same path.
  for (auto& f : extra) {
    std::erase_if(files, [&](const vesk_project::BundleFile& e) { return e.path == f.path; });
    files.push_back(std::move(f));
  }
  if (auto written = vesk_project::publish_bundle(args[4], image, collected->app_name, std::move(files)); !written) {
    std::fprintf(stderr, "tolva-bundle: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}

int list(const std::vector<std::string>& args) {
  if (args.size() != 3) return usage();
  auto bundle = vesk_project::read_bundle_from_file(args[2]);
  if (!bundle) return 1;
  std::vector<const vesk_project::Entry*> entries;
  for (const auto& [path, entry] : bundle->index) entries.push_back(&entry);
  // The index lists entries in the order their bytes were written.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->offset < b->offset; });
  for (const vesk_project::Entry* e : entries)
    std::printf("%s %s %llu%s\n", std::string(vesk_project::entry_kind_text(e->kind)).c_str(), e->path.c_str(),
                static_cast<unsigned long long>(e->len), e->sealed ? " sealed" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2) return usage();
  if (args[1] == "make") return make(args);
  if (args[1] == "list") return list(args);
  return usage();
}
