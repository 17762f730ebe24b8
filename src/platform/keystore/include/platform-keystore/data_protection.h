// Protecting data for the current user: authenticated encryption under a per-user key file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"

namespace platform_keystore {

// Encrypts `plain` under the key in `key_file` (32 random bytes, mode 0600, owned by the user;
// created when missing). The result carries a header, a fresh nonce and an authentication tag.
vesk_pal::Result<std::vector<uint8_t>> protect_data(const std::string& key_file,
                                                    std::span<const uint8_t> plain);

// Decrypts what protect_data made with the same key file. Data protected under another key, or
// altered in any byte, fails with an error text; nothing is returned in part.
vesk_pal::Result<std::vector<uint8_t>> unprotect_data(const std::string& key_file,
                                                      std::span<const uint8_t> sealed);

}  // namespace platform_keystore
