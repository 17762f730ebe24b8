// The Windows resources of a published application: its version block, its manifest, its icon
// and, in the statically linked form, the project bundle, laid out as a compiled resource file
// (.res). A Linux publish carries the same image as a bundle entry or an embedded byte array.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_rust {

inline constexpr std::string_view kDefaultAppName = "TolvaApp";
inline constexpr std::string_view kAppVersion = "1.0.0.0";
// The bundle entry that carries the resource image of a published copy of the runtime.
inline constexpr std::string_view kAppResourceEntry = "__app/app.res";

inline constexpr uint16_t kResIcon = 3;
inline constexpr uint16_t kResRcdata = 10;
inline constexpr uint16_t kResIconGroup = 14;
inline constexpr uint16_t kResVersion = 16;
inline constexpr uint16_t kResManifest = 24;
inline constexpr uint16_t kResBundleName = 101;

struct AppResources {
  std::vector<uint8_t> version_info;  // a VS_VERSION_INFO block
  std::string manifest;               // UTF-8
};

// The first four dot-separated parts whose leading digits form a 16-bit number; a missing major
// is 1, the others 0.
std::array<uint16_t, 4> parse_version_quad(std::string_view text);

// The name trimmed, "TolvaApp" when nothing is left.
std::string app_display_name(std::string_view name);

// The version block and manifest for an application name (trimmed; "TolvaApp" when empty).
AppResources build_app_resources(std::string_view name);
// VS_VERSION_INFO for the name, its description and its executable file name.
std::vector<uint8_t> write_version_resource(std::string_view name, std::string_view description,
                                            std::string_view file_name);
// The manifest's identity name: characters other than ASCII letters, digits, "-", "." and "_"
// become "_", "_" is trimmed from both ends; "Tolva.App" when empty, "Tolva." prefixed when it
// does not start with a letter.
std::string manifest_identity(std::string_view name);
std::string build_app_manifest(std::string_view name);

// The .res image: the null entry, the icon images and their group (when the .ico bytes hold a
// sound directory; images outside the file are skipped), the version block, the manifest and,
// for a non-empty bundle, RCDATA 101. `name` is used as given.
std::vector<uint8_t> build_res_image(std::string_view name, std::optional<std::span<const uint8_t>> icon,
                                     std::span<const uint8_t> bundle);

// The data of the entry with ordinal type and name in a .res image; none when the image holds
// no such entry or is malformed.
std::optional<std::span<const uint8_t>> find_res_entry(std::span<const uint8_t> image, uint16_t type,
                                                       uint16_t name);

}  // namespace vesk_rust
