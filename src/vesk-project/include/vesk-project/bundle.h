// The publish bundle: a JSON index of files, the files' bytes and a 20-byte trailer, as a
// published executable carries it (in its resource, or appended to its end); reading it,
// looking entries up, and writing one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_project {

enum class EntryKind : uint8_t { Text = 0, Code = 1, Binary = 2, Template = 3 };

std::string_view entry_kind_text(EntryKind kind);

// One file of a bundle. `offset` counts from the start of the entry region.
struct Entry {
  std::string path;
  uint64_t offset = 0;
  uint64_t len = 0;
  EntryKind kind = EntryKind::Text;
  bool sealed = false;

  bool operator==(const Entry&) const = default;
};

// A bundle read into memory. Never changed after reading; every lookup copies bytes out.
struct PublishBundle {
  std::string name;
  std::vector<uint8_t> region;
  std::map<std::string, Entry> index;  // by path, byte-wise order
  // Bytes the bundle occupies at the end of the file it was read from (payload + trailer);
  // 0 when it came from a buffer or a resource.
  uint64_t appended_len = 0;
};

// One input item of the writer; `path` is project-relative, backslashes allowed.
struct BundleFile {
  std::string path;
  std::vector<uint8_t> data;
  EntryKind kind = EntryKind::Binary;
  bool sealed = false;
};

inline constexpr std::string_view kBundleMagic = "TOLVAPAK";
inline constexpr uint32_t kBundleVersion = 1;
inline constexpr size_t kBundleTrailerSize = 20;
inline constexpr uint32_t kBundleResourceId = 101;

// Backslashes to "/", then leading "./" removed repeatedly; a leading "/" is kept.
std::string normalize_bundle_path(std::string_view path);

// True for a relative path that cannot leave the folder it is joined to: not empty, no leading
// "/", no ":" (drives, streams, device prefixes), no ".." component, no control characters and
// no component naming a Windows device (CON, NUL, COM1, ...). Bundles whose index holds any
// other path are refused, and the writer refuses such items.
bool is_safe_bundle_path(std::string_view path);

// Parses a buffer that ends with a bundle trailer; anything before the payload is ignored.
std::optional<PublishBundle> read_bundle_from_memory(std::span<const uint8_t> bytes);

// The bundle resource (RCDATA 101) of the running executable, or of an executable file.
std::optional<std::vector<uint8_t>> load_bundle_resource();
std::optional<std::vector<uint8_t>> load_bundle_resource(const std::filesystem::path& module);

// The bundle of an executable file: its resource (its own, when the path names the running
// executable), else the trailer at the end of the file, which sets `appended_len`.
std::optional<PublishBundle> read_bundle_from_file(const std::filesystem::path& path);

// How far from its end a file is searched for the bundle magic when no bundle reads there: a
// trailer cut short, or followed by other bytes, still marks the file as a published program.
inline constexpr size_t kBundleProbeBytes = 64 * 1024;

// As read_bundle_from_file, telling a file without a bundle (none) from one whose bundle cannot
// be read: a file that ends in the bundle trailer, or holds the bundle magic within its last
// kBundleProbeBytes, gives the Chinese reason (cut short, another version, a length past the
// file, a broken index, a refused path) when its bundle does not read.
vesk_pal::Result<std::optional<PublishBundle>> read_bundle_from_file_checked(const std::filesystem::path& path);

// The entry's bytes, unscrambled when sealed; absent for a missing key or a range outside the
// entry region.
std::optional<std::vector<uint8_t>> bundle_read_entry(const PublishBundle& bundle,
                                                      std::string_view path);

std::optional<EntryKind> bundle_entry_kind(const std::map<std::string, Entry>& index,
                                           std::string_view path);

// Advances `it` to the next key forms/N/N.fm and returns it.
std::optional<std::string> next_form_entry_path(std::map<std::string, Entry>::const_iterator& it,
                                                std::map<std::string, Entry>::const_iterator end);

// Scrambles or unscrambles in place with the entry path as key (its own inverse). This keeps a
// casual reader from seeing sealed sources; it is obfuscation, not protection.
void scramble_sealed(std::string_view key, std::span<uint8_t> bytes);

// A control's asset path joined to its folder, or the Chinese reason it is refused (absolute,
// escaping, empty, or leaving the folder through a symbolic link).
vesk_pal::Result<std::filesystem::path> resolve_asset_path(const std::filesystem::path& folder,
                                                           std::string_view asset);

// Assembles a whole bundle (payload and trailer) from the items, in their order. Items under
// AI working-data folders are left out; sealed items are scrambled; an unsafe path fails.
vesk_pal::Result<std::vector<uint8_t>> build_bundle(std::string_view name,
                                                    std::vector<BundleFile> files);

}  // namespace vesk_project
