// The top-level walk of the form pass: which functions the program registers, under which
// names, and the call signatures of module functions for the host.
#include "form_pass.h"

#include <cmath>
#include <cstdio>

#include "../formscripts/form_class.h"
#include "../funcs/funcs.h"
#include "vesk-pal/text.h"
#include "vorara/num.h"

namespace vorara {

using vesk_pal::cat;

namespace {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// JSON has no notation for infinities or NaN, so a float literal that overflows to infinity is
// written as null.
std::string json_number(double v) { return std::isfinite(v) ? py_float_repr(v) : std::string("null"); }

// Needs bit 0x20 of the profile and exactly one base, the bare name Form, without class keywords.
// `class A(Form, B)` and `class A(m.Form)` are treated as ordinary classes.
bool is_form_class(const CompilerContext& ctx, const ast::stmt::ClassDef& c) {
  if (!ctx.profile || !(ctx.profile->capabilities & 0x20)) return false;
  if (!c.arguments || c.arguments->args.size() != 1 || !c.arguments->keywords.empty()) return false;
  const auto* n = c.arguments->args[0].as<ast::expr::Name>();
  return n && n->id == "Form";
}

// Matches a bare name only; an absent annotation or any other expression counts as not
// fixed-width.
bool fixed_width_annotation(const ast::Box<ast::AstExpr>& annotation) {
  const auto* n = annotation ? annotation->as<ast::expr::Name>() : nullptr;
  return n && (n->id == "i32" || n->id == "f32");
}

// Nothing means the parameter has no default. A default that is not a literal still has to show as
// present, so it becomes a marker: `def f(x=g())` gives {"$late":"<default f.x>"} for x.
std::optional<std::string> default_json(std::string_view function, const ast::AstArg& a) {
  if (!a.default_value) return std::nullopt;
  if (auto literal = literal_json(*a.default_value)) return literal;
  return cat("{\"$late\":", json_string(cat("<default ", function, ".", a.name.name, ">")), "}");
}

// The call signature of a def, or none when the def cannot be called by the host.
std::optional<CallSignature> call_signature(const ast::stmt::FunctionDef& def) {
  static const ast::AstArguments kNone;
  const ast::AstArguments& args = def.args ? *def.args : kNone;
  // Positional-only parameters rule a def out, and so does i32 or f32 on the return value, a plain
  // or keyword-only parameter, or a star parameter.
  if (!args.posonlyargs.empty() || args.merged_posonly > 0 || fixed_width_annotation(def.returns))
    return std::nullopt;
  for (const auto* list : {&args.args, &args.kwonlyargs})
    for (const ast::AstArg& a : *list)
      if (fixed_width_annotation(a.annotation)) return std::nullopt;
  for (const ast::AstArg* star : {args.vararg.get(), args.kwarg.get()})
    if (star && fixed_width_annotation(star->annotation)) return std::nullopt;
  // `params` and `defaults` grow in step, so an index means the same parameter in both; star
  // entries push an empty default to keep it so. `def f(a, *, b=2, **k)` gives a, *, b, **k with
  // defaults none, none, 2, none.
  CallSignature sig;
  sig.name = def.name.name;
  for (const ast::AstArg& a : args.args) {
    sig.params.push_back(a.name.name);
    sig.defaults.push_back(default_json(def.name.name, a));
  }
  if (args.vararg || !args.kwonlyargs.empty()) {
    sig.params.push_back(args.vararg ? "*" + args.vararg->name.name : std::string("*"));
    sig.defaults.emplace_back();
  }
  for (const ast::AstArg& a : args.kwonlyargs) {
    sig.params.push_back(a.name.name);
    sig.defaults.push_back(default_json(def.name.name, a));
  }
  if (args.kwarg) {
    sig.params.push_back("**" + args.kwarg->name.name);
    sig.defaults.emplace_back();
  }
  return sig;
}

// Keeps one signature per name: a later one replaces the earlier in place, so the position in the
// list does not change.
void record_signature(CompilerContext& ctx, CallSignature sig) {
  for (CallSignature& s : ctx.module_defs.call_signatures)
    if (s.name == sig.name) {
      s = std::move(sig);
      return;
    }
  ctx.module_defs.call_signatures.push_back(std::move(sig));
}

}  // namespace

// Lists and tuples both become arrays, by recursion, and one element that is not a literal makes
// the whole result nothing. (1, [True, "a"]) gives [1,[true,"a"]].
std::optional<std::string> literal_json(const ast::AstExpr& e) {
  if (e.as<ast::expr::None>()) return std::string("null");
  if (const auto* b = e.as<ast::expr::Bool>()) return std::string(b->value ? "true" : "false");
  if (const auto* s = e.as<ast::expr::Str>()) return json_string(s->value);
  if (const auto* n = e.as<ast::expr::Number>()) {
    if (n->value.kind == ast::NumberValue::Kind::Int) return std::to_string(n->value.int_value);
    if (n->value.kind == ast::NumberValue::Kind::Float) return json_number(n->value.float_value);
    return std::nullopt;
  }
  // A negative number arrives as a minus applied to a positive literal. Only a single minus
  // directly over a number is folded.
  if (const auto* u = e.as<ast::expr::UnaryOp>(); u && u->op == ast::UnaryOpKind::USub && u->operand) {
    const auto* n = u->operand->as<ast::expr::Number>();
    if (!n) return std::nullopt;
    // Negating INT64_MIN would overflow, which is undefined for signed integers, so that value is
    // left as not a literal.
    if (n->value.kind == ast::NumberValue::Kind::Int && n->value.int_value != INT64_MIN)
      return std::to_string(-n->value.int_value);
    if (n->value.kind == ast::NumberValue::Kind::Float) return json_number(-n->value.float_value);
    return std::nullopt;
  }
  const std::vector<ast::AstExpr>* items = nullptr;
  if (const auto* l = e.as<ast::expr::List>()) items = &l->elts;
  if (const auto* t = e.as<ast::expr::Tuple>()) items = &t->elts;
  if (!items) return std::nullopt;
  std::string out = "[";
  for (size_t i = 0; i < items->size(); ++i) {
    auto item = literal_json((*items)[i]);
    if (!item) return std::nullopt;
    if (i) out += ",";
    out += *item;
  }
  return out + "]";
}

// Accessors of one property need distinct names: for x in class A the getter is A.x, the setter
// A.x.setter and the deleter A.x.deleter. The last two use the property named by the decorator,
// not the name of the def.
std::string method_qualified_name(std::string_view class_name, std::string_view method,
                                  const std::vector<ast::AstDecorator>& decorators) {
  const DecoratorKind k = decorator_kind(decorators);
  if (k.kind == DecoratorKind::Setter) return cat(class_name, ".", k.property, ".setter");
  if (k.kind == DecoratorKind::Deleter) return cat(class_name, ".", k.property, ".deleter");
  return cat(class_name, ".", method);
}

// The name is cut after its first dot, so A.run is offered as run. Functions without a dot are
// skipped, as are entries missing from `function_index`. Equal short names from different classes
// are all kept.
std::vector<std::pair<std::string, uint16_t>> host_callable_short_names(
    const std::vector<ModuleFunctionEntry>& entries, const std::unordered_map<std::string, uint16_t>& function_index) {
  std::vector<std::pair<std::string, uint16_t>> out;
  for (const ModuleFunctionEntry& e : entries) {
    const size_t dot = e.name.find('.');
    if (!e.host_callable || dot == std::string::npos) continue;
    auto it = function_index.find(e.name);
    if (it == function_index.end()) continue;
    out.emplace_back(e.name.substr(dot + 1), it->second);
  }
  return out;
}

// Only top-level statements and the direct members of classes are visited. Entries point into
// `stmts`, so the tree must stay in place and outlive them.
std::vector<ModuleFunctionEntry> form_pass(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts) {
  const bool objects = ctx.object_mode();
  // Counting needs a pass of its own, because the first def of a name must already know that
  // another follows.
  std::unordered_map<std::string, uint32_t> counts;
  if (objects)
    for (const ast::AstStmt& s : stmts)
      if (const auto* def = s.as<ast::stmt::FunctionDef>()) ++counts[def->name.name];
  std::unordered_map<std::string, uint32_t> seen;

  std::vector<ModuleFunctionEntry> entries;
  for (const ast::AstStmt& s : stmts) {
    if (const auto* def = s.as<ast::stmt::FunctionDef>()) {
      const std::string& name = def->name.name;
      ModuleFunctionEntry e;
      e.def = &s;
      e.name = name;
      // Two defs of f are registered as f#0 and f#1; "#" cannot occur in an identifier, so these
      // never clash with a user's name. The start of each def leads back to its internal name.
      // Repeated names get no host signature.
      if (objects && counts[name] >= 2) {
        e.name = cat(name, "#", seen[name]++);
        ctx.module_defs.internal_names[s.span.start] = e.name;
      } else if (objects && ctx.host && ctx.host->form_class_name.empty()) {
        if (auto sig = call_signature(*def)) {
          record_signature(ctx, std::move(*sig));
          e.host_callable = true;
        }
      }
      entries.push_back(std::move(e));
      continue;
    }
    const auto* cls = s.as<ast::stmt::ClassDef>();
    if (!cls) continue;
    // Tested before the object-mode check below, so form classes are handled in either mode; their
    // entries are appended by the call itself.
    if (is_form_class(ctx, *cls)) {
      form_class_pass(ctx, s, entries);
      continue;
    }
    if (!objects) continue;
    for (const ast::AstStmt& member : cls->body) {
      const auto* def = member.as<ast::stmt::FunctionDef>();
      if (!def) continue;
      ModuleFunctionEntry e;
      e.def = &member;
      e.name = method_qualified_name(cls->name.name, def->name.name, def->decorators);
      entries.push_back(std::move(e));
    }
  }
  return entries;
}

}  // namespace vorara
