// vvm_load: the load result of every refusal rule, the detail a host shows for it, the arena
// sizes, and a truncation and mutation sweep that loads and runs whatever it accepts.
#include "veskvm-sys/transport.h"
#include "vm_fixture.h"

namespace {

using namespace vvm_test;
using vbc_test::RawSection;

// Code and event lines name a port by its place in the list, counted from 0, not by its id:
// PORT_READ 0 reads port id 5, and event 1 1 ties port id 6 to function 1. That function takes one
// parameter because the event carries one int.
const std::string kBase = R"(port id=5 kind=value mode=r type=int sig=0x55
port id=6 kind=event params=int sig=0x66
global int
event 1 1
func max_stack=1
  PORT_READ 0
  STORE_GLOBAL 0
  RET
end
func params=1 locals=int
  RET
end
)";

// The defaults satisfy kBase, so a case changes just what its rule looks at, such as sig5 = 0x56
// against the 0x55 in the image.
struct Host {
  bool port5 = true, port6 = true, callback5 = true;
  uint32_t sig5 = 0x55;
};

// The table fills these fields by position and leaves off trailing ones, so a new field has to go
// last and have a default.
struct Case {
  std::string name;
  Bytes image;
  int want;
  std::string message = {};  // the VbcLoadError text a host shows, when it matters
  Host host = {};
  VvmProfile profile = kMini;
};

// Resealing after the edit makes length and CRC agree again, so the load reaches the rule under
// test. The length and CRC cases pass false, or their damage would be undone.
Bytes patched(std::string text, const std::function<void(Bytes&)>& edit, bool reseal = true) {
  Bytes b = vbc_test::write(text);
  edit(b);
  return reseal ? vbc_test::reseal(b) : b;
}

Bytes with_sections(const std::string& text, const std::function<void(std::vector<RawSection>&)>& edit) {
  const Bytes b = vbc_test::write(text);
  auto sections = vbc_test::split_sections(b);
  edit(sections);
  return vbc_test::join(b, sections);
}

Bytes code(const std::string& text) { return vbc_test::write(text); }

// Written twice it gives functions 0 and 1. Its first five characters are the func line with its
// newline, which the frame need case uses to put a CALL in the body.
const std::string kInit = "func\n  RET\nend\n";

// A profile holds frames, slots and events, in that order. Function 0 calling function 1 needs two
// frames, so a limit of 1 gives 9, and three locals do not fit 2 slots. Once function 1 calls
// itself the depth has no fixed bound, so equally small limits still load.
TEST(load, ResultsOfEveryRule) {
  const Bytes base = code(kBase);
  // Offsets in the messages count from the start of the function's code. In the jump case
  // CONST_I32 takes bytes 0 to 4 and the jump 5 to 7; its operand fa ff is -6, counted from 8, so
  // it lands on 2, inside the constant.
  const std::vector<Case> cases = {
      {"loads", base, 0},
      {"short", Bytes(base.begin(), base.begin() + 35), 1},
      {"magic", patched(kBase, [](Bytes& b) { b[0] = 'X'; }), 1},
      {"major version", patched(kBase, [](Bytes& b) { b[4] = 1; }), 2},
      {"minor version", patched(kBase, [](Bytes& b) { b[5] = 2; }), 2},
      {"reserved u16", patched(kBase, [](Bytes& b) { b[12] = 1; }), 2},
      {"length", patched(kBase, [](Bytes& b) { b.push_back(0); }, false), 4},
      {"crc", patched(kBase, [](Bytes& b) { b.back() ^= 1; }, false), 3},
      {"capability", code("caps CSTR\n" + kBase), 5, "CAPABILITY：程序需要本 VM 没有的能力 0x10（CSTR）"},
      {"interface hash", patched(kBase, [](Bytes& b) { b[16] ^= 1; }), 4},
      {"section order", with_sections(kBase, [](auto& s) { std::swap(s[1], s[2]); }), 4},
      {"missing section", with_sections(kBase, [](auto& s) { s.pop_back(); }), 4},
      {"extra required section", with_sections(kBase, [](auto& s) { s.push_back({9, 0, 0, {0, 0}}); }), 4},
      {"optional section", with_sections(kBase, [](auto& s) { s.push_back({99, 1, 0, {1, 2, 3}}); }), 0},
      {"short section", with_sections(kBase, [](auto& s) { s[3].body = {0}; }), 4},
      {"trailing function bytes", with_sections(kBase, [](auto& s) { s[2].body.push_back(0); }), 4},
      {"unbound port", base, 6, "UNBOUND_PORT：端口 6 没有绑定", Host{true, false}},
      {"signature", base, 7, "", Host{true, true, true, 0x56}},
      {"no callback", base, 7, "", Host{true, true, false}},
      {"duplicate port", code("port id=5 kind=value mode=r type=int sig=0x55\n" + kBase), 4},
      {"data port access", code("port id=5 kind=value mode=0 type=int sig=0x55\n" + kInit), 4},
      {"f32 global without f32", code("global f32\n" + kInit), 4},
      {"function 0 with a parameter", code("func params=1 locals=int\n  RET\nend\n"), 4},
      {"binding to a data port", code("port id=5 kind=value mode=r type=int sig=0x55\nevent 0 1\n" + kInit + kInit), 4},
      {"handler arity", code("port id=6 kind=event params=int sig=0x66\nevent 0 1\n" + kInit + kInit), 4},
      {"last instruction", code(kInit + "func result=int max_stack=2\n  CONST_I32 1\n  CONST_I32 2\n  ADD_I32\nend\n"), 8,
       "BAD_CODE：函数 1 偏移 000a：最后一条指令不是 JUMP 或 RET"},
      {"unknown opcode", code("func\n  .bytes 0b 00 00\n  RET\nend\n"), 8},
      {"extended opcode", code("func\n  .bytes ff 00 01\n  RET\nend\n"), 8},
      {"operand past the end", code("func\n  .bytes 08 01\nend\n"), 8},
      {"jump into an operand", code("func max_stack=1\n  CONST_I32 1\n  .bytes 18 fa ff\nend\n"), 8,
       "BAD_CODE：函数 0 偏移 0005：跳转目标不在指令边界上"},
      {"jump past the end", code("func\n  JUMP 0\nend\n"), 8},
      {"local slot", code("func max_stack=1 locals=int\n  LOAD_LOCAL 1\n  POP\n  RET\nend\n"), 8},
      {"global index", code("global int\nfunc max_stack=1\n  LOAD_GLOBAL 1\n  POP\n  RET\nend\n"), 8},
      {"call of function 0", code("func\n  CALL 0\n  RET\nend\n"), 8},
      {"loop slots", code("func locals=int,int,i32\n  FOR_PREP 0\n  RET\nend\n"), 8},
      {"write to a read port", code("port id=5 kind=value mode=r type=int sig=0x55\nfunc max_stack=1\n  CONST_I32 1\n  PORT_WRITE 0\n  RET\nend\n"),
       8, "", Host{true, false}},
      {"f32 code without f32", code("func max_stack=2\n  .bytes 60\n  RET\nend\n"), 8},
      {"delay without wait", code("func max_stack=1\n  CONST_I32 1\n  DELAY\n  RET\nend\n"), 8},
      {"no events", base, 9, "", {}, VvmProfile{16, 256, 0}},
      {"255 events", base, 9, "", {}, VvmProfile{16, 256, 255}},
      {"frame need", code(kInit.substr(0, 5) + "  CALL 1\n  RET\nend\n" + kInit), 9, "", {}, VvmProfile{1, 256, 8}},
      {"slot need", code("func locals=int,int,int\n  RET\nend\n"), 9, "", {}, VvmProfile{16, 2, 8}},
      {"recursion leaves limits to run time", code("func locals=int,int,int\n  CALL 1\n  RET\nend\nfunc\n  CALL 1\n  RET\nend\n"),
       0, "", {}, VvmProfile{1, 2, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vm vm;
    if (c.host.port5) vm.offer(5, c.host.sig5, c.host.callback5);
    // An event port loads without a callback, while port 5 without one gives 7.
    if (c.host.port6) vm.offer(6, 0x66, false);
    const int r = vm.load_bytes(c.image, c.profile);
    EXPECT_EQ(r, c.want);
    EXPECT_EQ(vm.core.loaded, r == 0);
    if (!c.message.empty()) {
      EXPECT_EQ(load_error(&vm.core, r).display(), c.message);
    }
  }
}

TEST(load, ArenaSizeAndPlacement) {
  const Bytes image = code(kBase);
  const size_t need = vvm_memory_required(image.data(), image.size(), kMini);
  // The 256 slots of 8 bytes take 2048 bytes by themselves; other state comes on top.
  EXPECT_GT(need, 256u * 8);
  EXPECT_EQ(need % 8, 0u);
  EXPECT_GT(vvm_memory_required(image.data(), image.size(), VvmProfile{16, 512, 8}), need);
  EXPECT_EQ(vvm_memory_required(image.data(), 20, kMini), 0u);

  Vm vm;
  vm.offer(5, 0x55);
  vm.offer(6, 0x66, false);
  // The spare word matters for the misaligned load below: starting 4 bytes in, the buffer still
  // holds need + 4 bytes, so the refusal there is about alignment and not about size.
  std::vector<uint64_t> arena(need / 8 + 1);
  VvmCore core;
  // One word less than the stated need is refused, and the exact need is accepted further down, so
  // the figure is a tight bound.
  EXPECT_EQ(vvm_load(&core, image.data(), image.size(), vm.host.data(), 2, arena.data(), need - 8, kMini), 9);
  EXPECT_EQ(vvm_load(&core, image.data(), image.size(), vm.host.data(), 2,
                     reinterpret_cast<uint8_t*>(arena.data()) + 4, need, kMini),
            9);
  EXPECT_EQ(vvm_load(&core, image.data(), image.size(), vm.host.data(), 2, arena.data(), need, kMini), 0);
  // A refused image leaves nothing loaded; a second load starts afresh.
  EXPECT_EQ(vvm_load(&core, image.data(), 10, vm.host.data(), 2, arena.data(), need, kMini), 1);
  EXPECT_EQ(core.loaded, 0);
  // Running a core with nothing loaded returns idle instead of touching the old image.
  EXPECT_EQ(vvm_run(&core, 100), vvm_status::kIdle);
  EXPECT_EQ(vvm_start(&core), -1);
}

// Every truncation and many single-byte changes (sealed again, so they pass the CRC) are
// refused or loaded; what loads runs a few slices. Under the sanitizers this proves that no
// image reads or writes outside its bytes or the arena.
TEST(load, HostileImagesNeverCrash) {
  const vorara::PortContract contract = contract_fm(R"(Ports:
    version = 0
    State io.led:
        id = 1
        type = bool
        access = readwrite
    Event button:
        id = 4
        params:
            "n":
                type = int
)");
  const Bytes image = compile(R"(from vorara import delay, event
n = 0
@event("button")
def on_button(k: int):
    global n
    n = n + k
for i in range(5):
    io.led = not io.led
    delay(3)
    n = n * 2 % 1000
)", contract);
  ASSERT_FALSE(image.empty());
  // Returns whether the image loaded; faults during the run are ignored, since a changed program
  // may well fault. Ports are offered with the contract's own signature hashes, so the unchanged
  // image binds.
  const auto run = [&](const Bytes& bytes) {
    Vm vm;
    for (const auto& p : contract.ports) vm.offer(p.id, vorara::port_signature_hash(p), p.kind != vorara::PortKind::Event);
    if (vm.load_bytes(bytes) != 0) return false;
    vvm_start(&vm.core);
    const uint64_t arg = 3;
    vvm_post_event_by_id(&vm.core, 4, &arg, 1);
    // The loop delays 5 times 3 ms, so 40 steps of 1 ms carry the unchanged program past its last
    // delay.
    for (uint32_t t = 0; t < 40; ++t) {
      vvm_set_time_ms(&vm.core, t);
      vvm_run(&vm.core, 500);
    }
    return true;
  };
  // If the unchanged image did not load, the refusals below would prove nothing.
  ASSERT_TRUE(run(image));
  for (size_t n = 0; n < image.size(); ++n) EXPECT_FALSE(run(Bytes(image.begin(), image.begin() + n))) << n;
  int loaded = 0;
  // The last four bytes are left out because they hold the CRC, which resealing rewrites.
  for (size_t at = 0; at + 4 < image.size(); ++at) {
    for (uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
      Bytes b = image;
      b[at] ^= flip;
      if (at >= 28 && at < 32) continue;  // body_len: reseal would just restore it
      loaded += run(vbc_test::reseal(b));
    }
  }
  // At least one changed image has to load, or the sweep would never have reached the interpreter.
  EXPECT_GT(loaded, 0);
}

}  // namespace
