// The settings block of a project file: `ProjectSettings`, its themes and modes, and the lenient
// reading that leaves unknown values at their defaults (only "icon" and "runtimeDataId" fail).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_fm {
struct FmProperty;
}

namespace vesk_project {

// The theme. "scada" is the same style as "industrial", "cockpit" the same as "cyber".
enum class ProjectStyle : uint8_t {
  Default = 0, Dark = 1, MacOs = 2, Ios = 3, Glass = 4, Cartoon = 5, Flat = 6, Classic = 7,
  Industrial = 8, Contrast = 9, Cyber = 10,
};
enum class ProjectCornerStyle : uint8_t { NotSet = 0, Sharp = 1, Round = 2 };
enum class ProjectLanguageMode : uint8_t { NotSet = 0, Rust = 1, Mixed = 2 };
enum class ProjectWindowMode : uint8_t { NotSet = 0, Maximized = 1, Fullscreen = 2 };
enum class ProjectScaleMode : uint8_t { NotSet = 0, Fit = 1, Fill = 2 };

// Field names are the setting keys of the project file.
struct ProjectSettings {
  std::string entryForm;
  std::optional<std::string> title;
  std::optional<std::string> version;
  std::optional<std::string> designForm;
  std::optional<std::string> icon;  // relative path with "/" separators
  ProjectStyle style = ProjectStyle::Default;
  std::optional<std::string> accentColor;
  std::optional<std::string> fontFamily;
  ProjectCornerStyle cornerStyle = ProjectCornerStyle::NotSet;
  std::optional<float> fontSize;  // 8 to 72
  std::optional<std::string> pythonPath;
  bool pythonEngine = false;  // true: "cpython"
  ProjectLanguageMode languageMode = ProjectLanguageMode::NotSet;
  ProjectWindowMode windowMode = ProjectWindowMode::NotSet;
  ProjectScaleMode scaleMode = ProjectScaleMode::NotSet;
  bool singleInstance = false;
  std::optional<std::string> runtimeDataId;  // 1 to 64 of [A-Za-z0-9_-]
  std::optional<std::string> outputName;
  std::optional<std::string> author;
  std::optional<std::string> description;

  bool operator==(const ProjectSettings&) const = default;
};

// The literal text of the first property named exactly `key`; none when there is no such
// property or the first one is a value block.
std::optional<std::string> fm_prop_text(const std::vector<vesk_fm::FmProperty>& properties,
                                        std::string_view key);

// Reads the settings from the project document's top-level properties.
vesk_pal::Result<ProjectSettings> parse_project_settings(
    const std::vector<vesk_fm::FmProperty>& properties);

// True when "pythonEngine", without its surrounding double quotes, is "cpython" in any case.
bool python_engine_is_cpython(const std::vector<vesk_fm::FmProperty>& properties);

}  // namespace vesk_project
