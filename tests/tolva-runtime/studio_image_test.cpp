// The Studio image: the trailer lookup, recovering the library of each version, its cache and
// the checks that keep a damaged or foreign library from being loaded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "launcher_test_files.h"
#include "studio_image.h"
#include "vesk-pal/text.h"

namespace fs = std::filesystem;
using namespace tolva_runtime;

namespace {

using launcher_test::tmp;
std::vector<uint8_t> read_all(const fs::path& path) { return launcher_test::read_bytes(path); }

void write_all(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> trailer(uint32_t version, uint64_t payload_len, const Sha256& digest) {
  return launcher_test::studio_trailer(version, payload_len, digest);
}

// A file of `size` bytes (sparse beyond what is written) that ends with `tail`.
void sparse_with_tail(const fs::path& path, uint64_t size, std::span<const uint8_t> tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())), ssize_t(tail.size()));
  ::close(fd);
}

std::vector<uint8_t> stub_library() { return read_all(fs::path(TOLVA_TESTS_DIR) / "stub_studio.so"); }

// Runtime bytes that the zstd payload references; any bytes do.
std::vector<uint8_t> runtime_bytes() {
  std::vector<uint8_t> r(8192);
  for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 131 + (i >> 7));
  return r;
}

std::vector<uint8_t> deflate_raw(std::span<const uint8_t> in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<uint8_t> zstd_against(std::span<const uint8_t> in, std::span<const uint8_t> prefix) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_refPrefix(c, prefix.data(), prefix.size());
  std::vector<uint8_t> out(ZSTD_compressBound(in.size()));
  const size_t n = ZSTD_compress2(c, out.data(), out.size(), in.data(), in.size());
  ZSTD_freeCCtx(c);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

struct Built {
  fs::path exe;
  StudioImage image;
};

// An executable of runtime bytes, the payload and the trailer; `digest` defaults to the library's.
Built build_image(const std::string& name, uint32_t version, std::span<const uint8_t> library,
                  std::optional<Sha256> digest = std::nullopt, size_t cut = 0) {
  const auto runtime = runtime_bytes();
  std::vector<uint8_t> payload(library.begin(), library.end());
  if (version == 2) payload = deflate_raw(library);
  if (version == 3) payload = zstd_against(library, runtime);
  payload.resize(payload.size() - cut);
  std::vector<uint8_t> file = runtime;
  file.insert(file.end(), payload.begin(), payload.end());
  const auto t = trailer(version, payload.size(), digest ? *digest : *sha256_digest(library));
  file.insert(file.end(), t.begin(), t.end());
  const fs::path exe = tmp(name);
  write_all(exe, file);
  auto found = find_studio_image(exe);
  EXPECT_TRUE(std::holds_alternative<StudioImage>(found)) << name;
  return {exe, std::holds_alternative<StudioImage>(found) ? std::get<StudioImage>(found) : StudioImage{}};
}

class StudioCache : public testing::Test {
 protected:
  void SetUp() override {
    data_ = tmp("local");
    fs::remove_all(data_);
    fs::create_directories(data_);
    ::setenv("LOCALAPPDATA", data_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("LOCALAPPDATA"); }
  fs::path folder_of(const StudioImage& image) {
    std::string hex;
    char b[3];
    for (uint8_t x : image.digest) {
      std::snprintf(b, sizeof b, "%02x", x);
      hex += b;
    }
    return data_ / "Tolva" / "StudioModules" / hex;
  }
  fs::path data_;
};

}  // namespace

TEST(StudioImageTrailer, LookupTable) {
  const Sha256 zero{};
  constexpr uint64_t kMax = kStudioMaxBytes;
  struct Case {
    const char* name;
    uint64_t runtime_len;  // bytes ahead of the payload
    uint64_t payload_len;  // actual payload bytes
    uint32_t version;
    uint64_t stated_len;   // payload length in the trailer
    const char* error;     // null: found; "" absent
  };
  const Case cases[] = {
      {"payload 2", 10, 2, 1, 2, nullptr},
      {"payload 1", 10, 1, 1, 1, "invalid Studio image size"},
      {"one runtime byte", 1, 2, 1, 2, "invalid Studio image size"},
      {"past the file", 10, 2, 1, 13, "invalid Studio extension size"},
      {"version 0", 10, 2, 0, 2, "unsupported Studio image version"},
      {"version 4", 10, 2, 4, 2, "unsupported Studio image version"},
      {"128 MiB", 10, kMax, 3, kMax, nullptr},
      {"128 MiB + 1", 10, kMax + 1, 2, kMax + 1, "invalid Studio image size"},
  };
  for (const Case& c : cases) {
    const fs::path file = tmp("trailer");
    const auto t = trailer(c.version, c.stated_len, zero);
    sparse_with_tail(file, c.runtime_len + c.payload_len + kStudioTrailerSize, t);
    const StudioImageLookup found = find_studio_image(file);
    if (!c.error) {
      ASSERT_TRUE(std::holds_alternative<StudioImage>(found)) << c.name;
      const auto& image = std::get<StudioImage>(found);
      EXPECT_EQ(image.payload_offset, c.runtime_len) << c.name;
      EXPECT_EQ(image.payload_len, c.payload_len) << c.name;
      EXPECT_EQ(image.version, c.version) << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<StudioImageError>(found)) << c.name;
      EXPECT_EQ(std::get<StudioImageError>(found).message, std::string("reading Studio image: ") + c.error) << c.name;
    }
    fs::remove(file);
  }
}

TEST(StudioImageTrailer, ShortFilesAndOtherMagicHaveNoImage) {
  const fs::path file = tmp("plain");
  write_all(file, std::vector<uint8_t>(51, 'T'));
  EXPECT_TRUE(std::holds_alternative<StudioImageAbsent>(find_studio_image(file)));
  auto t = trailer(1, 2, Sha256{});
  t[7] = 'X';  // "TOLVASTX"
  sparse_with_tail(file, 4096, t);
  EXPECT_TRUE(std::holds_alternative<StudioImageAbsent>(find_studio_image(file)));
  const auto missing = find_studio_image(tmp("nowhere"));
  ASSERT_TRUE(std::holds_alternative<StudioImageError>(missing));
  EXPECT_EQ(std::get<StudioImageError>(missing).message.rfind("opening " + tmp("nowhere").string() + ": ", 0), 0u);
}

TEST(StudioImageDigest, Sha256OfKnownText) {
  const std::string abc = "abc";
  auto d = sha256_digest({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()});
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)[0], 0xba);
  EXPECT_EQ((*d)[31], 0xad);
}

TEST_F(StudioCache, EachVersionExtractsIntoAPrivateDigestFolder) {
  const auto library = stub_library();
  ASSERT_GT(library.size(), 1000u);
  for (uint32_t version : {1u, 2u, 3u}) {
    fs::remove_all(data_ / "Tolva");
    Built b = build_image(vesk_pal::cat("v", version), version, library);
    auto loaded = load_studio_module(b.image, b.exe);
    ASSERT_TRUE(loaded) << version << ": " << loaded.error();
    EXPECT_EQ(loaded->path, fs::canonical(folder_of(b.image)) / "TolvaStudioModule.dll");
    EXPECT_GE(loaded->file.get(), 0);
    EXPECT_EQ(read_all(loaded->path), library) << version;
    for (const fs::path& f : {data_ / "Tolva", data_ / "Tolva" / "StudioModules", folder_of(b.image)})
      EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_all) << f;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_of(b.image))) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
  }
}

TEST_F(StudioCache, QuickPathThenReExtractionOfAChangedFile) {
  const auto library = stub_library();
  Built b = build_image("quick", 2, library);
  ASSERT_TRUE(load_studio_module(b.image, b.exe));
  const fs::path module = folder_of(b.image) / "TolvaStudioModule.dll";

  // With the cache whole, the payload is never read: a damaged payload still loads.
  auto damaged = read_all(b.exe);
  std::memset(damaged.data() + b.image.payload_offset, 0, b.image.payload_len);
  write_all(b.exe, damaged);
  ASSERT_TRUE(load_studio_module(b.image, b.exe));

  // A changed byte in the cache sends the next load to the payload, which is now damaged...
  auto changed = library;
  changed[200] ^= 0x5a;
  fs::remove(module);
  write_all(module, changed);
  auto failed = load_studio_module(b.image, b.exe);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("decompressing Studio extension: ", 0), 0u) << failed.error();

  // ...and with a sound payload the file is written again.
  b = build_image("quick", 2, library);
  auto loaded = load_studio_module(b.image, b.exe);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(read_all(module), library);
}

TEST_F(StudioCache, QuickPathChecksEveryByteOfALargeLibrary) {
  // A library of several read steps: the cache is taken as it stands only while every byte,
  // the last step's too, still hashes to the digest.
  auto library = stub_library();
  library.resize((5u << 20) / 2 + 3, 0x5a);
  Built b = build_image("large", 1, library);
  ASSERT_TRUE(load_studio_module(b.image, b.exe));
  const fs::path module = folder_of(b.image) / "TolvaStudioModule.dll";
  auto damaged = read_all(b.exe);
  std::memset(damaged.data() + b.image.payload_offset, 0, b.image.payload_len);
  write_all(b.exe, damaged);
  ASSERT_TRUE(load_studio_module(b.image, b.exe));
  for (size_t at : {size_t{1} << 20, library.size() - 1}) {
    auto changed = library;
    changed[at] ^= 0x01;
    fs::remove(module);
    write_all(module, changed);
    auto failed = load_studio_module(b.image, b.exe);
    EXPECT_FALSE(failed) << at;
  }
}

TEST_F(StudioCache, RefusedLibrariesAreNeverCached) {
  const auto library = stub_library();
  struct Case {
    const char* name;
    uint32_t version;
    bool wrong_digest;
    size_t cut;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<uint8_t> not_a_library(64, 'M');
  not_a_library[0] = 'M';
  not_a_library[1] = 'Z';
  const Case cases[] = {
      {"wrong digest", 1, true, 0, library, "Studio extension failed integrity verification"},
      {"not a shared object", 1, false, 0, not_a_library, "Studio extension failed integrity verification"},
      {"zstd cut short", 3, false, 40, library, "truncated zstd Studio extension stream"},
  };
  for (const Case& c : cases) {
    fs::remove_all(data_ / "Tolva");
    Sha256 other{};
    other[0] = 1;
    Built b = build_image("refused", c.version, c.bytes, c.wrong_digest ? std::optional(other) : std::nullopt, c.cut);
    auto loaded = load_studio_module(b.image, b.exe);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error(), c.error) << c.name;
    EXPECT_FALSE(fs::exists(folder_of(b.image) / "TolvaStudioModule.dll")) << c.name;
  }
}

TEST_F(StudioCache, RelativeDataFolderRefusesTheLoad) {
  Built b = build_image("relative", 1, stub_library());
  const char* expected = "LOCALAPPDATA must be an absolute path to load Studio";
  ::setenv("LOCALAPPDATA", "rel", 1);
  auto refused = load_studio_module(b.image, b.exe);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), expected);
  ::unsetenv("LOCALAPPDATA");
  ::setenv("XDG_DATA_HOME", "rel/data", 1);
  refused = load_studio_module(b.image, b.exe);
  ::unsetenv("XDG_DATA_HOME");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), expected);
}

TEST_F(StudioCache, VerifyCachedModuleNamesWhatChanged) {
  const fs::path file = tmp("cached.dll");
  const std::vector<uint8_t> expected = {1, 2, 3, 4};
  write_all(file, std::vector<uint8_t>{1, 2, 3});
  auto size = verify_cached_module(file, expected);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().kind, CacheFailure::Kind::InvalidData);
  EXPECT_EQ(size.error().message, "cached Studio extension size changed");
  write_all(file, std::vector<uint8_t>{1, 2, 3, 5});
  auto bytes = verify_cached_module(file, expected);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, "cached Studio extension bytes changed");
  write_all(file, expected);
  EXPECT_TRUE(verify_cached_module(file, expected));
  auto missing = verify_cached_module(tmp("gone.dll"), expected);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CacheFailure::Kind::NotFound);
}
