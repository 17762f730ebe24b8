// Debugger expressions: the read-only check of "evaluate", and the interpreter of a parsed
// expression in a stopped frame, in watch mode (own fields and builtin items only) or in full
// mode (the machine's operators, attribute protocol and calls).
#include <cmath>

#include "../calls_internal.h"
#include "../internal.h"
#include "vesk-pal/text.h"
#include "vorara-max/dict.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/debugger.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/type_name.h"
#include "vorara-parser/parser.h"

namespace vorara_max {

namespace vp = vorara_parser;

// Evaluates `expr` into the Value `name`, kept in `held`; returns the error otherwise.
#define DEBUG_EVAL_HELD(name, expr, held) \
  VmResult<Value> name##_result = (expr);  \
  if (!name##_result) return name##_result; \
  const Value name = *name##_result;       \
  (held).add(name)

namespace {

// The names check_read_only lets an expression call. The list is half of the test: in ReadOnly
// mode Evaluator::call also requires that the value found under the name is that very builtin. A
// name added here becomes callable from a read-only evaluation, with whatever it does to its
// arguments.
constexpr std::string_view kAllowedCalls[] = {"len",  "abs",  "min",   "max",   "int",   "str",    "sum",
                                              "set",  "any",  "all",   "bool",  "repr",  "type",   "list",
                                              "dict", "round", "float", "tuple", "sorted", "isinstance"};

PyErr permission(std::string message) { return pyerr_new("PermissionError", std::move(message)); }

// The callee's source text for a refusal message. The span is used when it lies inside the source
// and both the text before it and the text within it are valid UTF-8, so neither end cuts a
// character. For "变量.f()" a start of 1 leaves a lone lead byte in front, and the fixed word is
// returned instead.
std::string callee_text(const vp::AstExpr& callee, std::string_view source) {
  const vp::SourceSpan span = callee.span;
  if (span.start > span.end || span.end > source.size() || !vesk_pal::is_valid_utf8(source.substr(0, span.start)) ||
      !vesk_pal::is_valid_utf8(source.substr(span.start, span.end - span.start)))
    return "函数";
  return std::string(source.substr(span.start, span.end - span.start));
}

// Values computed for one node, released unless taken.
class Held {
 public:
  explicit Held(Machine& m) : m_(m) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Runs on every return path, so an evaluation that fails halfway still drops the references it
  // had gathered.
  ~Held() {
    for (Value v : values_) value_decref(m_.heap, v);
  }
  // Takes over the caller's reference without an incref; a value added here must not be released
  // by the caller as well.
  void add(Value v) { values_.push_back(v); }
  std::vector<Value>& values() { return values_; }
  // Hands the references to the caller and leaves the list empty, so the destructor has nothing
  // left to release.
  std::vector<Value> take() { return std::exchange(values_, {}); }

 private:
  Machine& m_;
  std::vector<Value> values_;
};

// The operator codes object_binary and special_method_operator receive. They are spelled out one
// by one, so the order of the parser's enum does not matter; changing a number here changes which
// operator the machine runs. Code 12 is not reached from Evaluator::eval, which refuses MatMult
// before it evaluates the operands.
int binary_code(vp::BinOpKind op) {
  using K = vp::BinOpKind;
  switch (op) {
    case K::Add: return 0;
    case K::Sub: return 1;
    case K::Mult: return 2;
    case K::Div: return 3;
    case K::FloorDiv: return 4;
    case K::Mod: return 5;
    case K::Pow: return 6;
    case K::LShift: return 7;
    case K::RShift: return 8;
    case K::BitAnd: return 9;
    case K::BitOr: return 10;
    case K::BitXor: return 11;
    case K::MatMult: return 12;
  }
  return 0;
}

// The unary counterpart of binary_code, with its own numbering: 0 is minus here but addition
// there, so a code has meaning only together with its OpFamily.
int unary_code(vp::UnaryOpKind op) {
  switch (op) {
    case vp::UnaryOpKind::USub: return 0;
    case vp::UnaryOpKind::UAdd: return 1;
    case vp::UnaryOpKind::Invert: return 2;
    case vp::UnaryOpKind::Not: return 3;
  }
  return 3;
}

enum class OpFamily { Binary, Unary, Compare };

// Applies one operator to borrowed operands; the caller still releases them. Special methods get
// the first try, and an empty answer from special_method_operator falls through to the builtin
// operation. For a unary operator the right operand is a None filler, so it is not asked about
// special methods.
VmResult<Value> apply_operator(Machine& m, OpFamily family, int code, Value left, Value right) {
  const bool special = may_have_special_methods(m, left) || (family != OpFamily::Unary && may_have_special_methods(m, right));
  if (special) {
    const uint16_t instr = family == OpFamily::Binary ? kInstrBinary : family == OpFamily::Unary ? kInstrUnary : kInstrCompare;
    if (auto r = special_method_operator(m, special_method_call, instr, code, left, right)) return std::move(*r);
  }
  switch (family) {
    case OpFamily::Binary: return object_binary(m, code, left, right);
    case OpFamily::Unary: return object_unary(m, code, left);
    case OpFamily::Compare: return object_compare(m, code, left, right);
  }
  return Value::none();
}

// Indexing outside watch mode. A Native container is settled entirely in the first branch: its
// special method, then its native method, then a TypeError, without reaching get_item. Other
// containers try a __getitem__ of their class first and use the builtin get_item when none
// answers.
VmResult<Value> evaluate_subscript(Machine& m, Value container, Value index) {
  const HeapKind kind = heap_kind(m.heap, container);
  if (kind == HeapKind::Native) {
    if (may_have_special_methods(m, container))
      if (auto r = call_special_method(m, container, "__getitem__", {&index, 1})) return std::move(*r);
    if (auto r = call_native_method(m, container, "__getitem__", {&index, 1}, {})) return std::move(*r);
    return vesk_pal::fail(pyerr_new("TypeError", vesk_pal::cat("'", type_name(m.heap, container), "' object is not subscriptable")));
  }
  // A class object itself can be subscripted too, as in C[0], but it is asked for a special method
  // just when may_have_special_methods says it could have one.
  if (has_script_class(m.heap, container) || (kind == HeapKind::Class && may_have_special_methods(m, container)))
    if (auto r = call_special_method(m, container, "__getitem__", {&index, 1})) return std::move(*r);
  return get_item(m, container, index);
}

bool is_allowed_call(std::string_view name) {
  for (std::string_view allowed : kAllowedCalls)
    if (allowed == name) return true;
  return false;
}

bool same_builtin(const BuiltinId& a, const BuiltinId& b) {
  return a.variant == b.variant && a.byte == b.byte && a.first == b.first && a.second == b.second;
}

// Makes the Value of a numeric literal. Integers outside the small range go to the heap, so the
// result is an owned reference like that of every other node.
VmResult<Value> number_literal(Machine& m, const vp::NumberValue& n) {
  using K = vp::NumberValue::Kind;
  switch (n.kind) {
    case K::Int:
      if (Value::fits_small_int(n.int_value)) return Value::small_int(n.int_value);
      return bigint_to_value(m.heap, BigInt(n.int_value));
    case K::BigInt: {
      std::string_view digits = n.big_text;
      int base = 10;
      // mpz_set_str accepts a prefix such as 0x only with base 0, so the prefix is turned into an
      // explicit base and cut off. Setting bit 0x20 lowercases the letter: 'X' (0x58) becomes 'x'
      // (0x78), and "0XFF" is read as "FF" in base 16. Digits already have that bit set, so a
      // plain decimal stays in base 10.
      if (digits.size() > 2 && digits[0] == '0') {
        const char p = static_cast<char>(digits[1] | 0x20);
        base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
        if (base != 10) digits.remove_prefix(2);
      }
      BigInt value;
      // The copy into a std::string supplies the terminating zero the C function needs. A non-zero
      // return means the text is not a number in that base; the message shows the literal with its
      // prefix.
      if (mpz_set_str(value.raw(), std::string(digits).c_str(), base) != 0)
        return vesk_pal::fail(pyerr_new("ValueError", "invalid literal " + n.big_text));
      return bigint_to_value(m.heap, std::move(value));
    }
    case K::Float:
      // Every NaN is replaced by the one canonical bit pattern before it becomes a Value, as
      // slot_value does for doubles read from slots.
      return Value::from_double(std::isnan(n.float_value) ? std::bit_cast<double>(Value::kCanonicalNan) : n.float_value);
    case K::Complex:
      return vesk_pal::fail(pyerr_new("TypeError", "不支持复数"));
  }
  return Value::none();
}

// One evaluation of a parsed tree against one stopped frame. Each successful result is an owned
// reference: names and fields are increfed on the way out, and the caller releases what eval
// returns. Intermediate values sit in a Held inside the method that needs them. The source is a
// view, so its text must outlive the evaluator.
class Evaluator {
 public:
  Evaluator(Machine& m, DebugContext& ctx, DebugFrameSelector frame, EvalMode mode, std::string_view source)
      : m_(m), ctx_(ctx), frame_(frame), mode_(mode), source_(source) {}

  // Dispatches in two stages. The first switch holds the nodes that are allowed in every mode,
  // although attribute and subscript restrict themselves further in watch mode; the second holds
  // those that may run operators or calls.
  VmResult<Value> eval(const vp::AstExpr& e) {
    using T = vp::ExprTag;
    switch (e.tag()) {
      case T::Name: return lookup(e.as<vp::expr::Name>()->id);
      case T::Str: return heap_new_str(m_.heap, e.as<vp::expr::Str>()->value);
      case T::Bytes: {
        const std::string& b = e.as<vp::expr::Bytes>()->value;
        return heap_alloc(m_.heap, BytesObject{std::vector<uint8_t>(b.begin(), b.end())});
      }
      case T::Number: return number_literal(m_, e.as<vp::expr::Number>()->value);
      case T::Bool: return Value::from_bool(e.as<vp::expr::Bool>()->value);
      case T::None: return Value::none();
      case T::Ellipsis: return vesk_pal::fail(pyerr_new("TypeError", "不支持的字面量"));
      case T::Attribute: return attribute(*e.as<vp::expr::Attribute>());
      case T::Subscript: return subscript(*e.as<vp::expr::Subscript>());
      default: break;
    }
    // The gate between the stages. Watching "a.b[0]" uses names, attributes, subscripts and
    // numbers and returns before this line, while "a + 1" stops here with BinOp in the message. A
    // node moved above this line becomes available to watches.
    if (mode_ == EvalMode::Watch) return vesk_pal::fail(permission(vesk_pal::cat("监视不支持 ", expression_kind_name(e))));
    switch (e.tag()) {
      case T::BoolOp: return bool_op(*e.as<vp::expr::BoolOp>());
      case T::BinOp: {
        const auto& b = *e.as<vp::expr::BinOp>();
        // Tested before the operands are evaluated, so a refused operator does not run calls
        // inside them.
        if (b.op == vp::BinOpKind::MatMult) return vesk_pal::fail(pyerr_new("TypeError", "不支持 @ 运算"));
        Held held(m_);
        // If the right side fails, the macro returns its error and the destructor of held releases
        // the left value.
        DEBUG_EVAL_HELD(left, eval(*b.left), held);
        DEBUG_EVAL_HELD(right, eval(*b.right), held);
        return apply_operator(m_, OpFamily::Binary, binary_code(b.op), left, right);
      }
      case T::UnaryOp: {
        const auto& u = *e.as<vp::expr::UnaryOp>();
        Held held(m_);
        DEBUG_EVAL_HELD(operand, eval(*u.operand), held);
        return apply_operator(m_, OpFamily::Unary, unary_code(u.op), operand, Value::none());
      }
      case T::IfExp: {
        const auto& x = *e.as<vp::expr::IfExp>();
        // The test decides first and just the chosen branch is evaluated, so a call in the other
        // one does not run.
        VmResult<bool> t = truth(*x.test);
        if (!t) return vesk_pal::fail(std::move(t.error()));
        return eval(*t ? *x.body : *x.orelse);
      }
      case T::Compare: return compare(*e.as<vp::expr::Compare>());
      case T::Call: return call(*e.as<vp::expr::Call>());
      case T::Dict: return dict(*e.as<vp::expr::Dict>());
      case T::Set: {
        Held held(m_);
        if (auto r = eval_list(e.as<vp::expr::Set>()->elts, held); !r) return vesk_pal::fail(std::move(r.error()));
        // An unhashable element is reported here, before the set is built. The elements are passed
        // without take(), so held still releases its own references afterwards.
        if (auto r = check_hashable_all(m_, held.values()); !r) return vesk_pal::fail(std::move(r.error()));
        return set_from_values(m_.heap, held.values());
      }
      case T::List:
      case T::Tuple: {
        const auto& elts = e.tag() == T::List ? e.as<vp::expr::List>()->elts : e.as<vp::expr::Tuple>()->elts;
        Held held(m_);
        if (auto r = eval_list(elts, held); !r) return vesk_pal::fail(std::move(r.error()));
        // take() passes the element references on to the new list or tuple. Passing held.values()
        // instead would leave held releasing references the container relies on.
        return e.tag() == T::List ? heap_new_list(m_.heap, held.take()) : heap_new_tuple(m_.heap, held.take());
      }
      case T::Slice: {
        const auto& s = *e.as<vp::expr::Slice>();
        Held held(m_);
        for (const vp::Box<vp::AstExpr>* part : {&s.lower, &s.upper, &s.step}) {
          // An omitted bound is stored as None, so parts has three entries in the order lower,
          // upper, step. For "[:5]" they are None, 5, None.
          if (!*part) {
            held.add(Value::none());
            continue;
          }
          VmResult<Value> v = eval(**part);
          if (!v) return v;
          held.add(*v);
        }
        std::vector<Value> parts = held.take();
        return heap_alloc(m_.heap, SliceObject{parts[0], parts[1], parts[2]});
      }
      default:
        // Lambdas, comprehensions, f-strings, assignment expressions, await, yield and starred
        // items end here, in full mode as well.
        return vesk_pal::fail(permission(vesk_pal::cat("求值只读：不允许 ", expression_kind_name(e))));
    }
  }

 private:
  // Evaluates into `held`; the node's error otherwise.
  VmResult<void> eval_list(const std::vector<vp::AstExpr>& items, Held& held) {
    // Stops at the first failure. The items evaluated until then stay in held and are released by
    // its owner, so no cleanup is needed here.
    for (const vp::AstExpr& item : items) {
      VmResult<Value> v = eval(item);
      if (!v) return vesk_pal::fail(std::move(v.error()));
      held.add(*v);
    }
    return {};
  }

  // Evaluates and tests in one step. The value is released after the test whether or not the test
  // failed.
  VmResult<bool> truth(const vp::AstExpr& e) {
    VmResult<Value> v = eval(e);
    if (!v) return vesk_pal::fail(std::move(v.error()));
    VmResult<bool> t = value_truth_special(m_, special_method_call, *v);
    value_decref(m_.heap, *v);
    return t;
  }

  // Resolves a name in the order a reader of the code expects: locals of the function, globals of
  // the module, the module's functions, then the context. The result is an owned reference, or
  // nothing when no step knows the name. The hidden names that is_listed_name keeps out of
  // variable lists are not filtered here.
  std::optional<Value> frame_name(const std::string& id) {
    if (frame_.startup) return ctx_.resolve_name(m_, std::nullopt, id);
    const CallFrame& f = m_.frames[frame_.frame_index];
    if (f.module >= m_.code_objects.size() || !m_.code_objects[f.module]) return std::nullopt;
    const CodeObject& code = *m_.code_objects[f.module];
    // Function 0 is treated as the module body, which has no local slots to search;
    // scope_variables makes the same distinction.
    if (f.function != 0) {
      if (const std::vector<std::string>* names = ctx_.local_names(f.module, f.function)) {
        const FunctionCode& fn = code.functions[f.function];
        for (size_t j = 0; j < names->size(); ++j) {
          if ((*names)[j] != id) continue;
          // The slot type says how to read the raw stack word, so a slot without a type cannot be
          // decoded. The word is found at the frame's locals_start plus the slot number.
          if (j < fn.local_types.size())
            if (auto v = slot_value(m_, fn.local_types[j], m_.stack_words[f.locals_start + j])) return v;
          break;
        }
      }
    }
    for (size_t j = 0; j < code.global_names.size(); ++j) {
      if (code.global_names[j] != id) continue;
      // Names, types and values are parallel arrays, and the index comes from the names alone,
      // hence the two bound checks.
      if (j < code.global_types.size() && j < code.globals.size())
        if (auto v = slot_value(m_, code.global_types[j], code.globals[j].bits)) return v;
      break;
    }
    // A def the module did not store in a global is still the module's name, as for attribute
    // reads of the module.
    for (const auto& [name, fn] : code.functions_by_name)
      if (name == id) {
        incref(m_.heap, fn);
        return fn;
      }
    return ctx_.resolve_name(m_, f.module, id);
  }

  // The frame is asked before the builtins, so a variable named len hides the builtin. Watches do
  // not see builtins: watching "len" with no such variable gives the NameError.
  VmResult<Value> lookup(const std::string& id) {
    if (std::optional<Value> v = frame_name(id)) return *v;
    if (mode_ != EvalMode::Watch)
      if (std::optional<BuiltinId> builtin = builtin_lookup(id)) return intern_builtin_object(m_, *builtin);
    return vesk_pal::fail(pyerr_new("NameError", "name '" + id + "' is not defined"));
  }

  VmResult<Value> attribute(const vp::expr::Attribute& a) {
    Held held(m_);
    DEBUG_EVAL_HELD(object, eval(*a.value), held);
    // Outside watch mode the full attribute protocol applies, which may run properties and
    // descriptors.
    if (mode_ != EvalMode::Watch) return get_attr(m_, object, a.attr.name);
    if (const InstanceObject* instance = heap_get<InstanceObject>(m_.heap, object)) {
      for (const AttrEntry& entry : instance->attrs)
        if (*entry.name == a.attr.name) {
          // The field needs a reference of its own, because held releases the object on return and
          // that may have been the last reference keeping the field alive.
          incref(m_.heap, entry.value);
          return entry.value;
        }
    }
    return vesk_pal::fail(permission("监视只允许静态实例字段，不读取property或描述符：" + a.attr.name));
  }

  VmResult<Value> subscript(const vp::expr::Subscript& s) {
    Held held(m_);
    DEBUG_EVAL_HELD(container, eval(*s.value), held);
    DEBUG_EVAL_HELD(index, eval(*s.slice), held);
    if (mode_ != EvalMode::Watch) return evaluate_subscript(m_, container, index);
    const HeapKind kind = heap_kind(m_.heap, container);
    const bool sequence = kind == HeapKind::List || kind == HeapKind::Tuple;
    // In watch mode a dict takes whatever index value was evaluated, while a list or tuple takes
    // integers. A slice object stored in a variable is therefore refused as an index too.
    const bool ok = kind == HeapKind::Dict ||
                    (sequence && (index.is_small_int() || heap_kind(m_.heap, index) == HeapKind::BigInt));
    if (!ok) return vesk_pal::fail(permission("监视只允许内置字典/列表/元组索引"));
    return get_item(m_, container, index);
  }

  // Evaluates from left to right and returns the deciding operand itself, not a bool. The last
  // operand is returned without a truth test, since nothing is left to decide.
  VmResult<Value> bool_op(const vp::expr::BoolOp& b) {
    if (b.values.empty()) return Value::none();
    for (size_t i = 0; i < b.values.size(); ++i) {
      VmResult<Value> v = eval(b.values[i]);
      if (!v || i + 1 == b.values.size()) return v;
      VmResult<bool> t = value_truth_special(m_, special_method_call, *v);
      if (!t) {
        value_decref(m_.heap, *v);
        return vesk_pal::fail(std::move(t.error()));
      }
      // Or stops at the first true value, and at the first false one. For "0 or 5" the truth of 0
      // is false and the operator is Or, so 0 is released and 5 is returned; for "0 and 5" both
      // sides of this test are false, so 0 is the result.
      if (*t == (b.op == vp::BoolOpKind::Or)) return v;
      value_decref(m_.heap, *v);
    }
    return Value::none();
  }

  // Walks a chained comparison, evaluating each middle operand once. For "1 < 3 < 2" the first
  // pair gives True, which is dropped, 3 becomes current, and 3 < 2 gives the False that is
  // returned. References are released by hand, since current changes owner on each round.
  VmResult<Value> compare(const vp::expr::Compare& c) {
    VmResult<Value> left = eval(*c.left);
    if (!left) return left;
    const size_t pairs = std::min(c.ops.size(), c.comparators.size());
    if (pairs == 0) return left;
    Value current = *left;
    for (size_t i = 0; i < pairs; ++i) {
      VmResult<Value> right = eval(c.comparators[i]);
      if (!right) {
        value_decref(m_.heap, current);
        return right;
      }
      // The parser's enum value is used directly as the machine's comparison code, without a table
      // like binary_code, so the two numberings have to stay equal.
      VmResult<Value> r = apply_operator(m_, OpFamily::Compare, static_cast<int>(c.ops[i]), current, *right);
      value_decref(m_.heap, current);
      // From here on current owns the right operand and the old left one is gone; each exit below
      // releases current exactly once.
      current = *right;
      if (!r || i + 1 == pairs) {
        value_decref(m_.heap, current);
        return r;
      }
      VmResult<bool> t = value_truth_special(m_, special_method_call, *r);
      // A false result ends the chain, and the later comparators are not evaluated. The result is
      // returned as it is, which need not be a bool when a special method made it.
      if (!t || !*t) {
        value_decref(m_.heap, current);
        if (!t) {
          value_decref(m_.heap, *r);
          return vesk_pal::fail(std::move(t.error()));
        }
        return r;
      }
      value_decref(m_.heap, *r);
    }
    value_decref(m_.heap, current);
    return Value::none();
  }

  VmResult<Value> call(const vp::expr::Call& c) {
    Held held(m_);
    DEBUG_EVAL_HELD(callee, eval(*c.func), held);
    if (mode_ == EvalMode::ReadOnly) {
      // "evaluate" calls only the builtins of the checked names, never a value that shadows one.
      const vp::expr::Name* name = c.func->as<vp::expr::Name>();
      const BuiltinObject* builtin = heap_get<BuiltinObject>(m_.heap, callee);
      // Both the name and the value have to match. With a variable len = abs in the frame, the
      // callee is a builtin but its id differs from that of len, so the call is refused; a script
      // function stored under len fails the first test.
      std::optional<BuiltinId> expected = name ? builtin_lookup(name->id) : std::nullopt;
      if (!builtin || !expected || !same_builtin(builtin->id, *expected))
        return vesk_pal::fail(permission("求值只读：不允许调用 " + callee_text(*c.func, source_)));
    }
    // The order is callee, positional arguments, keyword arguments. args and keyword_values keep
    // owning their references during the call and release them after it returns; the KeywordArg
    // entries merely refer to the same values.
    Held args(m_);
    if (auto r = eval_list(c.args, args); !r) return vesk_pal::fail(std::move(r.error()));
    std::vector<KeywordArg> keywords;
    Held keyword_values(m_);
    for (const vp::AstKeyword& k : c.keywords) {
      // A keyword without a name is a ** argument, refused here in full mode as well as in
      // read-only mode.
      if (!k.arg) return vesk_pal::fail(permission("求值只读：不允许 **"));
      VmResult<Value> v = eval(*k.value);
      if (!v) return v;
      keyword_values.add(*v);
      keywords.push_back(KeywordArg{k.arg->name, *v});
    }
    if (const BuiltinObject* builtin = heap_get<BuiltinObject>(m_.heap, callee))
      return call_builtin(m_, builtin->id, args.values(), keywords);
    if (heap_kind(m_.heap, callee) == HeapKind::Function) return run_nested_call(m_, callee, args.values(), keywords);
    return call_object(m_, callee, args.values(), keywords);
  }

  VmResult<Value> dict(const vp::expr::Dict& d) {
    Held held(m_);
    std::vector<std::pair<Value, Value>> pairs;
    for (const vp::AstDictItem& item : d.items) {
      // An item without a key is a ** entry.
      if (!item.key) return vesk_pal::fail(permission("求值只读：不允许 **"));
      DEBUG_EVAL_HELD(key, eval(*item.key), held);
      DEBUG_EVAL_HELD(value, eval(*item.value), held);
      // Keys are registered while the machine is at hand, because dict_from_pairs receives just
      // the heap. A key that fails ends the dict, and held releases the pairs gathered so far.
      if (auto r = register_hash_key(m_, key); !r) return vesk_pal::fail(std::move(r.error()));
      pairs.emplace_back(key, value);
    }
    return dict_from_pairs(m_.heap, pairs);
  }

  Machine& m_;
  DebugContext& ctx_;
  DebugFrameSelector frame_;
  EvalMode mode_;
  // Used for the callee's text in refusals; it has to be the text the tree was parsed from, as the
  // spans index into it.
  std::string_view source_;
};

}  // namespace

// The string form that the inspection functions return as errors, such as "NameError: name 'x' is
// not defined".
std::string error_text(const PyErr& e) { return vesk_pal::cat(e.kind, ": ", e.message); }

std::string_view expression_kind_name(const vp::AstExpr& e) {
  using T = vp::ExprTag;
  switch (e.tag()) {
    case T::BoolOp: return "BoolOp";
    case T::NamedExpr: return "NamedExpr";
    case T::BinOp: return "BinOp";
    case T::UnaryOp: return "UnaryOp";
    case T::Lambda: return "Lambda";
    case T::IfExp: return "IfExp";
    case T::Dict: return "Dict";
    case T::Set: return "Set";
    case T::ListComp: return "ListComp";
    case T::SetComp: return "SetComp";
    case T::DictComp: return "DictComp";
    case T::GeneratorExp: return "GeneratorExp";
    case T::Await: return "Await";
    case T::Yield: return "Yield";
    case T::YieldFrom: return "YieldFrom";
    case T::Compare: return "Compare";
    case T::Call: return "Call";
    case T::JoinedStr: return "JoinedStr";
    // Literals share one name, so a refusal does not tell a number from a string.
    case T::Str:
    case T::Bytes:
    case T::Number:
    case T::Bool:
    case T::None:
    case T::Ellipsis: return "Constant";
    case T::Attribute: return "Attribute";
    case T::Subscript: return "Subscript";
    case T::Starred: return "Starred";
    case T::Name: return "Name";
    case T::List: return "List";
    case T::Tuple: return "Tuple";
    case T::Slice: return "Slice";
  }
  return "?";
}

// Walks the tree before it is evaluated and reports the first forbidden node. It sees names and
// structure, not values, so it cannot tell whether a name is shadowed; Evaluator::call settles
// that.
VmResult<void> check_read_only(const vp::AstExpr& e, std::string_view source) {
  using T = vp::ExprTag;
  auto all = [&](const std::vector<vp::AstExpr>& items) -> VmResult<void> {
    for (const vp::AstExpr& item : items)
      if (auto r = check_read_only(item, source); !r) return r;
    return {};
  };
  // An empty child is accepted, as for the omitted bounds of a slice. The missing key of a ** dict
  // entry also passes here and is refused by Evaluator::dict.
  auto one = [&](const vp::Box<vp::AstExpr>& child) -> VmResult<void> {
    return child ? check_read_only(*child, source) : VmResult<void>();
  };
  switch (e.tag()) {
    case T::BoolOp: return all(e.as<vp::expr::BoolOp>()->values);
    case T::BinOp: {
      const auto& b = *e.as<vp::expr::BinOp>();
      if (auto r = one(b.left); !r) return r;
      return one(b.right);
    }
    case T::UnaryOp: return one(e.as<vp::expr::UnaryOp>()->operand);
    case T::IfExp: {
      const auto& x = *e.as<vp::expr::IfExp>();
      for (const auto* part : {&x.test, &x.body, &x.orelse})
        if (auto r = one(*part); !r) return r;
      return {};
    }
    case T::Dict:
      for (const vp::AstDictItem& item : e.as<vp::expr::Dict>()->items) {
        if (auto r = one(item.key); !r) return r;
        if (auto r = one(item.value); !r) return r;
      }
      return {};
    case T::Set: return all(e.as<vp::expr::Set>()->elts);
    case T::List: return all(e.as<vp::expr::List>()->elts);
    case T::Tuple: return all(e.as<vp::expr::Tuple>()->elts);
    case T::Compare: {
      const auto& c = *e.as<vp::expr::Compare>();
      if (auto r = one(c.left); !r) return r;
      return all(c.comparators);
    }
    case T::Subscript: {
      const auto& s = *e.as<vp::expr::Subscript>();
      if (auto r = one(s.value); !r) return r;
      return one(s.slice);
    }
    case T::Slice: {
      const auto& s = *e.as<vp::expr::Slice>();
      for (const auto* part : {&s.lower, &s.upper, &s.step})
        if (auto r = one(*part); !r) return r;
      return {};
    }
    case T::Str:
    case T::Bytes:
    case T::Number:
    case T::Bool:
    case T::None:
    case T::Ellipsis:
    case T::Name: return {};
    case T::Attribute: {
      const auto& a = *e.as<vp::expr::Attribute>();
      // Names with a leading underscore are refused at each level of a chain: in "a._b.c" the c
      // passes, then the walk into its object finds _b.
      if (!a.attr.name.empty() && a.attr.name[0] == '_')
        return vesk_pal::fail(permission("求值只读：不允许访问 " + a.attr.name));
      return one(a.value);
    }
    case T::Call: {
      const auto& c = *e.as<vp::expr::Call>();
      const vp::expr::Name* name = c.func ? c.func->as<vp::expr::Name>() : nullptr;
      // The callee has to be a plain name from kAllowedCalls, so a method call such as
      // "x.append(1)" is refused whatever x is.
      if (!name || !is_allowed_call(name->id))
        return vesk_pal::fail(permission("求值只读：不允许调用 " + (c.func ? callee_text(*c.func, source) : std::string("函数"))));
      if (auto r = all(c.args); !r) return r;
      for (const vp::AstKeyword& k : c.keywords)
        if (auto r = one(k.value); !r) return r;
      return {};
    }
    default:
      return vesk_pal::fail(permission(vesk_pal::cat("求值只读：不允许 ", expression_kind_name(e))));
  }
}

// Runs in whichever mode is passed, not just for watches, and does not call check_read_only
// itself. That check has to come first where its limits, such as the one on underscore names, are
// wanted. The caller owns the returned reference.
VmResult<Value> evaluate_watch(Machine& m, DebugContext& ctx, DebugFrameSelector frame, const vp::AstExpr& e,
                               EvalMode mode, std::string_view source) {
  return Evaluator(m, ctx, frame, mode, source).eval(e);
}

// Reports just the first parser error, in the same "kind: message" form as error_text.
vesk_pal::Result<vp::AstExpr, std::string> parse_debug_expression(std::string_view text) {
  auto parsed = vp::parse_expression(text);
  if (parsed) return std::move(*parsed);
  const auto& errors = parsed.error();
  return vesk_pal::fail("SyntaxError: " + (errors.empty() ? std::string("invalid syntax") : errors.front().message));
}

}  // namespace vorara_max
