// The texts of a port: its declaration as hints show it, and the canonical signature text whose
// FNV-1a hash binds a compiled image to the declaration it was built against.
#include "vorara/ports.h"

#include "vesk-pal/text.h"

namespace vorara {

using vesk_pal::cat;

namespace {

// The unit in square brackets, so "ms" gives "[ms]"; a port or parameter without a unit adds
// nothing at all.
std::string unit_suffix(const std::optional<std::string>& unit) { return unit ? cat("[", *unit, "]") : std::string(); }

std::string declared_params(const std::vector<PortParam>& params) {
  std::string out;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) out += ", ";
    out += cat(params[i].name, ": ", type_name(params[i].type), unit_suffix(params[i].unit));
  }
  return out;
}

}  // namespace

// These words go into the hashed signature text, so changing one changes the hash of each port of
// that kind.
const char* port_kind_name(PortKind::Value kind) {
  switch (kind) {
    case PortKind::Event: return "event";
    case PortKind::State: return "state";
    default: return "command";
  }
}

const char* port_access_name(PortAccess::Value access) {
  switch (access) {
    case PortAccess::Read: return "read";
    case PortAccess::Write: return "write";
    default: return "readwrite";
  }
}

const char* port_permission_name(PortPermission::Value permission) {
  switch (permission) {
    case PortPermission::Observe: return "observe";
    case PortPermission::Danger: return "danger";
    default: return "control";
  }
}

// A state shows its access and the other two kinds show their parameters by name; permission is
// not shown in any of them.
std::string port_entry_text(const PortEntry& p) {
  switch (p.kind) {
    case PortKind::Event: return cat("event ", p.name, "(", declared_params(p.params), ")");
    case PortKind::State:
      return cat("state ", p.name, ": ", type_name(p.value_type), unit_suffix(p.unit), " (", port_access_name(p.access), ")");
    default:
      return cat("command ", p.name, "(", declared_params(p.params), ") -> ", type_name(p.value_type), unit_suffix(p.unit));
  }
}

// Parameters enter by type and unit without their names, so renaming one keeps the hash, while
// reordering parameters of different types, or changing a unit or the permission, alters the text.
// A command "go" with parameter types A in ms and B and result R gives
// "vp0|command|go|-|control|(A[ms],B)|R".
std::string port_signature_text(const PortEntry& p) {
  std::string params;
  for (size_t i = 0; i < p.params.size(); ++i) {
    if (i) params += ",";
    params += cat(type_name(p.params[i].type), unit_suffix(p.params[i].unit));
  }
  // Access has meaning for a state alone; the fixed "-" keeps the field count equal and stops a
  // stray access value in other kinds from reaching the hash.
  const char* access = p.kind == PortKind::State ? port_access_name(p.access) : "-";
  return cat("vp0|", port_kind_name(p.kind), "|", p.name, "|", access, "|", port_permission_name(p.permission), "|(",
             params, ")|", type_name(p.value_type), unit_suffix(p.unit));
}

uint32_t port_signature_hash(const PortEntry& p) {
  uint32_t h = 0x811C9DC5u;
  // Reading bytes as unsigned char keeps values from 0x80 up from being sign-extended before the
  // xor; the multiplication wraps modulo 2^32.
  for (unsigned char c : port_signature_text(p)) {
    h ^= c;
    h *= 0x01000193u;
  }
  return h;
}

std::vector<StaticType> param_type_codes(const std::vector<PortParam>& params) {
  std::vector<StaticType> out;
  out.reserve(params.size());
  for (const PortParam& p : params) out.push_back(p.type);
  return out;
}

}  // namespace vorara
