// Loading a skills folder into a catalogue, and the catalogue's replace-or-append and find.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "skill-defs/skill_defs.h"
#include "vesk-pal/text.h"

namespace skill_defs {

namespace {

namespace fs = std::filesystem;

enum class SkillFormat { Json = 0, Fm = 1 };  // every json file loads before every fm file

struct SkillFile {
  SkillFormat format;
  fs::path path;
};

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The whole file when it is a regular file holding valid UTF-8. Anything else (a folder, a pipe
// that would block, unreadable bytes) reads as nothing.
std::optional<std::string> read_text_file(const fs::path& path) {
  if (!is_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = std::move(buffer).str();
  if (!vesk_pal::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<SkillFile> skill_file_of(const fs::directory_entry& entry) {
  std::error_code ec;
  if (entry.is_directory(ec)) {
    if (is_file(entry.path() / "skill.fm")) return SkillFile{SkillFormat::Fm, entry.path() / "skill.fm"};
    if (is_file(entry.path() / "skill.json"))
      return SkillFile{SkillFormat::Json, entry.path() / "skill.json"};
    return std::nullopt;
  }
  const std::string ext = entry.path().extension().string();
  if (ext.size() < 2) return std::nullopt;  // none, or a bare "."
  const std::string_view name = std::string_view(ext).substr(1);
  if (vesk_pal::ascii_iequals(name, "fm")) return SkillFile{SkillFormat::Fm, entry.path()};
  if (vesk_pal::ascii_iequals(name, "json")) return SkillFile{SkillFormat::Json, entry.path()};
  return std::nullopt;
}

// Paths compared component by component, each component by its bytes.
bool path_less(const fs::path& a, const fs::path& b) {
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    const int c = std::string_view(ia->native()).compare(ib->native());
    if (c != 0) return c < 0;
  }
  return ia == a.end() && ib != b.end();
}

}  // namespace

void load_skill(SkillCatalogue& catalogue, const fs::path& dir) {
  std::vector<SkillFile> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (auto file = skill_file_of(*it)) files.push_back(std::move(*file));
  }
  std::sort(files.begin(), files.end(), [](const SkillFile& a, const SkillFile& b) {
    if (a.format != b.format) return a.format < b.format;
    return path_less(a.path, b.path);
  });

  for (const SkillFile& file : files) {
    auto text = read_text_file(file.path);
    if (!text) continue;
    auto skill = file.format == SkillFormat::Fm ? parse_skill_fm(*text) : parse_skill_json(*text);
    if (!skill) continue;
    // The SKILL.md beside the definition is its last rule.
    if (auto notes = read_text_file(file.path.parent_path() / "SKILL.md")) {
      const std::string_view trimmed = vesk_pal::trim_unicode(*notes);
      if (!trimmed.empty()) skill->rules.emplace_back(trimmed);
    }
    skill->source = SkillSource{SkillSource::Kind::Project, file.path.string()};
    skill_catalogue_upsert(catalogue, std::move(*skill));
  }
}

void skill_catalogue_upsert(SkillCatalogue& catalogue, SkillDef skill) {
  for (SkillDef& entry : catalogue) {
    if (entry.id == skill.id) {
      entry = std::move(skill);
      return;
    }
  }
  catalogue.push_back(std::move(skill));
}

const SkillDef* skill_catalogue_find(const SkillCatalogue& catalogue, std::string_view id) {
  for (const SkillDef& entry : catalogue)
    if (entry.id == id) return &entry;
  return nullptr;
}

}  // namespace skill_defs
