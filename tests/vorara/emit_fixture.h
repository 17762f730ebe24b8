// Helpers of the emitter tests: a context with typed local slots, short builders of lowered
// nodes, and the listing and verdict of the function the fixture emitted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vesk-pal/text.h"
#include "vorara/compiler/context.h"
#include "vorara/compiler/emit.h"
#include "vorara/compiler/lowered.h"
#include "vorara/compiler/program.h"
#include "vorara/isa.h"
#include "vorara/vbc_dump.h"
#include "vorara/verify.h"

namespace emit_fixture {

using namespace vorara;

constexpr uint8_t op(Op o) { return static_cast<uint8_t>(o); }
constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// The cast to uint32_t stops sign extension when the value is widened: -1 is passed on as
// 0xFFFFFFFF, not as 64 set bits.
inline LoweredExpr I(int32_t v) { return make_const(static_cast<uint32_t>(v), StaticType::Int, {}, true); }
inline LoweredExpr B(bool v) { return make_const(v ? 1 : 0, StaticType::Bool, {}); }
inline LoweredExpr F(double v) {
  // A float constant travels as its bit pattern, so the bytes are copied rather than the number
  // converted: 2.5 becomes 0x4004000000000000, not 2.
  uint64_t w;
  std::memcpy(&w, &v, 8);
  return make_const(w, StaticType::Float, {}, true);
}
inline LoweredExpr Local(uint8_t slot, StaticType t = StaticType::Int) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{slot};
  e.type = t;
  return e;
}
inline LoweredExpr Bin(LoweredExpr a, LoweredExpr b, Op o, StaticType t) {
  return make_binary(std::move(a), std::move(b), op(o), t, {});
}
inline LoweredExpr Lt(LoweredExpr a, LoweredExpr b) { return Bin(std::move(a), std::move(b), Op::LT_S32, StaticType::Bool); }
inline LoweredCond Cond(LoweredExpr e) { return {lowered::CondExpr{std::move(e)}}; }
inline LoweredCond CondConst(bool v) { return {lowered::BoolConst{v}}; }
inline LoweredCond CondNot(LoweredCond c) { return {lowered::Not{Box<LoweredCond>(std::move(c))}}; }

template <class T>
LoweredStmt S(T node) {
  LoweredStmt s;
  s.node = std::move(node);
  return s;
}
inline LoweredStmt Store(LoweredExpr v, uint8_t slot) { return S(lowered::Assign{std::move(v), StoreTarget::local(slot)}); }
inline LoweredStmt Ret(std::optional<LoweredExpr> v = std::nullopt) { return S(lowered::Return{std::move(v)}); }
// The statements are pushed one by one because an initializer list would copy them. The comma fold
// runs left to right, so the list keeps the order of the arguments; no arguments give an empty
// body.
template <class... T>
std::vector<LoweredStmt> Body(T... s) {
  std::vector<LoweredStmt> out;
  (out.push_back(std::move(s)), ...);
  return out;
}

struct Emitted {
  CompilerContext ctx;
  std::string listing;  // "OFFSET MNEMONIC operands" lines of the finished function
  std::string verdict;  // "ok" or the verifier's reason
};

// Brings the disassembler's text to the form the golden listings use: empty lines go, leading
// spaces go, and two spaces after the four-digit offset become one, so "  0005  RET" ends as "0005
// RET". A change in that layout is absorbed here instead of in each golden text.
inline std::string listing_of(const VbcImage& im, size_t index) {
  const std::string text = disassemble_function(im, index);
  std::string out;
  for (std::string_view line : vesk_pal::split(text, '\n')) {
    if (line.empty()) continue;
    std::string l(line);
    while (!l.empty() && l.front() == ' ') l.erase(0, 1);
    if (l.size() > 6 && l.compare(4, 2, "  ") == 0) l.erase(4, 1);
    out.append(l).append("\n");
  }
  return out;
}

// Emits `stmts` as the body of one function with the given slot types and closes it.
inline Emitted emit_function(const std::vector<LoweredStmt>& stmts, std::vector<StaticType> slots = {},
                             StaticType return_type = StaticType::None, uint32_t profile_caps = 0x1123) {
  Emitted e;
  // Static because the context keeps a pointer to it, and the context is returned inside Emitted
  // after this function has ended.
  static const CompileProfile kAll{"test", 0xFFFF, 64, 4096, true};
  (void)profile_caps;
  e.ctx.profile = &kAll;
  e.ctx.line_starts = {0};
  e.ctx.builder = FunctionBuilder::named("f");
  e.ctx.builder.return_type = return_type;
  // Slot i is named v followed by i, which is the v0, v1 notation of the comments on the fixtures.
  // The slot list must also cover the hidden slots a node uses, such as temporaries and saved
  // exceptions.
  for (size_t i = 0; i < slots.size(); ++i) e.ctx.builder.slots.push_back({vesk_pal::cat("v", i), true, slots[i]});
  emit_stmts(e.ctx, stmts);
  // The function has to be finished before the record below copies ctx.functions; it then stands
  // at index 0, the one that listing_of prints.
  finish_function(e.ctx, 0, 1);
  ProgramRecord record;
  record.functions = e.ctx.functions;
  // A callee for the call fixtures: function 1 takes two ints and returns nothing.
  record.functions.push_back({{StaticType::Int, StaticType::Int}, {op(Op::RET)}, StaticType::None, 2, 0});
  record.capabilities = e.ctx.capabilities;
  // Emission gathers capabilities from the code it writes. The types in signatures and slots are
  // added here, for the appended callee too, so that a type which appears in no instruction is
  // still declared in the image.
  for (const FunctionRecord& f : record.functions) {
    record.capabilities |= capability_of(static_cast<ValueType>(f.return_type));
    for (StaticType t : f.slot_types) record.capabilities |= capability_of(static_cast<ValueType>(t));
  }
  record.names = e.ctx.names.entries();
  record.constants = e.ctx.constants.entries();
  const VbcImage im = program_record_to_image(record);
  e.listing = listing_of(im, 0);
  auto v = verify_vbc(im);
  // A rejected image does not stop the fixture: the reason is kept as text, and the test can show
  // it beside the listing.
  e.verdict = v ? "ok" : v.error().display();
  return e;
}

}  // namespace emit_fixture
