// The Studio library an executable may carry at its end: the 52-byte "TOLVASTD" trailer, the
// payload (stored, raw DEFLATE, or zstd against the executable's own leading bytes), its
// SHA-256, and the per-user cache from which later starts load it without decompressing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"

namespace tolva_runtime {

inline constexpr size_t kStudioTrailerSize = 52;
inline constexpr uint64_t kStudioMaxBytes = 134217728;  // 128 MiB, payload and library
inline constexpr std::string_view kStudioMagic = "TOLVASTD";

using Sha256 = std::array<uint8_t, 32>;

struct StudioImage {
  uint32_t version = 0;         // 1 stored, 2 DEFLATE, 3 zstd
  uint64_t payload_offset = 0;  // the runtime length: the executable's bytes ahead of the payload
  uint64_t payload_len = 0;
  Sha256 digest{};
};

struct StudioImageAbsent {};
struct StudioImageError {
  std::string message;
};
using StudioImageLookup = std::variant<StudioImageAbsent, StudioImageError, StudioImage>;

// An owned file descriptor; -1 when empty.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// The running executable opened for reading.
vesk_pal::Result<UniqueFd> open_own_executable();

// The trailer lookup of the running executable, or of the file at `path`.
StudioImageLookup find_studio_image();
StudioImageLookup find_studio_image(const std::filesystem::path& path);

vesk_pal::Result<Sha256> sha256_digest(std::span<const uint8_t> bytes);

// Why a cached file was refused: its contents differ, it is missing, or it could not be read.
struct CacheFailure {
  enum class Kind { InvalidData, NotFound, Other } kind = Kind::Other;
  std::string message;
};

// Opens `path` read-only under a shared lock, compares it with `expected` and returns the still
// open file.
vesk_pal::Result<UniqueFd, CacheFailure> verify_cached_module(const std::filesystem::path& path,
                                                              std::span<const uint8_t> expected);

struct LoadedStudioModule {
  std::filesystem::path path;
  UniqueFd file;  // the verified file; the library is loaded from this descriptor
};

// The library of `image`, read from `executable` (the running executable when empty), verified
// and cached under the local data folder ("Tolva/StudioModules/<digest>").
vesk_pal::Result<LoadedStudioModule> load_studio_module(const StudioImage& image,
                                                        const std::filesystem::path& executable = {});

// True for the start of a loadable library here: an ELF shared object.
bool is_library_image(std::span<const uint8_t> bytes);

}  // namespace tolva_runtime
