// load_program: a verified VBC image becomes a CodeObject of the machine (constants, globals,
// builtin fallbacks, function objects with their defaults, decoded code).
#include "vorara-max/machine/load.h"

#include <cstring>

#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/cont/str_methods.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/format/number_text.h"
#include "vorara-max/list_method_code.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/run.h"
#include "vorara/isa.h"
#include "vorara/verify.h"

namespace vorara_max {

using vorara::VbcLoadError;

namespace {

// Feature bits this machine executes: f32, f64, native calls, objects, containers,
// exceptions, big integers, closures and generators.
constexpr uint32_t kSupportedFeatures = 0x3D23;

// The compiler marks a default computed at run time as {"$late": global name}.
const std::string* late_default_global(const HostValue& v) {
  const auto* dict = std::get_if<HostDict>(&v.v);
  if (!dict || dict->size() != 1) return nullptr;
  const auto* key = std::get_if<std::string>(&(*dict)[0].key.v);
  const auto* target = std::get_if<std::string>(&(*dict)[0].value.v);
  if (!key || *key != "$late" || !target) return nullptr;
  return target;
}

// `returns_value`: the function's RET leaves a result (its records say so in `spare`, which
// spares the run loop's return the function table's lookup).
// A code the loop refuses (a jump off the instruction starts) fails with the loop's text.
vesk_pal::Result<std::shared_ptr<const DecodedCode>, VbcLoadError> decode_function(
    std::span<const uint8_t> code, std::span<const std::string> names, bool returns_value) {
  auto out = std::make_shared<DecodedCode>();
  out->at.resize(code.size() + 1);
  size_t pos = 0;
  while (pos < code.size()) {
    // The verifier has proved that the code decodes into whole instructions.
    const vorara::InstructionLength len = vorara::instruction_length(code, pos);
    if (!len.decodable || len.length == 0) break;
    DecodedInstruction& d = out->at[pos];
    d.opcode = code[pos];
    d.length = static_cast<uint8_t>(len.length);
    for (size_t i = 1; i < len.length; ++i) {
      if (i <= 8)
        d.operand[i - 1] = code[pos + i];
      else
        d.operand_tail[i - 9] = code[pos + i];
    }
    if (returns_value && d.opcode == static_cast<uint8_t>(vorara::Op::RET)) d.spare = 1;
    pos += len.length;
  }
  if (std::optional<PyErr> refused = prepare_loop_code(*out, names))
    return vesk_pal::fail(VbcLoadError::malformed(std::move(refused->message)));
  return std::shared_ptr<const DecodedCode>(std::move(out));
}

void release_all(Heap& heap, std::vector<Value>& values) {
  for (Value v : values) value_decref(heap, v);
  values.clear();
}

}  // namespace

std::optional<BuiltinId> builtin_lookup(std::string_view name) {
  return builtin_from_name(name);
}

// Integer constants of an image read with int()'s grammar, without its white space.
std::optional<BigInt> parse_int_literal(std::string_view text) {
  return parse_decimal_digits(text);
}

vesk_pal::Result<uint16_t, VbcLoadError> load_program(
    Machine& m, std::span<const uint8_t> bytes, std::string_view module_name,
    std::vector<std::string> global_names, const std::vector<FunctionMetadata>& metadata) {
  auto read = vorara::read_vbc(bytes);
  if (!read) return vesk_pal::fail(read.error());
  const vorara::VbcImage& image = *read;
  if (auto ok = vorara::verify_vbc(image); !ok) return vesk_pal::fail(ok.error());
  if (uint32_t missing = image.capabilities & ~kSupportedFeatures)
    return vesk_pal::fail(VbcLoadError::capability(missing));
  if (!image.ports.empty()) return vesk_pal::fail(VbcLoadError::unbound_port(image.ports[0].id));
  if (m.code_objects.size() >= kMaxCodeObjects)
    return vesk_pal::fail(VbcLoadError::malformed("程序太多"));

  // The functions' code is decoded first, so that a code the loop refuses fails the load
  // before anything is allocated.
  std::vector<std::shared_ptr<const DecodedCode>> decoded;
  decoded.reserve(image.functions.size());
  for (const vorara::VbcFunction& f : image.functions) {
    auto one = decode_function(f.code, image.names, static_cast<uint8_t>(f.result) != 0);
    if (!one) return vesk_pal::fail(one.error());
    decoded.push_back(std::move(*one));
  }

  auto code = std::make_unique<CodeObject>();
  const uint16_t module_index = static_cast<uint16_t>(m.code_objects.size());

  for (const vorara::VbcConstant& c : image.constants) {
    switch (c.kind) {
      case vorara::VbcConstant::Kind::Integer: {
        std::optional<BigInt> n = parse_int_literal(c.bytes);
        if (!n) {
          release_all(m.heap, code->constants);
          return vesk_pal::fail(VbcLoadError::malformed("整数常量 " + c.bytes));
        }
        code->constants.push_back(bigint_to_value(m.heap, std::move(*n)));
        break;
      }
      case vorara::VbcConstant::Kind::Float:
        code->constants.push_back(Value::from_double(c.number));
        break;
      case vorara::VbcConstant::Kind::Text:
        code->constants.push_back(heap_new_str(m.heap, c.bytes));
        break;
      case vorara::VbcConstant::Kind::Bytes:
        code->constants.push_back(
            heap_alloc(m.heap, BytesObject{std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())}));
        break;
    }
  }

  // Nothing below fails, so the machine only ever sees a complete code object.
  code->builtin_fallbacks.reserve(image.names.size());
  for (const std::string& name : image.names) {
    std::optional<BuiltinId> id = builtin_lookup(name);
    code->builtin_fallbacks.push_back(id ? std::optional<Value>(intern_builtin_object(m, *id))
                                         : std::nullopt);
  }
  for (vorara::ValueType t : image.global_types)
    code->globals.push_back(static_cast<uint8_t>(t) == kObjectType ? Value::unbound()
                                                                   : Value::from_bits(0));
  code->global_owned.assign(code->globals.size(), 0);
  for (vorara::ValueType t : image.global_types) code->global_types.push_back(static_cast<uint8_t>(t));
  code->global_names = std::move(global_names);

  code->function_names.assign(image.functions.size(), std::string());
  code->function_objects.assign(image.functions.size(), Value::none());
  for (const FunctionMetadata& meta : metadata) {
    if (meta.function >= image.functions.size()) continue;
    code->function_names[meta.function] = meta.name;
    auto record = std::make_unique<FunctionRecord>();
    record->param_names = meta.params;
    record->module_index = module_index;
    record->function_index = meta.function;
    for (const std::string& p : meta.params)
      if (!p.empty() && p[0] == '*') record->has_star = true;
    struct PendingLate {
      std::optional<size_t> position;
      std::string keyword;
      std::string global;
    };
    std::vector<PendingLate> late;
    bool positional_phase = true;
    const size_t walked = std::min(meta.params.size(), meta.defaults.size());
    for (size_t i = 0; i < walked; ++i) {
      const std::string& p = meta.params[i];
      if (p == "/") continue;
      const bool starred = !p.empty() && p[0] == '*';
      const std::optional<HostValue>& def = meta.defaults[i];
      if (positional_phase) {
        if (starred) {
          if (p.size() < 2 || p[1] != '*') positional_phase = false;
          continue;
        }
        if (!def) {
          release_all(m.heap, record->defaults);
          std::erase_if(late, [](const PendingLate& l) { return l.position.has_value(); });
          continue;
        }
      } else if (starred || !def) {
        continue;
      }
      Value v = Value::none();
      if (const std::string* global = late_default_global(*def)) {
        if (positional_phase)
          late.push_back({record->defaults.size(), {}, *global});
        else
          late.push_back({std::nullopt, p, *global});
      } else {
        v = from_host_value(m, HostValue(*def));
      }
      if (positional_phase)
        record->defaults.push_back(v);
      else
        record->kw_defaults.emplace_back(p, v);
    }
    Value fn = heap_alloc(m.heap, FunctionObject{std::move(record)});
    for (PendingLate& l : late) {
      incref(m.heap, fn);
      code->late_defaults.push_back({l.position, std::move(l.keyword), std::move(l.global), fn});
    }
    code->functions_by_name.emplace_back(meta.name, fn);
    code->function_objects[meta.function] = fn;
  }

  code->names.reserve(image.names.size());
  code->method_codes.reserve(image.names.size());
  code->str_method_codes.reserve(image.names.size());
  code->list_method_codes.reserve(image.names.size());
  for (const std::string& name : image.names) {
    code->names.push_back(intern_attr_name(m.heap, name));
    code->method_codes.push_back(static_cast<uint8_t>(builtin_method_code(name)));
    code->str_method_codes.push_back(static_cast<uint8_t>(str_method_of(name)));
    code->list_method_codes.push_back(static_cast<uint8_t>(list_method_code(name)));
  }
  for (const vorara::VbcFunction& f : image.functions) {
    FunctionCode fc;
    fc.param_count = f.param_count;
    fc.result = static_cast<uint8_t>(f.result);
    fc.max_stack = f.max_stack;
    for (vorara::ValueType t : f.local_types) fc.local_types.push_back(static_cast<uint8_t>(t));
    fc.object_params = fc.param_count <= fc.local_types.size();
    for (size_t i = 0; i < fc.param_count && fc.object_params; ++i)
      fc.object_params = fc.local_types[i] == kObjectType;
    fc.frame_words = static_cast<uint32_t>(fc.local_types.size()) + fc.max_stack;
    fc.object_locals = true;
    fc.raw_locals_listed = true;
    for (size_t i = fc.param_count; i < fc.local_types.size(); ++i)
      if (fc.local_types[i] != kObjectType) {
        fc.object_locals = false;
        if (i < 64)
          fc.raw_locals |= uint64_t{1} << i;
        else
          fc.raw_locals_listed = false;
      }
    fc.code = std::move(decoded[code->functions.size()]);
    code->functions.push_back(std::move(fc));
  }
  for (const vorara::VbcNative& n : image.natives) {
    NativeImport ni{n.name, {}, static_cast<uint8_t>(n.result)};
    for (vorara::ValueType t : n.params) ni.params.push_back(static_cast<uint8_t>(t));
    code->natives.push_back(std::move(ni));
  }
  code->module_name = std::string(module_name);
  m.code_objects.push_back(std::move(code));
  return module_index;
}

Value module_object(Machine& m, uint16_t module) {
  CodeObject& code = *m.code_objects[module];
  if (!code.module_object) {
    auto record = std::make_unique<ScriptModuleRecord>();
    record->name = code.module_name;
    record->module_index = module;
    code.module_object = heap_alloc(m.heap, ScriptModuleObject{std::move(record)});
  }
  incref(m.heap, *code.module_object);
  return *code.module_object;
}

}  // namespace vorara_max
