// The system-module tests' fixture: a script run on a machine whose "data" mount and host
// folder are a fresh temporary folder, with the script's output and error captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console_host.h"
#include "session.h"
#include "vesk-pal/fs/memory_fs.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara/compiler/profile.h"

namespace sysmods_test {

class CapturingHost : public ConsoleHost {
 public:
  explicit CapturingHost(Session& s) : ConsoleHost(s) {}
  void write_output(const std::string& text) override { output += text; }
  std::string output;
};

class ScriptTest : public ::testing::Test {
 protected:
  ScriptTest() {
    char pattern[] = "/tmp/tolva-sysmods-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directory(dir_ + "/data");
  }
  ~ScriptTest() override { std::filesystem::remove_all(dir_); }

  // Runs `code` with `T` bound to the temporary folder's path; the output, then
  // "Kind: message" of an uncaught exception.
  std::string run(const std::string& code) {
    Session session;
    session.profile = vorara::find_compile_profile("max");
    session.base_dir = '.';
    auto m = std::make_unique<vorara_max::Machine>();
    auto host = std::make_shared<CapturingHost>(session);
    m->host = host;
    m->mounts = std::make_shared<vesk_pal::MountTable>();
    if (auto data = vesk_pal::native_fs_new(dir_ + "/data"))
      m->mounts->insert(vesk_pal::VfsScheme::Data, std::move(*data));
    m->mounts->insert(vesk_pal::VfsScheme::Mem, std::make_unique<vesk_pal::MemoryFs>());
    if (project_is_folder_)
      if (auto project = vesk_pal::native_fs_read_only(dir_)) m->mounts->insert(vesk_pal::VfsScheme::Project, std::move(*project));
    if (working_dir_) m->working_dir = *working_dir_;
    const std::string source = "T = '" + dir_ + "'\n" + code;
    auto loaded = compile_and_load(session, *m, source, "<test>", "__main__");
    if (!loaded) return "compile: " + loaded.error();
    auto ran = vorara_max::run_module(*m, *loaded);
    std::string out = host->output;
    if (!ran) out += ran.error().kind + ": " + ran.error().message;
    return out;
  }

  struct Case {
    const char* code;
    std::string expected;
  };
  void expect_all(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.expected) << c.code;
  }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::optional<std::string> working_dir_;
  // Mounts the temporary folder itself as the read-only project (its "data" stays writable).
  bool project_is_folder_ = false;
};

}  // namespace sysmods_test
