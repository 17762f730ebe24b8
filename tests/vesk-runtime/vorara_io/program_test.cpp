// The board program build: mcu.bind and the wiring hash, the build's refusals, simulate mode
// leaving mcu.bind unread, and which programs the in-process public program serves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>

#include "vesk-runtime/vorara_io.h"

namespace {

namespace fs = std::filesystem;
using vesk_runtime::BoardBinding;
using vesk_runtime::BoardConfig;
using vesk_runtime::ProjectFiles;

// Small projects written to temporary folders, and the blink and counter fixture boards, are
// turned into ProjectFiles by make_project_files, built, and compared with an expected result or a
// full error text. The parts build on each other: the bindings parsed from mcu.bind give the
// wiring hash, the build puts bindings and compiled image into a BoardProgram, and
// check_board_program holds that against what a board reports in its HelloInfo. Most refusals are
// compared word for word, so changing a message in the runtime means changing it here.
const std::string kFixtures = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/boards";

// Each character of ports becomes one Event port, with ids counted from 1 in string order: "abl"
// gives a=1, b=2, l=3.
vorara::PortContract contract_of(const char* ports) {
  std::string text = "Ports:\n    version = 0\n";
  uint16_t id = 1;
  for (const char* p = ports; *p; ++p)
    text += std::string("    Event ") + *p + ":\n        id = " + std::to_string(id++) + "\n";
  auto c = vorara::parse_port_contract_fm(text);
  EXPECT_TRUE(c) << c.error();
  return *c;
}

// A fresh folder with these files.
std::string folder(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
  // The name picks the folder, and an existing one is wiped first so that files of an earlier run
  // can't leak in. Two calls with the same name would therefore delete each other's files.
  const fs::path dir = fs::path(::testing::TempDir()) / ("vorara_io_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The stream is a temporary, closed at the end of each pass, so the text is on disk before a
  // build reads it.
  for (const auto& [file, text] : files) std::ofstream(dir / file, std::ios::binary) << text;
  return dir.string();
}

TEST(BoardBindings, ParseAndWiring) {
  const auto contract = contract_of("abl");
  auto r = vesk_runtime::parse_board_bindings("l: gpio.PA5   # the LED\n\n  # only a comment\nb : 2\r\na:1", contract);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (std::vector<BoardBinding>{{"l", "gpio.PA5", 1}, {"b", "2", 4}, {"a", "1", 5}}));
  // The wiring text is sorted by port name and leaves out line numbers, so moving lines about in
  // mcu.bind does not change the hash.
  EXPECT_EQ(vesk_runtime::wiring_text(*r), "a=1\nb=2\nl=gpio.PA5\n");

  // b→2 and a→1: the text "a=1\nb=2\n" and its FNV-1a.
  const std::vector<BoardBinding> two = {{"b", "2", 1}, {"a", "1", 2}};
  EXPECT_EQ(vesk_runtime::wiring_text(two), "a=1\nb=2\n");
  // The hash is worked out again here, XOR before multiply and wrapping at 32 bits, so the test
  // does not lean on the function it checks.
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : std::string("a=1\nb=2\n")) h = (h ^ c) * 16777619u;
  EXPECT_EQ(vesk_runtime::wiring_hash(two), h);
  // With no bindings no byte is mixed in and the start value comes back. It is not 0, the value
  // that stands for a board reporting no wiring.
  EXPECT_EQ(vesk_runtime::wiring_hash({}), 0x811C9DC5u);

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"a gpio.PA5\n", "第 1 行：应为 `端口名: 目标`"},
      {"a: 1\nb:   # nothing\n", "第 2 行：b 没有目标"},
      {"a: x | y\n", "第 1 行：适配器链 `|` 是保留语法，v0 不支持"},
      {"zz: 1\n", "第 1 行：契约中没有端口 zz"},
      {"a: 1\n\nb: 2\na: 3\n", "第 4 行：端口 a 重复绑定"},
  };
  for (const auto& [text, error] : bad) {
    auto e = vesk_runtime::parse_board_bindings(text, contract);
    ASSERT_FALSE(e) << text;
    EXPECT_EQ(e.error(), error);
  }
}

TEST(BoardProgram, BuildAndRefusals) {
  // The line in mcu.bind lacks its colon on purpose: simulate mode must build all the same, and
  // device mode must refuse it.
  const std::string dir = folder("build", {{"main.vpy", "x = 1\nio.led = True\n"},
                                           {"ports.fm", "Ports:\n    version = 0\n    State io.led:\n        id = 1\n"
                                                        "        type = bool\n        access = readwrite\n"},
                                           {"mcu.bind", "io.led gpio.PC13\n"}});
  const ProjectFiles files = vesk_runtime::make_project_files("/nowhere", dir, "");
  EXPECT_EQ(files.program, dir + "/main.vpy");
  EXPECT_EQ(files.contract, dir + "/ports.fm");
  EXPECT_EQ(files.bindings, dir + "/mcu.bind");

  // Simulate mode never reads mcu.bind, even a broken one.
  auto sim = vesk_runtime::build_board_program(files, BoardConfig{});
  ASSERT_TRUE(sim) << sim.error();
  EXPECT_FALSE(sim->bindings);
  EXPECT_FALSE(sim->compiled.image.empty());
  EXPECT_EQ(sim->simulation_bindings, (std::vector<BoardBinding>{{"io.led", "sim.default", 0}}));

  BoardConfig device;
  device.device = true;
  auto dev = vesk_runtime::build_board_program(files, device);
  ASSERT_FALSE(dev);
  EXPECT_EQ(dev.error(), dir + "/mcu.bind：第 1 行：应为 `端口名: 目标`");

  BoardConfig mini_capital;
  mini_capital.profile = "Mini";
  EXPECT_EQ(vesk_runtime::build_board_program(files, mini_capital).error(), "没有档位 Mini");

  // Both folders are the same here, so this does not show which one a relative program name is
  // joined to.
  const ProjectFiles missing = vesk_runtime::make_project_files(dir, dir, "sub/none.vpy");
  EXPECT_EQ(missing.program, dir + "/sub/none.vpy");
  EXPECT_EQ(vesk_runtime::build_board_program(missing, BoardConfig{}).error(), "没有 VoraRa 程序 " + dir + "/sub/none.vpy");

  // This folder has only ports.json, so the contract path falls on it. The port list is valid but
  // empty, which leaves the program text as the one thing that can fail.
  const std::string broken = folder("broken", {{"main.vpy", "x = = 1\n"}, {"ports.json", R"({"vorara_ports":0,"ports":[]})"}});
  const ProjectFiles bf = vesk_runtime::make_project_files("", broken, "");
  EXPECT_EQ(bf.contract, broken + "/ports.json");
  auto b = vesk_runtime::build_board_program(bf, BoardConfig{});
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().starts_with("VoraRa 程序编译失败：\n")) << b.error();
}

TEST(BoardProgram, BindingsOfTheBlinkBoard) {
  BoardConfig device;
  device.device = true;
  auto p = vesk_runtime::build_board_program(vesk_runtime::make_project_files("", kFixtures + "/blink", ""), device);
  ASSERT_TRUE(p) << p.error();
  ASSERT_TRUE(p->bindings);
  // The contract has a second port, tick, that mcu.bind does not name; the build accepts that.
  EXPECT_EQ(*p->bindings, (std::vector<BoardBinding>{{"io.led", "gpio.PC13", 2}}));
}

TEST(BoardProgram, ChecksAgainstTheBoard) {
  BoardConfig device;
  device.device = true;
  auto p = vesk_runtime::build_board_program(vesk_runtime::make_project_files("", kFixtures + "/blink", ""), device);
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->compiled.program.ports.size(), 2u);
  // A report that agrees with the program on every point checked. Each case below spoils one side
  // of that match, so the error can only come from that change.
  vorara::debug::HelloInfo good;
  good.version = 1;
  good.capabilities = 0x83;
  good.download_capacity = 16384;
  for (const auto& port : p->compiled.program.ports) good.ports.push_back({port.port_id, port.signature_hash});
  good.wiring_hash = vesk_runtime::wiring_hash(*p->bindings);
  EXPECT_TRUE(vesk_runtime::check_board_program(good, *p));
  // A board that reports no wiring is not checked for it.
  auto unwired = good;
  unwired.wiring_hash = 0;
  EXPECT_TRUE(vesk_runtime::check_board_program(unwired, *p));

  struct Case {
    // Gets copies of the matching pair and may alter the board's report or the program, so no case
    // affects the next.
    std::function<void(vorara::debug::HelloInfo&, vesk_runtime::BoardProgram&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[](auto& h, auto&) { h.version = 2; }, "设备的调试协议版本 2 不受支持"},
      {[](auto& h, auto&) { std::erase_if(h.ports, [](const auto& port) { return port.id == 1; }); },
       "固件没有绑定端口 io.led：用这个控件的端口契约（ports.fm）与 mcu.bind 重新生成固件"},
      {[](auto& h, auto&) {
         // Flipping the lowest bit gives a different signature whatever the real one is.
         for (auto& port : h.ports)
           if (port.id == 2) port.signature ^= 1;
       }, "固件中端口 tick 的签名与端口契约不同：契约改过，需要重新生成固件"},
      {[](auto& h, auto&) { h.wiring_hash = 0x1234ABCD; },
       "固件里的接线与 mcu.bind 不同（固件 0x1234ABCD，mcu.bind 0x" + [&] {
         char t[16];
         std::snprintf(t, sizeof t, "%08X", vesk_runtime::wiring_hash(*p->bindings));
         return std::string(t);
       }() + "）：mcu.bind 改过以后，要按这个控件的目录重新生成固件（Keil 工程 native/veskvm/port/stm32f103/keil，或 make）"},
      {[](auto& h, auto& prog) {
         // The program needs 0x183 and the board has 0x01, so 0x182 is missing: three bits, but
         // only two names in the message. Bit 0x100 has no name, and when it alone is missing, as
         // in the next case, a dash is printed.
         h.capabilities = 0x01;
         prog.compiled.program.capabilities = 0x183;
       },
       "设备的 VM 没有程序需要的能力 F64|WAIT"},
      {[](auto&, auto& prog) { prog.compiled.program.capabilities = 0x100; }, "设备的 VM 没有程序需要的能力 -"},
      {[](auto& h, auto&) { h.download_capacity = 0; }, "固件不支持下载程序"},
      {[&](auto& h, auto&) { h.download_capacity = static_cast<uint32_t>(p->compiled.image.size() - 1); },
       "程序 " + std::to_string(p->compiled.image.size()) + " 字节，超过设备的下载缓冲 " +
           std::to_string(p->compiled.image.size() - 1) + " 字节"},
  };
  for (const Case& c : cases) {
    auto hello = good;
    auto program = *p;
    c.change(hello, program);
    auto r = vesk_runtime::check_board_program(hello, program);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // Exactly the capacity is taken.
  auto exact = good;
  // Together with the last case above this fixes the limit: an image of n bytes is refused at
  // capacity n - 1 and accepted at n.
  exact.download_capacity = static_cast<uint32_t>(p->compiled.image.size());
  EXPECT_TRUE(vesk_runtime::check_board_program(exact, *p));
}

TEST(PublicProgram, Qualification) {
  using vesk_runtime::qualifies_for_public_program;
  const ProjectFiles counter = vesk_runtime::make_project_files("", kFixtures + "/counter", "");
  EXPECT_TRUE(qualifies_for_public_program(counter, "mini"));
  EXPECT_TRUE(qualifies_for_public_program(counter, "tiny"));
  EXPECT_FALSE(qualifies_for_public_program(counter, "max"));
  EXPECT_FALSE(qualifies_for_public_program(counter, "Mini"));
  // Hardware ports go to the board link.
  EXPECT_FALSE(qualifies_for_public_program(vesk_runtime::make_project_files("", kFixtures + "/blink", ""), "mini"));
  // Nothing public, or no contract file at all (read as empty).
  EXPECT_FALSE(qualifies_for_public_program(vesk_runtime::make_project_files("", folder("plain", {{"main.vpy", "x = 1\n"}}), ""), "mini"));
  // Like the folder before, this one has no contract file, and differs only by its pub line. So it
  // is the lack of public names that disqualified the other, not the lack of a contract.
  EXPECT_TRUE(qualifies_for_public_program(
      vesk_runtime::make_project_files("", folder("nocontract", {{"main.vpy", "x = 1\npub = {\"x\": \"r\"}\n"}}), ""), "mini"));
}

}  // namespace
