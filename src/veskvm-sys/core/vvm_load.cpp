// vvm_load: the device-side acceptance of a VBC image. Header and section walk, the port,
// global and function tables carved from the caller's arena, code verification and event
// bindings. Every length is checked against the bytes that remain before it is used, and every
// size is computed in checked arithmetic, so no image can make the loader read or write
// outside the image or the arena.
#include <cstring>

#include "core_internal.h"

namespace veskvm_sys {

using namespace detail;
namespace lr = vvm_load_result;

namespace {

// Keeps each pc within the 16 bits that load_detail stores, and sets the size of the bitmap in
// verify_function.
constexpr uint32_t kMaxCode = 0x7FFF;

// 32-bit FNV-1a; read_layout compares it over the whole port section, count included, with the
// hash in the header.
uint32_t fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// The four required sections and the header fields the loader uses.
struct Layout {
  const uint8_t* payload[4];  // ports, globals, functions, events
  uint32_t length[4];
  uint32_t capabilities;
  uint16_t frame_need;
  uint16_t slot_need;
  uint16_t port_count;
  uint16_t global_count;
  uint16_t function_count;
  uint16_t event_count;
};

// d is null when vvm_memory_required asks, so recording the reason is optional.
int refuse(VvmLoadDetail* d, int code, const char* why) {
  if (d) d->why = why;
  return code;
}

// Checks the image from the outside in and yields section pointers and counts; the entries inside
// the sections are left to the later load steps. The 36 bytes are a 32-byte header plus the CRC at
// the end.
int read_layout(const uint8_t* im, size_t len, Layout* out, VvmLoadDetail* d) {
  if (!im || len < 36 || std::memcmp(im, "VBC\0", 4) != 0) return lr::kBadMagic;
  if (im[4] != 0 || im[5] > 1 || rd16(im + 6) > 1 || rd16(im + 12) != 0 || rd16(im + 14) != 0)
    return lr::kBadVersion;
  const uint32_t body = rd32(im + 28);
  // Comes before the CRC test, whose position depends on body: an image of 100 bytes must state
  // 64, and then its CRC sits at offset 96.
  if (len - 36 != body) return refuse(d, lr::kMalformed, "文件长度与 body_len 不符");
  if (crc32(im, size_t{body} + 32) != rd32(im + 32 + body)) return lr::kBadCrc;
  const uint32_t caps = rd32(im + 8);
  if (caps & ~kVvmCapabilities) {
    if (d) d->bits = caps & ~kVvmCapabilities;
    return lr::kCapability;
  }
  *out = Layout{};
  out->capabilities = caps;
  out->frame_need = rd16(im + 24);
  out->slot_need = rd16(im + 26);

  const uint8_t* p = im + 32;
  const uint8_t* const end = im + 32 + body;
  int next = 0;  // index of the next required section
  while (p != end) {
    if (end - p < 8) return refuse(d, lr::kMalformed, "段头被截断");
    const uint8_t kind = p[0];
    const uint8_t flags = p[1];
    const uint32_t length = rd32(p + 4);
    p += 8;
    if (static_cast<size_t>(end - p) < length) return refuse(d, lr::kMalformed, "段的长度超出文件");
    // Bit 0 marks an optional section, which is stepped over unread. The others must be kinds 1 to
    // 4 in this order, each once.
    if (!(flags & 1)) {
      if (next >= 4 || kind != next + 1) return refuse(d, lr::kMalformed, "必需段不认识或顺序不对");
      if (length < 2) return refuse(d, lr::kMalformed, "段太短");
      out->payload[next] = p;
      out->length[next] = length;
      ++next;
    }
    p += length;
  }
  if (next < 4) return refuse(d, lr::kMalformed, "缺少必需段");
  out->port_count = rd16(out->payload[0]);
  out->global_count = rd16(out->payload[1]);
  out->function_count = rd16(out->payload[2]);
  out->event_count = rd16(out->payload[3]);
  // One type byte per global follows the 2-byte count: 3 globals need 5 bytes.
  if (out->length[1] != uint32_t{out->global_count} + 2)
    return refuse(d, lr::kMalformed, "全局变量段的长度不对");
  // Four bytes per binding; load_bindings relies on this and does no bounds check of its own.
  if (out->length[3] != 4 * uint32_t{out->event_count} + 2)
    return refuse(d, lr::kMalformed, "事件绑定段的长度不对");
  if (fnv1a(out->payload[0], out->length[0]) != rd32(im + 16))
    return refuse(d, lr::kMalformed, "interface_hash 与端口段不符");
  if (out->function_count == 0) return refuse(d, lr::kMalformed, "没有函数");
  return lr::kOk;
}

// Checked size arithmetic: once `ok` is false every later result is meaningless and refused.
struct Sizes {
  size_t total = 0;
  bool ok = true;
  // Reserves count × size bytes rounded up to 8 and returns their offset.
  size_t table(size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || __builtin_add_overflow(bytes, size_t{7}, &bytes)) {
      ok = false;
      return 0;
    }
    // Rounding each table up to 8 keeps the next offset aligned: 5 handlers of 2 bytes take 10,
    // rounded to 16.
    bytes &= ~size_t{7};
    const size_t at = total;
    if (__builtin_add_overflow(total, bytes, &total)) ok = false;
    return at;
  }
};

struct ArenaPlan {
  size_t ports, functions, handlers, globals, stack, frames, ring;
  Sizes sizes;
};

// Both vvm_memory_required and load use this plan, so the size reported to the caller fits when
// the same image and profile are passed to vvm_load.
ArenaPlan plan_arena(const Layout& l, VvmProfile pr) {
  ArenaPlan a{};
  a.ports = a.sizes.table(l.port_count, sizeof(VvmPort));
  a.functions = a.sizes.table(l.function_count, sizeof(VvmFunction));
  a.handlers = a.sizes.table(l.port_count, sizeof(int16_t));
  a.globals = a.sizes.table(l.global_count, sizeof(uint64_t));
  a.stack = a.sizes.table(pr.max_stack, sizeof(uint64_t));
  a.frames = a.sizes.table(pr.max_frames, sizeof(VvmFrame));
  a.ring = a.sizes.table(size_t{pr.max_events} + 1, sizeof(VvmRingEntry));
  return a;
}

// F32 and F64 are valid only when the image declares their capability bits, 0x01 and 0x02.
bool type_ok(uint8_t t, uint32_t caps) {
  if (t < vvm_type::kBool || t > vvm_type::kF64) return false;
  if (t == vvm_type::kF32) return caps & 0x01;
  if (t == vvm_type::kF64) return caps & 0x02;
  return true;
}

// An entry is the id (2 bytes), kind, access, type, argument count, one type per argument and a
// 4-byte signature. Each port must match a host port by id and signature.
int load_ports(VvmCore* c, const Layout& l, const VvmHostPort* host, uint16_t host_count) {
  VvmLoadDetail* d = &c->load_detail;
  const uint8_t* p = l.payload[0] + 2;
  const uint8_t* const end = l.payload[0] + l.length[0];
  const uint32_t caps = l.capabilities;
  for (uint16_t i = 0; i < l.port_count; ++i) {
    // The first test makes reading p[5] valid and the second adds the arguments: argc 3 needs 13
    // bytes.
    if (end - p < 10 || end - p < 10 + p[5]) return refuse(d, lr::kMalformed, "端口表被截断");
    const uint16_t id = rd16(p);
    const uint8_t kind = p[2], access = p[3], type = p[4], argc = p[5];
    const uint8_t* args = p + 6;
    const uint32_t signature = rd32(p + 6 + argc);
    bool ok = false;
    // Kind 1 is an event, kind 2 a value whose access bits are 1 for read and 2 for write, and
    // kind 3 a callable port.
    switch (kind) {
      case 1: ok = access == 0 && type == 0 && argc <= kVvmMaxEventArgs; break;
      case 2: ok = access >= 1 && access <= 3 && type_ok(type, caps) && argc == 0; break;
      case 3: ok = access == 0 && argc <= 8 && (type == 0 || type_ok(type, caps)); break;
      default: break;
    }
    for (uint8_t a = 0; ok && a < argc; ++a) ok = type_ok(args[a], caps);
    if (!ok) return refuse(d, lr::kMalformed, "端口的种类、访问方式或类型不合法");
    // Every earlier port was found in the host table, so this loop is bounded by its size.
    for (uint16_t j = 0; j < i; ++j)
      if (c->ports[j].id == id) return refuse(d, lr::kMalformed, "端口编号重复");
    const VvmHostPort* h = nullptr;
    for (uint16_t k = 0; k < host_count && !h; ++k)
      if (host[k].id == id) h = &host[k];
    // Set before the checks that blame this port and cleared after them, so a refusal names the id
    // and a success leaves 0.
    d->port_id = id;
    if (!h) return lr::kUnboundPort;
    if (h->signature != signature) return refuse(d, lr::kPortMismatch, "签名与固件绑定的不同");
    // Event ports need no access function, as their data comes in through vvm_post_event.
    if (kind != 1 && !h->access) return refuse(d, lr::kPortMismatch, "固件没有这个端口的访问函数");
    d->port_id = 0;
    c->ports[i] = VvmPort{h, args, id, kind, access, type, argc};
    // -1 means unbound; the arena's zeros would read as already bound.
    c->handlers[i] = -1;
    p += 10 + argc;
  }
  if (p != end) return refuse(d, lr::kMalformed, "端口段有多余字节");
  return lr::kOk;
}

// An entry is four bytes (parameters, locals, result, stack need), one type per local, a 4-byte
// code length and the code. Code and types stay in the image; only the table goes into the arena.
int load_functions(VvmCore* c, const Layout& l) {
  VvmLoadDetail* d = &c->load_detail;
  const uint8_t* p = l.payload[2] + 2;
  const uint8_t* const end = l.payload[2] + l.length[2];
  for (uint16_t i = 0; i < l.function_count; ++i) {
    if (end - p < 4) return refuse(d, lr::kMalformed, "函数表被截断");
    const uint8_t params = p[0], locals = p[1], result = p[2], need = p[3];
    p += 4;
    if (end - p < locals + 4) return refuse(d, lr::kMalformed, "函数表被截断");
    const uint8_t* types = p;
    for (uint8_t k = 0; k < locals; ++k)
      if (!type_ok(types[k], l.capabilities)) return refuse(d, lr::kMalformed, "局部变量类型不合法");
    p += locals;
    const uint32_t code_length = rd32(p);
    p += 4;
    if (code_length > kMaxCode || static_cast<size_t>(end - p) < code_length || locals < params ||
        result > vvm_type::kF64)
      return refuse(d, lr::kMalformed, "函数头不合法");
    c->functions[i] = VvmFunction{p, types, static_cast<uint16_t>(code_length), params, locals, result, need};
    p += code_length;
  }
  if (p != end) return refuse(d, lr::kMalformed, "函数段有多余字节");
  // vvm_start pushes function 0 without arguments. read_layout has refused a count of 0, so this
  // entry exists.
  const VvmFunction& f0 = c->functions[0];
  if (f0.params != 0 || f0.result != 0)
    return refuse(d, lr::kMalformed, "函数 0 必须是无参数、无返回值的模块初始化");
  return lr::kOk;
}

int bad_code(VvmCore* c, uint16_t func, uint32_t pc, const char* why) {
  c->load_detail.func = func;
  c->load_detail.pc = static_cast<uint16_t>(pc);
  c->load_detail.why = why;
  return lr::kBadCode;
}

// One linear pass checks opcodes, operands and the last instruction and marks instruction
// starts; a second pass checks every jump target against those marks.
int verify_function(VvmCore* c, uint16_t fi) {
  const VvmFunction& f = c->functions[fi];
  const uint8_t* code = f.code;
  const uint32_t len = f.code_length;
  // One bit per code byte, which takes 4096 bytes of the native stack.
  uint8_t starts[kMaxCode / 8 + 1];
  std::memset(starts, 0, len / 8 + 1);
  uint32_t pc = 0, last_pc = 0;
  // -1 matches no opcode, so empty code fails the check of the last instruction.
  int last_op = -1;
  while (pc < len) {
    const uint8_t o = code[pc];
    const OpInfo info = kOpTable.info[o];
    // Length 0 has to stop here also because pc would not advance.
    if (info.length == 0) return bad_code(c, fi, pc, "这个 VM 不认识的操作码");
    if (info.caps & ~c->capabilities) return bad_code(c, fi, pc, "指令需要程序没有声明的能力");
    if (len - pc < info.length) return bad_code(c, fi, pc, "指令的操作数超出代码末尾");
    const uint8_t* a = code + pc + 1;
    switch (o) {
      case op::LOAD_LOCAL:
      case op::STORE_LOCAL:
        if (a[0] >= f.locals) return bad_code(c, fi, pc, "局部变量槽超出范围");
        break;
      case op::LOAD_GLOBAL:
      case op::STORE_GLOBAL:
        if (rd16(a) >= c->global_count) return bad_code(c, fi, pc, "全局变量编号超出范围");
        break;
      case op::CALL: {
        const uint16_t callee = rd16(a);
        if (callee == 0 || callee >= c->function_count) return bad_code(c, fi, pc, "调用的函数编号超出范围");
        break;
      }
      case op::FOR_PREP:
      case op::FOR_NEXT: {
        const uint32_t s = a[0];
        // s is 32 bits wide, so s + 2 cannot wrap: slot 254 gives 256, which is beyond any 8-bit
        // local count.
        if (s + 2 >= f.locals || f.local_types[s] != vvm_type::kInt ||
            f.local_types[s + 1] != vvm_type::kInt || f.local_types[s + 2] != vvm_type::kInt)
          return bad_code(c, fi, pc, "计数循环的局部变量不是三个 int");
        break;
      }
      case op::PORT_READ:
      case op::PORT_WRITE:
      case op::PORT_CALL: {
        const uint16_t port = rd16(a);
        if (port >= c->port_count) return bad_code(c, fi, pc, "端口编号超出范围");
        const VvmPort& pt = c->ports[port];
        const bool ok = o == op::PORT_CALL ? pt.kind == 3
                        : o == op::PORT_READ ? pt.kind == 2 && (pt.access & 1)
                                             : pt.kind == 2 && (pt.access & 2);
        if (!ok) return bad_code(c, fi, pc, "端口的种类或访问方式不允许这条指令");
        break;
      }
      default:
        break;
    }
    starts[pc >> 3] |= static_cast<uint8_t>(1u << (pc & 7));
    last_op = o;
    last_pc = pc;
    pc += info.length;
  }
  // Any other ending would let execution run past the code.
  if (last_op != op::JUMP && last_op != op::RET)
    return bad_code(c, fi, last_pc, "最后一条指令不是 JUMP 或 RET");
  // Needs its own pass, because the target of a forward jump is not marked until the first pass
  // has gone by it.
  for (pc = 0; pc < len; pc += kOpTable.info[code[pc]].length) {
    const uint8_t o = code[pc];
    int64_t target;
    if (o == op::JUMP || o == op::JUMP_IF_FALSE || o == op::JUMP_IF_TRUE)
      target = int64_t{pc} + 3 + rd_i16(code + pc + 1);
    else if (o == op::FOR_NEXT)
      target = int64_t{pc} + 4 + rd_i16(code + pc + 2);
    else
      continue;
    // Offsets count from the next instruction: a JUMP at 10 with offset -13 goes to 0. The signed
    // 64-bit target keeps a negative value visible, and the range tests must come before the
    // bitmap lookup.
    if (target < 0 || target >= len || !(starts[target >> 3] & (1u << (target & 7))))
      return bad_code(c, fi, pc, "跳转目标不在指令边界上");
  }
  return lr::kOk;
}

// A handler must return nothing and take exactly the port's argument types, so ports and functions
// have to be loaded first.
int load_bindings(VvmCore* c, const Layout& l) {
  VvmLoadDetail* d = &c->load_detail;
  const uint8_t* p = l.payload[3] + 2;
  for (uint16_t i = 0; i < l.event_count; ++i, p += 4) {
    const uint16_t port = rd16(p), func = rd16(p + 2);
    if (port >= c->port_count || func == 0 || func >= c->function_count)
      return refuse(d, lr::kMalformed, "事件绑定的端口或函数超出范围");
    const VvmPort& pt = c->ports[port];
    const VvmFunction& f = c->functions[func];
    if (pt.kind != 1 || c->handlers[port] >= 0)
      return refuse(d, lr::kMalformed, "事件绑定的端口不是事件端口或已经绑定");
    bool ok = f.result == 0 && f.params == pt.argc;
    for (uint8_t a = 0; ok && a < pt.argc; ++a) ok = f.local_types[a] == pt.arg_types[a];
    if (!ok) return refuse(d, lr::kMalformed, "事件处理函数的参数与端口不符");
    c->handlers[port] = static_cast<int16_t>(func);
  }
  return lr::kOk;
}

}  // namespace

size_t vvm_core_size() { return sizeof(VvmCore); }

// 0 means the image was refused or the size overflowed. A size does not promise that vvm_load
// accepts the image, since entries, code and profile limits are not checked here.
size_t vvm_memory_required(const uint8_t* image, size_t length, VvmProfile profile) {
  Layout l;
  if (read_layout(image, length, &l, nullptr) != lr::kOk) return 0;
  const ArenaPlan a = plan_arena(l, profile);
  return a.sizes.ok ? a.sizes.total : 0;
}

namespace {

int load(VvmCore* c, const uint8_t* image, size_t length, const VvmHostPort* host,
         uint16_t host_count, void* arena, size_t arena_size, VvmProfile profile) {
  Layout l;
  int r = read_layout(image, length, &l, &c->load_detail);
  if (r != lr::kOk) return r;
  // With 255 events ring_places would wrap to 0, and with 0 events the ring's single place would
  // count as full.
  if (profile.max_events == 0 || profile.max_events == 255 || profile.max_frames == 0 ||
      profile.max_stack == 0)
    return refuse(&c->load_detail, lr::kNoMemory, "资源档案不合法");
  // A frame need of 0xFFFF (recursion) leaves both limits to run time.
  if (l.frame_need != 0xFFFF && (l.frame_need > profile.max_frames || l.slot_need > profile.max_stack))
    return refuse(&c->load_detail, lr::kNoMemory, "程序的栈需求超过资源档案");
  const ArenaPlan a = plan_arena(l, profile);
  // Table offsets are multiples of 8, so an aligned arena start aligns each table.
  if (!a.sizes.ok || !arena || (reinterpret_cast<uintptr_t>(arena) & 7) != 0 || arena_size < a.sizes.total)
    return refuse(&c->load_detail, lr::kNoMemory, "内存区太小或没有对齐");
  // A null host table counts as empty; an image with a well-formed port then ends in kUnboundPort.
  if (host_count && !host) host_count = 0;

  // Nothing is written to the arena before this point, so the refusals above leave it untouched.
  std::memset(arena, 0, a.sizes.total);
  uint8_t* base = static_cast<uint8_t*>(arena);
  c->image = image;
  c->image_length = static_cast<uint32_t>(length);
  c->capabilities = l.capabilities;
  c->port_count = l.port_count;
  c->global_count = l.global_count;
  c->function_count = l.function_count;
  c->profile = profile;
  c->ports = reinterpret_cast<VvmPort*>(base + a.ports);
  c->functions = reinterpret_cast<VvmFunction*>(base + a.functions);
  c->handlers = reinterpret_cast<int16_t*>(base + a.handlers);
  c->global_types = l.payload[1] + 2;
  c->globals = reinterpret_cast<uint64_t*>(base + a.globals);
  c->stack = reinterpret_cast<uint64_t*>(base + a.stack);
  c->frames = reinterpret_cast<VvmFrame*>(base + a.frames);
  c->ring = reinterpret_cast<VvmRingEntry*>(base + a.ring);

  // The order matters: the code checks read the port table and the function headers, and the
  // bindings compare both.
  if ((r = load_ports(c, l, host, host_count)) != lr::kOk) return r;
  for (uint16_t g = 0; g < l.global_count; ++g)
    if (!type_ok(c->global_types[g], l.capabilities))
      return refuse(&c->load_detail, lr::kMalformed, "全局变量类型不合法");
  if ((r = load_functions(c, l)) != lr::kOk) return r;
  for (uint16_t f = 0; f < l.function_count; ++f)
    if ((r = verify_function(c, f)) != lr::kOk) return r;
  if ((r = load_bindings(c, l)) != lr::kOk) return r;
  // Set last; vvm_start and the global accessors refuse a core without it.
  c->loaded = 1;
  return lr::kOk;
}

}  // namespace

// Clears the core first, so loading over one in use drops its state. Arena, image and host table
// stay the caller's and must outlive the core's use, as it keeps pointers into them.
int vvm_load(VvmCore* c, const uint8_t* image, size_t length, const VvmHostPort* host,
             uint16_t host_count, void* arena, size_t arena_size, VvmProfile profile) {
  if (!c) return lr::kNoMemory;
  *c = VvmCore{};
  const int r = load(c, image, length, host, host_count, arena, arena_size, profile);
  if (r != lr::kOk) {
    // A refused image leaves an empty core: only the reason stays.
    const VvmLoadDetail detail = c->load_detail;
    *c = VvmCore{};
    c->load_detail = detail;
  }
  return r;
}

}  // namespace veskvm_sys
