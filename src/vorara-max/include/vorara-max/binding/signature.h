// Native argument binding: signature texts in Python notation ("compile(pattern, flags=0)")
// parsed into a Signature, one call's arguments bound to it with Python's rules and messages,
// and the argument conversions native functions share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-max/bigint.h"
#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct KeywordArg;

struct Heap;

enum class ParamKind : uint8_t {
  PositionalOnly = 0,
  PositionalOrKeyword = 1,
  VarPositional = 2,
  KeywordOnly = 3,
  VarKeyword = 4,
};

struct SignatureParam {
  std::string name;
  bool has_default = false;  // written with "="; the native function supplies the value
  ParamKind kind = ParamKind::PositionalOrKeyword;
};

struct Signature {
  std::string name;  // may be dotted: "date.today"
  std::vector<SignatureParam> params;
  // The shape that lets a call with positional arguments only be bound without a name scan,
  // set when the text is parsed: the positional parameters come first in the list.
  uint16_t positional = 0;       // positional parameters
  uint16_t required_prefix = 0;  // positional parameters up to the last one without a default
  bool var_positional = false;
  bool required_keyword_only = false;
};

// The bound parameter slots: inline for the short signatures nearly every call has, so that
// binding allocates nothing; longer ones spill to the heap. A fresh BoundSlots leaves its
// inline slots unwritten until assign() sets the first size() of them (the only ones read).
class BoundSlots {
 public:
  BoundSlots() {}
  BoundSlots(const BoundSlots& o) : spill_(o.spill_) { take_inline(o); }
  BoundSlots(BoundSlots&& o) noexcept : spill_(std::move(o.spill_)) { take_inline(o); }
  BoundSlots& operator=(const BoundSlots& o) {
    if (this != &o) {
      spill_ = o.spill_;
      take_inline(o);
    }
    return *this;
  }
  BoundSlots& operator=(BoundSlots&& o) noexcept {
    if (this != &o) {
      spill_ = std::move(o.spill_);
      take_inline(o);
    }
    return *this;
  }
  void assign(size_t n, std::optional<Value> v) {
    size_ = n;
    if (n > kInline) {
      spill_.assign(n, v);
    } else {
      spill_.clear();
      for (size_t i = 0; i < n; ++i) std::construct_at(&inline_.slot[i], v);
    }
  }
  // n slots, the first values.size() of them holding `values` and the rest absent: a call's
  // positional arguments bound in one pass.
  void assign_prefix(size_t n, std::span<const Value> values) {
    if (n > kInline) {
      assign(n, std::nullopt);
      for (size_t i = 0; i < values.size(); ++i) spill_[i] = values[i];
      return;
    }
    size_ = n;
    spill_.clear();
    size_t i = 0;
    for (; i < values.size(); ++i) std::construct_at(&inline_.slot[i], values[i]);
    for (; i < n; ++i) std::construct_at(&inline_.slot[i], std::nullopt);
  }
  size_t size() const { return size_; }
  std::optional<Value>& operator[](size_t i) {
    return size_ > kInline ? spill_[i] : inline_.slot[i];
  }
  const std::optional<Value>& operator[](size_t i) const {
    return size_ > kInline ? spill_[i] : inline_.slot[i];
  }

 private:
  static constexpr size_t kInline = 8;
  // The size and the inline slots; the spill is the caller's to copy or move.
  void take_inline(const BoundSlots& o) {
    size_ = o.size_;
    if (size_ <= kInline)
      for (size_t i = 0; i < kInline; ++i)
        std::construct_at(&inline_.slot[i], i < size_ ? o.inline_.slot[i] : std::nullopt);
  }
  union Inline {
    Inline() {}
    std::optional<Value> slot[kInline];
  } inline_;
  std::vector<std::optional<Value>> spill_;
  size_t size_ = 0;
};

// One call's arguments bound to a signature. The values are the caller's: no references are
// taken. A star parameter's own slot stays absent.
struct BoundArgs {
  BoundSlots slots;  // one per parameter, in parameter order
  std::span<const Value> extra_positional;  // the call's own trailing arguments
  std::vector<std::pair<std::string, Value>> extra_keywords;  // in call order
  const Signature* signature = nullptr;
};

// The signature of a well-formed text, or the reason it is not one ("签名缺少括号：…").
vesk_pal::Result<Signature> parse_signature_text(std::string_view text);
// The same for the built-in tables: a malformed text is a defect and stops the program.
Signature parse_signature(std::string_view text);

// TypeError with Python's binding messages; the signature must outlive the result.
VmResult<BoundArgs> bind_native_args(const Signature& signature, std::span<const Value> args,
                                     std::span<const ValueKeyword> kwargs);
// The same into `out`, a fresh BoundArgs: the call's hot path builds no temporary.
VmResult<void> bind_native_args_into(BoundArgs& out, const Signature& signature,
                                     std::span<const Value> args,
                                     std::span<const ValueKeyword> kwargs);
// The binding of plain positional arguments that fill every required parameter and overflow
// only into a star parameter, done in place; false (nothing bound) when the general binder
// must decide, and word its messages.
inline bool bind_positional_into(BoundArgs& bound, const Signature& sig,
                                 std::span<const Value> args) {
  if (sig.required_keyword_only || args.size() < sig.required_prefix ||
      (args.size() > sig.positional && !sig.var_positional))
    return false;
  bound.signature = &sig;
  const size_t direct = args.size() < sig.positional ? args.size() : sig.positional;
  bound.slots.assign_prefix(sig.params.size(), args.first(direct));
  bound.extra_positional = args.subspan(direct);
  return true;
}
// A call's arguments bound for a native entry: plain positional ones in place, any other call
// through the general binder and its messages (bind_keyword_call_args).
VmResult<void> bind_keyword_call_args(BoundArgs& bound, const Signature& signature,
                                      std::span<const Value> args,
                                      std::span<const KeywordArg> kwargs);
inline VmResult<void> bind_call_args(BoundArgs& bound, const Signature& signature,
                                     std::span<const Value> args,
                                     std::span<const KeywordArg> kwargs) {
  if (kwargs.empty() && bind_positional_into(bound, signature, args)) return {};
  return bind_keyword_call_args(bound, signature, args, kwargs);
}
// The bound value or absent; a name the signature lacks is a defect and stops the program.
std::optional<Value> bound_args_get(const BoundArgs& args, std::string_view name);

// Floats as they are, integers to the nearest double; TypeError "must be real number, not
// {type}（{name}）".
VmResult<double> arg_to_f64(const Heap& heap, Value v, std::string_view name);
// The str bound to `name` (None when absent); TypeError "{f}() 的参数 {name} 要是 str，不是 {type}".
VmResult<std::string> arg_to_string(const BoundArgs& args, const Heap& heap, std::string_view name);
std::optional<int64_t> bigint_to_i64(const BigInt& n);

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
std::string quoted_name_list(std::span<const std::string> names);

}  // namespace vorara_max
