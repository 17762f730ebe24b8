// Emitter fixtures: lowered statements and expressions with their golden listings, each also
// passed through the image verifier.
#include "emit_fixture.h"

namespace {

using namespace emit_fixture;

// One golden case. The builder is a plain function pointer, so it can capture nothing; that is why
// the variants of a shared builder have small wrappers without parameters. The slot types are
// indexed by slot number and include the hidden slots that the nodes refer to.
struct Case {
  const char* name;
  std::vector<LoweredStmt> (*build)();
  std::vector<StaticType> slots;
  StaticType result;
  const char* listing;
};

// A constant true condition writes no test, so the loop top is the body itself. The break at 0007
// jumps over the back jump to 000d, and the back jump at 000a returns to 0000.
std::vector<LoweredStmt> while_true_break() {
  lowered::While w{CondConst(true), Body(Store(I(1), 0), S(lowered::Break{})), {}};
  return Body(S(std::move(w)));
}

// The body is still emitted although it cannot run: the constant condition turns into one jump
// over it, from 0000 to the else part at 000d. The verifier therefore sees the dead body and its
// back jump as well.
std::vector<LoweredStmt> while_false_else() {
  lowered::While w{CondConst(false), Body(Store(I(1), 0)), Body(Store(I(2), 0))};
  return Body(S(std::move(w)));
}

std::vector<LoweredStmt> for_range(bool with_step) {
  // One slot number stands for three neighbours: with slot = 1 the counter is in local 1, the stop
  // in local 2 and the step in local 3, so all three must be typed Int in the case. No start is
  // set, and the listing shows 0 for it.
  lowered::ForRange f;
  f.slot = 1;
  f.stop = I(10);
  // Local 0 is both the step and the loop target. The step is copied to local 3 before the loop
  // starts, so storing the target in local 0 does not change it.
  if (with_step) f.step = Local(0);
  // With prepare set, FOR_PREP is written once ahead of FOR_NEXT. The back jump goes to FOR_NEXT
  // at 0014, not to FOR_PREP at 0012, so the preparation is not repeated.
  f.prepare = with_step;
  f.target = StoreTarget::local(0);
  f.body = Body(S(lowered::Break{}));
  // Exhaustion and break leave by different ways. FOR_NEXT jumps to the else body at 0021 when the
  // range is used up, whereas the break at 001b jumps past it to 0028.
  f.else_body = Body(Store(I(7), 0));
  return Body(S(std::move(f)));
}
std::vector<LoweredStmt> for_range_plain() { return for_range(false); }
std::vector<LoweredStmt> for_range_step() { return for_range(true); }

// while v0 < 3: try: return 1 / break finally: v0 = 9
std::vector<LoweredStmt> exits_through_finally(bool use_break) {
  // The finally body appears three times in the listing: on the early exit, on the normal end of
  // the try body, and on the exception path. Each way out gets its own copy, so a change to how
  // finally is emitted shows up in all three places.
  lowered::Try t;
  // On the early exit TRY_END comes before the copy of the finally body, so an exception raised in
  // that copy does not enter the same handler again. A returned value is computed first and waits
  // on the stack: 1 is pushed at 0010, v0 = 9 is stored, and RET at 001f returns the 1.
  t.body = Body(use_break ? S(lowered::Break{}) : Ret(I(1)));
  t.has_finally = true;
  t.finally_body = Body(Store(I(9), 0));
  // On the exception path the exception is parked in this slot while the finally body runs, then
  // loaded and raised again. The slot must therefore have type Object in the case.
  t.finally_slot = 1;
  lowered::While w{Cond(Lt(Local(0), I(3))), Body(S(std::move(t))), {}};
  // The loop can end without returning, and the function's result is int, so a return must follow
  // it. The break variant lands exactly there, at 003b.
  return Body(S(std::move(w)), Ret(I(0)));
}
std::vector<LoweredStmt> return_in_finally_loop() { return exits_through_finally(false); }
std::vector<LoweredStmt> break_in_finally_loop() { return exits_through_finally(true); }

LoweredExpr Obj(uint8_t slot) { return Local(slot, StaticType::Object); }

// try: pass / except E1: / except: / except E2:  — the clause after the bare one is left out.
std::vector<LoweredStmt> handlers_bare_in_middle() {
  lowered::Try t;
  // The caught exception is stored in this slot at the start of the handler code. Each typed
  // clause loads it again for its EXC_MATCH, which is why it cannot simply stay on the stack.
  t.handler_slot = 0;
  ExceptHandler typed;
  typed.type = Obj(1);
  typed.body = Body(Store(make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, {}), 2));
  // A clause with this flag closes with a jump to the end of the whole statement, past the clauses
  // after it. The bare clause comes last in the output, so its jump has nothing to skip and shows
  // as JUMP 0 at 0022.
  typed.jump_to_end = true;
  ExceptHandler bare;
  bare.jump_to_end = true;
  ExceptHandler late;
  late.type = Obj(2);
  t.handlers.push_back(typed);
  t.handlers.push_back(std::move(bare));
  t.handlers.push_back(std::move(late));
  return Body(S(std::move(t)));
}

std::vector<LoweredStmt> handlers_all_typed() {
  lowered::Try t;
  t.handler_slot = 0;
  ExceptHandler typed;
  typed.type = Obj(1);
  // A matching clause copies the exception from the handler slot to its name, here from local 0 to
  // local 2. When no clause matches, the code at 0021 loads local 0 and raises it again, so the
  // exception is not lost.
  typed.name = StoreTarget::local(2);
  typed.jump_to_end = true;
  t.handlers.push_back(std::move(typed));
  return Body(S(std::move(t)));
}

std::vector<LoweredStmt> chained_assignment() {
  // The value 5 is evaluated once. Each target but the last takes a DUP of it and the last
  // consumes the original, so the stack is empty again at the end.
  lowered::AssignMulti a{I(5), {}};
  for (uint8_t s : {0, 1, 2}) a.targets.push_back({{}, StoreTarget::local(s)});
  // The conversion belongs to this one target and runs after the earlier stores. Locals 0 and 1
  // thus receive the int, and local 2 the float made from it.
  a.targets[2].first = {op(Op::INT_TO_F64)};
  return Body(S(std::move(a)));
}

std::vector<LoweredStmt> if_constant_true() {
  lowered::If i;
  i.branches.push_back({CondConst(true), Body(Store(I(1), 0)), true, 0});
  i.branches.push_back({std::nullopt, Body(Store(I(2), 0)), false, 0});
  return Body(S(std::move(i)));
}

// if not (v0 < v1): v0 = 1 — one inverted jump, no NOT.
std::vector<LoweredStmt> if_not_compare() {
  // The condition is asked to jump when false. The Not flips that request, and the comparison ends
  // in JUMP_IF_TRUE 7, which skips the store: 0005 + 3 + 7 is 000f.
  lowered::If i;
  i.branches.push_back({CondNot(Cond(Lt(Local(0), Local(1)))), Body(Store(I(1), 0)), false, 0});
  return Body(S(std::move(i)));
}

// v1 = v0 or 2.5 with float operands.
std::vector<LoweredStmt> float_or() {
  LoweredExpr e;
  // The false at the end selects "or". The left operand is duplicated because TRUTH_F64 consumes
  // its input; if true, the jump to 0011 carries the original as the result. Otherwise POP removes
  // it before 2.5 is pushed, so both ways arrive with one value on the stack.
  e.node = lowered::ShortCircuit{Box<LoweredExpr>(Local(0, StaticType::Float)), Box<LoweredExpr>(F(2.5)), false};
  e.type = StaticType::Float;
  return Body(Store(std::move(e), 1));
}

// v3 = v0 < v1 < v2, v1 kept in temporary 4.
std::vector<LoweredStmt> compare_chain() {
  lowered::CompareChain c;
  c.first = Box<LoweredExpr>(Local(0));
  lowered::ChainLink first;
  first.right = Box<LoweredExpr>(Local(1));
  // The middle operand is the right side of this link and the left side of the next. It is
  // evaluated once, duplicated and kept in local 4, so the case needs a fifth slot of type Int.
  first.temporary = 4;
  first.compare = op(Op::LT_S32);
  lowered::ChainLink second;
  second.right = Box<LoweredExpr>(Local(2));
  // The last link has no temporary, since nothing reads its operand again. Its result is the
  // result of the chain, and a failure of the first link jumps to 0013, where 0 is pushed instead.
  second.compare = op(Op::LT_S32);
  c.links.push_back(std::move(first));
  c.links.push_back(std::move(second));
  LoweredExpr e;
  e.node = std::move(c);
  e.type = StaticType::Bool;
  return Body(Store(std::move(e), 3));
}

// if v0 < 1: return None — the jump around the branch lands at the end, so a return follows.
std::vector<LoweredStmt> if_return_without_else() {
  lowered::If i;
  // The function's result is Object, so the branch returns None as a real value. The closing
  // return at 000f likewise needs its own LOAD_NONE before RET.
  i.branches.push_back(
      {Cond(Lt(Local(0), I(1))), Body(Ret(make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, {}))), false, 0});
  return Body(S(std::move(i)));
}

// The body already ends in a return and no jump lands behind it, so closing the function adds no
// second RET.
std::vector<LoweredStmt> last_return() { return Body(Ret(I(3))); }
// Used by two cases. With result type None the closing code is a bare RET; with Object it is
// LOAD_NONE and RET, because the caller is owed a value.
std::vector<LoweredStmt> falls_off() { return Body(Store(I(3), 0)); }

// A false constant condition: jump-if-false is one JUMP, jump-if-true writes nothing.
std::vector<LoweredStmt> const_false_conditions() {
  LoweredExpr e;
  // Both arms are emitted even though the condition is known. The jump at 0000 goes to the else
  // arm at 000b, and the first arm still ends with its jump over the second.
  e.node = lowered::IfElse{Box<LoweredCond>(CondConst(false)), Box<LoweredExpr>(I(1)), Box<LoweredExpr>(I(2))};
  e.type = StaticType::Int;
  // The Not turns the loop's jump-if-false into a jump-if-true on a false constant, for which no
  // code is written. The loop top is thus the break itself at 0012.
  lowered::While w{CondNot(CondConst(false)), Body(S(lowered::Break{})), {}};
  return Body(Store(std::move(e), 0), S(std::move(w)));
}

// v0 and v1 both true, or v2: AnyOf(AllOf(v0, v1), v2) with jump-if-false.
std::vector<LoweredStmt> all_any() {
  std::vector<LoweredCond> all;
  all.push_back(Cond(Local(0, StaticType::Bool)));
  all.push_back(Cond(Local(1, StaticType::Bool)));
  std::vector<LoweredCond> any;
  // A failed AllOf must not leave the whole condition: v0 false jumps to 000a, where v2 is tried.
  // If v1 is true as well, the code jumps directly to the body at 000f. The last alternative falls
  // through into the body and jumps to 0016 when false.
  any.push_back({lowered::AllOf{std::move(all)}});
  any.push_back(Cond(Local(2, StaticType::Bool)));
  lowered::If i;
  i.branches.push_back({LoweredCond{lowered::AnyOf{std::move(any)}}, Body(Store(I(1), 0)), false, 0});
  return Body(S(std::move(i)));
}

// Keyword arguments given out of order: evaluated in source order into temporaries, passed in
// parameter order. A call without result writes no POP.
std::vector<LoweredStmt> call_with_plan() {
  lowered::Call c;
  c.args.push_back(I(1));
  c.args.push_back(I(2));
  // The first list gives the order of evaluation, the second the temporary for each step. Argument
  // 1 (value 2) is computed first into local 1, then argument 0 (value 1) into local 0. The loads
  // before CALL then run 0, 1, in the order of the parameters.
  c.plan = lowered::EvalPlan{{1, 0}, {1, 0}};
  c.kind = lowered::CallKind::Function;
  // Function 1 is the callee with two int parameters that emit_function appends to each program.
  // Its result type is None, so the call leaves nothing on the stack to pop.
  c.index = 1;
  LoweredExpr e;
  e.node = std::move(c);
  e.type = StaticType::None;
  return Body(S(lowered::ExprStmt{std::move(e)}));
}

// Offsets in the listings are hexadecimal and jump operands decimal, counted from the end of the
// instruction. JUMP 3 at 0007 takes three bytes, so it lands at 0007 + 3 + 3 = 000d; TRY_BEGIN 29
// at 000b takes five and lands at 002d. When an instruction changes its length, the later offsets
// and the operands of jumps across it must change too.
const Case kCases[] = {
    {"while_true_break", while_true_break, {StaticType::Int}, StaticType::None,
     "0000 CONST_I32 1\n"
     "0005 STORE_LOCAL 0  ; local 0 int\n"
     "0007 JUMP 3  ; -> 000d\n"
     "000a JUMP -13  ; -> 0000\n"
     "000d RET\n"},
    {"while_false_else", while_false_else, {StaticType::Int}, StaticType::None,
     "0000 JUMP 10  ; -> 000d\n"
     "0003 CONST_I32 1\n"
     "0008 STORE_LOCAL 0  ; local 0 int\n"
     "000a JUMP -13  ; -> 0000\n"
     "000d CONST_I32 2\n"
     "0012 STORE_LOCAL 0  ; local 0 int\n"
     "0014 RET\n"},
    {"for_range_without_step", for_range_plain, {StaticType::Int, StaticType::Int, StaticType::Int, StaticType::Int},
     StaticType::None,
     "0000 CONST_I32 0\n"
     "0005 STORE_LOCAL 1  ; local 1 int\n"
     "0007 CONST_I32 10\n"
     "000c STORE_LOCAL 2  ; local 2 int\n"
     "000e CONST_I32 1\n"
     "0013 STORE_LOCAL 3  ; local 3 int\n"
     "0015 FOR_NEXT 1, 8  ; -> 0021, local 1 int\n"
     "0019 STORE_LOCAL 0  ; local 0 int\n"
     "001b JUMP 10  ; -> 0028\n"
     "001e JUMP -12  ; -> 0015\n"
     "0021 CONST_I32 7\n"
     "0026 STORE_LOCAL 0  ; local 0 int\n"
     "0028 RET\n"},
    {"for_range_with_step", for_range_step, {StaticType::Int, StaticType::Int, StaticType::Int, StaticType::Int},
     StaticType::None,
     "0000 CONST_I32 0\n"
     "0005 STORE_LOCAL 1  ; local 1 int\n"
     "0007 CONST_I32 10\n"
     "000c STORE_LOCAL 2  ; local 2 int\n"
     "000e LOAD_LOCAL 0  ; local 0 int\n"
     "0010 STORE_LOCAL 3  ; local 3 int\n"
     "0012 FOR_PREP 1  ; local 1 int\n"
     "0014 FOR_NEXT 1, 8  ; -> 0020, local 1 int\n"
     "0018 STORE_LOCAL 0  ; local 0 int\n"
     "001a JUMP 10  ; -> 0027\n"
     "001d JUMP -12  ; -> 0014\n"
     "0020 CONST_I32 7\n"
     "0025 STORE_LOCAL 0  ; local 0 int\n"
     "0027 RET\n"},
    {"return_in_try_finally_in_loop", return_in_finally_loop, {StaticType::Int, StaticType::Object}, StaticType::Int,
     "0000 LOAD_LOCAL 0  ; local 0 int\n"
     "0002 CONST_I32 3\n"
     "0007 LT_S32\n"
     "0008 JUMP_IF_FALSE 51  ; -> 003e\n"
     "000b TRY_BEGIN 29  ; -> 002d\n"
     "0010 CONST_I32 1\n"
     "0015 TRY_END\n"
     "0018 CONST_I32 9\n"
     "001d STORE_LOCAL 0  ; local 0 int\n"
     "001f RET\n"
     "0020 TRY_END\n"
     "0023 CONST_I32 9\n"
     "0028 STORE_LOCAL 0  ; local 0 int\n"
     "002a JUMP 14  ; -> 003b\n"
     "002d STORE_LOCAL 1  ; local 1 obj\n"
     "002f CONST_I32 9\n"
     "0034 STORE_LOCAL 0  ; local 0 int\n"
     "0036 LOAD_LOCAL 1  ; local 1 obj\n"
     "0038 RAISE\n"
     "003b JUMP -62  ; -> 0000\n"
     "003e CONST_I32 0\n"
     "0043 RET\n"},
    {"break_in_try_finally_in_loop", break_in_finally_loop, {StaticType::Int, StaticType::Object}, StaticType::Int,
     "0000 LOAD_LOCAL 0  ; local 0 int\n"
     "0002 CONST_I32 3\n"
     "0007 LT_S32\n"
     "0008 JUMP_IF_FALSE 48  ; -> 003b\n"
     "000b TRY_BEGIN 26  ; -> 002a\n"
     "0010 TRY_END\n"
     "0013 CONST_I32 9\n"
     "0018 STORE_LOCAL 0  ; local 0 int\n"
     "001a JUMP 30  ; -> 003b\n"
     "001d TRY_END\n"
     "0020 CONST_I32 9\n"
     "0025 STORE_LOCAL 0  ; local 0 int\n"
     "0027 JUMP 14  ; -> 0038\n"
     "002a STORE_LOCAL 1  ; local 1 obj\n"
     "002c CONST_I32 9\n"
     "0031 STORE_LOCAL 0  ; local 0 int\n"
     "0033 LOAD_LOCAL 1  ; local 1 obj\n"
     "0035 RAISE\n"
     "0038 JUMP -59  ; -> 0000\n"
     "003b CONST_I32 0\n"
     "0040 RET\n"},
    {"handler_after_bare_is_left_out", handlers_bare_in_middle,
     {StaticType::Object, StaticType::Object, StaticType::Object}, StaticType::None,
     "0000 TRY_BEGIN 6  ; -> 000b\n"
     "0005 TRY_END\n"
     "0008 JUMP 26  ; -> 0025\n"
     "000b STORE_LOCAL 0  ; local 0 obj\n"
     "000d LOAD_LOCAL 0  ; local 0 obj\n"
     "000f LOAD_LOCAL 1  ; local 1 obj\n"
     "0011 EXC_MATCH\n"
     "0014 UNBOX_TRUTH\n"
     "0017 JUMP_IF_FALSE 8  ; -> 0022\n"
     "001a LOAD_NONE\n"
     "001d STORE_LOCAL 2  ; local 2 obj\n"
     "001f JUMP 3  ; -> 0025\n"
     "0022 JUMP 0  ; -> 0025\n"
     "0025 RET\n"},
    {"typed_handlers_reraise", handlers_all_typed, {StaticType::Object, StaticType::Object, StaticType::Object},
     StaticType::None,
     "0000 TRY_BEGIN 6  ; -> 000b\n"
     "0005 TRY_END\n"
     "0008 JUMP 27  ; -> 0026\n"
     "000b STORE_LOCAL 0  ; local 0 obj\n"
     "000d LOAD_LOCAL 0  ; local 0 obj\n"
     "000f LOAD_LOCAL 1  ; local 1 obj\n"
     "0011 EXC_MATCH\n"
     "0014 UNBOX_TRUTH\n"
     "0017 JUMP_IF_FALSE 7  ; -> 0021\n"
     "001a LOAD_LOCAL 0  ; local 0 obj\n"
     "001c STORE_LOCAL 2  ; local 2 obj\n"
     "001e JUMP 5  ; -> 0026\n"
     "0021 LOAD_LOCAL 0  ; local 0 obj\n"
     "0023 RAISE\n"
     "0026 RET\n"},
    {"chained_assignment_dups", chained_assignment, {StaticType::Int, StaticType::Int, StaticType::Float},
     StaticType::None,
     "0000 CONST_I32 5\n"
     "0005 DUP\n"
     "0006 STORE_LOCAL 0  ; local 0 int\n"
     "0008 DUP\n"
     "0009 STORE_LOCAL 1  ; local 1 int\n"
     "000b INT_TO_F64\n"
     "000c STORE_LOCAL 2  ; local 2 f64\n"
     "000e RET\n"},
    {"if_constant_true", if_constant_true, {StaticType::Int}, StaticType::None,
     "0000 CONST_I32 1\n"
     "0005 STORE_LOCAL 0  ; local 0 int\n"
     "0007 CONST_I32 2\n"
     "000c STORE_LOCAL 0  ; local 0 int\n"
     "000e RET\n"},
    {"if_not_compare", if_not_compare, {StaticType::Int, StaticType::Int}, StaticType::None,
     "0000 LOAD_LOCAL 0  ; local 0 int\n"
     "0002 LOAD_LOCAL 1  ; local 1 int\n"
     "0004 LT_S32\n"
     "0005 JUMP_IF_TRUE 7  ; -> 000f\n"
     "0008 CONST_I32 1\n"
     "000d STORE_LOCAL 0  ; local 0 int\n"
     "000f RET\n"},
    {"float_or", float_or, {StaticType::Float, StaticType::Float}, StaticType::None,
     "0000 LOAD_LOCAL 0  ; local 0 f64\n"
     "0002 DUP\n"
     "0003 TRUTH_F64\n"
     "0004 JUMP_IF_TRUE 10  ; -> 0011\n"
     "0007 POP\n"
     "0008 CONST_F64 2.5\n"
     "0011 STORE_LOCAL 1  ; local 1 f64\n"
     "0013 RET\n"},
    {"compare_chain", compare_chain,
     {StaticType::Int, StaticType::Int, StaticType::Int, StaticType::Bool, StaticType::Int}, StaticType::None,
     "0000 LOAD_LOCAL 0  ; local 0 int\n"
     "0002 LOAD_LOCAL 1  ; local 1 int\n"
     "0004 DUP\n"
     "0005 STORE_LOCAL 4  ; local 4 int\n"
     "0007 LT_S32\n"
     "0008 JUMP_IF_FALSE 8  ; -> 0013\n"
     "000b LOAD_LOCAL 4  ; local 4 int\n"
     "000d LOAD_LOCAL 2  ; local 2 int\n"
     "000f LT_S32\n"
     "0010 JUMP 5  ; -> 0018\n"
     "0013 CONST_I32 0\n"
     "0018 STORE_LOCAL 3  ; local 3 bool\n"
     "001a RET\n"},
    {"if_return_without_else", if_return_without_else, {StaticType::Int}, StaticType::Object,
     "0000 LOAD_LOCAL 0  ; local 0 int\n"
     "0002 CONST_I32 1\n"
     "0007 LT_S32\n"
     "0008 JUMP_IF_FALSE 4  ; -> 000f\n"
     "000b LOAD_NONE\n"
     "000e RET\n"
     "000f LOAD_NONE\n"
     "0012 RET\n"},
    {"last_return", last_return, {}, StaticType::Int,
     "0000 CONST_I32 3\n"
     "0005 RET\n"},
    {"falls_off_object", falls_off, {StaticType::Int}, StaticType::Object,
     "0000 CONST_I32 3\n"
     "0005 STORE_LOCAL 0  ; local 0 int\n"
     "0007 LOAD_NONE\n"
     "000a RET\n"},
    {"falls_off_none", falls_off, {StaticType::Int}, StaticType::None,
     "0000 CONST_I32 3\n"
     "0005 STORE_LOCAL 0  ; local 0 int\n"
     "0007 RET\n"},
    {"const_false_conditions", const_false_conditions, {StaticType::Int}, StaticType::None,
     "0000 JUMP 8  ; -> 000b\n"
     "0003 CONST_I32 1\n"
     "0008 JUMP 5  ; -> 0010\n"
     "000b CONST_I32 2\n"
     "0010 STORE_LOCAL 0  ; local 0 int\n"
     "0012 JUMP 3  ; -> 0018\n"
     "0015 JUMP -6  ; -> 0012\n"
     "0018 RET\n"},
    {"all_of_inside_any_of", all_any, {StaticType::Bool, StaticType::Bool, StaticType::Bool}, StaticType::None,
     "0000 LOAD_LOCAL 0  ; local 0 bool\n"
     "0002 JUMP_IF_FALSE 5  ; -> 000a\n"
     "0005 LOAD_LOCAL 1  ; local 1 bool\n"
     "0007 JUMP_IF_TRUE 5  ; -> 000f\n"
     "000a LOAD_LOCAL 2  ; local 2 bool\n"
     "000c JUMP_IF_FALSE 7  ; -> 0016\n"
     "000f CONST_I32 1\n"
     "0014 STORE_LOCAL 0  ; local 0 bool\n"
     "0016 RET\n"},
    {"call_with_evaluation_plan", call_with_plan, {StaticType::Int, StaticType::Int}, StaticType::None,
     "0000 CONST_I32 2\n"
     "0005 STORE_LOCAL 1  ; local 1 int\n"
     "0007 CONST_I32 1\n"
     "000c STORE_LOCAL 0  ; local 0 int\n"
     "000e LOAD_LOCAL 0  ; local 0 int\n"
     "0010 LOAD_LOCAL 1  ; local 1 int\n"
     "0012 CALL 1  ; function 1 (int, int) -> none\n"
     "0015 RET\n"},
};

class EmitCase : public ::testing::TestWithParam<Case> {};

// The two checks complement each other: the golden text pins the exact code, and the verifier
// confirms that this code forms a valid image. A golden text updated from new output still has to
// pass the second check.
TEST_P(EmitCase, ListingAndVerifier) {
  const Case& c = GetParam();
  std::vector<StaticType> slots;
  for (StaticType t : c.slots) slots.push_back(t);
  Emitted e = emit_function(c.build(), slots, c.result);
  EXPECT_EQ(e.listing, c.listing) << c.name;
  // The message after << is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(e.ctx.diagnostics.empty()) << e.ctx.diagnostics.front().message;
  EXPECT_EQ(e.verdict, "ok") << e.listing;
}

// The case name becomes part of the test name. It must be unique in the table and consist of
// letters, digits and underscores, or GoogleTest refuses it.
INSTANTIATE_TEST_SUITE_P(Fixtures, EmitCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
