// Reading `ProjectSettings` from the project file's top-level properties. Lenient by design: an
// absent key or an unrecognised value leaves the default; only the icon path and the per-user
// data identifier can fail the load.
#include "vesk-project/settings.h"

#include <charconv>
#include <cmath>

#include "vesk-fm/document.h"
#include "vesk-pal/text.h"

namespace vesk_project {

namespace {

using Props = std::vector<vesk_fm::FmProperty>;

// Blank or whitespace-only text counts as an absent key, so a caller gets either nothing or
// trimmed, non-empty text.
std::optional<std::string> optional_text(const Props& props, std::string_view key) {
  auto text = fm_prop_text(props, key);
  if (!text) return std::nullopt;
  std::string trimmed(vesk_pal::trim_unicode(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Trimmed and lower-cased, for the keyword settings.
std::string keyword(const Props& props, std::string_view key) {
  auto text = fm_prop_text(props, key);
  return text ? vesk_pal::ascii_lower(vesk_pal::trim_unicode(*text)) : std::string();
}

// Each end is stripped on its own, however many quotes it has: `""rust"` gives `rust`, and an
// unpaired quote goes too. The result is a view into the argument, whose storage must outlive it.
std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// The match is exact and the tables are in lower case, so callers lower-case the value first. An
// empty or unknown value gives `Enum{}`, the zero value, which therefore has to be the default of
// each enum used here.
template <class Enum, size_t N>
Enum pick(std::string_view value, const std::pair<std::string_view, Enum> (&table)[N]) {
  for (const auto& [text, e] : table)
    if (value == text) return e;
  return Enum{};
}

// The whole trimmed text must be a number from 8 to 72, both ends included: "+12.5" gives 12.5,
// while "12px", "80" and blank text give nothing.
std::optional<float> font_size(const Props& props) {
  auto text = fm_prop_text(props, "fontSize");
  if (!text) return std::nullopt;
  std::string_view t = vesk_pal::trim_unicode(*text);
  // from_chars takes no "+", the usual notation does.
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  float value = 0;
  // from_chars stops at the first character it cannot use and still reports success, so "12px"
  // would pass as 12 without the comparison of `end`.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  // from_chars also accepts "nan", and NaN would slip through both range comparisons because each
  // is false for it.
  if (!std::isfinite(value) || value < 8.0f || value > 72.0f) return std::nullopt;
  return value;
}

// An absent or blank icon is a success holding no value; only text that is present and malformed
// fails. For example, ".\assets\app.ico" becomes "./assets/app.ico" and then "assets/app.ico".
vesk_pal::Result<std::optional<std::string>> icon_path(const Props& props) {
  auto text = fm_prop_text(props, "icon");
  if (!text) return std::optional<std::string>{};
  std::string icon(vesk_pal::trim_unicode(*text));
  if (icon.empty()) return std::optional<std::string>{};
  // Backslashes are turned first, so the "./" test and the split below see a single kind of
  // separator.
  for (char& c : icon)
    if (c == '\\') c = '/';
  // Only one leading "./" is dropped; "././app.ico" keeps a "." piece and is refused below.
  if (icon.starts_with("./")) icon.erase(0, 2);
  // A colon anywhere refuses the path, which covers drive forms such as "C:/app.ico".
  bool ok = icon.find(':') == std::string::npos;
  // A ".." piece is refused wherever it stands, even where the path would end up back inside the
  // project.
  for (std::string_view piece : vesk_pal::split(icon, '/'))
    if (piece.empty() || piece == "." || piece == "..") ok = false;
  if (!ok) return vesk_pal::fail("Project.icon 要使用工程内的相对路径，例如 assets/app.ico");
  return std::optional<std::string>(std::move(icon));
}

// Unlike the optional texts, this value is not trimmed, and a key present with empty text is an
// error rather than absent.
vesk_pal::Result<std::optional<std::string>> runtime_data_id(const Props& props) {
  auto text = fm_prop_text(props, "runtimeDataId");
  if (!text) return std::optional<std::string>{};
  bool ok = !text->empty() && text->size() <= 64;
  // Bytes are tested as unsigned, and every byte of a multi-byte UTF-8 character is 0x80 or above,
  // so such characters fail.
  for (unsigned char c : *text) {
    const bool ascii_alnum =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!ascii_alnum && c != '_' && c != '-') ok = false;
  }
  if (!ok)
    return vesk_pal::fail("runtimeDataId 必须为 1..64 个 ASCII 字母、数字、下划线或连字符");
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

// The first property with the name decides. If it is a block the result is nothing, even when a
// later duplicate holds text.
std::optional<std::string> fm_prop_text(const Props& properties, std::string_view key) {
  for (const auto& p : properties) {
    if (p.name != key) continue;
    if (p.value.is_block()) return std::nullopt;
    return p.value.text();
  }
  return std::nullopt;
}

// Quotes and letter case are ignored, but spaces are not trimmed here, so a value that still has
// them does not match.
bool python_engine_is_cpython(const Props& properties) {
  auto text = fm_prop_text(properties, "pythonEngine");
  return text && vesk_pal::ascii_lower(strip_quotes(*text)) == "cpython";
}

// Three settings can end the load, in this order: entryForm, icon, runtimeDataId. Other unusable
// values fall back silently.
vesk_pal::Result<ProjectSettings> parse_project_settings(const Props& props) {
  // Several words may share one value: "scada" selects Industrial and "cockpit" selects Cyber.
  static constexpr std::pair<std::string_view, ProjectStyle> kStyles[] = {
      {"dark", ProjectStyle::Dark},         {"macos", ProjectStyle::MacOs},
      {"ios", ProjectStyle::Ios},           {"glass", ProjectStyle::Glass},
      {"cartoon", ProjectStyle::Cartoon},   {"flat", ProjectStyle::Flat},
      {"classic", ProjectStyle::Classic},   {"industrial", ProjectStyle::Industrial},
      {"scada", ProjectStyle::Industrial},  {"contrast", ProjectStyle::Contrast},
      {"cyber", ProjectStyle::Cyber},       {"cockpit", ProjectStyle::Cyber}};
  static constexpr std::pair<std::string_view, ProjectCornerStyle> kCorners[] = {
      {"sharp", ProjectCornerStyle::Sharp}, {"round", ProjectCornerStyle::Round}};
  static constexpr std::pair<std::string_view, ProjectLanguageMode> kLanguages[] = {
      {"rs", ProjectLanguageMode::Rust},      {"rust", ProjectLanguageMode::Rust},
      {"veskrust", ProjectLanguageMode::Rust}, {"mixed", ProjectLanguageMode::Mixed},
      {"hybrid", ProjectLanguageMode::Mixed}};
  static constexpr std::pair<std::string_view, ProjectWindowMode> kWindows[] = {
      {"maximized", ProjectWindowMode::Maximized}, {"fullscreen", ProjectWindowMode::Fullscreen}};
  static constexpr std::pair<std::string_view, ProjectScaleMode> kScales[] = {
      {"fit", ProjectScaleMode::Fit}, {"fill", ProjectScaleMode::Fill}};

  // Read in this fixed order so that the first failure is always the same one.
  ProjectSettings s;
  s.fontSize = font_size(props);
  const std::string single = keyword(props, "singleInstance");
  // Any other word, "on" included, reads as false.
  s.singleInstance = single == "true" || single == "1" || single == "yes";
  s.title = optional_text(props, "title");
  s.version = optional_text(props, "version");
  s.entryForm = fm_prop_text(props, "entryForm").value_or(std::string());
  // The entry form is named, never reached by a path: a path would otherwise match no form and
  // be passed over without a word.
  if (s.entryForm.find_first_of("/\\:") != std::string::npos || s.entryForm == "." || s.entryForm == "..")
    return vesk_pal::fail("Project.entryForm 要写窗体的名字，例如 Main，不能写路径（" + s.entryForm + "）");
  s.designForm = optional_text(props, "designForm");
  s.icon = VESK_TRY(icon_path(props));
  s.style = pick(keyword(props, "style"), kStyles);
  s.accentColor = optional_text(props, "accentColor");
  s.fontFamily = optional_text(props, "fontFamily");
  s.cornerStyle = pick(keyword(props, "cornerStyle"), kCorners);
  s.pythonEngine = python_engine_is_cpython(props);
  s.pythonPath = optional_text(props, "pythonPath");
  {
    // Spaces are trimmed before the quotes, since a space outside a quote would keep it from being
    // stripped.
    auto text = fm_prop_text(props, "languageMode");
    std::string mode =
        text ? vesk_pal::ascii_lower(strip_quotes(vesk_pal::trim_unicode(*text))) : std::string();
    s.languageMode = pick(mode, kLanguages);
  }
  s.windowMode = pick(keyword(props, "windowMode"), kWindows);
  s.scaleMode = pick(keyword(props, "scaleMode"), kScales);
  s.runtimeDataId = VESK_TRY(runtime_data_id(props));
  s.outputName = optional_text(props, "outputName");
  s.author = optional_text(props, "author");
  s.description = optional_text(props, "description");
  return s;
}

}  // namespace vesk_project
