// The operators the instructions apply to values, the texts of codes, host errors as PyErrs,
// and NATIVE_CALL.
#include <bit>
#include <cstdio>

#include "machine/internal.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/format/percent.h"
#include "vorara-max/machine/text_special.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/host_values.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/ops/unary.h"

namespace vorara_max {

namespace {

// Python's floor division and modulo of integers (b != 0).
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t floor_mod(int64_t a, int64_t b) {
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

Value int_result(Heap& heap, __int128 r) {
  if (r >= Value::kSmallIntMin && r <= Value::kSmallIntMax)
    return Value::small_int(static_cast<int64_t>(r));
  const bool negative = r < 0;
  unsigned __int128 mag =
      negative ? -static_cast<unsigned __int128>(r) : static_cast<unsigned __int128>(r);
  const uint64_t digits[2] = {static_cast<uint64_t>(mag), static_cast<uint64_t>(mag >> 64)};
  BigInt n(negative ? BigIntSign::Minus : BigIntSign::Plus,
           std::span<const uint64_t>(digits, digits[1] ? 2 : 1));
  return bigint_to_value(heap, std::move(n));
}

}  // namespace

std::string hex_text(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
  return buf;
}

PyErr unknown_extended(uint16_t code) {
  return pyerr_new("SystemError", "Dez 解释器不认识扩展指令 0x" + hex_text(code));
}

VmResult<Value> immediate_binary(Machine& m, int code, Value a, Value b) {
  if (a.is_small_int() && b.is_small_int()) {
    const int64_t x = a.as_small_int();
    const int64_t y = b.as_small_int();
    switch (static_cast<BinaryCode>(code)) {
      case BinaryCode::Add:
        return int_result(m.heap, __int128{x} + y);
      case BinaryCode::Sub:
        return int_result(m.heap, __int128{x} - y);
      case BinaryCode::Mul:
        return int_result(m.heap, __int128{x} * y);
      case BinaryCode::FloorDiv:
        if (y != 0) return Value::small_int(floor_div(x, y));
        break;
      case BinaryCode::Mod:
        if (y != 0) return Value::small_int(floor_mod(x, y));
        break;
      case BinaryCode::And:
        return Value::small_int(x & y);
      case BinaryCode::Or:
        return Value::small_int(x | y);
      case BinaryCode::Xor:
        return Value::small_int(x ^ y);
      default:
        break;
    }
  } else if (a.is_float() && b.is_float()) {
    const double x = a.as_double();
    const double y = b.as_double();
    switch (static_cast<BinaryCode>(code)) {
      case BinaryCode::Add:
        return Value::from_double(x + y);
      case BinaryCode::Sub:
        return Value::from_double(x - y);
      case BinaryCode::Mul:
        return Value::from_double(x * y);
      default:
        break;
    }
  }
  return binary_op(m.heap, code, a, b);
}

VmResult<Value> immediate_compare(Machine& m, int code, Value a, Value b) {
  const bool ints = a.is_small_int() && b.is_small_int();
  if (ints || (a.is_float() && b.is_float())) {
    const auto decide = [code](auto x, auto y) -> std::optional<bool> {
      switch (static_cast<CompareCode>(code)) {
        case CompareCode::Eq:
          return x == y;
        case CompareCode::Ne:
          return x != y;
        case CompareCode::Lt:
          return x < y;
        case CompareCode::Le:
          return x <= y;
        case CompareCode::Gt:
          return x > y;
        case CompareCode::Ge:
          return x >= y;
        default:
          return std::nullopt;
      }
    };
    std::optional<bool> r =
        ints ? decide(a.as_small_int(), b.as_small_int()) : decide(a.as_double(), b.as_double());
    if (r) return Value::from_bool(*r);
  }
  return compare_op(m.heap, code, a, b);
}

VmResult<Value> object_binary(Machine& m, int code, Value a, Value b) {
  if (code == static_cast<int>(BinaryCode::Mod) &&
      heap_kind(m.heap, unwrap_vp_value(m.heap, a)) == HeapKind::Str && b.is_handle()) {
    if (heap_kind(m.heap, b) == HeapKind::Dict ||
        (heap_kind(m.heap, b) == HeapKind::Instance &&
         heap_kind(m.heap, unwrap_vp_value(m.heap, b)) == HeapKind::Dict)) {
      // fmt % mapping reads only the values its fields name: each of those is asked for a
      // script __str__ / __repr__ as its conversion comes, never the whole mapping up front.
      const ObjectCalls& calls = machine_object_calls(m);
      const PercentTextHook hook = [&m, &calls](Value v, bool repr) -> VmResult<std::string> {
        if (!needs_special_text(m, v)) return repr ? value_repr(m.heap, v) : value_str(m.heap, v);
        incref(m.heap, v);  // the script code may drop the mapping's last hold on it
        VmResult<std::string> text = value_text_special(m, calls, v, repr);
        value_decref(m.heap, v);
        return text;
      };
      return percent_format(m.heap, a, b, &hook);
    }
    // str % args: %s and %r of a script object run its __str__ / __repr__.
    if (needs_special_text(m, b)) {
      const ObjectCalls& calls = machine_object_calls(m);
      const PercentTextHook hook = [&m, &calls](Value v, bool repr) -> VmResult<std::string> {
        incref(m.heap, v);  // the script code may drop the container's last hold on it
        VmResult<std::string> text = value_text_special(m, calls, v, repr);
        value_decref(m.heap, v);
        return text;
      };
      return percent_format(m.heap, a, b, &hook);
    }
  }
  return binary_op(m.heap, code, a, b);
}
VmResult<Value> object_inplace(Machine& m, int code, Value a, Value b) {
  return inplace_op(m, code, a, b);
}
VmResult<Value> object_unary(Machine& m, int code, Value a) {
  return unary_op(m.heap, code, a);
}
VmResult<Value> object_compare(Machine& m, int code, Value a, Value b) {
  return compare_op(m.heap, code, a, b);
}
std::string object_str(Machine& m, Value v) {
  return value_str(m.heap, v);
}

PyErr host_error_to_pyerr_text(const std::string& text) {
  return pyerr_from_error_text(text);
}

VmResult<void> exec_native_call(Machine& m, CodeObject& code, uint16_t index) {
  const NativeImport& native = code.natives[index];
  const size_t n = native.params.size();
  const uint64_t base = m.top - n;
  std::vector<HostValue> args;
  args.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t word = m.stack_words[base + i];
    HostValue hv;
    switch (native.params[i]) {
      case 1:
        hv.v = static_cast<uint32_t>(word) != 0;
        break;
      case 2:
      case 3:
        hv.v = BigInt(static_cast<int32_t>(word));
        break;
      case 4:
        hv.v = static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(word)));
        break;
      case 5:
        hv.v = std::bit_cast<double>(word);
        break;
      case 7:
        hv = to_host_value(m, Value::from_bits(word));
        break;
      default:
        break;
    }
    args.push_back(std::move(hv));
  }
  truncate_stack(m, base);
  if (!m.host) return vesk_pal::fail(pyerr_new("RuntimeError", "没有宿主提供 " + native.name));
  HostResult<HostValue> r = m.host->call_function(m, native.name, std::move(args));
  if (!r) return vesk_pal::fail(host_error_to_pyerr_text(r.error()));
  HostValue& result = *r;
  const auto wrong_kind = [&] {
    return vesk_pal::fail(pyerr_new("TypeError", native.name + " 的返回值类型不对"));
  };
  switch (native.result) {
    case 0:
      return {};
    case 7:
      return push_owned(m, from_host_value(m, std::move(result)));
    case 1:
      if (const bool* b = std::get_if<bool>(&result.v)) return push_value(m, *b ? 1 : 0, false);
      return wrong_kind();
    case 2:
    case 3:
      if (const BigInt* i = std::get_if<BigInt>(&result.v)) {
        // A result outside 32 bits is refused rather than replaced by a wrong value.
        if (!i->fits_int64() || i->to_int64() < INT32_MIN || i->to_int64() > INT32_MAX)
          return vesk_pal::fail(pyerr_new(
              "OverflowError", "int 超出 32 位（range()、i32 等定型的地方要 32 位整数）"));
        return push_value(m, static_cast<uint32_t>(static_cast<int32_t>(i->to_int64())), false);
      }
      return wrong_kind();
    case 4:
      if (const double* d = std::get_if<double>(&result.v))
        return push_value(m, std::bit_cast<uint32_t>(static_cast<float>(*d)), false);
      return wrong_kind();
    case 5:
      if (const double* d = std::get_if<double>(&result.v))
        return push_value(m, std::bit_cast<uint64_t>(*d), false);
      return wrong_kind();
    default:
      return wrong_kind();
  }
}

}  // namespace vorara_max
