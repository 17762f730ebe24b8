// AES-256-GCM under a per-user key file. Layout of protected data:
//   "TVDP" | version 1 | 12-byte nonce | ciphertext | 16-byte tag
// The header is authenticated as associated data, so a changed version fails like changed text.
#include "platform-keystore/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "vesk-pal/text.h"

namespace platform_keystore {

namespace {

using vesk_pal::fail;
using vesk_pal::Result;

// Seals and opens small blocks of data with a key kept in a file. protect_data loads the key,
// creating it first if the file is missing, then writes header, nonce, ciphertext and tag into one
// buffer. unprotect_data walks the same layout backwards and hands out the text only after the tag
// has been verified. Both get the key through read_key, which checks the file's owner, mode and
// exact length at every use.
constexpr uint8_t kMagic[4] = {'T', 'V', 'D', 'P'};
constexpr uint8_t kVersion = 1;
// The header takes 5 bytes, so sealing adds 5 + 12 + 16 = 33 bytes to the text.
constexpr size_t kHeaderSize = sizeof kMagic + 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;

// Key bytes that are wiped when they go out of scope.
struct Key {
  std::array<uint8_t, kKeySize> bytes{};
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// The error number is a parameter so that a caller can save errno before close overwrites it.
std::string os_error(const std::string& what, int err) {
  return vesk_pal::cat("data protection: ", what, ": ", std::strerror(err), " (os error ", err, ")");
}

Result<void> read_key(const std::string& path, Key& key) {
  // With O_NOFOLLOW the open fails if the last part of the path is a symbolic link.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(os_error("cannot open the key file " + path, errno));
  struct stat st {};
  // Checking the open descriptor instead of the path means the file examined is the file read,
  // even if the path is replaced meanwhile. Mode 0600 passes below, while 0640 leaves 040 after
  // the mask and is refused.
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return fail(os_error("cannot read the key file " + path, err));
  }
  // A key that others can read protects nothing; such a file is refused rather than used.
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(fd);
    return fail("data protection: the key file " + path +
                " must be a regular file of this user that no one else can read or write");
  }
  size_t got = 0;
  while (got < kKeySize) {
    // A read may return fewer bytes than asked, so the loop collects until 32 are there. End of
    // file or a real error ends it early, and the length check below then reports the file as
    // damaged.
    ssize_t r = read(fd, key.bytes.data() + got, kKeySize - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  uint8_t extra;
  // One more byte is tried, because a longer file would otherwise pass as a key made of its first
  // 32 bytes.
  bool longer = got == kKeySize && read(fd, &extra, 1) > 0;
  close(fd);
  if (got != kKeySize || longer)
    return fail("data protection: the key file " + path + " is damaged (not a 32-byte key)");
  return {};
}

// Writes a fresh key under a temporary name and links it into place, so that two processes
// creating the key at once agree on one of them and no reader sees a half-written file.
Result<void> create_key(const std::string& path) {
  Key key;
  if (RAND_bytes(key.bytes.data(), static_cast<int>(kKeySize)) != 1)
    return fail("data protection: the system random generator failed");
  std::array<uint8_t, 8> tag{};
  RAND_bytes(tag.data(), static_cast<int>(tag.size()));
  std::string temp = path + ".tmp" + std::to_string(getpid());
  // Each byte adds one hex digit from its low four bits, so 0x3F adds "f".
  for (uint8_t b : tag) temp += "0123456789abcdef"[b & 0xF];
  // O_EXCL refuses a name that already exists, and the mode is given at creation so that the file
  // is never open to others, not even briefly.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(os_error("cannot create the key file " + path, errno));
  // The key is flushed to disk before link gives it its final name.
  bool ok = write(fd, key.bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize) &&
            fsync(fd) == 0;
  int err = errno;
  close(fd);
  if (!ok) {
    unlink(temp.c_str());
    return fail(os_error("cannot write the key file " + path, err));
  }
  // Unlike rename, link does not replace an existing file. The process that comes second gets
  // EEXIST, which counts as success here, and its own key is dropped.
  int linked = link(temp.c_str(), path.c_str());
  err = errno;
  unlink(temp.c_str());
  if (linked != 0 && err != EEXIST) return fail(os_error("cannot create the key file " + path, err));
  return {};
}

// The key is read back from the file even right after creating it, since another process may have
// won and its key is the one that counts. Only a missing file leads to creation; other access
// problems are left for read_key to report.
Result<void> load_or_create_key(const std::string& path, Key& key) {
  if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) VESK_TRY(create_key(path));
  return read_key(path, key);
}

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const char* kCipherFailed = "data protection: the cipher failed";

}  // namespace

Result<std::vector<uint8_t>> protect_data(const std::string& key_file,
                                          std::span<const uint8_t> plain) {
  // The cipher calls take lengths as int, so larger input is refused before it is narrowed.
  if (plain.size() > static_cast<size_t>(INT32_MAX) - 64)
    return fail("data protection: the data is too large");
  Key key;
  VESK_TRY(load_or_create_key(key_file, key));
  std::vector<uint8_t> out(kHeaderSize + kNonceSize + plain.size() + kTagSize);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  out[sizeof kMagic] = kVersion;
  uint8_t* nonce = out.data() + kHeaderSize;
  // GCM loses its protection if a nonce is used twice with one key, so each call draws a new one
  // and gives up if it cannot.
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1)
    return fail("data protection: the system random generator failed");
  uint8_t* body = nonce + kNonceSize;
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The order matters: key and nonce, then the header with a null output so that it is
  // authenticated but not encrypted, then the text. The tag can be fetched only after the final
  // call.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, out.data(), static_cast<int>(kHeaderSize)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &len, plain.data(), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          body + plain.size()) != 1)
    return fail(kCipherFailed);
  return out;
}

Result<std::vector<uint8_t>> unprotect_data(const std::string& key_file,
                                            std::span<const uint8_t> sealed) {
  // The length test comes first, so that memcmp and the version byte stay inside the input and the
  // subtraction for body_len cannot wrap. Sealed data of 133 bytes leaves a text of 100.
  if (sealed.size() < kHeaderSize + kNonceSize + kTagSize ||
      std::memcmp(sealed.data(), kMagic, sizeof kMagic) != 0)
    return fail("data protection: the data is not protected data");
  if (sealed[sizeof kMagic] != kVersion)
    return fail("data protection: unknown format version " +
                std::to_string(sealed[sizeof kMagic]));
  Key key;
  // No key is created here, as a new one could not open data sealed earlier; a missing file is an
  // error.
  VESK_TRY(read_key(key_file, key));
  const uint8_t* nonce = sealed.data() + kHeaderSize;
  const uint8_t* body = nonce + kNonceSize;
  size_t body_len = sealed.size() - kHeaderSize - kNonceSize - kTagSize;
  // One spare byte keeps the buffer pointer valid for an empty text.
  std::vector<uint8_t> plain(body_len + 1);
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, sealed.data(), static_cast<int>(kHeaderSize)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &len, body, static_cast<int>(body_len)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          const_cast<uint8_t*>(body + body_len)) != 1)
    return fail(kCipherFailed);
  // The text has already been written to the buffer when the tag is compared here, so a mismatch
  // wipes it before returning.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &len) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail("data protection: the data was not protected for this user, or it was altered "
                "(authentication failed)");
  }
  plain.resize(body_len);
  return plain;
}

}  // namespace platform_keystore
