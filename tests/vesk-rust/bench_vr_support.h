// What the VeskRust benchmarks share: the SDK and the one-form fixture project of the checkout,
// and a scratch folder per process (removed at exit) with the local data folder inside it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vesk-project/project.h"

namespace vr_bench {

inline const std::filesystem::path kSdk = std::filesystem::path(TOLVA_SOURCE_DIR) / "sdk/vesk-rust-sdk";
inline const std::filesystem::path kProject = std::filesystem::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/proj";

inline std::filesystem::path scratch_path() {
  return std::filesystem::temp_directory_path() / ("tolva-bench-vr-" + std::to_string(::getpid()));
}

inline std::filesystem::path scratch() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = scratch_path();
    std::filesystem::create_directories(d);
    ::setenv("LOCALAPPDATA", (d / "appdata").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_path(), ec);
    });
    return d;
  }();
  return dir;
}

inline vesk_project::Project& project() {
  static vesk_project::Project p = [] {
    auto loaded = vesk_project::load_project(kProject);
    if (!loaded) std::abort();
    return *loaded;
  }();
  return p;
}

}  // namespace vr_bench
