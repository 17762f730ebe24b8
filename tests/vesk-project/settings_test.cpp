// Project settings: the accepted texts of every keyword setting, the number and identifier
// rules, the two validated settings and their order, and fm_prop_text.
#include <gtest/gtest.h>

#include "vesk-fm/document.h"
#include "vesk-project/settings.h"

using namespace vesk_project;
using vesk_fm::FmProperty;

namespace {

// Properties as the `.fm` reader delivers them: names and literal texts.
std::vector<FmProperty> props(std::vector<std::pair<std::string, std::string>> entries) {
  // Order and duplicates are carried over unchanged. The tests on repeated names depend on this,
  // because the first entry with a name has to stay ahead of the second.
  std::vector<FmProperty> out;
  for (auto& [name, text] : entries) {
    FmProperty p;
    p.name = name;
    p.value.literal.text = text;
    // The kind is Text whatever the text looks like, so "8" or "1e1" reaches the parser as
    // characters and the number rules under test are the parser's own.
    p.value.literal.kind = vesk_fm::FmLiteralKind::Text;
    out.push_back(std::move(p));
  }
  return out;
}

// Uses EXPECT rather than ASSERT because gtest's fatal checks need a function that returns void.
// After a failed parse the caller gets default settings, so its own comparisons still run and show
// which setting was expected. The streamed error is evaluated only when the expectation fails.
ProjectSettings settings_of(std::vector<std::pair<std::string, std::string>> entries) {
  auto r = parse_project_settings(props(std::move(entries)));
  EXPECT_TRUE(r) << r.error();
  return r ? *r : ProjectSettings{};
}

// Both messages are compared character for character below, so a change of wording in the parser
// has to be repeated here.
constexpr const char* kIconError = "Project.icon 要使用工程内的相对路径，例如 assets/app.ico";
constexpr const char* kDataIdError =
    "runtimeDataId 必须为 1..64 个 ASCII 字母、数字、下划线或连字符";

}  // namespace

TEST(project_settings, DefaultsWhenNothingIsSet) {
  EXPECT_EQ(settings_of({}), ProjectSettings{});
  // Neither an unknown name nor formatVersion is an error, and neither leaves a trace in the
  // settings.
  EXPECT_EQ(settings_of({{"unknownKey", "x"}, {"formatVersion", "5"}}), ProjectSettings{});
}

TEST(project_settings, Styles) {
  // Surrounding blanks, including the ideographic space, and letter case do not matter, but the
  // whole word must match: "darkmode" falls back to Default instead of being read as "dark".
  // "SCADA" and "cockpit" are second names for Industrial and Cyber.
  const std::vector<std::pair<std::string, ProjectStyle>> cases = {
      {"Dark", ProjectStyle::Dark},          {" dark\t", ProjectStyle::Dark},
      {"　DARK　", ProjectStyle::Dark},      {"darkmode", ProjectStyle::Default},
      {"macos", ProjectStyle::MacOs},        {"ios", ProjectStyle::Ios},
      {"glass", ProjectStyle::Glass},        {"cartoon", ProjectStyle::Cartoon},
      {"flat", ProjectStyle::Flat},          {"classic", ProjectStyle::Classic},
      {"industrial", ProjectStyle::Industrial}, {"SCADA", ProjectStyle::Industrial},
      {"contrast", ProjectStyle::Contrast},  {"cyber", ProjectStyle::Cyber},
      {"cockpit", ProjectStyle::Cyber},      {"", ProjectStyle::Default},
  };
  for (const auto& [text, style] : cases)
    EXPECT_EQ(settings_of({{"style", text}}).style, style) << text;
  // Pins the number behind the last style tested here. An enumerator inserted ahead of Cyber would
  // shift the implicit values and be caught by this check.
  EXPECT_EQ(static_cast<int>(ProjectStyle::Cyber), 10);
}

TEST(project_settings, KeywordModes) {
  // For languageMode the blanks around the quotes go first, then the quotes, then case: `
  // "VeskRust" ` ends up as the keyword for Rust.
  auto s = settings_of({{"cornerStyle", "Sharp"}, {"windowMode", " maximized "},
                        {"scaleMode", "FILL"}, {"languageMode", " \"VeskRust\" "}});
  EXPECT_EQ(s.cornerStyle, ProjectCornerStyle::Sharp);
  EXPECT_EQ(s.windowMode, ProjectWindowMode::Maximized);
  EXPECT_EQ(s.scaleMode, ProjectScaleMode::Fill);
  EXPECT_EQ(s.languageMode, ProjectLanguageMode::Rust);
  EXPECT_EQ(settings_of({{"languageMode", "hybrid"}}).languageMode, ProjectLanguageMode::Mixed);
  EXPECT_EQ(settings_of({{"languageMode", "rs"}}).languageMode, ProjectLanguageMode::Rust);
  // An unrecognised word is not an error: it leaves the mode at NotSet, as if the setting had not
  // been written. "zh" and "rounded" both end this way.
  EXPECT_EQ(settings_of({{"languageMode", "zh"}}).languageMode, ProjectLanguageMode::NotSet);
  EXPECT_EQ(settings_of({{"cornerStyle", "rounded"}}).cornerStyle, ProjectCornerStyle::NotSet);
  EXPECT_EQ(settings_of({{"windowMode", "fullscreen"}}).windowMode, ProjectWindowMode::Fullscreen);
}

TEST(project_settings, PythonEngineAndSingleInstance) {
  // Quotes are stripped even when they do not pair up, as in `""CPYTHON"`, but blanks are not
  // trimmed. " cpython" therefore counts as another engine, inside the quotes as well as without
  // them.
  const std::vector<std::pair<std::string, bool>> engines = {
      {"cpython", true}, {"CPython", true}, {"\"cpython\"", true}, {"\"\"CPYTHON\"", true},
      {" cpython", false}, {"\" cpython\"", false}, {"vm", false}};
  for (const auto& [text, expected] : engines) {
    EXPECT_EQ(settings_of({{"pythonEngine", text}}).pythonEngine, expected) << text;
    // The standalone query has to agree with the full parse on each text, or two callers could
    // choose different engines for one project.
    EXPECT_EQ(python_engine_is_cpython(props({{"pythonEngine", text}})), expected) << text;
  }
  // Unlike the engine name, this text is trimmed, so " 1 " is true. "on" is not among the accepted
  // words and reads as false.
  const std::vector<std::pair<std::string, bool>> singles = {
      {"YES", true}, {"true", true}, {" 1 ", true}, {"on", false}, {"false", false}};
  for (const auto& [text, expected] : singles)
    EXPECT_EQ(settings_of({{"singleInstance", text}}).singleInstance, expected) << text;
  EXPECT_FALSE(settings_of({}).singleInstance);
}

TEST(project_settings, FontSize) {
  // The range is 8 to 72 with both ends included, and a text outside the rules leaves the size
  // unset instead of failing the parse. The whole text must be a decimal number: "12px" is refused
  // for its tail, and "0x10" is refused although 16 would lie within the range.
  const std::vector<std::pair<std::string, std::optional<float>>> cases = {
      {"8", 8.0f},        {"72", 72.0f},     {" 14.5 ", 14.5f}, {"1e1", 10.0f},
      {"+12", 12.0f},     {"7.99", {}},      {"72.5", {}},      {"abc", {}},
      {"inf", {}},        {"nan", {}},       {"12px", {}},      {"", {}},
      {"0x10", {}},       {"-12", {}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(settings_of({{"fontSize", text}}).fontSize, expected) << text;
}

TEST(project_settings, OptionalTextsAreTrimmedAndEntryFormIsNot) {
  auto s = settings_of({{"title", "  泵站  "}, {"author", "   "}, {"entryForm", " Main "},
                        {"title", "second"}, {"description", "\u3000说明\u3000"}});
  EXPECT_EQ(s.title, "泵站");  // the first occurrence wins
  // A text of nothing but blanks becomes "not set" rather than an empty string.
  EXPECT_EQ(s.author, std::nullopt);
  EXPECT_EQ(s.entryForm, " Main ");
  EXPECT_EQ(s.description, "说明");
}

TEST(project_settings, Icon) {
  // Backslashes become slashes and one leading "./" is dropped. A blank text means no icon and is
  // no error.
  const std::vector<std::pair<std::string, std::optional<std::string>>> good = {
      {"assets\\app.ico", "assets/app.ico"},
      {"./assets/app.ico", "assets/app.ico"},
      {"  app.ico ", "app.ico"},
      {"   ", std::nullopt},
  };
  for (const auto& [text, expected] : good)
    EXPECT_EQ(settings_of({{"icon", text}}).icon, expected) << text;
  // A single leading "./" is removed, so "././a.ico" still has a "." segment and is refused. "a/"
  // and "a//b.ico" fail on an empty segment, and the backslash form of ".." is refused just like
  // the slash form.
  for (std::string bad : {"././a.ico", "C:/x.ico", "/x.ico", "a//b.ico", "a/./b.ico", "a/",
                          "../x.ico", "assets\\..\\x.ico"}) {
    auto r = parse_project_settings(props({{"icon", bad}}));
    // ASSERT ends the test if a bad path is accepted, so error() below is read from a failed
    // result and not from a value.
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), kIconError);
  }
}

TEST(project_settings, RuntimeDataId) {
  EXPECT_EQ(settings_of({{"runtimeDataId", "my-app_1"}}).runtimeDataId, "my-app_1");
  EXPECT_EQ(settings_of({{"runtimeDataId", std::string(64, 'a')}}).runtimeDataId,
            std::string(64, 'a'));
  // Nothing is trimmed here, so " id" fails on its blank, and an empty text is an error where a
  // blank icon is not. "泵站" is 6 bytes long, well within the limit, and fails because it is not
  // ASCII. 65 letters is one more than the longest accepted id above.
  for (std::string bad : {std::string(), std::string(65, 'a'), std::string("my app"),
                          std::string("my.app"), std::string("泵站"), std::string(" id")}) {
    auto r = parse_project_settings(props({{"runtimeDataId", bad}}));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), kDataIdError);
  }
  // The icon is read first, so it is the one reported.
  auto both = parse_project_settings(props({{"runtimeDataId", "a b"}, {"icon", "../x"}}));
  ASSERT_FALSE(both);
  // The bad data id stands first in the list, so the reported error follows the parser's order of
  // checks and not the order of the entries.
  EXPECT_EQ(both.error(), kIconError);
}

TEST(project_settings, FmPropTextTakesTheFirstAndSkipsValueBlocks) {
  auto list = props({{"a", "one"}, {"a", "two"}});
  EXPECT_EQ(fm_prop_text(list, "a"), "one");
  // Names are matched with their case, unlike many of the keyword values.
  EXPECT_EQ(fm_prop_text(list, "A"), std::nullopt);
  list.front().value.block = true;
  // The second "a" still holds "two", yet the answer is empty: the lookup settles on the first
  // entry of that name and does not go on to a later one when that entry is a block.
  EXPECT_EQ(fm_prop_text(list, "a"), std::nullopt);
  EXPECT_EQ(settings_of({}).title, std::nullopt);
}
