// Emission of lowered statements, expressions, conditions and stores into the active builder,
// including try blocks and the leaving of protected regions by return, break and continue.
#include <cstring>

#include "vesk-pal/text.h"
#include "vorara/compiler/emit.h"
#include "vorara/isa.h"

namespace vorara {

namespace {

constexpr uint8_t op(Op o) { return static_cast<uint8_t>(o); }
constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

void internal_fault(CompilerContext& ctx, const char* what) {
  if (!ctx.builder.fault) ctx.builder.fault = what;
}

void set_depth(CompilerContext& ctx, int32_t depth) { adjust_depth(ctx, depth - ctx.builder.depth); }

void emit_u8_op(CompilerContext& ctx, Op o, uint8_t operand, SourceSpan span = {}) {
  emit_core(ctx, op(o), span);
  write_u8(ctx, operand);
}

void emit_u16_op(CompilerContext& ctx, Op o, uint16_t operand, SourceSpan span = {}) {
  emit_core(ctx, op(o), span);
  write_u16(ctx, operand);
}

void emit_conversions(CompilerContext& ctx, const ConversionOps& ops, SourceSpan span) {
  for (uint8_t o : ops) emit_core(ctx, o, span);
}

// EXT instructions that leave nothing on the stack: the EXT rule counted one push.
void emit_ext_void(CompilerContext& ctx, ExtOp o, uint32_t pops) {
  emit_ext(ctx, ext(o), pops);
  adjust_depth(ctx, -1);
}

void emit_try_begin(CompilerContext& ctx, uint32_t handler_label) {
  emit_ext_void(ctx, ExtOp::TRY_BEGIN, 0);
  ctx.capabilities |= 0x800;
  const auto base = static_cast<uint32_t>(ctx.builder.code.size() + 2);
  write_jump_field(ctx, handler_label, base);
}

void emit_ext_immediate(CompilerContext& ctx, uint16_t opcode, uint32_t immediate) {
  auto row = ext_row(opcode);
  if (!row) return;
  switch (ext_table()[*row].format) {
    case fmt::U8: write_u8(ctx, static_cast<uint8_t>(immediate)); break;
    case fmt::U16:
    case fmt::DISP: write_u16(ctx, static_cast<uint16_t>(immediate)); break;
    case fmt::U8_DISP:
    case fmt::U16_U8:
      write_u16(ctx, static_cast<uint16_t>(immediate));
      write_u8(ctx, static_cast<uint8_t>(immediate >> 16));
      break;
    default: break;
  }
}

bool is_const_true(const LoweredCond& c) {
  const auto* b = c.as<lowered::BoolConst>();
  return b && b->value;
}

void emit_call(CompilerContext& ctx, const LoweredExpr& e, const lowered::Call& call) {
  if (!call.plan) {
    for (const LoweredExpr& a : call.args) emit_expr(ctx, a);
  } else {
    const lowered::EvalPlan& plan = *call.plan;
    std::vector<int> slot_of(call.args.size(), -1);
    for (size_t i = 0; i < plan.order.size() && i < plan.slots.size(); ++i) {
      const uint16_t pos = plan.order[i];
      if (pos >= call.args.size()) {
        internal_fault(ctx, "调用的求值计划指向不存在的实参");
        return;
      }
      emit_expr(ctx, call.args[pos]);
      emit_u8_op(ctx, Op::STORE_LOCAL, plan.slots[i]);
      slot_of[pos] = plan.slots[i];
    }
    for (size_t pos = 0; pos < call.args.size(); ++pos) {
      if (slot_of[pos] >= 0) {
        emit_u8_op(ctx, Op::LOAD_LOCAL, static_cast<uint8_t>(slot_of[pos]));
      } else {
        emit_expr(ctx, call.args[pos]);
      }
    }
  }
  switch (call.kind) {
    case lowered::CallKind::Function: emit_u16_op(ctx, Op::CALL, call.index, e.span); break;
    case lowered::CallKind::Port:
      note_type_feature(ctx, e.type, e.span);
      emit_u16_op(ctx, Op::PORT_CALL, call.index, e.span);
      break;
    default: emit_u16_op(ctx, Op::NATIVE_CALL, call.index, e.span); break;
  }
  adjust_depth(ctx, -static_cast<int32_t>(call.args.size()) + (e.type != StaticType::None ? 1 : 0));
}

void emit_compare_chain(CompilerContext& ctx, const LoweredExpr& e, const lowered::CompareChain& chain) {
  if (chain.links.empty() || !chain.first) {
    internal_fault(ctx, "比较链没有比较");
    return;
  }
  const uint32_t fail = new_label(ctx);
  const uint32_t end = new_label(ctx);
  emit_expr(ctx, *chain.first);
  const size_t n = chain.links.size();
  for (size_t k = 0; k < n; ++k) {
    const lowered::ChainLink& link = chain.links[k];
    if (k > 0) {
      const auto& previous = chain.links[k - 1].temporary;
      if (!previous) {
        internal_fault(ctx, "链中间的比较没有临时槽");
        return;
      }
      emit_u8_op(ctx, Op::LOAD_LOCAL, *previous);
    }
    emit_conversions(ctx, link.left_conversions, e.span);
    if (link.right) emit_expr(ctx, *link.right);
    if (link.temporary) {
      emit_core(ctx, op(Op::DUP));
      emit_u8_op(ctx, Op::STORE_LOCAL, *link.temporary);
    }
    emit_conversions(ctx, link.right_conversions, e.span);
    if (link.object_compare) {
      emit_ext(ctx, ext(ExtOp::COMPARE), 2, e.span);
      write_u8(ctx, link.compare);
      emit_ext(ctx, ext(ExtOp::UNBOX_TRUTH), 1, e.span);
    } else {
      emit_core(ctx, link.compare, e.span);
    }
    if (k + 1 < n) emit_jump(ctx, op(Op::JUMP_IF_FALSE), fail);
  }
  emit_jump(ctx, op(Op::JUMP), end);
  adjust_depth(ctx, -1);
  bind_label(ctx, fail);
  emit_core(ctx, op(Op::CONST_I32));
  write_i32(ctx, 0);
  bind_label(ctx, end);
}

}  // namespace

void emit_expr(CompilerContext& ctx, const LoweredExpr& e) {
  switch (e.kind()) {
    case ExprKind::Const: {
      const uint64_t w = e.as<lowered::Const>()->word;
      if (e.type == StaticType::F32) {
        emit_core(ctx, op(Op::CONST_F32), e.span);
        write_i32(ctx, static_cast<int32_t>(static_cast<uint32_t>(w)));
      } else if (e.type == StaticType::Float) {
        emit_core(ctx, op(Op::CONST_F64), e.span);
        double d;
        std::memcpy(&d, &w, 8);
        write_f64(ctx, d);
      } else {
        emit_core(ctx, op(Op::CONST_I32), e.span);
        write_i32(ctx, static_cast<int32_t>(static_cast<uint32_t>(w)));
      }
      break;
    }
    case ExprKind::LoadLocal: emit_u8_op(ctx, Op::LOAD_LOCAL, e.as<lowered::LoadLocal>()->slot, e.span); break;
    case ExprKind::LoadGlobal: emit_u16_op(ctx, Op::LOAD_GLOBAL, e.as<lowered::LoadGlobal>()->index, e.span); break;
    case ExprKind::ConstStr: emit_u16_op(ctx, Op::CONST_STR, e.as<lowered::ConstStr>()->index, e.span); break;
    case ExprKind::PortRead:
      note_type_feature(ctx, e.type, e.span);
      emit_u16_op(ctx, Op::PORT_READ, e.as<lowered::PortRead>()->port, e.span);
      adjust_depth(ctx, 1);
      break;
    case ExprKind::Unary: {
      const auto& u = *e.as<lowered::Unary>();
      if (u.operand) emit_expr(ctx, *u.operand);
      emit_core(ctx, u.opcode, e.span);
      break;
    }
    case ExprKind::Binary: {
      const auto& b = *e.as<lowered::Binary>();
      if (b.left) emit_expr(ctx, *b.left);
      if (b.right) emit_expr(ctx, *b.right);
      emit_core(ctx, b.opcode, e.span);
      break;
    }
    case ExprKind::ExtUnary: {
      const auto& u = *e.as<lowered::ExtUnary>();
      if (u.operand) emit_expr(ctx, *u.operand);
      emit_ext(ctx, u.opcode, 1, e.span);
      break;
    }
    case ExprKind::ExtBinary: {
      const auto& b = *e.as<lowered::ExtBinary>();
      if (b.left) emit_expr(ctx, *b.left);
      if (b.right) emit_expr(ctx, *b.right);
      emit_ext(ctx, b.opcode, 2, e.span);
      break;
    }
    case ExprKind::Ext: {
      const auto& x = *e.as<lowered::Ext>();
      for (const LoweredExpr& o : x.operands) emit_expr(ctx, o);
      emit_ext(ctx, x.opcode, static_cast<uint32_t>(x.operands.size()), e.span);
      emit_ext_immediate(ctx, x.opcode, x.immediate);
      break;
    }
    case ExprKind::ShortCircuit: {
      const auto& s = *e.as<lowered::ShortCircuit>();
      if (!s.left || !s.right) {
        internal_fault(ctx, "短路运算缺少操作数");
        break;
      }
      const uint32_t end = new_label(ctx);
      emit_expr(ctx, *s.left);
      emit_core(ctx, op(Op::DUP));
      switch (s.left->type) {
        case StaticType::F32: emit_core(ctx, op(Op::TRUTH_F32), e.span); break;
        case StaticType::Float: emit_core(ctx, op(Op::TRUTH_F64), e.span); break;
        case StaticType::Object: emit_ext(ctx, ext(ExtOp::UNBOX_TRUTH), 1, e.span); break;
        default: break;
      }
      emit_jump(ctx, op(s.is_and ? Op::JUMP_IF_FALSE : Op::JUMP_IF_TRUE), end);
      emit_core(ctx, op(Op::POP));
      emit_expr(ctx, *s.right);
      bind_label(ctx, end);
      break;
    }
    case ExprKind::IfElse: {
      const auto& x = *e.as<lowered::IfElse>();
      if (!x.condition || !x.if_true || !x.if_false) {
        internal_fault(ctx, "条件表达式不完整");
        break;
      }
      const uint32_t else_label = new_label(ctx);
      const uint32_t end = new_label(ctx);
      emit_cond_jump(ctx, *x.condition, false, else_label);
      emit_expr(ctx, *x.if_true);
      emit_jump(ctx, op(Op::JUMP), end);
      adjust_depth(ctx, -1);
      bind_label(ctx, else_label);
      emit_expr(ctx, *x.if_false);
      bind_label(ctx, end);
      break;
    }
    case ExprKind::CompareChain: emit_compare_chain(ctx, e, *e.as<lowered::CompareChain>()); break;
    case ExprKind::Call: emit_call(ctx, e, *e.as<lowered::Call>()); break;
    case ExprKind::Block: {
      const LoweredExpr* cur = &e;
      while (const auto* block = cur->as<lowered::Block>()) {
        emit_stmts(ctx, block->stmts);
        if (!block->result) {
          internal_fault(ctx, "语句块表达式没有结果");
          return;
        }
        cur = block->result.get();
      }
      emit_expr(ctx, *cur);
      break;
    }
    case ExprKind::LoadDeref: {
      const auto& d = *e.as<lowered::LoadDeref>();
      ctx.capabilities |= 0x2000;
      emit_ext(ctx, ext(ExtOp::LOAD_DEREF), 0, e.span);
      write_u16(ctx, d.name);
      write_u8(ctx, d.slot);
      break;
    }
  }
}

void emit_cond_jump(CompilerContext& ctx, const LoweredCond& cond, bool t, uint32_t label) {
  const LoweredCond* c = &cond;
  while (const auto* n = c->as<lowered::Not>()) {
    if (!n->inner) {
      internal_fault(ctx, "取反条件为空");
      return;
    }
    c = n->inner.get();
    t = !t;
  }
  if (const auto* b = c->as<lowered::BoolConst>()) {
    if (b->value == t) emit_jump(ctx, op(Op::JUMP), label);
    return;
  }
  const auto* all = c->as<lowered::AllOf>();
  const auto* any = c->as<lowered::AnyOf>();
  if (all || any) {
    const std::vector<LoweredCond>& items = all ? all->items : any->items;
    if (items.empty()) {
      internal_fault(ctx, "条件列表为空");
      return;
    }
    if ((!t && all) || (t && any)) {
      for (const LoweredCond& i : items) emit_cond_jump(ctx, i, t, label);
      return;
    }
    const uint32_t skip = new_label(ctx);
    for (size_t k = 0; k + 1 < items.size(); ++k) emit_cond_jump(ctx, items[k], !t, skip);
    emit_cond_jump(ctx, items.back(), t, label);
    bind_label(ctx, skip);
    return;
  }
  const LoweredExpr& value = c->as<lowered::CondExpr>()->value;
  if (const auto* u = value.as<lowered::Unary>(); u && u->opcode == op(Op::NOT) && u->operand &&
                                                  (u->operand->type == StaticType::Bool ||
                                                   u->operand->type == StaticType::Int ||
                                                   u->operand->type == StaticType::I32)) {
    emit_expr(ctx, *u->operand);
    emit_jump(ctx, op(t ? Op::JUMP_IF_FALSE : Op::JUMP_IF_TRUE), label);
    return;
  }
  emit_expr(ctx, value);
  emit_jump(ctx, op(t ? Op::JUMP_IF_TRUE : Op::JUMP_IF_FALSE), label);
}

void emit_store(CompilerContext& ctx, const StoreTarget& target) {
  switch (target.kind) {
    case StoreTarget::Kind::Local: emit_u8_op(ctx, Op::STORE_LOCAL, target.slot); break;
    case StoreTarget::Kind::Global: emit_u16_op(ctx, Op::STORE_GLOBAL, target.index); break;
    case StoreTarget::Kind::Port:
      emit_u16_op(ctx, Op::PORT_WRITE, target.index);
      adjust_depth(ctx, -1);
      break;
    case StoreTarget::Kind::HostProperty:
      for (uint16_t c : target.constants) {
        if (target.object_constants) {
          emit_ext(ctx, ext(ExtOp::LOAD_CONST_OBJ), 0);
          write_u16(ctx, c);
        } else {
          emit_u16_op(ctx, Op::CONST_STR, c);
        }
      }
      emit_u16_op(ctx, Op::NATIVE_CALL, target.index);
      adjust_depth(ctx, -4);
      break;
    case StoreTarget::Kind::Cell:
      ctx.capabilities |= 0x2000 | 0x100;
      emit_ext(ctx, ext(ExtOp::STORE_DEREF), 1);
      write_u8(ctx, target.slot);
      adjust_depth(ctx, -1);
      break;
    case StoreTarget::Kind::None: internal_fault(ctx, "没有目标的存储"); break;
  }
}

void emit_protected_exits(CompilerContext& ctx, bool loop_only) {
  FunctionBuilder& b = ctx.builder;
  const size_t loops = b.loops.size();
  for (size_t i = b.regions.size(); i-- > 0;) {
    if (loop_only && ctx.builder.regions[i].loop_depth < loops) break;
    emit_ext_void(ctx, ExtOp::TRY_END, 0);
    if (ctx.builder.regions[i].finally_body) {
      // A return inside this finally body leaves only the regions outside its try.
      std::vector<ProtectedRegion> inner(std::make_move_iterator(ctx.builder.regions.begin() + static_cast<long>(i)),
                                         std::make_move_iterator(ctx.builder.regions.end()));
      ctx.builder.regions.resize(i);
      emit_stmts(ctx, *inner.front().finally_body);
      for (ProtectedRegion& r : inner) ctx.builder.regions.push_back(std::move(r));
    }
  }
}

void emit_try(CompilerContext& ctx, const std::vector<LoweredStmt>& body, const std::vector<ExceptHandler>& handlers,
              const std::vector<LoweredStmt>& else_body, uint8_t c) {
  if (handlers.empty()) {
    emit_stmts(ctx, body);
    emit_stmts(ctx, else_body);
    return;
  }
  const int32_t d0 = ctx.builder.depth;
  const uint32_t handler_label = new_label(ctx);
  const uint32_t end = new_label(ctx);
  emit_try_begin(ctx, handler_label);
  ctx.builder.regions.push_back({std::nullopt, ctx.builder.loops.size()});
  emit_stmts(ctx, body);
  ctx.builder.regions.pop_back();
  emit_ext_void(ctx, ExtOp::TRY_END, 0);
  emit_stmts(ctx, else_body);
  emit_jump(ctx, op(Op::JUMP), end);
  bind_label(ctx, handler_label);
  set_depth(ctx, d0 + 1);
  emit_u8_op(ctx, Op::STORE_LOCAL, c);
  bool all_typed = true;
  for (const ExceptHandler& h : handlers) {
    const uint32_t next = new_label(ctx);
    if (h.type) {
      emit_u8_op(ctx, Op::LOAD_LOCAL, c);
      emit_expr(ctx, *h.type);
      emit_ext(ctx, ext(ExtOp::EXC_MATCH), 2, h.span);
      emit_ext(ctx, ext(ExtOp::UNBOX_TRUTH), 1, h.span);
      emit_jump(ctx, op(Op::JUMP_IF_FALSE), next);
    }
    mark_line(ctx, h.span.start);
    if (h.name && h.name->kind != StoreTarget::Kind::None) {
      emit_u8_op(ctx, Op::LOAD_LOCAL, c);
      emit_store(ctx, *h.name);
    }
    emit_stmts(ctx, h.body);
    if (h.jump_to_end) emit_jump(ctx, op(Op::JUMP), end);
    bind_label(ctx, next);
    if (!h.type) {
      all_typed = false;
      break;
    }
  }
  if (all_typed) {
    emit_u8_op(ctx, Op::LOAD_LOCAL, c);
    emit_ext(ctx, ext(ExtOp::RAISE), 1);
    adjust_depth(ctx, -1);
  }
  bind_label(ctx, end);
}

namespace {

// Pops what the stack holds above `depth`: the values of returns whose finally blocks are
// running when a statement leaves them.
void drop_to(CompilerContext& ctx, int32_t depth) {
  if (ctx.builder.depth <= depth) return;
  for (int32_t n = ctx.builder.depth - depth; n > 0; --n) emit_core(ctx, op(Op::POP));
  set_depth(ctx, depth);
}

void emit_loop_body(CompilerContext& ctx, uint32_t top, uint32_t end, const std::vector<LoweredStmt>& body) {
  ctx.builder.loops.push_back({top, end, ctx.builder.depth});
  emit_stmts(ctx, body);
  emit_jump(ctx, op(Op::JUMP), top);
  ctx.builder.loops.pop_back();
}

void emit_stmt(CompilerContext& ctx, const LoweredStmt& s) {
  switch (s.kind()) {
    case StmtKind::LineMark: mark_line(ctx, s.as<lowered::LineMark>()->offset); break;
    case StmtKind::ExprStmt: {
      const LoweredExpr& v = s.as<lowered::ExprStmt>()->value;
      emit_expr(ctx, v);
      if (v.type != StaticType::None) emit_core(ctx, op(Op::POP));
      break;
    }
    case StmtKind::Assign: {
      const auto& a = *s.as<lowered::Assign>();
      emit_expr(ctx, a.value);
      emit_store(ctx, a.target);
      break;
    }
    case StmtKind::AssignMulti: {
      const auto& a = *s.as<lowered::AssignMulti>();
      emit_expr(ctx, a.value);
      for (size_t i = 0; i < a.targets.size(); ++i) {
        if (i + 1 < a.targets.size()) emit_core(ctx, op(Op::DUP));
        emit_conversions(ctx, a.targets[i].first, a.value.span);
        emit_store(ctx, a.targets[i].second);
      }
      break;
    }
    case StmtKind::Return: {
      // A finally block runs on the way out of a return with that return's value on the
      // stack; a return, break or continue inside it abandons that value (the finally block
      // decides what happens), so it is dropped first. The code after this statement is
      // reached with the stack as it was before it.
      const int32_t before = ctx.builder.depth;
      drop_to(ctx, 0);
      const auto& r = *s.as<lowered::Return>();
      if (r.value) emit_expr(ctx, *r.value);
      emit_protected_exits(ctx, false);
      emit_core(ctx, op(Op::RET));
      set_depth(ctx, before);
      break;
    }
    case StmtKind::Break:
    case StmtKind::Continue: {
      const bool is_break = s.kind() == StmtKind::Break;
      if (ctx.builder.loops.empty()) {
        internal_fault(ctx, is_break ? "检查时已确认 break 在循环里" : "检查时已确认 continue 在循环里");
        break;
      }
      const LoopTargets targets = ctx.builder.loops.back();
      const int32_t before = ctx.builder.depth;
      drop_to(ctx, targets.depth);
      emit_protected_exits(ctx, true);
      emit_jump(ctx, op(Op::JUMP), is_break ? targets.break_label : targets.continue_label);
      set_depth(ctx, before);
      break;
    }
    case StmtKind::BlockStmt: emit_stmts(ctx, s.as<lowered::BlockStmt>()->body); break;
    case StmtKind::If: {
      const uint32_t end = new_label(ctx);
      for (const IfBranch& branch : s.as<lowered::If>()->branches) {
        if (!branch.condition) {
          emit_stmts(ctx, branch.body);
          continue;
        }
        const uint32_t next = new_label(ctx);
        const bool always = is_const_true(*branch.condition);
        if (!always) emit_cond_jump(ctx, *branch.condition, false, next);
        mark_line(ctx, branch.offset);
        emit_stmts(ctx, branch.body);
        if (!always && branch.jump_to_end) emit_jump(ctx, op(Op::JUMP), end);
        bind_label(ctx, next);
      }
      bind_label(ctx, end);
      break;
    }
    case StmtKind::While: {
      const auto& w = *s.as<lowered::While>();
      const uint32_t top = new_label(ctx);
      const uint32_t else_label = new_label(ctx);
      const uint32_t end = new_label(ctx);
      bind_label(ctx, top);
      if (!is_const_true(w.condition)) emit_cond_jump(ctx, w.condition, false, else_label);
      emit_loop_body(ctx, top, end, w.body);
      bind_label(ctx, else_label);
      emit_stmts(ctx, w.else_body);
      bind_label(ctx, end);
      break;
    }
    case StmtKind::ForRange: {
      const auto& f = *s.as<lowered::ForRange>();
      const auto put = [&](const std::optional<LoweredExpr>& v, int32_t fallback, uint8_t slot) {
        if (v) {
          emit_expr(ctx, *v);
        } else {
          emit_core(ctx, op(Op::CONST_I32));
          write_i32(ctx, fallback);
        }
        emit_u8_op(ctx, Op::STORE_LOCAL, slot);
      };
      put(f.start, 0, f.slot);
      emit_expr(ctx, f.stop);
      emit_u8_op(ctx, Op::STORE_LOCAL, static_cast<uint8_t>(f.slot + 1));
      put(f.step, 1, static_cast<uint8_t>(f.slot + 2));
      if (f.prepare) emit_u8_op(ctx, Op::FOR_PREP, f.slot);
      const uint32_t top = new_label(ctx);
      const uint32_t else_label = new_label(ctx);
      const uint32_t end = new_label(ctx);
      bind_label(ctx, top);
      emit_u8_op(ctx, Op::FOR_NEXT, f.slot);
      write_jump_field(ctx, else_label, static_cast<uint32_t>(ctx.builder.code.size() + 2));
      adjust_depth(ctx, 1);
      if (f.box) emit_ext(ctx, ext(ExtOp::BOX_INT), 1);
      emit_store(ctx, f.target);
      emit_loop_body(ctx, top, end, f.body);
      bind_label(ctx, else_label);
      emit_stmts(ctx, f.else_body);
      bind_label(ctx, end);
      break;
    }
    case StmtKind::ForIter: {
      const auto& f = *s.as<lowered::ForIter>();
      emit_expr(ctx, f.iterable);
      emit_ext(ctx, ext(ExtOp::GET_ITER), 1);
      emit_u8_op(ctx, Op::STORE_LOCAL, f.iterator_slot);
      const uint32_t top = new_label(ctx);
      const uint32_t else_label = new_label(ctx);
      const uint32_t end = new_label(ctx);
      bind_label(ctx, top);
      emit_ext(ctx, ext(ExtOp::FOR_ITER), 0);
      ctx.capabilities |= 0x400;
      write_u8(ctx, f.iterator_slot);
      write_jump_field(ctx, else_label, static_cast<uint32_t>(ctx.builder.code.size() + 2));
      if (f.unpack) {
        emit_ext(ctx, ext(ExtOp::UNPACK), 1);
        write_u8(ctx, static_cast<uint8_t>(f.targets.size()));
        adjust_depth(ctx, static_cast<int32_t>(f.targets.size()) - 1);
      }
      for (const StoreTarget& t : f.targets) emit_store(ctx, t);
      emit_loop_body(ctx, top, end, f.body);
      bind_label(ctx, else_label);
      emit_stmts(ctx, f.else_body);
      bind_label(ctx, end);
      break;
    }
    case StmtKind::Unpack: {
      const auto& u = *s.as<lowered::Unpack>();
      emit_expr(ctx, u.value);
      emit_ext(ctx, ext(ExtOp::UNPACK), 1);
      write_u8(ctx, static_cast<uint8_t>(u.targets.size()));
      adjust_depth(ctx, static_cast<int32_t>(u.targets.size()) - 1);
      for (const StoreTarget& t : u.targets) emit_store(ctx, t);
      break;
    }
    case StmtKind::Try: {
      const auto& t = *s.as<lowered::Try>();
      if (!t.has_finally) {
        emit_try(ctx, t.body, t.handlers, t.else_body, t.handler_slot);
        break;
      }
      const int32_t d0 = ctx.builder.depth;
      const uint32_t end = new_label(ctx);
      const uint32_t handler_label = new_label(ctx);
      emit_try_begin(ctx, handler_label);
      ctx.builder.regions.push_back({t.finally_body, ctx.builder.loops.size()});
      emit_try(ctx, t.body, t.handlers, t.else_body, t.handler_slot);
      ctx.builder.regions.pop_back();
      emit_ext_void(ctx, ExtOp::TRY_END, 0);
      emit_stmts(ctx, t.finally_body);
      emit_jump(ctx, op(Op::JUMP), end);
      bind_label(ctx, handler_label);
      set_depth(ctx, d0 + 1);
      emit_u8_op(ctx, Op::STORE_LOCAL, t.finally_slot);
      emit_stmts(ctx, t.finally_body);
      emit_u8_op(ctx, Op::LOAD_LOCAL, t.finally_slot);
      emit_ext(ctx, ext(ExtOp::RAISE), 1);
      adjust_depth(ctx, -1);
      bind_label(ctx, end);
      break;
    }
    case StmtKind::Raise:
      emit_expr(ctx, s.as<lowered::Raise>()->value);
      emit_ext(ctx, ext(ExtOp::RAISE), 1);
      adjust_depth(ctx, -1);
      break;
    case StmtKind::MakeCell:
      ctx.capabilities |= 0x2000 | 0x100;
      emit_ext_void(ctx, ExtOp::MAKE_CELL, 0);
      write_u8(ctx, s.as<lowered::MakeCell>()->slot);
      break;
    case StmtKind::GenStart:
      ctx.capabilities |= 0x2000 | 0x100;
      emit_ext_void(ctx, ExtOp::GEN_START, 0);
      break;
  }
}

}  // namespace

void emit_stmts(CompilerContext& ctx, const std::vector<LoweredStmt>& stmts) {
  for (const LoweredStmt& s : stmts) emit_stmt(ctx, s);
}

}  // namespace vorara
