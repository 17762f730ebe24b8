// verify_vbc: image-level checks, then per function decoding, operand checks and the typed
// stack pass.
#include "vorara/verify.h"

#include <cstdio>
#include <algorithm>
#include <optional>
#include <span>
#include <unordered_set>

#include "vesk-pal/text.h"

namespace vorara {

namespace {

using vesk_pal::cat;
using vesk_pal::fail;
using Check = vesk_pal::Result<void, VbcLoadError>;
using Shape = std::vector<StackKind>;

vesk_pal::Failure<VbcLoadError> malformed(std::string why) {
  return fail(VbcLoadError::malformed(std::move(why)));
}

std::string shape_text(std::span<const StackKind> shape) {
  std::string out = "[";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i) out.append(", ");
    out.append(stack_kind_name(shape[i]));
  }
  out.push_back(']');
  return out;
}

// The reader never lets a none or unknown type reach a local, global or parameter; the S32
// fallback only keeps hand-built images from reaching undefined territory.
StackKind kind_of(ValueType t) { return stack_kind_of(t).value_or(StackKind::S32); }

struct Insn {
  uint32_t offset;
  uint8_t length;
  uint8_t opcode;
  uint16_t number;  // extended instructions only
  bool ext;
  uint8_t format;
  uint32_t features;
  const char* mnemonic;
  const StackEffect* effect;
  uint64_t operand;  // 8/16/32-bit value, f64 bits, or u16 | (u8 << 16) for format 8
  int16_t disp;      // formats 3 and 7
};

bool is_core(const Insn& in, Op op) { return !in.ext && in.opcode == static_cast<uint8_t>(op); }
bool is_ext(const Insn& in, ExtOp op) { return in.ext && in.number == static_cast<uint16_t>(op); }

bool has_branch(const Insn& in) {
  return is_core(in, Op::JUMP) || is_core(in, Op::JUMP_IF_FALSE) || is_core(in, Op::JUMP_IF_TRUE) ||
         is_core(in, Op::FOR_NEXT) || is_ext(in, ExtOp::FOR_ITER) || is_ext(in, ExtOp::TRY_BEGIN);
}

class FunctionVerifier {
 public:
  explicit FunctionVerifier(const VbcImage& image) : im_(image) {}

  // One verifier serves every function of the image, so its buffers keep their capacity.
  Check run(uint16_t index) {
    index_ = index;
    f_ = &im_.functions[index];
    VESK_TRY(decode());
    for (const Insn& in : insns_) VESK_TRY(check_instruction(in));
    return stack_pass();
  }

 private:
  vesk_pal::Failure<VbcLoadError> bad(uint32_t pc, std::string why) const {
    return fail(VbcLoadError::bad_code(index_, pc, std::move(why)));
  }

  Check decode() {
    const auto& code = f_->code;
    at_.assign(code.size(), -1);
    insns_.clear();
    size_t pos = 0;
    while (pos < code.size()) {
      at_[pos] = static_cast<int32_t>(insns_.size());
      Insn& in = insns_.emplace_back();  // filled in place: no copy of a half-written record
      in.offset = static_cast<uint32_t>(pos);
      in.opcode = code[pos];
      size_t operand_at;
      if (in.opcode == kExtPrefix) {
        if (code.size() - pos < 3) return bad(in.offset, "EXT 的编号被截断");
        in.ext = true;
        in.number = static_cast<uint16_t>(code[pos + 1] | (code[pos + 2] << 8));
        const auto row = ext_row(in.number);
        if (!row) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "%04x", unsigned{in.number});
          return bad(in.offset, cat("未定义的扩展指令 0x", hex));
        }
        const ExtRow& r = ext_table()[*row];
        in.format = r.format;
        in.features = r.features;
        in.mnemonic = r.mnemonic;
        in.effect = &r.effect;
        in.length = ext_length(r.format);
        operand_at = pos + 3;
      } else {
        const auto row = opcode_row(in.opcode);
        if (!row) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "%02x", unsigned{in.opcode});
          return bad(in.offset, cat("未定义的操作码 0x", hex));
        }
        const CoreRow& r = core_table()[*row];
        in.format = r.format;
        in.features = r.features;
        in.mnemonic = r.mnemonic;
        in.effect = &r.effect;
        in.length = core_length(r.format);
        operand_at = pos + 1;
      }
      if (in.length > code.size() - pos) return bad(in.offset, cat(in.mnemonic, " 的操作数被截断"));
      const uint8_t* p = code.data() + operand_at;
      auto u16 = [](const uint8_t* q) { return static_cast<uint16_t>(q[0] | (q[1] << 8)); };
      switch (in.format) {
        case fmt::U8: in.operand = p[0]; break;
        case fmt::U16: in.operand = u16(p); break;
        case fmt::DISP: in.disp = static_cast<int16_t>(u16(p)); break;
        case fmt::I32:
        case fmt::F32:
          in.operand = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
          break;
        case fmt::F64:
          for (int i = 0; i < 8; ++i) in.operand |= uint64_t{p[i]} << (8 * i);
          break;
        case fmt::U8_DISP:
          in.operand = p[0];
          in.disp = static_cast<int16_t>(u16(p + 1));
          break;
        case fmt::U16_U8: in.operand = u16(p) | (uint32_t{p[2]} << 16); break;
        default: break;
      }
      pos += in.length;
    }
    if (insns_.empty()) return bad(0, "函数没有代码");
    const Insn& last = insns_.back();
    if (last.opcode != static_cast<uint8_t>(Op::JUMP) && last.opcode != static_cast<uint8_t>(Op::RET))
      return bad(last.offset, "函数必须以 RET 或 JUMP 结尾");
    return {};
  }

  bool local_is(size_t slot, ValueType t) const {
    return slot < f_->local_types.size() && f_->local_types[slot] == t;
  }

  static bool all_obj(const VbcFunction& g) {
    if (g.result != ValueType::Obj) return false;
    for (size_t i = 0; i < g.param_count && i < g.local_types.size(); ++i)
      if (g.local_types[i] != ValueType::Obj) return false;
    return true;
  }

  // The operand column: indexes within their tables, operator ranges, slots of the right type.
  // Gives the value to show when the operand is out of range.
  std::optional<uint64_t> operand_fault(const Insn& in) const {
    const uint64_t v = in.operand;
    const size_t locals = f_->local_types.size();
    auto below = [&](size_t n) -> std::optional<uint64_t> {
      if (v < n) return std::nullopt;
      return v;
    };
    auto obj_slot = [&](uint64_t slot) -> std::optional<uint64_t> {
      if (local_is(slot, ValueType::Obj)) return std::nullopt;
      return slot;
    };
    if (!in.ext) {
      switch (static_cast<Op>(in.opcode)) {
        case Op::CONST_STR: return below(im_.strings.size());
        case Op::LOAD_LOCAL:
        case Op::STORE_LOCAL: return below(locals);
        case Op::LOAD_GLOBAL:
        case Op::STORE_GLOBAL: return below(im_.global_types.size());
        case Op::CALL:
          if (v == 0) return v;
          return below(im_.functions.size());
        case Op::FOR_PREP:
        case Op::FOR_NEXT:
          if (local_is(v, ValueType::Int) && local_is(v + 1, ValueType::Int) &&
              local_is(v + 2, ValueType::Int))
            return std::nullopt;
          return v;
        case Op::PORT_READ:
        case Op::PORT_WRITE:
        case Op::PORT_CALL: return below(im_.ports.size());
        case Op::NATIVE_CALL: return below(im_.natives.size());
        default: return std::nullopt;
      }
    }
    const size_t names = im_.names.size();
    switch (static_cast<ExtOp>(in.number)) {
      case ExtOp::LOAD_CONST_OBJ: return below(im_.constants.size());
      case ExtOp::BINARY:
        if ((v & 0x7F) < kBinaryOperators) return std::nullopt;
        return v;
      case ExtOp::UNARY: return below(kUnaryOperators);
      case ExtOp::COMPARE: return below(kCompareOperators);
      case ExtOp::LOAD_BUILTIN:
      case ExtOp::GETATTR:
      case ExtOp::SETATTR:
      case ExtOp::LOAD_HOSTOBJ:
      case ExtOp::IMPORT: return below(names);
      case ExtOp::CALL_METHOD:
        if ((v & 0xFFFF) < names) return std::nullopt;
        return v & 0xFFFF;
      case ExtOp::LOAD_FUNC:
        if (v != 0 && v < im_.functions.size() && all_obj(im_.functions[v])) return std::nullopt;
        return v;
      case ExtOp::LOAD_LOCAL_CHECKED:
      case ExtOp::LOAD_DEREF:
        if ((v & 0xFFFF) >= names) return v;
        return obj_slot(v >> 16);
      case ExtOp::MAKE_CELL:
      case ExtOp::STORE_DEREF:
      case ExtOp::FOR_ITER: return obj_slot(v);
      default: return std::nullopt;
    }
  }

  std::optional<size_t> target_of(const Insn& in) const {
    const int64_t target = int64_t{in.offset} + in.length + in.disp;
    if (target < 0 || target >= static_cast<int64_t>(at_.size()) || at_[target] < 0) return std::nullopt;
    return static_cast<size_t>(at_[target]);
  }

  Check check_instruction(const Insn& in) const {
    if (in.features & ~im_.capabilities) return bad(in.offset, cat(in.mnemonic, " 需要头部没有声明的能力"));
    if (const auto v = operand_fault(in))
      return bad(in.offset, cat(in.mnemonic, " 的操作数 ", static_cast<unsigned long long>(*v), " 越界"));
    if (has_branch(in) && !target_of(in)) return bad(in.offset, "跳转目标不是本函数中的指令起点");
    return {};
  }

  // Applies one instruction to `st`; for an instruction with a branch, `branch` receives the
  // shape its target gets.
  Check apply(const Insn& in, Shape& st, Shape& branch) const {
    auto pop = [&](StackKind want) -> Check {
      if (st.empty()) return bad(in.offset, cat(in.mnemonic, "：栈为空"));
      if (st.back() != want)
        return bad(in.offset, cat(in.mnemonic, "：需要 ", stack_kind_name(want), "，栈顶是 ",
                                  stack_kind_name(st.back())));
      st.pop_back();
      return {};
    };
    auto pop_any = [&]() -> vesk_pal::Result<StackKind, VbcLoadError> {
      if (st.empty()) return bad(in.offset, cat(in.mnemonic, "：栈为空"));
      const StackKind k = st.back();
      st.pop_back();
      return k;
    };
    auto pop_params = [&](const std::vector<ValueType>& types, size_t count) -> Check {
      for (size_t i = std::min(count, types.size()); i-- > 0;) VESK_TRY(pop(kind_of(types[i])));
      return {};
    };
    auto push_result = [&](ValueType t) {
      if (t != ValueType::None) st.push_back(kind_of(t));
    };
    auto pop_objs = [&](size_t n) -> Check {
      for (size_t i = 0; i < n; ++i) VESK_TRY(pop(StackKind::Obj));
      return {};
    };
    auto bad_port = [&](const VbcPort& p) {
      return bad(in.offset, cat(in.mnemonic, " 用在了种类或访问方式不符的端口 ", unsigned{p.id}));
    };

    const StackEffect& e = *in.effect;
    if (!e.dynamic) {
      for (size_t i = e.pop_count; i-- > 0;) VESK_TRY(pop(e.pops[i]));
      if (e.push_count) st.push_back(e.push);
      if (has_branch(in)) branch = st;
      return {};
    }
    const uint64_t v = in.operand;
    if (!in.ext) {
      switch (static_cast<Op>(in.opcode)) {
        case Op::POP: VESK_TRY(pop_any()); break;
        case Op::DUP: {
          const StackKind k = VESK_TRY(pop_any());
          st.push_back(k);
          st.push_back(k);
          break;
        }
        case Op::LOAD_LOCAL: st.push_back(kind_of(f_->local_types[v])); break;
        case Op::STORE_LOCAL: VESK_TRY(pop(kind_of(f_->local_types[v]))); break;
        case Op::LOAD_GLOBAL: st.push_back(kind_of(im_.global_types[v])); break;
        case Op::STORE_GLOBAL: VESK_TRY(pop(kind_of(im_.global_types[v]))); break;
        case Op::CALL: {
          const VbcFunction& g = im_.functions[v];
          VESK_TRY(pop_params(g.local_types, g.param_count));
          push_result(g.result);
          break;
        }
        case Op::FOR_NEXT:
          branch = st;
          st.push_back(StackKind::S32);
          return {};
        case Op::PORT_READ: {
          const VbcPort& p = im_.ports[v];
          if (p.kind != port::VALUE || !(p.mode & port::READ)) return bad_port(p);
          push_result(p.type);
          break;
        }
        case Op::PORT_WRITE: {
          const VbcPort& p = im_.ports[v];
          if (p.kind != port::VALUE || !(p.mode & port::WRITE)) return bad_port(p);
          if (p.type != ValueType::None) VESK_TRY(pop(kind_of(p.type)));
          break;
        }
        case Op::PORT_CALL: {
          const VbcPort& p = im_.ports[v];
          if (p.kind != port::CALL) return bad_port(p);
          VESK_TRY(pop_params(p.params, p.params.size()));
          push_result(p.type);
          break;
        }
        case Op::NATIVE_CALL: {
          const VbcNative& n = im_.natives[v];
          VESK_TRY(pop_params(n.params, n.params.size()));
          push_result(n.result);
          break;
        }
        default: break;  // RET is handled by the caller
      }
      return {};
    }
    switch (static_cast<ExtOp>(in.number)) {
      case ExtOp::CALL_OBJ:
      case ExtOp::CALL_METHOD: {
        const uint32_t count = static_cast<uint32_t>(in.format == fmt::U8 ? v : v >> 16);
        const uint32_t n = (count & 0x7F) + (count >> 7);
        VESK_TRY(pop_objs(n + 1));
        st.push_back(StackKind::Obj);
        break;
      }
      case ExtOp::BUILD_TUPLE:
      case ExtOp::BUILD_LIST:
      case ExtOp::BUILD_SET:
        VESK_TRY(pop_objs(v));
        st.push_back(StackKind::Obj);
        break;
      case ExtOp::BUILD_DICT:
        VESK_TRY(pop_objs(2 * v));
        st.push_back(StackKind::Obj);
        break;
      case ExtOp::FOR_ITER:
        branch = st;
        st.push_back(StackKind::Obj);
        return {};
      case ExtOp::UNPACK:
        VESK_TRY(pop(StackKind::Obj));
        st.insert(st.end(), v, StackKind::Obj);
        break;
      case ExtOp::TRY_BEGIN:
        branch = st;
        branch.push_back(StackKind::Obj);
        return {};
      default: break;
    }
    return {};
  }

  // Records the shape an instruction is first reached with, or compares a later arrival.
  Check arrive(size_t index, const Shape& shape) {
    ShapeRef& ref = shapes_[index];
    if (!ref.present) {
      ref = {static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(shape.size()), true};
      pool_.insert(pool_.end(), shape.begin(), shape.end());
      work_.push_back(index);
      return {};
    }
    const std::span<const StackKind> recorded(pool_.data() + ref.offset, ref.size);
    if (!std::equal(recorded.begin(), recorded.end(), shape.begin(), shape.end()))
      return bad(insns_[index].offset,
                 cat("控制流汇合处栈形状不一致：", shape_text(recorded), " 与 ", shape_text(shape)));
    return {};
  }

  Check check_depth(const Insn& in, const Shape& st) const {
    if (st.size() > f_->max_stack)
      return bad(in.offset, cat("栈深 ", st.size(), " 超过声明的 max_stack ", unsigned{f_->max_stack}));
    return {};
  }

  Check stack_pass() {
    shapes_.assign(insns_.size(), ShapeRef{});
    pool_.clear();
    work_.clear();
    Shape st, branch;
    VESK_TRY(arrive(0, st));
    while (!work_.empty()) {
      const size_t i = work_.back();
      work_.pop_back();
      const Insn& in = insns_[i];
      const ShapeRef ref = shapes_[i];
      st.assign(pool_.begin() + ref.offset, pool_.begin() + ref.offset + ref.size);
      if (is_core(in, Op::RET)) {
        Shape want;
        if (f_->result != ValueType::None) want.push_back(kind_of(f_->result));
        if (st != want)
          return bad(in.offset, cat("RET 时栈应为 ", shape_text(want), "，实际 ", shape_text(st)));
        continue;
      }
      VESK_TRY(apply(in, st, branch));
      VESK_TRY(check_depth(in, st));
      // The handler of TRY_BEGIN starts with the exception pushed; that slot must exist too.
      if (is_ext(in, ExtOp::TRY_BEGIN)) VESK_TRY(check_depth(in, branch));
      if (has_branch(in)) VESK_TRY(arrive(*target_of(in), branch));
      if (is_core(in, Op::JUMP) || is_ext(in, ExtOp::RAISE)) continue;
      if (i + 1 < insns_.size()) VESK_TRY(arrive(i + 1, st));
    }
    return {};
  }

  const VbcImage& im_;
  uint16_t index_ = 0;
  const VbcFunction* f_ = nullptr;
  std::vector<Insn> insns_;
  std::vector<int32_t> at_;  // code offset → instruction index, -1 inside an instruction
  // Each reached instruction's entry shape, stored once in one pool: a later arrival only
  // compares, so no instruction costs an allocation of its own.
  struct ShapeRef {
    uint32_t offset = 0;
    uint32_t size = 0;
    bool present = false;
  };
  std::vector<ShapeRef> shapes_;
  std::vector<StackKind> pool_;
  std::vector<size_t> work_;
};

bool is_obj_or_none(ValueType t) { return t == ValueType::Obj || t == ValueType::None; }

Check check_image(const VbcImage& im) {
  // Every declared type must be covered by the header's capabilities.
  uint32_t needed = 0;
  for (ValueType t : im.global_types) needed |= capability_of(t);
  for (const auto& f : im.functions)
    for (ValueType t : f.local_types) needed |= capability_of(t);
  std::unordered_set<uint16_t> port_ids;
  for (const auto& p : im.ports) {
    if (!port_ids.insert(p.id).second) return malformed(cat("端口 ", unsigned{p.id}, " 导入了两次"));
    needed |= capability_of(p.type);
    for (ValueType t : p.params) needed |= capability_of(t);
  }
  for (const auto& n : im.natives) {
    needed |= capability_of(n.result);
    for (ValueType t : n.params) needed |= capability_of(t);
  }
  if (needed & ~im.capabilities) return malformed("用到的类型超出头部声明的能力位");

  // Exports: real functions, callable from outside, under distinct names.
  std::unordered_set<std::string_view> export_names;
  const bool has_obj = im.capabilities & cap::OBJ;
  for (const auto& e : im.exports) {
    bool ok = e.function != 0 && e.function < im.functions.size();
    if (ok) {
      const VbcFunction& f = im.functions[e.function];
      const bool plain = f.param_count == 0 && f.result == ValueType::None;
      bool objects = has_obj && is_obj_or_none(f.result) && f.param_count <= f.local_types.size();
      for (size_t i = 0; objects && i < f.param_count; ++i) objects = f.local_types[i] == ValueType::Obj;
      ok = plain || objects;
    }
    if (!ok || !export_names.insert(e.name).second) return malformed(cat("导出 ", e.name, " 不合法"));
  }

  // Events: each event port bound once, to a handler that takes its payload.
  std::unordered_set<uint16_t> bound;
  for (const auto& e : im.events) {
    if (e.port_index >= im.ports.size()) return malformed("事件表引用了不存在的导入");
    const VbcPort& p = im.ports[e.port_index];
    if (p.kind != port::EVENT || !bound.insert(e.port_index).second)
      return malformed(cat("事件表第 ", unsigned{e.port_index}, " 项不合法"));
    if (e.handler == 0 || e.handler >= im.functions.size()) return malformed("事件处理函数不存在");
    const VbcFunction& h = im.functions[e.handler];
    bool ok = h.result == ValueType::None && h.param_count == p.params.size() &&
              h.param_count <= h.local_types.size();
    for (size_t i = 0; ok && i < p.params.size(); ++i) ok = h.local_types[i] == p.params[i];
    if (!ok) return malformed(cat("端口 ", unsigned{p.id}, " 的处理函数签名与事件载荷不符"));
  }
  return {};
}

}  // namespace

Check verify_vbc(const VbcImage& image) {
  VESK_TRY(check_image(image));
  FunctionVerifier verifier(image);
  for (size_t i = 0; i < image.functions.size(); ++i) {
    const VbcFunction& f = image.functions[i];
    // What read_vbc guarantees; a hand-built image that breaks it is refused, not trusted.
    if (f.param_count > f.local_types.size() || f.code.size() >= kMaxCodeLength || i > 0xFFFF)
      return malformed("函数头不合法");
    VESK_TRY(verifier.run(static_cast<uint16_t>(i)));
  }
  return {};
}

}  // namespace vorara
