// The device endpoint through its bytes: the frame receiver, the board commands and their
// statuses, notifications, the virtual pins and the device side of public access. The host's
// own link reader decodes what the device sends, so both ends are held to one frame layout.
#include <zlib.h>

#include "veskvm-sys/transport.h"
#include "board_programs.h"
#include "veskvm-sys/vvm_device.h"
#include "vm_fixture.h"
#include "vorara/debug/board.h"
#include "vorara/debug/link.h"

namespace {

using namespace vvm_test;
namespace bc = vorara::debug::board_command;

// Board and blink() both build their contract from this one text, so the compiled image and the
// virtual ports agree on names and types.
const char* const kPorts = board_programs::kContract;

// The device endpoint over the virtual ports of kPorts, driven frame by frame.
struct Board {
  vorara::PortContract contract = contract_fm(kPorts);
  VeskVmContext* ctx = nullptr;
  std::unique_ptr<VirtualPorts> ports;
  vorara::debug::BoardLink host;  // reads the device's output
  uint32_t clock = 0;

  // The ports come first because vvm_device_create takes their table. The log callback reads ctx
  // through this only when a line is written, so it must not fire before ctx is assigned. The
  // destructor body destroys the endpoint before the members go, so the ports outlive it.
  Board() {
    ports = std::make_unique<VirtualPorts>(contract, [this](std::string_view line) {
      vvm_device_log_append(vvm_device_endpoint(ctx), std::string(line).c_str());
      vvm_device_log_flush(vvm_device_endpoint(ctx));
    });
    ctx = vvm_device_create(ports->host_ports(), ports->host_port_count());
  }
  ~Board() { vvm_device_destroy(ctx); }

  Bytes output() {
    Bytes out;
    uint8_t buf[97];
    // Output is taken in pieces until a take returns 0. One answer can span several takes: the
    // public open reply has 110 payload bytes (17 plus 93), more than this buffer holds.
    for (size_t n; (n = vvm_device_take_output(ctx, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    return out;
  }
  void feed(const Bytes& bytes) {
    vvm_device_receive(ctx, bytes.data(), bytes.size());
    vorara::debug::feed_link(host, output());
  }
  // The whole answer (status first) to one frame, or empty when none came.
  Bytes command(uint8_t kind, const Bytes& payload = {}) {
    // Replies left from an earlier frame would otherwise be matched below. Events are not cleared
    // here, so notifications stay in the host until a test pops them.
    host.replies.clear();
    feed(vorara::debug::build_link_frame(kind, payload));
    // A reply carries the low six bits of the request's kind, so the kind is masked before the
    // comparison.
    for (auto& r : host.replies)
      if (r.command == (kind & 0x3F)) return r.payload;
    return {};
  }
  uint8_t status(uint8_t kind, const Bytes& payload = {}) {
    const Bytes a = command(kind, payload);
    // 0xFF stands for "no answer", which keeps silence apart from a status sent by the device.
    return a.empty() ? 0xFF : a[0];
  }
  int poll(uint32_t budget = 5000) {
    // Device time moves only when a test changes clock and then polls, so every delay and lease
    // here is deterministic. A new clock value has no effect until the next poll.
    vvm_device_set_time_ms(ctx, clock);
    const int s = vvm_device_poll(ctx, budget);
    vorara::debug::feed_link(host, output());
    return s;
  }
  // HELLO, then the image downloaded in pieces; the status of DOWNLOAD_END.
  uint8_t install(const Bytes& image) {
    command(bc::HELLO);
    if (status(bc::DOWNLOAD_BEGIN, u32(static_cast<uint32_t>(image.size()))) != 0) return 0xFE;
    // Each piece is a four-byte offset followed by up to 192 image bytes. A 400-byte image goes
    // out at offsets 0, 192 and 384, the last piece holding 16 bytes.
    for (size_t at = 0; at < image.size(); at += 192) {
      Bytes piece = u32(static_cast<uint32_t>(at));
      piece.insert(piece.end(), image.begin() + at, image.begin() + std::min(image.size(), at + 192));
      if (status(bc::DOWNLOAD_DATA, piece) != 0) return 0xFD;
    }
    return status(bc::DOWNLOAD_END, u32(static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), image.data(), image.size()))));
  }
  // Popping empties the host's event queue, so events of other kinds are dropped here too. A test
  // that expects a fault or a pause must call pop_events itself.
  std::vector<std::string> prints() {
    std::vector<std::string> out;
    for (auto& e : vorara::debug::pop_events(host))
      if (e.kind == vorara::debug::LinkEvent::Kind::Print) out.push_back(e.text);
    return out;
  }

  // Little-endian, as the payloads need: 16385 becomes 01 40 00 00.
  static Bytes u32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
};

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Writes the LED four times, 1, 0, 1, 0, with a 10 ms delay after each write.
Bytes blink() {
  return compile("from vorara import delay\nfor i in range(2):\n    io.led = True\n    delay(10)\n    io.led = False\n"
                 "    delay(10)\n",
                 contract_fm(kPorts));
}

TEST(device, ReceiverResynchronises) {
  Board b;
  Bytes stream = {'V', 'P', 1, 0x01, 0x01};  // announces 257 bytes: dropped, hunting again
  const Bytes hello = vorara::debug::build_link_frame(bc::HELLO, {});
  ASSERT_FALSE(hello.empty());
  Bytes damaged = hello;
  // Flipping one bit of the last byte leaves the header and length intact, so only the checksum
  // check can reject this copy.
  damaged.back() ^= 1;
  stream.insert(stream.end(), damaged.begin(), damaged.end());  // bad checksum: no reply
  stream.push_back('V');                                         // "VVP" still starts a frame
  stream.insert(stream.end(), hello.begin(), hello.end());
  b.feed(stream);
  // The stream holds an oversized header, a damaged HELLO and a good HELLO. Exactly one reply
  // shows that both bad parts were dropped and neither swallowed the good frame.
  ASSERT_EQ(b.host.replies.size(), 1u);
  EXPECT_EQ(b.host.replies[0].command, bc::HELLO);
  // Byte by byte the same frame is found.
  b.host.replies.clear();
  // The receiver has to keep its partial frame between calls, since each call delivers a single
  // byte.
  for (uint8_t byte : hello) b.feed(Bytes{byte});
  EXPECT_EQ(b.host.replies.size(), 1u);
}

TEST(device, HelloDescribesTheBoard) {
  Board b;
  const Bytes a = b.command(bc::HELLO);
  // One status byte, 17 fixed bytes, six bytes for each of the four ports, then 2, 4 and 5
  // trailing bytes: 53 in all. A new field in the answer changes this sum and the tail compared
  // below.
  ASSERT_EQ(a.size(), 1 + 17 + 6 * 4 + 2 + 4 + 5u);
  EXPECT_EQ(a[0], 0);
  auto info = vorara::debug::parse_hello_info(Bytes(a.begin() + 1, a.end()));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, 1);
  EXPECT_EQ(info->capabilities, 0x83u);
  EXPECT_EQ(info->download_capacity, 16384u);
  EXPECT_EQ(info->frame_capacity, 16);
  EXPECT_EQ(info->stack_capacity, 256);
  EXPECT_EQ(info->event_capacity, 8);
  EXPECT_EQ(info->state, 0);
  ASSERT_EQ(info->ports.size(), 4u);
  EXPECT_EQ(info->ports[0].id, 1);
  EXPECT_EQ(info->ports[0].signature, vorara::port_signature_hash(b.contract.ports[0]));
  EXPECT_EQ(info->features, 3);
  EXPECT_EQ(info->wiring_hash, 0u);
  EXPECT_EQ(Bytes(a.end() - 5, a.end()), (Bytes{1, 3, 0, 0, 0}));
  // 38 ports would not fit a HELLO frame: the endpoint refuses them.
  std::vector<VvmHostPort> many(38);
  // With the same sum, 37 ports give 29 + 222 = 251 bytes and 38 give 257, a length the receiver
  // test above sees dropped. The table entries are all value-initialised, so only the count
  // separates the two calls.
  EXPECT_EQ(vvm_device_create(many.data(), 38), nullptr);
  VeskVmContext* most = vvm_device_create(many.data(), 37);
  EXPECT_NE(most, nullptr);
  vvm_device_destroy(most);
}

TEST(device, CommandStatuses) {
  struct Case {
    const char* name;
    uint8_t kind;
    // The chosen payloads also pin the order of the checks. A lone count of 17 breakpoints answers
    // 0x25, so the count is judged before the missing addresses. A malformed post answers 0x27
    // even with no program loaded, while a well-formed one answers 0x24. Five post values come
    // with the full 40 bytes, so it is their number that is refused.
    Bytes payload;
    uint8_t status;
  };
  // The rows run in order on one board and build on each other. "begin largest" opens a 16384-byte
  // download, and the next row writes one byte at offset 0x4000 = 16384, just past its end. The
  // wrong checksum then leaves no program, which the RUN and POST_EVENT rows rely on. Moving a row
  // can change the expected status of later ones.
  const std::vector<Case> cases = {
      {"begin short", bc::DOWNLOAD_BEGIN, {1, 0}, 0x27},
      {"begin too big", bc::DOWNLOAD_BEGIN, Board::u32(16385), 0x21},
      {"begin largest", bc::DOWNLOAD_BEGIN, Board::u32(16384), 0},
      {"data past the length", bc::DOWNLOAD_DATA, {0x00, 0x40, 0, 0, 1}, 0x22},
      {"data short", bc::DOWNLOAD_DATA, {0, 0}, 0x27},
      {"end short", bc::DOWNLOAD_END, {0}, 0x27},
      {"end checksum", bc::DOWNLOAD_END, Board::u32(1), 0x20},
      {"run without program", bc::RUN, {}, 0x24},
      {"reload without stored program", bc::RELOAD, {}, 0x24},
      {"17 breakpoints", bc::SET_BREAKPOINTS, {17}, 0x25},
      {"breakpoints short", bc::SET_BREAKPOINTS, {2, 0, 0, 0, 0}, 0x27},
      {"breakpoints cleared", bc::SET_BREAKPOINTS, {0}, 0},
      {"resume short", bc::RESUME, {0, 0}, 0x27},
      {"read locals short", bc::READ_LOCALS, {0, 0}, 0x27},
      {"post without program", bc::POST_EVENT, {4, 0, 0}, 0x24},
      {"post malformed", bc::POST_EVENT, {4, 0, 1, 0}, 0x27},
      {"post five values", bc::POST_EVENT, cat({4, 0, 5}, Bytes(40, 0)), 0x27},
      {"io write PA13", bc::IO_WRITE, {13, 1}, 0x28},
      {"io write level 2", bc::IO_WRITE, {5, 2}, 0x27},
      {"io read pin 48", bc::IO_READ, {48}, 0x28},
      {"io read PB3", bc::IO_READ, {19}, 0x28},
      {"io read empty", bc::IO_READ, {}, 0x27},
      {"unknown command", 0x3F, {}, 0x26},
      {"status", bc::STATUS, {}, 0},
  };
  Board b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(b.status(c.kind, c.payload), c.status);
  }
}

TEST(device, PinsDrivenByTheHost) {
  Board b;
  // Pins are numbered 16 to a bank: PA5 is 5, PB3 is 16 + 3 = 19 and PC13 is 32 + 13 = 45. Number
  // 48 is therefore the first one past bank C.
  EXPECT_EQ(b.status(bc::IO_WRITE, {5, 1}), 0);   // PA5
  EXPECT_EQ(b.status(bc::IO_WRITE, {45, 1}), 0);  // PC13
  // The answer is the status, the pin number and two bytes that are both 1 while the host drives
  // the pin high. Both are 0 for a pin it has not written, and again after BYE.
  EXPECT_EQ(b.command(bc::IO_READ, {5}), (Bytes{0, 5, 1, 1}));
  EXPECT_EQ(b.command(bc::IO_READ, {6}), (Bytes{0, 6, 0, 0}));
  EXPECT_EQ(b.status(bc::BYE), 0);  // releases every host-driven pin
  EXPECT_EQ(b.command(bc::IO_READ, {5}), (Bytes{0, 5, 0, 0}));
}

TEST(device, DownloadRunAndNotifications) {
  Board b;
  const Bytes image = blink();
  ASSERT_EQ(b.install(image), 0);
  EXPECT_EQ(b.command(bc::STATUS)[1], vvm_device_state::kLoaded);
  // The buffer of the installed program cannot be overwritten behind the loader's back.
  EXPECT_EQ(b.status(bc::DOWNLOAD_DATA, {0, 0, 0, 0, 'X'}), 0x22);
  EXPECT_EQ(b.status(bc::RUN), 0);
  // The first slice runs up to the first delay, so only the first write has been logged.
  b.poll();
  EXPECT_EQ(b.prints(), std::vector<std::string>{"write io.led 1"});
  // The polls at 10, 20 and 30 ms each release one delay and log one write. The poll at 40 ms ends
  // the last delay and writes nothing, yet the state afterwards is still kRunning.
  for (b.clock = 10; b.clock <= 40; b.clock += 10) b.poll();
  EXPECT_EQ(b.prints(), (std::vector<std::string>{"write io.led 0", "write io.led 1", "write io.led 0"}));
  EXPECT_EQ(b.ports->value("io.led"), (PortValue{vvm_type::kBool, 0}));
  const Bytes status = b.command(bc::STATUS);
  ASSERT_EQ(status.size(), 18u);
  EXPECT_EQ(status[1], vvm_device_state::kRunning);
  // STOP discards the program as well as halting it, so the next RUN needs a fresh download.
  // RESET, used below after a fault, keeps the program and starts it again.
  EXPECT_EQ(b.status(bc::STOP), 0);
  EXPECT_EQ(b.command(bc::STATUS)[1], vvm_device_state::kNoProgram);
  EXPECT_EQ(b.status(bc::RUN), 0x24);

  // A fault is reported once as 0xC3 and read back through STATUS.
  ASSERT_EQ(b.install(compile("d = 0\nfor i in range(3):\n    d = d + i - i\ns = 10 // d\n")), 0);
  EXPECT_EQ(b.status(bc::RUN), 0);
  b.poll();
  // The second poll gives a repeated notification the chance to appear; the count of one event
  // below rules it out.
  b.poll();
  auto events = vorara::debug::pop_events(b.host);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, vorara::debug::LinkEvent::Kind::Fault);
  // The text fixes the pc as well, so a change in the code the compiler emits can move 61 without
  // any change in the device.
  EXPECT_EQ(vorara::debug::debug_text(events[0].fault), "FaultInfo { fault: ZeroDiv, func: 0, pc: 61, import: None, host_code: 0 }");
  const Bytes faulted = b.command(bc::STATUS);
  EXPECT_EQ(faulted[1], vvm_device_state::kFaulted);
  EXPECT_EQ(faulted[2], vvm_fault::kZeroDiv);
  EXPECT_EQ(b.status(bc::RESET), 0);
  EXPECT_EQ(b.command(bc::STATUS)[1], vvm_device_state::kRunning);

  // A refused image answers DOWNLOAD_END with its load result and leaves no program.
  Bytes bad = vbc_test::write("func max_stack=1\n  CONST_I32 1\n  POP\nend\n");
  EXPECT_EQ(b.install(bad), vvm_load_result::kBadCode);
  EXPECT_EQ(b.command(bc::STATUS)[1], vvm_device_state::kNoProgram);
}

TEST(device, PauseStackLocalsAndEvents) {
  Board b;
  // The loop has no delay, so the program is still busy whenever a slice ends, and adding 0 keeps
  // n at 0 for the read below.
  ASSERT_EQ(b.install(compile("from vorara import event\nn = 0\n@event(\"button\")\ndef on(k: int):\n    global n\n"
                              "    n = n + k\nwhile True:\n    n = n + 0\n",
                              b.contract)),
            0);
  EXPECT_EQ(b.status(bc::RUN), 0);
  b.poll(100);
  EXPECT_EQ(b.status(bc::PAUSE), 0);
  // PAUSE is answered at once, but the Paused event is only looked for after another slice has
  // run.
  b.poll(100);
  auto events = vorara::debug::pop_events(b.host);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, vorara::debug::LinkEvent::Kind::Paused);
  EXPECT_EQ(events[0].reason, vvm_pause::kRequest);
  const Bytes stack = b.command(bc::STACK);
  ASSERT_EQ(stack.size(), 2 + 4u);
  EXPECT_EQ(stack[1], 1);  // one frame: the module body
  // Five globals are asked for from index 0 and one exists, so the answer is cut to a count of 1,
  // a type tag and an eight-byte value. Asking for too many is not an error.
  EXPECT_EQ(b.command(bc::READ_GLOBALS, {0, 0, 5}), (Bytes{0, 1, vvm_type::kInt, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(b.command(bc::READ_LOCALS, {3, 0, 1}), (Bytes{0, 0}));  // no such frame
  EXPECT_EQ(b.status(bc::RESUME, Bytes(9, 0)), 0);
  // Port 4, one value, then 7 as eight little-endian bytes.
  Bytes post = {4, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0};
  // Status 0 only says the command was understood. The second byte tells whether the event was
  // taken: 0 here, 1 for the unknown port below.
  EXPECT_EQ(b.command(bc::POST_EVENT, post), (Bytes{0, 0}));
  EXPECT_EQ(b.command(bc::POST_EVENT, {5, 0, 0}), (Bytes{0, 1}));  // no such event port
}

// The public-access envelope: version, kind, session, generation, sequence, then the body.
struct Public {
  Board& board;
  uint64_t session = 0x1122334455667788ull;
  uint32_t generation = 0;
  uint16_t sequence = 0;

  // The head is 1 + 1 + 8 + 4 + 2 = 16 bytes, with multi-byte fields little-endian. Replies have a
  // head of the same length, which is why their status sits at index 16 and their data starts at
  // 17.
  static Bytes envelope(uint8_t op, uint64_t session, uint32_t generation, uint16_t sequence, const Bytes& body) {
    Bytes p = {1, op};
    for (int i = 0; i < 8; ++i) p.push_back(uint8_t(session >> (8 * i)));
    for (int i = 0; i < 4; ++i) p.push_back(uint8_t(generation >> (8 * i)));
    p.push_back(uint8_t(sequence));
    p.push_back(uint8_t(sequence >> 8));
    p.insert(p.end(), body.begin(), body.end());
    return p;
  }
  // The reply's status and data.
  std::pair<uint8_t, Bytes> send(const Bytes& request) {
    // The envelope's own kind byte also selects the link command, so the two agree. The request
    // must hold at least two bytes.
    const Bytes r = board.command(request[1], request);
    if (r.size() < 17) return {0xFF, {}};
    return {r[16], Bytes(r.begin() + 17, r.end())};
  }
  std::pair<uint8_t, Bytes> open() {
    // An open carries generation 0 and sequence 0, because the host learns the generation from the
    // reply.
    auto r = send(envelope(0x1D, session, 0, 0, {0}));
    // Only the low 16 bits are read, enough for the few steps a test takes. A refused open leaves
    // the old generation in place.
    if (r.first == 0 && r.second.size() == 93) generation = r.second[12] | r.second[13] << 8;
    return r;
  }
  std::pair<uint8_t, Bytes> request(uint8_t op, const Bytes& body) {
    // The sequence goes up before each send, including sends the device refuses. A test that needs
    // to name a request later must save sequence right after it.
    return send(envelope(op, session, generation, ++sequence, body));
  }
};

// A type tag and eight little-endian bytes, so value9(2, 7) is 2, 7 and seven zeros.
Bytes value9(uint8_t tag, uint64_t v) {
  Bytes b = {tag};
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

// The requests below address the public entries by index in this order: count 0, limit 1, add 2,
// div 3. The loop spends its time in delay, which lets a queued call run in the next slice.
const char* kPublicProgram = R"(from vorara import delay
count = 5
limit = 10
def add(a: int, b: int) -> int:
    return a + b
def div(a: int, b: int) -> int:
    return a // b
pub = {"count": "rw", "limit": "r", "add": "call", "div": "call"}
while True:
    delay(1000)
)";

// Skips the tag and joins bytes 1 to 4; the upper four bytes of the value are ignored.
int32_t result_int(const Bytes& result) { return int32_t(result[1] | result[2] << 8 | result[3] << 16 | result[4] << 24); }

// The SYMBOLS section is checked against the loaded program before anything is served: a
// refused table fails the install with 4 and leaves no program.
TEST(device, SymbolsTableRules) {
  // Global 0 is an int and global 1 a bool; function 0 is the module body and function 1 adds two
  // ints. Each refused row breaks one rule against this layout or against the naming rules.
  const std::string program =
      "global int bool\n"
      "func max_stack=1\n  RET\nend\n"
      "func params=2 result=int locals=int,int max_stack=2\n  LOAD_LOCAL 0\n  LOAD_LOCAL 1\n  ADD_INT\n  RET\nend\n";
  const std::string add = "symbol func add index=1 result=int params=a:int,b:int\n";
  struct Case {
    const char* what;
    std::string symbols;
    uint8_t status;
  };
  const std::vector<Case> cases = {
      {"variables and a function", "symbol var count index=0 type=int\nsymbol var on index=1 type=bool ro\n" + add, 0},
      {"a Unicode identifier", "symbol var 温度_1 index=0 type=int\n", 0},
      {"a reserved word", "symbol var pub index=0 type=int\n", 4},
      {"a keyword", "symbol var while index=0 type=int\n", 4},
      {"not an identifier", "symbol var 1x index=0 type=int\n", 4},
      {"punctuation", "symbol var a.b index=0 type=int\n", 4},
      {"a name twice", "symbol var x index=0 type=int\nsymbol var x index=1 type=bool\n", 4},
      {"the global's type differs", "symbol var x index=0 type=bool\n", 4},
      {"no such global", "symbol var x index=2 type=int\n", 4},
      {"the module body", "symbol func init index=0 result=none\n", 4},
      {"the result type differs", "symbol func add index=1 result=bool params=a:int,b:int\n", 4},
      {"a parameter type differs", "symbol func add index=1 result=int params=a:int,b:bool\n", 4},
      {"a parameter missing", "symbol func add index=1 result=int params=a:int\n", 4},
      {"a parameter name twice", "symbol func add index=1 result=int params=a:int,a:int\n", 4},
      {"a read-only function", "symbol func add index=1 result=int params=a:int,b:int ro\n", 4},
  };
  for (const Case& c : cases) {
    // A fresh board for every row, so a refused table cannot affect the next one.
    Board b;
    EXPECT_EQ(b.install(vbc_test::write(c.symbols + program)), c.status) << c.what;
    EXPECT_EQ(b.command(bc::STATUS)[1], c.status == 0 ? vvm_device_state::kLoaded : vvm_device_state::kNoProgram)
        << c.what;
  }
}

TEST(device, PublicSessionsAndRequests) {
  Board b;
  b.clock = 50000;
  b.poll();
  ASSERT_EQ(b.install(compile(kPublicProgram)), 0);
  Public pa{b};
  auto [status, meta] = pa.open();
  ASSERT_EQ(status, 0);
  // The device clock runs on across the install, so the session opened before the next clock
  // update keeps its lease.
  b.poll();
  EXPECT_EQ(pa.request(0x14, {0, 0, 1}).first, 0);
  ASSERT_EQ(meta.size(), 93u);
  EXPECT_EQ(std::string(meta.begin(), meta.begin() + 12), "VeskVM-USB01");
  EXPECT_EQ(pa.generation, 2u);  // DOWNLOAD_BEGIN and the install each took a step
  // Bytes 0x30 0x75 are 0x7530 = 30000, the lease in milliseconds that the end of this test lets
  // run out.
  EXPECT_EQ(Bytes(meta.begin() + 84, meta.end()), (Bytes{3, 0, 0, 0, 0x30, 0x75, 1, 1, 0}));
  EXPECT_EQ(pa.send(Public::envelope(0x1D, 99, 0, 0, {0})).first, 0x32);  // another session is open
  EXPECT_EQ(pa.send(Public::envelope(0x1D, pa.session, 0, 0, {7})).first, 0x27);
  EXPECT_EQ(pa.send(Bytes{2, 0x14}).first, 0x27);  // shorter than an envelope
  Bytes v2 = Public::envelope(0x14, pa.session, pa.generation, 2, {0, 0, 1});
  v2[0] = 2;
  EXPECT_EQ(pa.send(v2).first, 0x33);
  // The envelope built by hand above used sequence 2, so the next request() sends 3.
  pa.sequence = 2;

  // Asking for 210 bytes covers the whole table, so the length byte equals the total. That also
  // keeps total + 1 below within the single byte used for the offset.
  auto page = pa.request(0x14, {0, 0, 210});
  ASSERT_EQ(page.first, 0);
  const uint16_t total = uint16_t(page.second[0] | page.second[1] << 8);
  EXPECT_EQ(page.second[4], total);
  EXPECT_EQ(page.second.size(), 5u + total);
  EXPECT_EQ(pa.request(0x14, {uint8_t(total + 1), 0, 1}).first, 0x27);
  EXPECT_EQ(pa.request(0x15, {1, 0, 0}).first, 0x2A);  // not started: busy

  // RUN is a generation step: the session ends, its id cannot be opened again.
  EXPECT_EQ(b.status(bc::RUN), 0);
  b.poll();
  EXPECT_EQ(pa.request(0x15, {1, 0, 0}).first, 0x2F);
  EXPECT_EQ(pa.open().first, 0x2F);
  // A new session needs a new id and starts its sequence over, with the generation now read back
  // as 3.
  pa.session = 0xABCDEF;
  pa.sequence = 0;
  ASSERT_EQ(pa.open().first, 0);
  EXPECT_EQ(pa.generation, 3u);

  EXPECT_EQ(pa.request(0x15, {1, 0, 0}).second, (Bytes{1, 2, 5, 0, 0, 0, 0, 0, 0, 0}));  // count
  EXPECT_EQ(pa.request(0x15, {2, 0, 0, 0, 0}).first, 0x27);                            // one index twice
  EXPECT_EQ(pa.request(0x15, {1, 2, 0}).first, 0x2B);                                  // a function
  // limit is published as "r", so the write is refused and the reply names the offending index, 1.
  EXPECT_EQ(pa.request(0x16, cat({1, 1, 0}, value9(2, 3))), (std::pair<uint8_t, Bytes>{0x2C, {1, 0}}));
  EXPECT_EQ(pa.request(0x16, cat({1, 0, 0}, value9(3, 3))), (std::pair<uint8_t, Bytes>{0x2D, {0, 0}}));
  // The low 32 bits are 3, a valid int, but the upper half is not zero, and the value is refused
  // instead of being truncated.
  EXPECT_EQ(pa.request(0x16, cat({1, 0, 0}, value9(2, 0x100000003ull))).first, 0x2D);  // padding

  // A resend with the same sequence and bytes gets the byte-identical reply without running
  // again; other bytes under that sequence conflict; an older sequence has expired.
  const Bytes write7 = Public::envelope(0x16, pa.session, pa.generation, ++pa.sequence, cat({1, 0, 0}, value9(2, 7)));
  const Bytes first = b.command(0x16, write7);
  EXPECT_EQ(first[16], 0);
  EXPECT_EQ(pa.request(0x15, {1, 0, 0}).second, (Bytes{1, 2, 7, 0, 0, 0, 0, 0, 0, 0}));
  // Rebuilds the read just sent, byte for byte, by reusing the current sequence without raising
  // it. The first send of it is therefore already a replay.
  const Bytes read_again = Public::envelope(0x15, pa.session, pa.generation, pa.sequence, {1, 0, 0});
  const Bytes replay = b.command(0x15, read_again);
  EXPECT_EQ(replay[16], 0);
  EXPECT_EQ(b.command(0x15, read_again), replay);
  EXPECT_EQ(pa.send(Public::envelope(0x15, pa.session, pa.generation, pa.sequence, {1, 1, 0})).first, 0x31);
  // The read has since moved the sequence on, so only the latest request can be replayed and this
  // write is refused.
  EXPECT_EQ(b.command(0x16, write7)[16], 0x2E);

  // CALL add(2, 3): accepted, run by the next slice, fetched once and acknowledged.
  EXPECT_EQ(pa.request(0x17, cat(cat({2, 0, 0xD0, 0x07, 2}, value9(2, 2)), value9(2, 3))).second, Bytes{0});
  const uint16_t call_seq = pa.sequence;
  // A second call is refused while the first is still waiting to run.
  EXPECT_EQ(pa.request(0x17, cat(cat({2, 0, 0xD0, 0x07, 2}, value9(2, 2)), value9(2, 3))).first, 0x32);
  b.poll();
  auto got = pa.request(0x1F, {uint8_t(call_seq), uint8_t(call_seq >> 8)});
  ASSERT_EQ(got.first, 0);
  ASSERT_EQ(got.second.size(), 2 + 9u);
  EXPECT_EQ(got.second[0], 2);  // done
  EXPECT_EQ(got.second[1], 0);  // returned
  EXPECT_EQ(result_int(Bytes(got.second.begin() + 2, got.second.end())), 5);
  auto fetch = pa.request(0x19, {});
  ASSERT_EQ(fetch.second.size(), 3 + 8 + 9u);
  EXPECT_EQ(fetch.second[0], 1);
  EXPECT_EQ(fetch.second[3], 0xC6);
  const Bytes id(fetch.second.begin() + 4, fetch.second.begin() + 8);
  EXPECT_EQ(id, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(pa.request(0x19, {}).second, fetch.second);  // offered again until acknowledged
  // Id 2 has not been handed out, so it cannot be acknowledged.
  EXPECT_EQ(pa.request(0x1E, {2, 0, 0, 0}).first, 0x27);
  EXPECT_EQ(pa.request(0x1E, id).first, 0);
  EXPECT_EQ(pa.request(0x1E, id).first, 0);  // the acknowledged id is accepted again
  EXPECT_EQ(pa.request(0x19, {}).second, (Bytes{0, 0, 0}));
  // Once its notification is acknowledged, the call's result can no longer be queried.
  EXPECT_EQ(pa.request(0x1F, {uint8_t(call_seq), uint8_t(call_seq >> 8)}).first, 0x34);

  // A fault during the call finishes it with outcome 1 and the fault record.
  EXPECT_EQ(pa.request(0x17, cat(cat({3, 0, 0xD0, 0x07, 2}, value9(2, 1)), value9(2, 0))).second, Bytes{0});
  const uint16_t div_seq = pa.sequence;
  b.poll();
  got = pa.request(0x1F, {uint8_t(div_seq), uint8_t(div_seq >> 8)});
  ASSERT_EQ(got.second.size(), 2 + 11u);
  EXPECT_EQ(got.second[1], 1);
  EXPECT_EQ(got.second[2], vvm_fault::kZeroDiv);
  EXPECT_EQ(pa.request(0x18, {}).first, 0x26);

  // A lease of 30 s without requests ends the session.
  b.clock += 30000;
  b.poll();
  EXPECT_EQ(pa.request(0x19, {}).first, 0x2F);
}

TEST(device, CallExpiresBeforeABusyProgramTakesIt) {
  Board b;
  // Without a delay the main loop never gives way, so the queued call gets no turn.
  ASSERT_EQ(b.install(compile("n = 0\ndef f() -> int:\n    return 1\npub = {\"f\": \"call\"}\nwhile True:\n    n = n + 0\n")), 0);
  EXPECT_EQ(b.status(bc::RUN), 0);
  Public pa{b};
  ASSERT_EQ(pa.open().first, 0);
  EXPECT_EQ(pa.request(0x17, {0, 0, 100, 0, 0}).second, Bytes{0});  // time to live 100 ms
  const uint16_t seq = pa.sequence;
  b.poll();
  EXPECT_EQ(pa.request(0x1F, {uint8_t(seq), 0}).second, (Bytes{0, 0}));  // still queued
  // The call was queued at time 0 with 100 ms to live, so reaching exactly 100 counts as expired.
  // State 2 is done, as for a finished call, and outcome 2 sets expiry apart from a return (0) and
  // a fault (1).
  b.clock = 100;
  b.poll();
  EXPECT_EQ(pa.request(0x1F, {uint8_t(seq), 0}).second, (Bytes{2, 2}));  // expired before it ran
}

}  // namespace
