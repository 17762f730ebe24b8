// Helpers of the MCU VM tests: images from assembly text or VoraRa source, a core over its own
// arena, host ports that record their calls, and CPython as the oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vbc_test_util.h"
#include "veskvm-sys/vvm_core.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/profile.h"
#include "vorara/num.h"
#include "vorara/ports.h"

namespace vvm_test {

using namespace veskvm_sys;
using Bytes = std::vector<uint8_t>;

inline constexpr VvmProfile kMini{16, 256, 8};

inline Bytes compile(const std::string& source, const vorara::PortContract& contract = {},
                     const vorara::CompileProfile& profile = vorara::mini_profile()) {
  auto r = vorara::compile_program(source, "t.py", contract, profile);
  if (!r) {
    std::string all;
    for (const auto& d : r.error()) all += d.message + "\n";
    ADD_FAILURE() << "compile: " << all;
    return {};
  }
  return r->image;
}

inline vorara::PortContract contract_fm(const std::string& text) {
  auto c = vorara::parse_port_contract_fm(text);
  if (!c) ADD_FAILURE() << "contract: " << c.error();
  return c ? std::move(*c) : vorara::PortContract{};
}

// One port access as a host callback saw it.
struct Access {
  uint16_t port_id;
  uint8_t op;
  std::vector<uint64_t> args;
};

// A core over its own arena; host ports answer `answer` (or fail with `host_code`) and record
// every access.
struct Vm {
  Bytes image;
  std::vector<uint64_t> arena;
  VvmCore core{};
  std::vector<VvmHostPort> host;
  std::vector<uint16_t> host_ids;
  std::vector<Access> accesses;
  uint64_t answer = 0;
  uint32_t host_code = 0;

  static uint32_t access(void* user, uint8_t op, const uint64_t* args, uint8_t nargs, uint64_t* out) {
    auto* self = static_cast<std::pair<Vm*, uint16_t>*>(user);
    self->first->accesses.push_back(Access{self->second, op, std::vector<uint64_t>(args, args + nargs)});
    *out = self->first->answer;
    return self->first->host_code;
  }
  std::vector<std::unique_ptr<std::pair<Vm*, uint16_t>>> users;

  // Offers a host port with a recording callback (or none).
  void offer(uint16_t id, uint32_t signature, bool callback = true) {
    users.push_back(std::make_unique<std::pair<Vm*, uint16_t>>(this, id));
    host.push_back(VvmHostPort{id, signature, callback ? access : nullptr, users.back().get()});
  }

  int load_bytes(Bytes bytes, VvmProfile profile = kMini) {
    image = std::move(bytes);
    const size_t need = vvm_memory_required(image.data(), image.size(), profile);
    arena.assign(need / 8 + 1, 0);
    return vvm_load(&core, image.data(), image.size(), host.data(), static_cast<uint16_t>(host.size()),
                    arena.data(), arena.size() * 8, profile);
  }
  int load(const std::string& text, VvmProfile profile = kMini) { return load_bytes(vbc_test::write(text), profile); }

  // Loads, starts and runs until nothing is left, a fault or a pause (clock steps of 1 ms).
  int run_all(uint32_t budget = 100000) {
    int s;
    for (int guard = 0; guard < 100000; ++guard) {
      s = vvm_run(&core, budget);
      if (s != vvm_status::kBudget && s != vvm_status::kDelayed) return s;
      if (s == vvm_status::kDelayed) vvm_set_time_ms(&core, core.clock_ms + 1);
    }
    return -1;
  }
  uint64_t global(uint16_t i) {
    uint64_t v = 0;
    vvm_get_global(&core, i, &v);
    return v;
  }
  int32_t global_i32(uint16_t i) { return static_cast<int32_t>(static_cast<uint32_t>(global(i))); }
};

// Lines printed by python3 (CPython 3.11, the oracle) running `script` with `input` on stdin.
inline std::vector<std::string> python_lines(const std::string& script, const std::string& input) {
  char dir[] = "/tmp/vvm-py-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string py = std::string(dir) + "/s.py", in = std::string(dir) + "/in.txt";
  FILE* f = std::fopen(py.c_str(), "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  f = std::fopen(in.c_str(), "w");
  std::fputs(input.c_str(), f);
  std::fclose(f);
  const std::string cmd = "python3 " + py + " < " + in;
  std::vector<std::string> lines;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
      std::string line(buf);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      lines.push_back(line);
    }
    pclose(p);
  }
  std::remove(py.c_str());
  std::remove(in.c_str());
  rmdir(dir);
  return lines;
}

// Slot words of the value types: the compiler's own helpers.
inline uint64_t f64_word(double d) { return vorara::word_of_f64(d); }
inline double word_f64(uint64_t w) { return vorara::f64_of_word(w); }
inline uint64_t f32_word(float f) { return vorara::word_of_f32(f); }
inline uint64_t i32_word(int32_t v) { return vorara::word_of_i32(v); }

}  // namespace vvm_test
