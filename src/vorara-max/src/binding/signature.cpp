// parse_signature, bind_native_args and the argument conversions of native functions.
#include "vorara-max/binding/signature.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Meant for errors in the program's own tables and code, which no script could handle: the text
// goes to stderr and the process aborts. Errors a caller can cause are returned as results
// instead.
[[noreturn]] void stop_program(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

// Star parameters are excluded, so counts built on this cover just the named parameters that one
// positional argument each can fill.
bool is_positional(ParamKind k) {
  return k == ParamKind::PositionalOnly || k == ParamKind::PositionalOrKeyword;
}

std::string plural(size_t n) { return n == 1 ? "" : "s"; }

PyErr type_error(std::string message) { return PyErr{std::move(message), "TypeError"}; }

}  // namespace

// Parses text such as "from_bytes(bytes, byteorder=None, *, signed=False)". That gives bytes and
// byteorder as positional, signed as keyword-only, positional = 2 and required_prefix = 1. The
// text after "=" is dropped and only has_default remembers it, so the native function supplies the
// default value itself. A malformed text is returned as an error.
vesk_pal::Result<Signature> parse_signature_text(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return vesk_pal::fail(vesk_pal::cat("签名缺少括号：", text));
  Signature sig;
  sig.name = std::string(vesk_pal::trim(text.substr(0, open)));
  std::string_view rest = vesk_pal::trim_end(text.substr(open + 1));
  if (rest.empty() || rest.back() != ')')
    return vesk_pal::fail(vesk_pal::cat("签名缺少右括号：", text));
  rest.remove_suffix(1);
  bool keyword_only = false;
  // The split looks at commas alone, not at quotes or brackets, so a default written in a
  // signature must not contain a comma.
  for (std::string_view raw : vesk_pal::split(rest, ',')) {
    const std::string_view piece = vesk_pal::trim(raw);
    // Skipping empty pieces lets "f()" parse to no parameters and tolerates a trailing comma.
    if (piece.empty()) continue;
    if (piece == "*") {
      keyword_only = true;
      continue;
    }
    if (piece == "/") {
      // The slash acts backwards: parameters already collected become positional-only, while those
      // after it keep the kind they get below.
      for (SignatureParam& p : sig.params)
        if (p.kind == ParamKind::PositionalOrKeyword) p.kind = ParamKind::PositionalOnly;
      continue;
    }
    SignatureParam p;
    std::string_view name = piece;
    if (const size_t eq = piece.find('='); eq != std::string_view::npos) {
      p.has_default = true;
      name = vesk_pal::trim(piece.substr(0, eq));
    }
    // The double star has to be tested first, because the single-star test would match it too and
    // leave a "*" in the name.
    if (name.substr(0, 2) == "**") {
      name.remove_prefix(2);
      p.kind = ParamKind::VarKeyword;
    } else if (name.substr(0, 1) == "*") {
      name.remove_prefix(1);
      p.kind = ParamKind::VarPositional;
      // A named star parameter ends the positional ones just as a bare "*" does, so in "f(a,
      // *rest, b)" b can be given by keyword only.
      keyword_only = true;
    } else {
      p.kind = keyword_only ? ParamKind::KeywordOnly : ParamKind::PositionalOrKeyword;
    }
    p.name = std::string(name);
    sig.params.push_back(std::move(p));
  }
  for (size_t i = 0; i < sig.params.size(); ++i) {
    const SignatureParam& p = sig.params[i];
    if (is_positional(p.kind)) {
      ++sig.positional;
      // Ends as the index after the last positional parameter without a default, which is the
      // least number of positional arguments that fills them all: 1 for "f(a, b=1)".
      if (!p.has_default) sig.required_prefix = static_cast<uint16_t>(i + 1);
    }
    sig.var_positional = sig.var_positional || p.kind == ParamKind::VarPositional;
    sig.required_keyword_only =
        sig.required_keyword_only || (p.kind == ParamKind::KeywordOnly && !p.has_default);
  }
  return sig;
}

Signature parse_signature(std::string_view text) {
  auto sig = parse_signature_text(text);
  if (!sig) stop_program(sig.error());
  return std::move(*sig);
}

// The result keeps a pointer to sig, so the signature must outlive the returned BoundArgs.
VmResult<BoundArgs> bind_native_args(const Signature& sig, std::span<const Value> args,
                                     std::span<const ValueKeyword> kwargs) {
  BoundArgs bound;
  if (VmResult<void> r = bind_native_args_into(bound, sig, args, kwargs); !r)
    return vesk_pal::fail(std::move(r.error()));
  return bound;
}

VmResult<void> bind_native_args_into(BoundArgs& bound, const Signature& sig,
                                     std::span<const Value> args,
                                     std::span<const ValueKeyword> kwargs) {
  bound.signature = &sig;
  // One slot per parameter, in signature order. A slot still empty after binding means the caller
  // gave no value; defaults are not filled in here.
  bound.slots.assign(sig.params.size(), std::nullopt);
  // Positional arguments that fill every required parameter and overflow only into a star
  // parameter bind by position alone; anything else takes the general path and its messages.
  if (kwargs.empty() && !sig.required_keyword_only && args.size() >= sig.required_prefix &&
      (args.size() <= sig.positional || sig.var_positional)) {
    // For "f(a, *rest)" called with three arguments, positional is 1, so one argument goes to slot
    // 0 and the other two become the extras. Argument index and slot index agree because
    // positional parameters precede the star and keyword-only ones.
    const size_t direct = std::min<size_t>(args.size(), sig.positional);
    for (size_t i = 0; i < direct; ++i) bound.slots[i] = args[i];
    bound.extra_positional = args.subspan(direct);
    return {};
  }
  const std::string& n = sig.name;
  size_t positional_count = 0;
  bool var_positional = false, var_keyword = false;
  for (const SignatureParam& p : sig.params) {
    positional_count += is_positional(p.kind);
    var_positional = var_positional || p.kind == ParamKind::VarPositional;
    var_keyword = var_keyword || p.kind == ParamKind::VarKeyword;
  }

  size_t next_param = 0;  // the parameter the next positional argument goes to
  for (size_t i = 0; i < args.size(); ++i) {
    // While i is below positional_count another positional parameter remains, so the search for it
    // stops before the end of params.
    if (i < positional_count) {
      while (!is_positional(sig.params[next_param].kind)) ++next_param;
      bound.slots[next_param++] = args[i];
    } else if (var_positional) {
      // The whole tail is taken at once, hence the break.
      bound.extra_positional = args.subspan(positional_count);
      break;
    } else {
      // Too many positional arguments are reported before any keyword is looked at. For "f(a,
      // b=1)" called with three, required is 1 and total is 2, giving "f() takes from 1 to 2
      // positional arguments but 3 were given".
      size_t required = 0;
      for (const SignatureParam& p : sig.params) required += is_positional(p.kind) && !p.has_default;
      const size_t total = positional_count;
      const std::string count = required == total
                                    ? std::to_string(total)
                                    : vesk_pal::cat("from ", std::to_string(required), " to ",
                                                    std::to_string(total));
      const std::string s = required == total ? plural(total) : "s";
      return vesk_pal::fail(type_error(vesk_pal::cat(n, "() takes ", count, " positional argument",
                                                     s, " but ", std::to_string(args.size()),
                                                     " were given")));
    }
  }

  for (const ValueKeyword& kw : kwargs) {
    std::optional<size_t> found;
    for (size_t i = 0; i < sig.params.size() && !found; ++i) {
      const ParamKind k = sig.params[i].kind;
      // Star parameters are not matched by name: a keyword spelled like one is an extra keyword or
      // an unexpected one.
      if ((is_positional(k) || k == ParamKind::KeywordOnly) && sig.params[i].name == kw.name)
        found = i;
    }
    if (found && sig.params[*found].kind == ParamKind::PositionalOnly) {
      // A positional-only name stays free for use as an extra keyword: with "f(a, /, **kw)", the
      // call f(1, a=2) binds a to 1 and passes a=2 among the extras.
      if (var_keyword) {
        bound.extra_keywords.emplace_back(kw.name, kw.value);
        continue;
      }
      return vesk_pal::fail(type_error(vesk_pal::cat(
          n, "() got some positional-only arguments passed as keyword arguments: '", kw.name,
          "'")));
    }
    if (found) {
      // The slot may have been filled by a positional argument or by an earlier keyword of the
      // same name.
      if (bound.slots[*found])
        return vesk_pal::fail(
            type_error(vesk_pal::cat(n, "() got multiple values for argument '", kw.name, "'")));
      bound.slots[*found] = kw.value;
      continue;
    }
    if (var_keyword) {
      bound.extra_keywords.emplace_back(kw.name, kw.value);
      continue;
    }
    return vesk_pal::fail(
        type_error(vesk_pal::cat(n, "() got an unexpected keyword argument '", kw.name, "'")));
  }

  // This first pass only detects a gap, so a successful call builds no name lists.
  bool any_missing = false;
  for (size_t i = 0; i < sig.params.size() && !any_missing; ++i) {
    const SignatureParam& p = sig.params[i];
    any_missing = (is_positional(p.kind) || p.kind == ParamKind::KeywordOnly) && !p.has_default &&
                  !bound.slots[i];
  }
  if (!any_missing) return {};
  // PositionalOrKeyword stands for both positional kinds here. That group is reported first and
  // alone: "f(a, b, *, c)" called with nothing names 'a' and 'b' but not 'c'.
  for (const ParamKind kind : {ParamKind::PositionalOrKeyword, ParamKind::KeywordOnly}) {
    std::vector<std::string> missing;
    for (size_t i = 0; i < sig.params.size(); ++i) {
      const SignatureParam& p = sig.params[i];
      const bool in_group = kind == ParamKind::KeywordOnly ? p.kind == ParamKind::KeywordOnly
                                                           : is_positional(p.kind);
      if (in_group && !p.has_default && !bound.slots[i]) missing.push_back(p.name);
    }
    if (!missing.empty())
      return vesk_pal::fail(type_error(vesk_pal::cat(
          n, "() missing ", std::to_string(missing.size()), " required ",
          kind == ParamKind::KeywordOnly ? "keyword-only" : "positional", " argument",
          plural(missing.size()), ": ", quoted_name_list(missing))));
  }
  return {};
}

// An empty result means the argument was omitted, and the caller picks the default. A name absent
// from the signature is a mistake in the native function, so it stops the program.
std::optional<Value> bound_args_get(const BoundArgs& args, std::string_view name) {
  const Signature& sig = *args.signature;
  for (size_t i = 0; i < sig.params.size(); ++i)
    if (sig.params[i].name == name) return args.slots[i];
  stop_program(vesk_pal::cat(sig.name, "() 的签名里没有参数 ", name));
}

// Floats are returned directly; other values must convert to an integer first, and what does not
// is a TypeError naming the parameter.
VmResult<double> arg_to_f64(const Heap& heap, Value v, std::string_view name) {
  if (v.is_float()) return v.as_double();
  if (std::optional<BigInt> n = value_to_bigint(heap, v)) return bigint_to_f64(*n);
  return vesk_pal::fail(type_error(
      vesk_pal::cat("must be real number, not ", type_name(heap, v), "（", name, "）")));
}

VmResult<std::string> arg_to_string(const BoundArgs& args, const Heap& heap,
                                    std::string_view name) {
  // An omitted argument is treated as None and so fails the str check; a parameter with a default
  // needs its empty slot handled before this call.
  const Value v = bound_args_get(args, name).value_or(Value::none());
  if (const StrObject* s = heap_get<StrObject>(heap, v)) return s->text;
  return vesk_pal::fail(type_error(vesk_pal::cat(args.signature->name, "() 的参数 ", name,
                                                 " 要是 str，不是 ", type_name(heap, v))));
}

// Empty when the number lies outside the int64 range, so callers never receive a truncated value.
std::optional<int64_t> bigint_to_i64(const BigInt& n) {
  if (n.fits_int64()) return n.to_int64();
  return std::nullopt;
}

std::string quoted_name_list(std::span<const std::string> names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Two names are joined without a comma, "'a' and 'b'", while three or more get one before the
    // "and": "'a', 'b', and 'c'".
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += vesk_pal::cat("'", names[i], "'");
  }
  return out;
}

}  // namespace vorara_max
