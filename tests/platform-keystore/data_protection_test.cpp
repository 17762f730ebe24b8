// Protecting data under a per-user key file: round trip, confidentiality, wrong key, tampering.
#include "platform-keystore/data_protection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform_keystore::protect_data;
using platform_keystore::unprotect_data;
using testing::HasSubstr;

// Gives each test a new directory of its own, so no key file is left over from another test; the
// key files appear when protect_data first needs them.
class DataProtection : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/tolva-keystore-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string key(const char* name = "user.key") const { return (dir_ / name).string(); }

  fs::path dir_;
};

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST_F(DataProtection, RoundTripsAndHidesThePlainText) {
  const std::string secret = "sk-测试密钥-0123456789abcdef";
  auto sealed = protect_data(key(), bytes(secret));
  ASSERT_TRUE(sealed) << sealed.error();
  // A search that ends at sealed->end() means the plain text appears nowhere in the output.
  EXPECT_EQ(std::search(sealed->begin(), sealed->end(), secret.begin(), secret.end()),
            sealed->end());
  auto again = protect_data(key(), bytes(secret));
  ASSERT_TRUE(again);
  EXPECT_NE(*sealed, *again);  // a fresh nonce each time
  auto plain = unprotect_data(key(), *sealed);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(std::string(plain->begin(), plain->end()), secret);

  // Empty input is valid: it seals and comes back as an empty result, not as an error.
  auto empty = protect_data(key(), {});
  ASSERT_TRUE(empty);
  auto empty_plain = unprotect_data(key(), *empty);
  ASSERT_TRUE(empty_plain);
  EXPECT_TRUE(empty_plain->empty());
}

TEST_F(DataProtection, KeyFileIsPrivateToTheUser) {
  ASSERT_TRUE(protect_data(key(), bytes("x")));
  struct stat st {};
  ASSERT_EQ(stat(key().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);

  // The key file already exists and holds a good key; only its mode changes, so the refusal comes
  // from the read permission for group and others.
  chmod(key().c_str(), 0644);
  auto refused = protect_data(key(), bytes("x"));
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("no one else can read"));
}

TEST_F(DataProtection, DataOfAnotherKeyOrAlteredDataFails) {
  auto sealed = protect_data(key("a.key"), bytes("plant secret"));
  ASSERT_TRUE(sealed);
  // This call creates b.key, so the failure below comes from a different key and not from a
  // missing file.
  ASSERT_TRUE(protect_data(key("b.key"), bytes("other")));
  auto other = unprotect_data(key("b.key"), *sealed);
  ASSERT_FALSE(other);
  EXPECT_THAT(other.error(), HasSubstr("not protected for this user"));

  // One flipped bit is enough to fail, whether near the start, in the middle or in the last byte.
  for (size_t i : {size_t{4}, size_t{6}, sealed->size() / 2, sealed->size() - 1}) {
    std::vector<uint8_t> altered = *sealed;
    altered[i] ^= 0x01;
    EXPECT_FALSE(unprotect_data(key("a.key"), altered)) << "byte " << i;
  }
  EXPECT_THAT(unprotect_data(key("a.key"), bytes("garbage")).error(), HasSubstr("not protected data"));
  // Unprotecting does not create a key file, unlike protecting: a new key could never open
  // existing data.
  EXPECT_THAT(unprotect_data(key("missing.key"), *sealed).error(), HasSubstr("cannot open the key file"));
}

TEST_F(DataProtection, DamagedKeyFileIsReported) {
  {
    // The inner scope closes the stream, so the five bytes are on disk before the key is read; a
    // whole key file has 32.
    std::ofstream f(key(), std::ios::binary);
    f << "short";
  }
  // With the private mode set, the permission check passes and the wrong length is what gets
  // reported.
  chmod(key().c_str(), 0600);
  auto r = protect_data(key(), bytes("x"));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("damaged"));
}

}  // namespace
