// Host objects and ports in compiled code: the form and its controls of a form script (control
// properties read and written through the host's natives "get"/"set"), the image's native
// function table, and the ports of a board program (PORT_READ, PORT_WRITE, PORT_CALL).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara_parser {
struct AstExpr;
}

namespace vorara {

// ---- natives ----

// The index of the native named `name`, appending it with these types the first time.
uint16_t intern_native(CompilerContext& ctx, std::string_view name, std::vector<StaticType> params, StaticType result);
// n parameter types, all object.
std::vector<StaticType> object_param_types(size_t n);

// ---- the form and its controls ----

// Code of a form script that sees the form: a method of the form class or, in object mode, a
// function of the script outside any class (not the module body).
bool in_form_scope(const CompilerContext& ctx);
// A name bound by the comprehension or match being compiled: it shadows everything else.
bool is_scoped_name(const CompilerContext& ctx, std::string_view name);
// A local name or slot of the current function, or a global.
bool is_known_name(const CompilerContext& ctx, std::string_view name);
bool is_bound_name(const CompilerContext& ctx, std::string_view name);
// "Application", the form class, or a capitalised name ending in "Form" whose snake_case form is
// the form's name or one of the host's global names ("MainForm" → "main_form").
bool is_form_class_name(std::string_view name, const HostInfo& host);

// The member an expression names in form scope: `self` and the form's name give the form,
// `self.x` and `form1.x` a member x, a member's own name or the sender alias of a handler that
// member; none otherwise.
std::optional<std::string> resolve_control_ref(CompilerContext& ctx, const vorara_parser::AstExpr& expr);
// GETATTR member over LOAD_HOSTOBJ of the form's name.
std::optional<LoweredExpr> load_control(CompilerContext& ctx, std::string_view member, SourceSpan span);
// `self` or the form's name as the form object (its global); none when that does not apply.
std::optional<LoweredExpr> load_form_object(CompilerContext& ctx, std::string_view name, SourceSpan span);
// What a bare name means in a form script before locals and globals are searched: a control,
// the form object, or a host global (LOAD_HOSTOBJ); none when it means none of them.
std::optional<LoweredExpr> resolve_host_name(CompilerContext& ctx, std::string_view name, SourceSpan span);

// Whether `object.attribute` on a control stays a dynamic attribute (form class attributes,
// method names, unknown attributes of the host types such as SerialPort).
bool is_dynamic_host_attribute(CompilerContext& ctx, const vorara_parser::AstExpr& object, std::string_view attribute);

struct ControlPropRef {
  std::string control;
  std::string property;  // the host name
  std::string type_text;
  bool writable = true;
  uint8_t static_type = 255;
};
struct ControlPropLookup {
  enum class Outcome { NotProperty, Failed, Found };
  Outcome outcome = Outcome::NotProperty;
  ControlPropRef ref;
};
// A control property reference, checked for reading or writing; NotProperty sends the caller to
// the dynamic or port route, Failed comes after a diagnostic.
ControlPropLookup resolve_control_property(CompilerContext& ctx, const vorara_parser::AstExpr& object,
                                           std::string_view property, SourceSpan span, bool write);
// The native calls behind a property: "set"/"get" with object values in max, "set_T"/"get_T"
// with typed values (T bool, float, str or int) in the typed profiles.
std::optional<StoreTarget> host_property_store(CompilerContext& ctx, const ControlPropRef& ref, SourceSpan span);
std::optional<LoweredExpr> host_property_load(CompilerContext& ctx, const ControlPropRef& ref, SourceSpan span);

// What globals() and the method suggestions list: module functions that can be values (no "."
// in the name, not "<…>", object result and parameters) in function order; the form's controls
// that no global shadows; the method names of a class.
std::vector<std::pair<std::string, uint16_t>> globals_functions(const CompilerContext& ctx);
std::vector<std::string> globals_controls(const CompilerContext& ctx);
std::vector<std::string> class_method_names(const CompilerContext& ctx, std::string_view class_name);

// ---- ports ----

// The index of a contract port (its position) in the image's port list, appending it on first use.
uint16_t use_port(CompilerContext& ctx, uint16_t position);
// The image port index of the state a dotted expression names, checked for reading or writing.
std::optional<uint16_t> resolve_port(CompilerContext& ctx, const vorara_parser::AstExpr& expr, SourceSpan span,
                                     bool read, bool write);
// A call whose callee is a port command: PORT_CALL with the arguments bound to its parameters.
std::optional<LoweredExpr> compile_port_call(CompilerContext& ctx, const vorara_parser::AstExpr& call);

// ---- attributes ----

// `value.name` read: a control, a control property, a port, or a dynamic attribute in max.
std::optional<LoweredExpr> compile_attribute(CompilerContext& ctx, const vorara_parser::AstExpr& attribute);

// Where an assignment to `value.name` goes: a port state (PORT_WRITE) or a control property (the
// native setter), with the static type the value must have first. Dynamic means the caller
// stores it as an object attribute (SETATTR); Failed comes after a diagnostic.
struct AttributeStore {
  enum class Outcome { Dynamic, Failed, Found };
  Outcome outcome = Outcome::Dynamic;
  StoreTarget target;
  StaticType value_type = StaticType::Object;
  std::string subject;  // "属性 label1.text", "端口 motor.speed": what a type mismatch names
};
AttributeStore resolve_attribute_store(CompilerContext& ctx, const vorara_parser::AstExpr& attribute);
// Whether an assignment to `value.name` goes to a port or a control property (else SETATTR);
// reports nothing.
bool is_typed_attribute_store(CompilerContext& ctx, const vorara_parser::AstExpr& attribute);

}  // namespace vorara
