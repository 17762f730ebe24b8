// The form and its controls in compiled code: which expression names a control, control
// properties through the host's natives, the form object, host globals, and the native table.
#include "vorara/compiler/host_objects.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/strings.h"
#include "vorara/isa.h"
#include "vorara/suggest.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// Control types whose attributes the catalogue does not list are dynamic on the host object.
constexpr std::string_view kHostTypes[] = {"Udp",        "Part",       "Query",      "Video",         "Device",
                                           "VoraRa",     "Device3D",   "TcpClient",  "ModbusTcp",     "ModbusRtu",
                                           "MqttClient", "SerialPort", "CustomControl", "VoraRaController"};

bool is_host_type(std::string_view type) {
  return std::find(std::begin(kHostTypes), std::end(kHostTypes), type) != std::end(kHostTypes);
}

// Returns null both without a host and for an unknown member. The pointer leads into the host's
// member map, so it must not outlive the entry.
const MemberInfo* member_of(const CompilerContext& ctx, std::string_view name) {
  if (!ctx.host) return nullptr;
  auto it = ctx.host->members.find(std::string(name));
  return it == ctx.host->members.end() ? nullptr : &it->second;
}

std::optional<uint16_t> form_global(const CompilerContext& ctx) {
  // The angle brackets keep this key from colliding with a global of the script, since no Python
  // identifier can contain them.
  auto it = ctx.global_index.find("<form>");
  if (it == ctx.global_index.end()) return std::nullopt;
  return it->second;
}

// The type word of a typed native ("set_bool", "get_int", …).
const char* native_type_word(uint8_t static_type) {
  // The default also catches kNoStaticType, so callers in typed mode must turn that value away
  // before asking for a word.
  switch (static_cast<StaticType>(static_type)) {
    case StaticType::Bool: return "bool";
    case StaticType::Float: return "float";
    case StaticType::Str: return "str";
    default: return "int";
  }
}

// The three names a host property native receives: form, control, property.
std::optional<std::vector<uint16_t>> name_constants(CompilerContext& ctx, const ControlPropRef& ref, SourceSpan span) {
  // The order of the result is a contract: the load passes the indices as arguments in this order
  // and the store copies them as they stand. Object mode needs text constants for LOAD_CONST_OBJ,
  // typed mode interned strings for ConstStr. One failed constant fails the whole set.
  std::vector<uint16_t> out;
  for (const std::string* text : {&ctx.host->form_name, &ref.control, &ref.property}) {
    std::optional<uint16_t> index = ctx.object_mode()
                                        ? add_constant(ctx, {ConstantEntry::Text, *text, 0.0}, span)
                                        : intern_const_string(ctx, *text, span);
    if (!index) return std::nullopt;
    out.push_back(*index);
  }
  return out;
}

}  // namespace

// Returns the native's index in the table, adding it on first use. The search compares names only,
// and on a hit the given signature is dropped, so one name must stand for one signature
// throughout. That is why the typed natives carry their type in the name, as in set_bool and
// set_int.
uint16_t intern_native(CompilerContext& ctx, std::string_view name, std::vector<StaticType> params, StaticType result) {
  for (size_t i = 0; i < ctx.natives.size(); ++i)
    if (ctx.natives[i].name == name) return static_cast<uint16_t>(i);
  ctx.natives.push_back({std::string(name), std::move(params), result});
  return static_cast<uint16_t>(ctx.natives.size() - 1);
}

std::vector<StaticType> object_param_types(size_t n) { return std::vector<StaticType>(n, StaticType::Object); }

// Decides whether names may stand for the form and its controls. Inside a class this holds only
// for form methods of the host's form class; outside one it holds in object mode within functions,
// but not at module level. A true result implies that ctx.host is set, and the functions below
// dereference it on that basis.
bool in_form_scope(const CompilerContext& ctx) {
  if (!ctx.host || ctx.host->form_class_name.empty()) return false;
  const FunctionBuilder& b = ctx.builder;
  if (b.class_prefix) return *b.class_prefix == ctx.host->form_class_name && b.form_method;
  return ctx.object_mode() && !b.module_level;
}

bool is_scoped_name(const CompilerContext& ctx, std::string_view name) {
  for (const auto& binding : ctx.builder.scoped_bindings)
    if (binding.first == name) return true;
  return false;
}

// True for scoped bindings, locals, globals and constants, but deliberately not for module
// functions. A function therefore does not hide a control of the same name in resolve_control_ref.
// Callers that want functions to count use is_bound_name.
bool is_known_name(const CompilerContext& ctx, std::string_view name) {
  const std::string key(name);
  const FunctionBuilder& b = ctx.builder;
  return is_scoped_name(ctx, name) || b.local_names.count(key) || b.local_slots.count(key) ||
         ctx.global_index.count(key) || ctx.const_definitions.count(key);
}

bool is_bound_name(const CompilerContext& ctx, std::string_view name) {
  return is_known_name(ctx, name) || ctx.function_index.count(std::string(name));
}

bool is_form_class_name(std::string_view name, const HostInfo& host) {
  if (name == host.form_class_name || name == "Application") return true;
  // Only names that start with an ASCII capital and end in Form go on to the conversion below.
  if (!name.ends_with("Form") || name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
  std::string snake;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      // An underscore goes before each capital except the first, so MainForm becomes main_form,
      // but HMIForm becomes h_m_i_form. The added 32 is the distance from upper to lower case in
      // ASCII.
      if (i) snake += '_';
      snake += static_cast<char>(c + 32);
    } else {
      snake += c;
    }
  }
  return snake == host.form_name || host.known_globals.count(snake);
}

// Returns the member name that an expression denotes, or the form's name for the form itself,
// without emitting code. For `self.button1` the base self resolves to the form name, and button1
// is returned if it is a member. Nullopt means the expression is to be treated as an ordinary one.
std::optional<std::string> resolve_control_ref(CompilerContext& ctx, const ast::AstExpr& e) {
  if (!in_form_scope(ctx)) return std::nullopt;
  const HostInfo& host = *ctx.host;
  if (const auto* a = e.as<ast::expr::Attribute>()) {
    if (!a->value) return std::nullopt;
    const auto base = resolve_control_ref(ctx, *a->value);
    // Controls are reached only directly from the form: in `self.panel.button1` the base resolves
    // to panel, which is not the form, so the result is nullopt. The form's own name is excluded
    // because it can also be a key among the members.
    if (base && *base == host.form_name && a->attr.name != host.form_name && host.members.count(a->attr.name))
      return a->attr.name;
    return std::nullopt;
  }
  const auto* n = e.as<ast::expr::Name>();
  if (!n) return std::nullopt;
  // A scoped binding is the innermost one and hides even self and the sender parameter, so this
  // test must come first.
  if (is_scoped_name(ctx, n->id)) return std::nullopt;
  const auto& alias = ctx.builder.member_alias;
  // A form method's own parameters that the dispatcher fills: self is the form, the sender
  // parameter the control that fired the event.
  if (ctx.builder.form_method && ctx.builder.parameter_names.count(n->id)) {
    if (alias && alias->first == n->id) return alias->second;
    if (n->id == "self") return host.form_name;
  }
  // From here on any variable or constant of the program wins over the host's names.
  if (is_known_name(ctx, n->id)) return std::nullopt;
  // Reached when nothing binds the name, for example in a function that is not a form method but
  // still mentions self.
  if (alias && alias->first == n->id) return alias->second;
  if (n->id == "self") return host.form_name;
  if (host.members.count(n->id)) return n->id;
  return std::nullopt;
}

// Emits a load of the form as a host object followed by GETATTR for the member. The member's
// existence is not checked here, so callers test it first or pass the alias.
std::optional<LoweredExpr> load_control(CompilerContext& ctx, std::string_view member, SourceSpan span) {
  if (!in_form_scope(ctx)) return std::nullopt;
  const auto form = intern_name(ctx, ctx.host->form_name, span);
  const auto name = intern_name(ctx, member, span);
  if (!form || !name) return std::nullopt;
  std::vector<LoweredExpr> operands;
  operands.push_back(make_ext({}, ext(ExtOp::LOAD_HOSTOBJ), *form, StaticType::Object, span));
  return make_ext(std::move(operands), ext(ExtOp::GETATTR), *name, StaticType::Object, span);
}

std::optional<LoweredExpr> load_form_object(CompilerContext& ctx, std::string_view name, SourceSpan span) {
  if (!in_form_scope(ctx)) return std::nullopt;
  const auto global = form_global(ctx);
  // Unlike the control lookup this uses is_bound_name, so a module function named like the form
  // hides the form object.
  if (!global || is_bound_name(ctx, name) || (name != "self" && name != ctx.host->form_name)) return std::nullopt;
  LoweredExpr e;
  e.node = lowered::LoadGlobal{*global};
  e.type = StaticType::Object;
  e.span = span;
  return e;
}

// Turns a bare name into a host value, trying the sender alias, then a control, then the form
// object, then a host global. compile_name calls this before its own lookup of locals and globals,
// so the is_known_name test is what lets the program's own variables win.
std::optional<LoweredExpr> resolve_host_name(CompilerContext& ctx, std::string_view name, SourceSpan span) {
  if (!ctx.object_mode() || !ctx.host || is_known_name(ctx, name)) return std::nullopt;
  const HostInfo& host = *ctx.host;
  if (in_form_scope(ctx)) {
    const auto& alias = ctx.builder.member_alias;
    if (alias && alias->first == name) return load_control(ctx, alias->second, span);
    // The form's name is left out so that it reaches load_form_object below instead of becoming an
    // attribute of the form.
    if (name != host.form_name && host.members.count(std::string(name))) return load_control(ctx, name, span);
    if (auto form = load_form_object(ctx, name, span)) return form;
  }
  // Outside the form-scope block on purpose: host globals also resolve at module level and in
  // other classes, while controls do not.
  if (host.known_globals.count(std::string(name))) {
    const auto index = intern_name(ctx, name, span);
    if (!index) return std::nullopt;
    return make_ext({}, ext(ExtOp::LOAD_HOSTOBJ), *index, StaticType::Object, span);
  }
  return std::nullopt;
}

// True means the attribute is resolved on the object at run time and not through the property
// catalogue. resolve_control_property asks this first and then leaves the access to its caller
// without a diagnostic.
bool is_dynamic_host_attribute(CompilerContext& ctx, const ast::AstExpr& object, std::string_view attribute) {
  if (!in_form_scope(ctx)) return false;
  const HostInfo& host = *ctx.host;
  const auto control = resolve_control_ref(ctx, object);
  // Attributes in form_attribute_names win over catalogue properties of the same name. This is the
  // only case that also applies outside object mode.
  if (control && *control == host.form_name &&
      std::find(ctx.form_attribute_names.begin(), ctx.form_attribute_names.end(), attribute) !=
          ctx.form_attribute_names.end())
    return true;
  if (!ctx.object_mode() || !control) return false;
  const MemberInfo* m = member_of(ctx, *control);
  if (!m) return false;
  const std::string key(attribute);
  const bool property = m->properties.count(key) != 0;
  const bool method = m->methods.count(key) != 0;
  // A method named without being a property is an ordinary attribute of the control. If the
  // catalogue lists the name as both, the property wins.
  if (*control != host.form_name && !property && method) return true;
  if (!is_host_type(m->type_name)) return false;
  // With a control of type Udp an unlisted name is dynamic and a listed property still goes
  // through the catalogue. With a type outside kHostTypes the line above returns false, and an
  // unlisted name ends as VP_NAME_001.
  return !property && !method;
}

// Has three results. The untouched default means this is not a catalogue property and the caller
// should go on; Found carries the filled ref; Failed means a diagnostic was already pushed, so the
// caller need not report again.
ControlPropLookup resolve_control_property(CompilerContext& ctx, const ast::AstExpr& object, std::string_view property,
                                           SourceSpan span, bool write) {
  ControlPropLookup out;
  if (!in_form_scope(ctx)) return out;
  const auto control = resolve_control_ref(ctx, object);
  if (!control || is_dynamic_host_attribute(ctx, object, property)) return out;
  const MemberInfo* m = member_of(ctx, *control);
  if (!m) return out;
  // Set ahead of the checks so that each return below counts as failed unless the Found branch
  // replaces it. A new early return added here must push its own diagnostic.
  out.outcome = ControlPropLookup::Outcome::Failed;
  const HostInfo& host = *ctx.host;
  if (auto it = m->properties.find(std::string(property)); it != m->properties.end()) {
    const PropertyInfo& p = it->second;
    // Typed mode needs a static type to choose a native such as get_int. Object mode has a single
    // generic native, so a property without one is accepted there.
    if (p.static_type == kNoStaticType && !ctx.object_mode()) {
      push_error(ctx, "VP_UNSUPPORTED_002", span,
                 cat("属性 ", *control, ".", p.name, " 的类型是 ", p.type_text, "，VoraRa Dez 还不支持"));
      return out;
    }
    if (write && !p.writable) {
      push_error(ctx, "VP_TYPE_002", span, cat("属性 ", *control, ".", p.name, " 是只读的"));
      return out;
    }
    out.outcome = ControlPropLookup::Outcome::Found;
    // Takes p.name, not the key used for the lookup, so the natives receive the name recorded in
    // the catalogue entry.
    out.ref = {*control, p.name, p.type_text, p.writable, p.static_type};
    return out;
  }
  // `form.button1` used as a plain property names a control, which deserves a more helpful message
  // than a missing property.
  if (*control == host.form_name && property != host.form_name && host.members.count(std::string(property))) {
    CompileDiagnostic& d = push_error(ctx, "VP_TYPE_004", span, cat("控件 ", property, " 不能当作值使用"));
    set_hint(d, cat("读写它的属性，例如 ", property, ".text"));
    return out;
  }
  std::vector<std::string> names;
  for (const auto& [key, info] : m->properties) names.push_back(info.name);
  // Sorting makes the hint's order independent of the map, and unique needs it, since it only
  // drops adjacent duplicates. Several keys may carry the same recorded name.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // These views point into names, which must stay unchanged while they are in use.
  const std::vector<std::string_view> candidates(names.begin(), names.end());
  CompileDiagnostic& d =
      push_error(ctx, "VP_NAME_001", span, cat(m->type_name, " ", *control, " 没有属性 ", property));
  if (auto best = suggest_closest_name(property, candidates)) {
    set_hint(d, cat("是不是 ", *best, "？"));
  } else {
    set_hint(d, cat(m->type_name, " 的属性：", vesk_pal::join(names, "、")));
  }
  return out;
}

// Builds the target for assigning to a property but emits no call itself. In typed mode the native
// takes the value first and then the three names, so a bool property uses set_bool with (bool,
// str, str, str). In object mode set takes four objects.
std::optional<StoreTarget> host_property_store(CompilerContext& ctx, const ControlPropRef& ref, SourceSpan span) {
  if (!in_form_scope(ctx)) return std::nullopt;
  const bool objects = ctx.object_mode();
  // Repeats the test of resolve_control_property, because native_type_word would otherwise turn a
  // missing type into int.
  if (!objects && ref.static_type == kNoStaticType) return std::nullopt;
  StoreTarget t;
  t.kind = StoreTarget::Kind::HostProperty;
  t.object_constants = objects;
  if (objects) {
    t.index = intern_native(ctx, "set", object_param_types(4), StaticType::None);
  } else {
    const auto type = static_cast<StaticType>(ref.static_type);
    t.index = intern_native(ctx, cat("set_", native_type_word(ref.static_type)),
                            {type, StaticType::Str, StaticType::Str, StaticType::Str}, StaticType::None);
  }
  const auto names = name_constants(ctx, ref, span);
  if (!names) return std::nullopt;
  // Copies exactly three indices, so the constants array of StoreTarget must have room for form,
  // control and property.
  std::copy(names->begin(), names->end(), t.constants);
  return t;
}

// Builds the native call that reads a property, with the three names as arguments in the order of
// name_constants. The result type is Object in object mode; otherwise it is the property's static
// type, so an int property becomes get_int returning int.
std::optional<LoweredExpr> host_property_load(CompilerContext& ctx, const ControlPropRef& ref, SourceSpan span) {
  if (!in_form_scope(ctx)) return std::nullopt;
  const bool objects = ctx.object_mode();
  if (!objects && ref.static_type == kNoStaticType) return std::nullopt;
  const auto names = name_constants(ctx, ref, span);
  if (!names) return std::nullopt;
  lowered::Call call;
  call.kind = lowered::CallKind::Native;
  StaticType result = StaticType::Object;
  if (objects) {
    call.index = intern_native(ctx, "get", object_param_types(3), StaticType::Object);
    for (uint16_t c : *names) call.args.push_back(make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), c, StaticType::Object, span));
  } else {
    result = static_cast<StaticType>(ref.static_type);
    call.index = intern_native(ctx, cat("get_", native_type_word(ref.static_type)),
                               {StaticType::Str, StaticType::Str, StaticType::Str}, result);
    for (uint16_t c : *names) {
      LoweredExpr s;
      s.node = lowered::ConstStr{c};
      s.type = StaticType::Str;
      s.constant = 1;
      s.span = span;
      call.args.push_back(std::move(s));
    }
  }
  LoweredExpr e;
  e.node = std::move(call);
  e.type = result;
  e.span = span;
  return e;
}

// Lists the module functions that can be handled purely as objects, paired with their indices.
// Names with a dot, such as class methods, and names starting with an angle bracket are left out.
std::vector<std::pair<std::string, uint16_t>> globals_functions(const CompilerContext& ctx) {
  std::vector<std::pair<std::string, uint16_t>> out;
  for (const auto& [name, index] : ctx.function_index) {
    // Function indices are one-based: index 1 is function_table[0], and 0 has no entry. The upper
    // bound is therefore inclusive.
    if (name.find('.') != std::string::npos || name.starts_with("<") || index == 0 || index > ctx.function_table.size())
      continue;
    const FunctionEntry& fe = ctx.function_table[index - 1];
    bool objects = fe.return_type == StaticType::Object;
    // A single parameter of another type disqualifies the function; one without parameters is
    // judged by its return type alone.
    for (const auto& [param, type] : fe.params) objects = objects && type == StaticType::Object;
    if (objects) out.emplace_back(name, index);
  }
  // Orders by index and breaks ties by name, so the result does not depend on the map's order even
  // when two names share an index.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second || (a.second == b.second && a.first < b.first); });
  return out;
}

// Lists the controls that no module global hides, leaving out the form itself. Without a host the
// list is empty.
std::vector<std::string> globals_controls(const CompilerContext& ctx) {
  std::vector<std::string> out;
  if (!ctx.host) return out;
  for (const auto& [name, member] : ctx.host->members)
    if (name != ctx.host->form_name && !ctx.global_index.count(name)) out.push_back(name);
  return out;
}

std::vector<std::string> class_method_names(const CompilerContext& ctx, std::string_view class_name) {
  // The dot belongs to the prefix so that MainForm does not also match MainForm2.run. From
  // MainForm.on_click the result keeps on_click, in the order of the function table.
  const std::string prefix = cat(class_name, ".");
  std::vector<std::string> out;
  for (const FunctionEntry& fe : ctx.function_table)
    if (fe.name.starts_with(prefix)) out.push_back(fe.name.substr(prefix.size()));
  return out;
}

}  // namespace vorara
