// The emitter: instruction bytes, stack depth, labels and jumps, the line table and feature
// records of the active FunctionBuilder, the closing of a function (`finish_function`), and the
// emission of lowered statements, expressions, conditions and stores.
#pragma once

#include <cstdint>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara {

struct CoreStackEffect {
  bool fixed = false;
  uint8_t pops = 0;
  uint8_t pushes = 0;
};
CoreStackEffect stack_effect(uint8_t opcode);

void note_core_feature(CompilerContext& ctx, uint8_t opcode, SourceSpan span);
void note_ext_feature(CompilerContext& ctx, uint16_t opcode, SourceSpan span);
void note_type_feature(CompilerContext& ctx, StaticType type, SourceSpan span);

// Stack depth bookkeeping of the active builder (also used by emitters of dynamic effects).
void adjust_depth(CompilerContext& ctx, int32_t delta);

void emit_core(CompilerContext& ctx, uint8_t opcode, SourceSpan span = {});
void emit_ext(CompilerContext& ctx, uint16_t opcode, uint32_t pops, SourceSpan span = {});
void emit_jump(CompilerContext& ctx, uint8_t opcode, uint32_t label);
uint32_t new_label(CompilerContext& ctx);
void bind_label(CompilerContext& ctx, uint32_t label);

void write_u8(CompilerContext& ctx, uint8_t v);
void write_u16(CompilerContext& ctx, uint16_t v);
void write_i32(CompilerContext& ctx, int32_t v);
void write_f32(CompilerContext& ctx, float v);
void write_f64(CompilerContext& ctx, double v);
// A 2-byte jump field whose offset counts from `base` (the end of the instruction).
void write_jump_field(CompilerContext& ctx, uint32_t label, uint32_t base);

// Enters the line of a source offset in the line table at the current code position.
void mark_line(CompilerContext& ctx, uint32_t offset);

// Closes the active builder: implicit return, jump resolution, limits; appends the records and
// leaves a blank module-level builder in its place.
void finish_function(CompilerContext& ctx, uint8_t param_count, int32_t first_line);

void emit_stmts(CompilerContext& ctx, const std::vector<LoweredStmt>& stmts);
void emit_expr(CompilerContext& ctx, const LoweredExpr& expr);
void emit_cond_jump(CompilerContext& ctx, const LoweredCond& cond, bool jump_if, uint32_t label);
void emit_store(CompilerContext& ctx, const StoreTarget& target);
void emit_try(CompilerContext& ctx, const std::vector<LoweredStmt>& body, const std::vector<ExceptHandler>& handlers,
              const std::vector<LoweredStmt>& else_body, uint8_t handler_slot);
void emit_protected_exits(CompilerContext& ctx, bool loop_only);

}  // namespace vorara
