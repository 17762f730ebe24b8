// Finding, recovering, verifying and caching the Studio library carried by the executable.
#include "studio_image.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform-stdio/executable.h"

namespace tolva_runtime {

namespace fs = std::filesystem;

namespace {

// Finds a library packed at the end of an executable, unpacks it and hands it back as an open,
// locked cache file. A lookup reads the trailer into a StudioImage, whose offsets, version and
// digest then drive load_studio_module. That function first tries the cached file by digest. On a
// miss it reads the payload, unpacks it by version, checks the digest, writes a temporary file and
// renames it into place. The digest both names the cache folder and decides whether the unpacked
// bytes are accepted.
constexpr uint64_t kRuntimeMinLen = 2;
constexpr size_t kZstdStep = 262144;
// Starting capacity when a zstd frame does not state its size; the output can still grow past it.
constexpr size_t kZstdDefaultCapacity = 16777216;

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// Builds the value byte by byte, so the pointer needs no alignment and the host byte order does
// not matter: 01 02 00 00 gives 513.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// Reads exactly `len` bytes at `offset`; a short file is an error.
vesk_pal::Result<std::vector<uint8_t>> read_exact(int fd, uint64_t offset, uint64_t len) {
  // The full length is allocated before the first read, so callers bound it first: lookup limits
  // the payload, and verify_cached_module compares sizes before it reads.
  std::vector<uint8_t> out(len);
  uint64_t done = 0;
  while (done < len) {
    // pread may return fewer bytes than asked, hence the loop, and it leaves the descriptor's file
    // position alone.
    const ssize_t n = ::pread(fd, out.data() + done, len - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return vesk_pal::fail(os_error(errno));
    }
    if (n == 0) return vesk_pal::fail(std::string("unexpected end of file"));
    done += uint64_t(n);
  }
  return out;
}

// Asks the open descriptor rather than a path, so the size belongs to the same file the bytes are
// read from.
vesk_pal::Result<uint64_t> file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return vesk_pal::fail(os_error(errno));
  return uint64_t(st.st_size);
}

// Writes two lower-case digits per byte, high half first: 0xAF becomes "af", and a 32-byte digest
// becomes the 64-character cache folder name.
std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

vesk_pal::Result<UniqueFd> open_read(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return vesk_pal::fail("opening " + path.string() + ": " + os_error(errno));
  return UniqueFd(fd);
}

// Works back from the end of the file. In a file of 1000 bytes with a 300-byte payload, the
// trailer starts at 948 and the payload at 648. Within the trailer the magic is at 0, the version
// at 8, the payload length at 12 and the digest at 20, which ends at 52.
StudioImageLookup lookup(int fd) {
  auto failed = [](std::string text) { return StudioImageError{"reading Studio image: " + text}; };
  auto size = file_size(fd);
  if (!size) return failed(size.error());
  // A file too short for a trailer, or without the magic, simply carries no library. Once the
  // magic matches, a bad field is an error instead.
  if (*size < kStudioTrailerSize) return StudioImageAbsent{};
  auto trailer = read_exact(fd, *size - kStudioTrailerSize, kStudioTrailerSize);
  if (!trailer) return failed(trailer.error());
  const uint8_t* t = trailer->data();
  if (std::memcmp(t, kStudioMagic.data(), kStudioMagic.size()) != 0) return StudioImageAbsent{};
  StudioImage image;
  image.version = le32(t + 8);
  if (image.version < 1 || image.version > 3) return failed("unsupported Studio image version");
  image.payload_len = le64(t + 12);
  // Must come before the subtraction below, which is unsigned and would wrap to a huge offset if
  // the length were too large.
  if (image.payload_len > *size - kStudioTrailerSize) return failed("invalid Studio extension size");
  image.payload_offset = *size - kStudioTrailerSize - image.payload_len;
  if (image.payload_offset < kRuntimeMinLen || image.payload_len < 2 || image.payload_len > kStudioMaxBytes)
    return failed("invalid Studio image size");
  std::memcpy(image.digest.data(), t + 20, 32);
  return image;
}

vesk_pal::Result<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> in) {
  z_stream z{};
  // Negative window bits select raw DEFLATE, with no zlib header or checksum, so damage that still
  // decodes is caught later by the SHA-256 check.
  if (inflateInit2(&z, -15) != Z_OK) return vesk_pal::fail(std::string("inflateInit2 failed"));
  std::vector<uint8_t> out;
  std::vector<uint8_t> chunk(kZstdStep);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = 0;
  size_t offered = 0;
  int status = Z_OK;
  for (;;) {
    if (z.avail_in == 0 && offered < in.size()) {
      // avail_in is narrower than size_t on 64-bit systems, so the input is offered in pieces of
      // at most 1 GiB.
      const size_t n = std::min<size_t>(in.size() - offered, 1u << 30);
      z.next_in = const_cast<Bytef*>(in.data() + offered);
      z.avail_in = uInt(n);
      offered += n;
    }
    z.next_out = chunk.data();
    z.avail_out = uInt(chunk.size());
    status = inflate(&z, Z_NO_FLUSH);
    const size_t produced = chunk.size() - z.avail_out;
    // Checked before the append, so the output never grows past the limit however far the stream
    // would expand.
    if (out.size() + produced > kStudioMaxBytes) {
      inflateEnd(&z);
      return vesk_pal::fail("status output limit of " + std::to_string(kStudioMaxBytes) +
                            " bytes exceeded, partial output " + std::to_string(out.size()) + " bytes");
    }
    out.insert(out.end(), chunk.data(), chunk.data() + produced);
    if (status == Z_STREAM_END) break;
    // Z_BUF_ERROR alone only means no progress was possible with the present buffers. It is final
    // when the input is used up and the call produced nothing, which is how a cut-off stream shows
    // itself.
    const bool stuck = status == Z_BUF_ERROR && produced == 0 && z.avail_in == 0 && offered == in.size();
    if ((status != Z_OK && status != Z_BUF_ERROR) || stuck) {
      std::string text = "status " + std::to_string(stuck ? Z_BUF_ERROR : status);
      if (stuck) text += " (stream ends early)";
      else if (z.msg) text += std::string(" (") + z.msg + ")";
      inflateEnd(&z);
      return vesk_pal::fail(text + ", partial output " + std::to_string(out.size()) + " bytes");
    }
  }
  inflateEnd(&z);
  return out;
}

vesk_pal::Result<std::vector<uint8_t>> zstd_with_prefix(std::span<const uint8_t> in,
                                                        std::span<const uint8_t> prefix) {
  // Frees the context on every return path below.
  struct Ctx {
    ZSTD_DCtx* p = ZSTD_createDCtx();
    ~Ctx() { ZSTD_freeDCtx(p); }
  } ctx;
  if (!ctx.p) return vesk_pal::fail(std::string("zstd decompress: cannot create context"));
  // Allows windows up to 2^28 bytes, 256 MiB. The decoder's default limit is 2^27, and frames
  // needing more would be refused.
  size_t r = ZSTD_DCtx_setParameter(ctx.p, ZSTD_d_windowLogMax, 28);
  if (ZSTD_isError(r)) return vesk_pal::fail(std::string("zstd WindowLogMax: ") + ZSTD_getErrorName(r));
  // The prefix is referenced, not copied, so its buffer must stay alive until decoding ends. It
  // must also hold the same bytes the payload was compressed against.
  r = ZSTD_DCtx_refPrefix(ctx.p, prefix.data(), prefix.size());
  if (ZSTD_isError(r)) return vesk_pal::fail(std::string("zstd ref_prefix: ") + ZSTD_getErrorName(r));
  // The declared size is used just to reserve memory, and is capped for that. The real limit is
  // enforced on the bytes produced in the loop.
  const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
  std::vector<uint8_t> out;
  out.reserve(declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR
                  ? size_t(std::min<unsigned long long>(declared, kStudioMaxBytes))
                  : kZstdDefaultCapacity);
  std::vector<uint8_t> step(kZstdStep);
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  for (;;) {
    ZSTD_outBuffer output{step.data(), step.size(), 0};
    // Returns 0 once a frame is complete and flushed; other non-error values mean more work
    // remains.
    const size_t left = ZSTD_decompressStream(ctx.p, &output, &input);
    if (ZSTD_isError(left)) return vesk_pal::fail(std::string("zstd decompress: ") + ZSTD_getErrorName(left));
    if (out.size() + output.pos > kStudioMaxBytes)
      return vesk_pal::fail(std::string("decompressed Studio extension exceeds size limit"));
    out.insert(out.end(), step.data(), step.data() + output.pos);
    const bool consumed = input.pos == input.size;
    // Both conditions are needed: a finished frame with input left over sends the loop on to
    // decode what follows.
    if (left == 0 && consumed) return out;
    // With the input used up, the decoder may still hold output that did not fit in the step
    // buffer. The stream counts as truncated only when a turn yields nothing more.
    if (consumed && left != 0 && output.pos == 0)
      return vesk_pal::fail(std::string("truncated zstd Studio extension stream"));
  }
}

// Stays in the module's own folder, so the later rename does not cross file systems. Process 4711
// at time 99 gives "TolvaStudioModule.4711.99.tmp", which keeps concurrent writers apart.
fs::path temporary_name(const fs::path& module) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  fs::path tmp = module;
  tmp.replace_extension(std::to_string(::getpid()) + "." + std::to_string(nanos) + ".tmp");
  return tmp;
}

// Creates the folder and its missing parents, each new one private to the user.
vesk_pal::Status create_private_folders(const fs::path& folder) {
  fs::path built;
  for (const auto& part : folder) {
    built /= part;
    // An existing component is accepted and keeps its mode; 0700 applies to the ones made here.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return vesk_pal::fail(os_error(errno));
  }
  // EEXIST is also reported when the name belongs to a plain file, so the final path is checked to
  // be a folder.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return vesk_pal::fail(os_error(errno));
  if (!S_ISDIR(st.st_mode)) return vesk_pal::fail(os_error(ENOTDIR));
  return {};
}

vesk_pal::Status write_cache_file(const fs::path& tmp, std::span<const uint8_t> bytes) {
  // O_EXCL makes an existing name an error instead of writing into a file someone else created.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return vesk_pal::fail("creating " + tmp.string() + ": " + os_error(errno));
  UniqueFd file(fd);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return vesk_pal::fail("writing " + tmp.string() + ": " + os_error(errno));
    }
    done += size_t(n);
  }
  // Forces the contents to disk before the caller renames the file, so the final name is not given
  // to data still waiting to be written. On failure the partial file stays, and the caller unlinks
  // it.
  if (::fsync(fd) != 0) return vesk_pal::fail("flushing " + tmp.string() + ": " + os_error(errno));
  file.reset();
  return {};
}

// The SHA-256 of the first `size` bytes of the file, read through one small buffer and hashed
// as they come: a cached library of 64 MiB is never held whole, so checking it costs no fresh
// memory. None when a read fails or comes short, or the bytes do not begin as a library image.
std::optional<Sha256> library_file_digest(int fd, uint64_t size) {
  constexpr size_t kStep = size_t{1} << 20;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, kStep)));
  uint64_t done = 0;
  while (done < size) {
    const size_t want = size_t(std::min<uint64_t>(size - done, buffer.size()));
    const ssize_t n = ::pread(fd, buffer.data(), want, off_t(done));
    // Tested ahead of the check below, which would otherwise treat an interrupted read as a
    // failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    // Tested on the first read, so a file of another kind is turned away before the rest is read.
    // That read must deliver at least the 18 bytes is_library_image needs.
    if (done == 0 && !is_library_image(std::span<const uint8_t>(buffer.data(), size_t(n)))) return std::nullopt;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n)) != 1) return std::nullopt;
    done += uint64_t(n);
  }
  Sha256 out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size()) return std::nullopt;
  return out;
}

// The quick path: the cached file as it stands, when it is whole and carries the digest.
std::optional<UniqueFd> cached_as_is(const fs::path& module, const Sha256& digest) {
  auto file = open_read(module);
  if (!file || ::flock(file->get(), LOCK_SH) != 0) return std::nullopt;
  auto size = file_size(file->get());
  // Bounds the size before hashing, so an oversized file costs no reading.
  if (!size || *size < 2 || *size > kStudioMaxBytes) return std::nullopt;
  auto sum = library_file_digest(file->get(), *size);
  if (!sum || *sum != digest) return std::nullopt;
  return std::move(*file);
}

// The local data folder the cache lives under; a relative setting refuses the load.
vesk_pal::Result<fs::path> local_data_folder() {
  constexpr const char* kRelative = "LOCALAPPDATA must be an absolute path to load Studio";
  if (const char* v = std::getenv("LOCALAPPDATA")) {
    if (v[0] != '/') return vesk_pal::fail(kRelative);
    return fs::path(v);
  }
  if (const char* v = std::getenv("XDG_DATA_HOME"); v && v[0]) {
    if (v[0] != '/') return vesk_pal::fail(kRelative);
    return fs::path(v);
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home) / ".local/share";
  return vesk_pal::fail(kRelative);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // Without this test, assigning an object to itself would close its own descriptor.
  if (this != &o) {
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

// Sets the field to -1 after closing, so a second call or the destructor does not close a number
// the system may have given out again.
void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool is_library_image(std::span<const uint8_t> bytes) {
  // e_type sits at offset 16, in the byte order EI_DATA names.
  if (bytes.size() < 18 || std::memcmp(bytes.data(), "\x7f" "ELF", 4) != 0) return false;
  // A value of 2 in byte 5 marks big-endian. In a little-endian file the bytes 03 00 at offset 16
  // read as 3.
  const uint16_t type = bytes[5] == 2 ? uint16_t(bytes[16] << 8 | bytes[17]) : uint16_t(bytes[17] << 8 | bytes[16]);
  return type == 3;  // ET_DYN
}

vesk_pal::Result<UniqueFd> open_own_executable() {
  const std::string self = platform_stdio::executable_path();
  // Falls back to ENOENT when errno is zero, so the message does not report success.
  if (self.empty()) return vesk_pal::fail("locating Studio image: " + os_error(errno ? errno : ENOENT));
  return open_read(self);
}

StudioImageLookup find_studio_image() {
  auto file = open_own_executable();
  if (!file) return StudioImageError{file.error()};
  return lookup(file->get());
}

StudioImageLookup find_studio_image(const fs::path& path) {
  auto file = open_read(path);
  if (!file) return StudioImageError{file.error()};
  return lookup(file->get());
}

vesk_pal::Result<Sha256> sha256_digest(std::span<const uint8_t> bytes) {
  Sha256 out{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr) != 1 || len != out.size())
    return vesk_pal::fail(std::string("hashing Studio extension: 0x00000001"));
  return out;
}

// The failure kind steers load_studio_module: NotFound and InvalidData lead to a rewrite, while
// Other ends the first attempt. On success the descriptor comes back with its shared lock held.
vesk_pal::Result<UniqueFd, CacheFailure> verify_cached_module(const fs::path& path,
                                                              std::span<const uint8_t> expected) {
  using Kind = CacheFailure::Kind;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because building the message could change errno.
    const int code = errno;
    return vesk_pal::fail(CacheFailure{code == ENOENT ? Kind::NotFound : Kind::Other, os_error(code)});
  }
  UniqueFd file(fd);
  // Other processes may read the file but a writer that honours the lock waits.
  if (::flock(fd, LOCK_SH) != 0) return vesk_pal::fail(CacheFailure{Kind::Other, os_error(errno)});
  auto size = file_size(fd);
  if (!size) return vesk_pal::fail(CacheFailure{Kind::Other, size.error()});
  // Equal sizes are also what keeps the memcmp below within both buffers.
  if (*size != expected.size())
    return vesk_pal::fail(CacheFailure{Kind::InvalidData, "cached Studio extension size changed"});
  auto bytes = read_exact(fd, 0, *size);
  if (!bytes) return vesk_pal::fail(CacheFailure{Kind::Other, bytes.error()});
  if (std::memcmp(bytes->data(), expected.data(), expected.size()) != 0)
    return vesk_pal::fail(CacheFailure{Kind::InvalidData, "cached Studio extension bytes changed"});
  return file;
}

vesk_pal::Result<LoadedStudioModule> load_studio_module(const StudioImage& image, const fs::path& executable) {
  const fs::path base = VESK_TRY(local_data_folder());
  // Different libraries get different folders through the digest, so executables carrying
  // different ones do not overwrite each other's cache.
  const fs::path folder = base / "Tolva" / "StudioModules" / hex(image.digest);
  if (auto made = create_private_folders(folder); !made)
    return vesk_pal::fail("creating Studio extension cache " + folder.string() + ": " + made.error());
  std::error_code ec;
  // Resolves symbolic links and needs an existing path, so it follows the folder creation.
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return vesk_pal::fail("creating Studio extension cache " + folder.string() + ": " + ec.message());
  const fs::path module = canonical / "TolvaStudioModule.dll";

  if (auto cached = cached_as_is(module, image.digest)) return LoadedStudioModule{module, std::move(*cached)};

  auto exe = executable.empty() ? open_own_executable() : open_read(executable);
  if (!exe) return vesk_pal::fail("reading Studio extension: " + exe.error());
  auto payload = read_exact(exe->get(), image.payload_offset, image.payload_len);
  if (!payload) return vesk_pal::fail("reading Studio extension: " + payload.error());

  std::vector<uint8_t> library;
  if (image.version == 1) {
    library = std::move(*payload);
  } else if (image.version == 2) {
    auto inflated = inflate_raw(*payload);
    if (!inflated) return vesk_pal::fail("decompressing Studio extension: " + inflated.error());
    library = std::move(*inflated);
  } else {
    // Version 3 was compressed against everything ahead of the payload, so the bytes from 0 to
    // payload_offset are read into memory as the dictionary.
    auto prefix = read_exact(exe->get(), 0, image.payload_offset);
    if (!prefix) return vesk_pal::fail("reading Runtime dictionary prefix: " + prefix.error());
    library = VESK_TRY(zstd_with_prefix(*payload, *prefix));
  }
  exe->reset();

  // Applies to all three versions. The digest covers the unpacked library, not the payload as
  // stored.
  if (!is_library_image(library)) return vesk_pal::fail("Studio extension failed integrity verification");
  const Sha256 sum = VESK_TRY(sha256_digest(library));
  if (sum != image.digest) return vesk_pal::fail("Studio extension failed integrity verification");

  auto preparing = [&](const std::string& text) {
    return vesk_pal::fail("preparing Studio extension " + module.string() + ": " + text);
  };
  // Looks at the cache again, now comparing byte for byte, since another process may have put the
  // file there in the meantime.
  auto verified = verify_cached_module(module, library);
  if (verified) return LoadedStudioModule{module, std::move(*verified)};
  if (verified.error().kind == CacheFailure::Kind::Other) return preparing(verified.error().message);

  const fs::path tmp = temporary_name(module);
  // A write or rename error is kept, not returned, because the check after it may still find a
  // correct file placed by another process.
  std::string write_error;
  if (auto written = write_cache_file(tmp, library); !written)
    write_error = written.error();
  else if (::rename(tmp.c_str(), module.c_str()) != 0)
    write_error = "renaming " + tmp.string() + ": " + os_error(errno);
  ::unlink(tmp.c_str());
  verified = verify_cached_module(module, library);
  if (verified) return LoadedStudioModule{module, std::move(*verified)};
  // Prefers the write error, which explains why the file is still missing or wrong.
  return preparing(write_error.empty() ? verified.error().message : write_error);
}

}  // namespace tolva_runtime
