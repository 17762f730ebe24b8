// Ports and attributes in compiled code: state reads and writes (PORT_READ, PORT_WRITE), command
// calls (PORT_CALL), and the routes of an attribute read or store (control, control property,
// port, dynamic attribute).
#include "vorara/compiler/host_objects.h"

#include "form/call_binding.h"
#include "funcs/funcs.h"
#include "passes.h"
#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

// Turns dotted names of the source into port, control or dynamic attribute accesses. Reads and
// stores try the control property lookup first, then the dynamic route under object mode, and
// reach resolve_port last; command calls look up the contract directly. An accepted port goes
// through use_port, whose result is an index into ctx.used_ports and not a contract position, and
// the lowered nodes carry that index. A name bound to a value hides ports that share its first
// segment. A refused port pushes a diagnostic and gives an empty result.
bool is_value_name(const CompilerContext& ctx, std::string_view name) {
  const std::string key(name);
  const FunctionBuilder& b = ctx.builder;
  // Inside a function, a name declared global does not count as a local; at module level only the
  // global and constant tables decide.
  const bool local = !b.module_level && !b.declared_globals.count(key) && (b.local_names.count(key) || b.local_slots.count(key));
  return local || ctx.global_index.count(key) || ctx.const_definitions.count(key);
}

// A name without a dot comes back whole, because npos as the length takes everything.
std::string first_segment(const std::string& dotted) { return dotted.substr(0, dotted.find('.')); }

}  // namespace

// Returns the place of a contract position in used_ports, adding it on first use. With used_ports
// {7, 2}, position 2 gives 1, and position 5 is appended and gives 2. Indexes already placed in
// code stay valid because entries are only appended here.
uint16_t use_port(CompilerContext& ctx, uint16_t position) {
  for (size_t i = 0; i < ctx.used_ports.size(); ++i)
    if (ctx.used_ports[i] == position) return static_cast<uint16_t>(i);
  ctx.used_ports.push_back(position);
  return static_cast<uint16_t>(ctx.used_ports.size() - 1);
}

// Maps a dotted expression to a used-port index for a state read or store; `read` and `write` say
// which access the caller needs. Each path that returns nothing has pushed an error, so callers
// need not report again.
std::optional<uint16_t> resolve_port(CompilerContext& ctx, const ast::AstExpr& expr, SourceSpan span, bool read,
                                     bool write) {
  std::string dotted;
  if (!dotted_name(expr, dotted)) {
    push_error(ctx, "VP_UNSUPPORTED_002", span, "v0 只支持端口属性 `名字.属性`");
    return std::nullopt;
  }
  const std::string first = first_segment(dotted);
  // Checked before the contract, so a variable named like the first part of a port gets the
  // message about values and not one about ports.
  if (is_value_name(ctx, first)) {
    push_error(ctx, "VP_UNSUPPORTED_002", span, cat(first, " 是数值，没有属性"));
    return std::nullopt;
  }
  const auto position = ctx.contract ? find_port_index(*ctx.contract, dotted) : std::nullopt;
  if (position) {
    const PortEntry& p = ctx.contract->ports[*position];
    // The kind is tested before the access bits: an event or command is refused with its own
    // advice on how to use it, whatever its access says.
    std::optional<std::pair<const char*, std::string>> refusal;
    if (p.kind == PortKind::Event) {
      refusal = {{"VP_PORT_002", cat(dotted, " 是事件，只能用 @event(\"", dotted, "\") 处理")}};
    } else if (p.kind == PortKind::Command) {
      refusal = {{"VP_PORT_002", cat(dotted, " 是命令，要调用：", dotted, "(...)")}};
    } else if (read && !(p.access & PortAccess::Read)) {
      refusal = {{"VP_PORT_003", cat("端口 ", dotted, " 不可读")}};
    } else if (write && !(p.access & PortAccess::Write)) {
      refusal = {{"VP_PORT_003", cat("端口 ", dotted, " 不可写")}};
    }
    if (refusal) {
      set_hint(push_error(ctx, refusal->first, span, refusal->second), port_entry_text(p));
      return std::nullopt;
    }
    // Only a port that passed the checks is recorded, so a refused one takes no index.
    return use_port(ctx, *position);
  }
  // Tells a prefix of real ports from an unknown name. With a port "plc.start", "plc" is a group
  // because a dot follows it, while "pl" is not, as the next character is "c".
  bool group = false;
  if (ctx.contract)
    for (const PortEntry& p : ctx.contract->ports)
      group |= p.name.size() > dotted.size() && p.name.compare(0, dotted.size(), dotted) == 0 && p.name[dotted.size()] == '.';
  if (group) push_error(ctx, "VP_PORT_002", span, cat(dotted, " 不是完整的端口名"));
  else push_error(ctx, "VP_PORT_001", span, cat("契约中没有端口 ", dotted));
  return std::nullopt;
}

// Lowers a call on a contract command. The contract's parameter list is handed to the argument
// binder as names and types, and the call's type is the command's value type.
std::optional<LoweredExpr> compile_port_call(CompilerContext& ctx, const ast::AstExpr& e) {
  const auto& call = *e.as<ast::expr::Call>();
  const ast::AstExpr& callee = *call.func;
  std::string dotted;
  if (!dotted_name(callee, dotted)) {
    push_error(ctx, "VP_UNSUPPORTED_002", callee.span, "v0 只支持端口命令 `名字.命令(...)`");
    return std::nullopt;
  }
  const std::string first = first_segment(dotted);
  if (is_value_name(ctx, first)) {
    push_error(ctx, "VP_UNSUPPORTED_002", callee.span, cat(first, " 是数值，没有方法"));
    return std::nullopt;
  }
  const auto position = ctx.contract ? find_port_index(*ctx.contract, dotted) : std::nullopt;
  if (!position) {
    push_error(ctx, "VP_PORT_001", callee.span, cat("契约中没有端口 ", dotted));
    return std::nullopt;
  }
  const PortEntry& p = ctx.contract->ports[*position];
  if (p.kind != PortKind::Command) {
    CompileDiagnostic& d = push_error(ctx, "VP_PORT_002", callee.span, cat(dotted, " 是 ", port_kind_name(p.kind), "，不能调用"));
    set_hint(d, port_entry_text(p));
    return std::nullopt;
  }
  // The index is part of the call node that the binder builds, so the port is recorded first; it
  // stays recorded even when binding the arguments fails.
  const uint16_t index = use_port(ctx, *position);
  std::vector<std::pair<std::string, StaticType>> params;
  for (const PortParam& q : p.params) params.emplace_back(q.name, q.type);
  auto bound = bind_typed_call_args(ctx, call.args, call.keywords, e.span, params, {}, cat("命令 ", dotted),
                                    lowered::CallKind::Port, index);
  if (!bound) return std::nullopt;
  LoweredExpr out;
  out.node = std::move(*bound);
  out.type = p.value_type;
  out.span = e.span;
  return out;
}

// The order of the routes decides the meaning: a control itself, a form method as a value, a
// control property, a dynamic attribute, and last a port. A later route is tried only when the
// earlier ones do not claim the name.
std::optional<LoweredExpr> compile_attribute(CompilerContext& ctx, const ast::AstExpr& e) {
  const auto& a = *e.as<ast::expr::Attribute>();
  if (!a.value) return std::nullopt;
  const bool objects = ctx.object_mode();
  if (objects) {
    if (auto control = resolve_control_ref(ctx, e); control && *control != ctx.host->form_name)
      return load_control(ctx, *control, e.span);
    // A method of the form class read through the form: the module function as a value.
    if (auto base = resolve_control_ref(ctx, *a.value); base && *base == ctx.host->form_name) {
      const std::string qualified = cat(ctx.host->form_class_name, ".", a.attr.name);
      if (auto f = ctx.function_index.find(qualified); f != ctx.function_index.end())
        return function_value(ctx, f->second, qualified, e.span);
    }
  }
  const ControlPropLookup property = resolve_control_property(ctx, *a.value, a.attr.name, e.span, false);
  if (property.outcome == ControlPropLookup::Outcome::Failed) return std::nullopt;
  if (property.outcome == ControlPropLookup::Outcome::Found) return host_property_load(ctx, property.ref, e.span);
  if (objects && !is_port_reference(ctx, e)) return compile_getattr(ctx, *a.value, a.attr.name, e.span);
  const auto port = resolve_port(ctx, e, e.span, true, false);
  if (!port) return std::nullopt;
  LoweredExpr out;
  out.node = lowered::PortRead{*port};
  // Two steps back to the contract: the used-port index gives the contract position, which gives
  // the entry.
  out.type = ctx.contract->ports[ctx.used_ports[*port]].value_type;
  out.span = e.span;
  return out;
}

// Has three outcomes. Found carries a target, a value type and a subject text; Failed means the
// store cannot be compiled; the untouched default tells the caller to store on the object
// dynamically.
AttributeStore resolve_attribute_store(CompilerContext& ctx, const ast::AstExpr& e) {
  AttributeStore out;
  const auto& a = *e.as<ast::expr::Attribute>();
  if (!a.value) {
    out.outcome = AttributeStore::Outcome::Failed;
    return out;
  }
  const ControlPropLookup property = resolve_control_property(ctx, *a.value, a.attr.name, e.span, true);
  if (property.outcome != ControlPropLookup::Outcome::NotProperty) {
    out.outcome = AttributeStore::Outcome::Failed;
    if (property.outcome == ControlPropLookup::Outcome::Failed) return out;
    auto target = host_property_store(ctx, property.ref, e.span);
    if (!target) return out;
    out.outcome = AttributeStore::Outcome::Found;
    out.target = *target;
    // Object mode stores property values as objects; otherwise the property's own static type
    // applies.
    out.value_type = ctx.object_mode() ? StaticType::Object : static_cast<StaticType>(property.ref.static_type);
    out.subject = cat("属性 ", property.ref.control, ".", property.ref.property);
    return out;
  }
  if (ctx.object_mode() && !is_port_reference(ctx, e)) return out;  // SETATTR on the object
  out.outcome = AttributeStore::Outcome::Failed;
  const auto port = resolve_port(ctx, e, e.span, false, true);
  if (!port) return out;
  out.outcome = AttributeStore::Outcome::Found;
  out.target = StoreTarget::port(*port);
  const PortEntry& entry = ctx.contract->ports[ctx.used_ports[*port]];
  out.value_type = entry.value_type;
  out.subject = cat("端口 ", entry.name);
  return out;
}

// Tells whether a store goes to a typed target, a port or a control property, and not to a dynamic
// attribute. Without object mode each attribute store that has a base expression counts as typed.
bool is_typed_attribute_store(CompilerContext& ctx, const ast::AstExpr& e) {
  const auto* a = e.as<ast::expr::Attribute>();
  if (!a || !a->value) return false;
  if (!ctx.object_mode() || is_port_reference(ctx, e)) return true;
  return in_form_scope(ctx) && resolve_control_ref(ctx, *a->value) && !is_dynamic_host_attribute(ctx, *a->value, a->attr.name);
}

}  // namespace vorara
