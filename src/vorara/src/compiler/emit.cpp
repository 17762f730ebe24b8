// The emitter core: instruction bytes with their stack effects and features, labels and jump
// fixups, the line table, and the closing of a function with its implicit return and limits.
#include <algorithm>
#include <cstring>

#include "vesk-pal/text.h"
#include "vorara/compiler/emit.h"
#include "vorara/isa.h"

namespace vorara {

using vesk_pal::cat;

CoreStackEffect stack_effect(uint8_t opcode) {
  switch (static_cast<Op>(opcode)) {
    case Op::NOP:
    case Op::JUMP:
    case Op::RET:
    case Op::FOR_PREP: return {true, 0, 0};
    case Op::POP:
    case Op::STORE_LOCAL:
    case Op::STORE_GLOBAL:
    case Op::JUMP_IF_FALSE:
    case Op::JUMP_IF_TRUE:
    case Op::DELAY: return {true, 1, 0};
    case Op::DUP: return {true, 1, 2};
    case Op::CONST_I32:
    case Op::CONST_F32:
    case Op::CONST_F64:
    case Op::CONST_STR:
    case Op::LOAD_LOCAL:
    case Op::LOAD_GLOBAL: return {true, 0, 1};
    case Op::NEG_INT: case Op::ABS_INT: case Op::NEG_I32: case Op::ABS_I32: case Op::INVERT: case Op::NOT:
    case Op::NEG_F32: case Op::ABS_F32: case Op::TRUTH_F32: case Op::NEG_F64: case Op::ABS_F64:
    case Op::TRUTH_F64: case Op::INT_TO_F32: case Op::INT_TO_F64: case Op::F32_TO_INT: case Op::F64_TO_INT:
    case Op::F32_TO_F64: case Op::F64_TO_F32: return {true, 1, 1};
    case Op::CALL:
    case Op::FOR_NEXT:
    case Op::PORT_READ:
    case Op::PORT_WRITE:
    case Op::PORT_CALL:
    case Op::NATIVE_CALL: return {};
    default: break;
  }
  if (opcode != kExtPrefix && opcode_row(opcode)) return {true, 2, 1};
  return {};
}

namespace {

void note_bits(CompilerContext& ctx, uint32_t mask, std::initializer_list<uint32_t> recorded, SourceSpan span) {
  if (mask == 0) return;
  ctx.capabilities |= mask;
  for (uint32_t bit : recorded)
    if (mask & bit)
      ctx.feature_first_use.try_emplace(bit, FeatureSpan{static_cast<int32_t>(span.start), static_cast<int32_t>(span.end)});
}

void set_depth(FunctionBuilder& b, int32_t depth) {
  b.depth = depth;
  b.highest_depth = std::max(b.highest_depth, depth);
}

}  // namespace

void note_core_feature(CompilerContext& ctx, uint8_t opcode, SourceSpan span) {
  if (opcode == kExtPrefix) return;
  if (auto row = opcode_row(opcode)) note_bits(ctx, core_table()[*row].features, {0x01, 0x02, 0x10, 0x20}, span);
}

void note_ext_feature(CompilerContext& ctx, uint16_t opcode, SourceSpan span) {
  if (auto row = ext_row(opcode)) note_bits(ctx, ext_table()[*row].features, {0x01, 0x02, 0x200, 0x100}, span);
}

void note_type_feature(CompilerContext& ctx, StaticType type, SourceSpan span) {
  uint32_t bit = 0;
  switch (type) {
    case StaticType::F32: bit = 0x01; break;
    case StaticType::Float: bit = 0x02; break;
    case StaticType::Str: bit = 0x10; break;
    case StaticType::Object: bit = 0x100; break;
    default: return;
  }
  ctx.feature_first_use.try_emplace(bit, FeatureSpan{static_cast<int32_t>(span.start), static_cast<int32_t>(span.end)});
}

void adjust_depth(CompilerContext& ctx, int32_t delta) { set_depth(ctx.builder, ctx.builder.depth + delta); }

void emit_core(CompilerContext& ctx, uint8_t opcode, SourceSpan span) {
  FunctionBuilder& b = ctx.builder;
  note_core_feature(ctx, opcode, span);
  b.code.push_back(opcode);
  b.last_known = true;
  b.last_opcode = opcode;
  const CoreStackEffect effect = stack_effect(opcode);
  if (effect.fixed) set_depth(b, b.depth - effect.pops + effect.pushes);
}

void emit_ext(CompilerContext& ctx, uint16_t opcode, uint32_t pops, SourceSpan span) {
  FunctionBuilder& b = ctx.builder;
  note_ext_feature(ctx, opcode, span);
  b.code.push_back(kExtPrefix);
  b.code.push_back(static_cast<uint8_t>(opcode & 0xFF));
  b.code.push_back(static_cast<uint8_t>(opcode >> 8));
  b.last_known = true;
  b.last_opcode = kExtPrefix;
  set_depth(b, b.depth - static_cast<int32_t>(pops));
  set_depth(b, b.depth + 1);
}

uint32_t new_label(CompilerContext& ctx) {
  ctx.builder.labels.push_back({});
  return static_cast<uint32_t>(ctx.builder.labels.size() - 1);
}

void bind_label(CompilerContext& ctx, uint32_t label) {
  FunctionBuilder& b = ctx.builder;
  if (label >= b.labels.size()) {
    if (!b.fault) b.fault = cat("绑定了不存在的标签 ", label);
    return;
  }
  b.labels[label] = {true, static_cast<uint32_t>(b.code.size())};
}

void write_u8(CompilerContext& ctx, uint8_t v) { ctx.builder.code.push_back(v); }
void write_u16(CompilerContext& ctx, uint16_t v) {
  ctx.builder.code.push_back(static_cast<uint8_t>(v & 0xFF));
  ctx.builder.code.push_back(static_cast<uint8_t>(v >> 8));
}
void write_i32(CompilerContext& ctx, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) ctx.builder.code.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void write_f32(CompilerContext& ctx, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  write_i32(ctx, static_cast<int32_t>(u));
}
void write_f64(CompilerContext& ctx, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) ctx.builder.code.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void write_jump_field(CompilerContext& ctx, uint32_t label, uint32_t base) {
  FunctionBuilder& b = ctx.builder;
  b.fixups.push_back({static_cast<uint32_t>(b.code.size()), base, label});
  b.code.push_back(0);
  b.code.push_back(0);
}

void emit_jump(CompilerContext& ctx, uint8_t opcode, uint32_t label) {
  emit_core(ctx, opcode);
  const auto base = static_cast<uint32_t>(ctx.builder.code.size() + 2);
  write_jump_field(ctx, label, base);
}

void mark_line(CompilerContext& ctx, uint32_t offset) {
  FunctionBuilder& b = ctx.builder;
  const uint32_t line = source_line_col(ctx.line_starts, ctx.source, offset).line;
  const auto pc = static_cast<uint32_t>(b.code.size());
  if (b.lines.empty()) {
    b.lines.push_back({pc, line});
  } else if (b.lines.back().pc == pc) {
    b.lines.back().line = line;
  } else if (b.lines.back().line != line) {
    b.lines.push_back({pc, line});
  }
}

namespace {

// The end of the code is reachable unless the last instruction is RET or JUMP and no jump
// still targets a label bound at the very end.
bool end_reachable(const FunctionBuilder& b) {
  if (!b.last_known) return true;
  if (b.last_opcode != static_cast<uint8_t>(Op::RET) && b.last_opcode != static_cast<uint8_t>(Op::JUMP)) return true;
  const auto end = static_cast<uint32_t>(b.code.size());
  for (const JumpFixup& f : b.fixups)
    if (f.label < b.labels.size() && b.labels[f.label].bound && b.labels[f.label].position == end) return true;
  return false;
}

}  // namespace

void finish_function(CompilerContext& ctx, uint8_t param_count, int32_t first_line) {
  FunctionBuilder& b = ctx.builder;
  if (end_reachable(b)) {
    if (b.return_type == StaticType::Object) {
      emit_ext(ctx, static_cast<uint16_t>(ExtOp::LOAD_NONE), 0);
      ctx.capabilities |= 0x100;
    }
    emit_core(ctx, static_cast<uint8_t>(Op::RET));
  }
  std::optional<std::string> limit;
  for (const JumpFixup& f : b.fixups) {
    if (f.label >= b.labels.size() || !b.labels[f.label].bound || size_t{f.operand_pos} + 2 > b.code.size()) {
      if (!b.fault) b.fault = cat("跳转目标标签 ", f.label, " 没有绑定");
      break;
    }
    const int64_t offset = int64_t{b.labels[f.label].position} - int64_t{f.base_pos};
    if (offset < INT16_MIN || offset > INT16_MAX) {
      limit = "函数太长，跳转距离超过 32 KB";
      break;
    }
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(offset));
    b.code[f.operand_pos] = static_cast<uint8_t>(u & 0xFF);
    b.code[f.operand_pos + 1] = static_cast<uint8_t>(u >> 8);
  }
  if (!limit && b.code.size() > kMaxCodeBytes)
    limit = cat("函数代码 ", b.code.size(), " 字节，超过 ", kMaxCodeBytes, " 字节上限");
  if (!limit && b.highest_depth > kMaxStackDepth) limit = "表达式嵌套太深，操作数栈超过 255";
  if (b.fault) {
    push_diagnostic(ctx, "VP_INTERNAL_001", kSeverityError, 0, 0,
                    cat("函数 ", b.name, "：", *b.fault, "（这是编译器的错误）"));
    limit.reset();
    b.code.assign(1, static_cast<uint8_t>(Op::RET));
    b.highest_depth = 0;
  }
  if (limit) {
    push_diagnostic(ctx, "VP_LIMIT_001", kSeverityError, 0, 0, cat("函数 ", b.name, "：", *limit));
    b.code.assign(1, static_cast<uint8_t>(Op::RET));
    b.highest_depth = 0;
  }
  if (b.slots.size() > kMaxLocalSlots)
    push_diagnostic(ctx, "VP_LIMIT_001", kSeverityError, 0, 0, cat("函数 ", b.name, " 的局部变量超过 255 个"));

  FunctionRecord record;
  FunctionDebugRecord debug;
  record.slot_types.reserve(b.slots.size());
  for (const LocalSlot& s : b.slots) {
    record.slot_types.push_back(s.type);
    debug.slot_names.push_back(s.name);
  }
  record.code = std::move(b.code);
  record.return_type = b.return_type;
  record.param_count = param_count;
  record.highest_depth = static_cast<uint8_t>(std::clamp(b.highest_depth, 0, 255));
  debug.name = std::move(b.name);
  debug.lines = std::move(b.lines);
  debug.first_line = first_line;
  ctx.functions.push_back(std::move(record));
  ctx.debug.push_back(std::move(debug));
  ctx.builder = FunctionBuilder{};
  ctx.builder.name.clear();
}

}  // namespace vorara
