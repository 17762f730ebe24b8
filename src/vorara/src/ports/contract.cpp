// Port contracts: the JSON and form-file readers, the checks every port passes, and the
// contract's indexes. The first failing check ends a load; nothing partial is returned.
#include "vorara/ports.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "vesk-fm/document.h"
#include "vesk-pal/text.h"

namespace vorara {

using Json = nlohmann::ordered_json;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Turns a port description, written as JSON or as a form file, into a checked contract that can be
// searched by name and id. Both readers end in the same two steps: check_port_entry validates one
// port given as a JSON object, then add_port tests it against the ports already taken and updates
// the indexes. The form-file reader first rebuilds its blocks as such objects, so the rules live
// in one place. load_port_contract reads the file and picks the reader by extension. The indexes
// hold positions in the port list, so entries must not be reordered or removed once added.
bool identifier_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Beyond ASCII, number characters of several kinds are accepted after the first position, so "x²"
// passes while "²x" does not.
bool identifier_part(char32_t c) {
  if (c < 0x80) return identifier_start(c) || (c >= '0' && c <= '9');
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_dotted_identifier(std::string_view name) {
  // An empty segment is refused too, since is_port_identifier rejects an empty text.
  for (std::string_view segment : vesk_pal::split(name, '.'))
    if (!is_port_identifier(segment)) return false;
  return true;
}

// A JSON value as a non-negative integer (1.0, -1 and "1" are not).
std::optional<uint64_t> non_negative_integer(const Json* value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Unsigned values are taken first so that numbers above the signed 64-bit range are not read as
  // negative.
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  const int64_t v = value->get<int64_t>();
  if (v < 0) return std::nullopt;
  return static_cast<uint64_t>(v);
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A value of another type is treated like a missing one. The pointer refers into the object and
// must not outlive it.
const std::string* string_member(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::string> optional_string(const Json& object, const char* key) {
  if (const std::string* s = string_member(object, key)) return *s;
  return std::nullopt;
}

// The context text starts the message, so one function serves parameters, state values and command
// results.
vesk_pal::Result<StaticType> port_type_code(const Json* value, std::string_view context) {
  if (!value || !value->is_string()) return fail(cat(context, " 缺少 type"));
  const std::string& text = value->get_ref<const std::string&>();
  static constexpr std::pair<std::string_view, StaticType> kTypes[] = {{"bool", StaticType::Bool},
                                                                        {"int", StaticType::Int},
                                                                        {"i32", StaticType::I32},
                                                                        {"f32", StaticType::F32},
                                                                        {"float", StaticType::Float}};
  for (const auto& [word, type] : kTypes)
    if (text == word) return type;
  return fail(cat(context, " 的类型 ", text, " 不认识（bool/int/i32/f32/float）"));
}

vesk_pal::Result<PortEntry> check_port_entry(const Json& object) {
  PortEntry entry;
  const auto id = object.is_object() ? non_negative_integer(member(object, "id")) : std::nullopt;
  if (!id) return fail("缺少 id");
  // The range is tested on the full 64-bit value, because narrowing first would turn 65537 into
  // the valid id 1.
  if (*id < 1 || *id > 65535) return fail(cat("id ", *id, " 不在 1–65535"));
  entry.id = static_cast<uint16_t>(*id);

  const std::string* name = string_member(object, "name");
  if (!name) return fail("缺少 name");
  if (!is_dotted_identifier(*name)) return fail(cat("name ", *name, " 必须是点分标识符"));
  entry.name = *name;

  const std::string* kind = string_member(object, "kind");
  if (!kind) return fail("缺少 kind");
  if (*kind == "event") {
    entry.kind = PortKind::Event;
  } else if (*kind == "state" || *kind == "command") {
    entry.kind = *kind == "state" ? PortKind::State : PortKind::Command;
    // Events are exempt, so a single-segment name such as "ready" is valid for an event but not
    // for a state or command.
    if (name->find('.') == std::string::npos)
      return fail(cat(*kind, " 端口名 ", *name, " 至少要两段（如 motor.start），源码中才不会与变量混淆"));
  } else {
    return fail(cat("kind ", *kind, " 不认识（event/state/command）"));
  }

  if (const Json* params = member(object, "params")) {
    if (!params->is_array()) return fail("params 必须是数组");
    for (size_t i = 0; i < params->size(); ++i) {
      const Json& p = (*params)[i];
      const std::string* pname = p.is_object() ? string_member(p, "name") : nullptr;
      if (!pname) return fail(cat("params[", i, "] 缺少 name"));
      // The index is passed along so that a failure names the position, as in "params[2]".
      auto type = port_type_code(member(p, "type"), cat("params[", i, "]"));
      if (!type) return fail(std::move(type.error()));
      entry.params.push_back({*pname, *type, optional_string(p, "unit")});
    }
  }

  switch (entry.kind) {
    case PortKind::Event:
      if (entry.params.size() > 4) return fail("event 最多 4 个载荷值");
      break;
    case PortKind::State: {
      // An empty params array is accepted for a state; only actual entries are refused.
      if (!entry.params.empty()) return fail("state 没有 params");
      entry.access = PortAccess::Read;
      // Without an access text the state stays readable only. That also holds when access is
      // present but not a string.
      if (const std::string* access = string_member(object, "access")) {
        if (*access == "read") entry.access = PortAccess::Read;
        else if (*access == "write") entry.access = PortAccess::Write;
        else if (*access == "readwrite") entry.access = PortAccess::ReadWrite;
        else return fail(cat("access ", *access, " 不认识（read/write/readwrite）"));
      }
      auto type = port_type_code(member(object, "type"), "state");
      if (!type) return fail(std::move(type.error()));
      entry.value_type = *type;
      entry.unit = optional_string(object, "unit");
      break;
    }
    case PortKind::Command: {
      const Json* result = member(object, "result");
      // A missing result, a result that is not a string, and the words "none" and "void" all leave
      // the command without a value type.
      if (result && result->is_string() && *result != "none" && *result != "void") {
        auto type = port_type_code(result, "result");
        if (!type) return fail(std::move(type.error()));
        entry.value_type = *type;
      }
      if (entry.params.size() > 8) return fail("command 最多 8 个参数");
      entry.unit = optional_string(object, "unit");
      break;
    }
  }

  // An explicit permission wins. Otherwise a state derives it from its access: reading needs
  // observe, write and readwrite need control. Events and commands without one keep the default
  // that PortEntry sets, so this block has to follow the switch that fills in access.
  if (const std::string* permission = string_member(object, "permission")) {
    if (*permission == "observe") entry.permission = PortPermission::Observe;
    else if (*permission == "control") entry.permission = PortPermission::Control;
    else if (*permission == "danger") entry.permission = PortPermission::Danger;
    else return fail(cat("permission ", *permission, " 不认识（observe/control/danger）"));
  } else if (entry.kind == PortKind::State) {
    entry.permission = entry.access == PortAccess::Read ? PortPermission::Observe : PortPermission::Control;
  }

  if (const std::string* rebind = string_member(object, "rebind")) {
    // Two spellings are accepted for the safe point, though the message lists just the shorter
    // one.
    if (*rebind == "startup") entry.rebind = PortRebind::Startup;
    else if (*rebind == "safe_point" || *rebind == "safe_point_only") entry.rebind = PortRebind::SafePoint;
    else return fail(cat("rebind ", *rebind, " 不认识（safe_point/startup）"));
  }

  for (size_t i = 0; i < entry.params.size(); ++i) {
    const std::string& pname = entry.params[i].name;
    bool repeated = false;
    // Comparing with all earlier names stays cheap because the limits above allow at most 8
    // parameters by this point.
    for (size_t j = 0; j < i; ++j) repeated |= entry.params[j].name == pname;
    if (repeated || !is_port_identifier(pname)) return fail(cat("参数名 ", pname, " 不合法或重复"));
  }
  entry.doc = optional_string(object, "doc");
  return entry;
}

// The JSON parser's own words, without its exception tag ("[json.exception.parse_error.101] ").
std::string json_message(const std::exception& e) {
  // The tag is cut off only when both its start and its closing bracket are found; other texts
  // pass unchanged.
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    const size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

// A form-file id: decimal digits with an optional leading "+", within 64 bits.
std::optional<uint64_t> fm_id(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // The test runs before the multiplication so that v * 10 + d cannot wrap. With v =
    // 1844674407370955161 a final digit 5 reaches exactly the 64-bit maximum and passes, while 6
    // is refused. Zero passes here and is turned down later by the id range in check_port_entry.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// One `Kind name:` block as the JSON object the common checks read.
vesk_pal::Result<Json> fm_port_object(const vesk_fm::FmNode& node, std::string_view kind_word) {
  Json object = Json::object();
  // Name and kind come from the block's heading. Neither is among the accepted fields below, so a
  // property cannot overwrite them.
  object["name"] = node.name;
  object["kind"] = std::string(kind_word);
  static constexpr std::string_view kTextKeys[] = {"doc", "type", "unit", "access", "result", "rebind", "permission"};
  for (const vesk_fm::FmProperty& p : node.body.properties) {
    const bool plain = p.value.is_literal();
    if (p.name == "id" && plain) {
      const auto id = fm_id(p.value.text());
      if (!id) return fail("id 要是整数");
      // The id is stored as a number because check_port_entry does not accept digits in a string.
      object["id"] = *id;
      continue;
    }
    bool text_key = false;
    for (std::string_view k : kTextKeys) text_key |= p.name == k;
    if (text_key && plain) {
      // Writing the same field twice is not an error; the later value replaces the earlier one.
      object[p.name] = p.value.text();
      continue;
    }
    // Whatever reaches this line must be a params list. An unknown field, a known field with a
    // non-literal value, and params written as a plain value are refused alike. The JSON reader,
    // by contrast, ignores keys it does not know.
    if (p.name != "params" || plain) return fail(cat("不认识的字段 ", p.name));
    Json params = Json::array();
    for (const vesk_fm::FmItem& item : p.value.items) {
      if (item.kind != vesk_fm::FmItemKind::Label || item.fields.empty())
        return fail(cat("参数 ", item.title, " 要写成 \"", item.title, "\": 下面跟 type = …"));
      Json param = Json::object();
      // The label's title becomes the parameter name; whether it is a valid identifier is left to
      // check_port_entry.
      param["name"] = item.title;
      for (const vesk_fm::FmProperty& f : item.fields) {
        if ((f.name != "type" && f.name != "unit") || !f.value.is_literal())
          return fail(cat("参数 ", item.title, " 不认识的字段 ", f.name));
        param[f.name] = f.value.text();
      }
      params.push_back(std::move(param));
    }
    object["params"] = std::move(params);
  }
  return object;
}

std::string_view extension_of(std::string_view path) {
  // Only the last path component is searched, so the dot in "v1.fm/ports" does not count as an
  // extension. Both kinds of slash separate components.
  const size_t slash = path.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
}

}  // namespace

bool is_port_identifier(std::string_view text) {
  // The text is validated before it is decoded character by character, so malformed bytes are not
  // judged as letters.
  if (text.empty() || !vesk_pal::is_valid_utf8(text)) return false;
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    const char32_t c = vesk_pal::utf8_next(text, pos);
    if (first ? !identifier_start(c) : !identifier_part(c)) return false;
    first = false;
  }
  return true;
}

vesk_pal::Status add_port(PortContract& contract, PortEntry entry) {
  // The tests all run before the first change, so a refused port leaves the contract as it was.
  if (contract.by_id.count(entry.id)) return fail(cat("端口 id ", entry.id, " 重复"));
  if (contract.by_name.count(entry.name)) return fail(cat("端口名 ", entry.name, " 重复"));
  // The first port in list order whose name is a whole-segment prefix of the new one, or has
  // the new one as such a prefix.
  std::optional<uint16_t> clash;
  // Keeping the smallest position makes the message name the earliest clashing port, whichever
  // lookup found it.
  auto consider = [&](uint16_t position) { clash = clash ? std::min(*clash, position) : position; };
  // prefix_owner holds the leading segments of the ports added so far. With "motor.start" present,
  // "motor" is found here; "motor.start.fast" is caught by the loop below, which finds
  // "motor.start" as a whole name. "motor.stop" and "motor2.start" clash with neither.
  if (auto it = contract.prefix_owner.find(entry.name); it != contract.prefix_owner.end()) consider(it->second);
  for (size_t dot = entry.name.find('.'); dot != std::string::npos; dot = entry.name.find('.', dot + 1))
    if (auto it = contract.by_name.find(std::string_view(entry.name).substr(0, dot)); it != contract.by_name.end())
      consider(it->second);
  if (clash)
    return fail(cat("端口名 ", entry.name, " 与 ", contract.ports[*clash].name, " 冲突：一个名字不能是另一个的前缀段"));
  // Ids that passed check_port_entry are unique and lie within 1–65535, so the position fits in 16
  // bits.
  const auto position = static_cast<uint16_t>(contract.ports.size());
  // emplace keeps an existing entry, so a shared prefix stays with the first port that brought it;
  // the clash message relies on that.
  for (size_t dot = entry.name.find('.'); dot != std::string::npos; dot = entry.name.find('.', dot + 1))
    contract.prefix_owner.emplace(entry.name.substr(0, dot), position);
  contract.by_name.emplace(entry.name, position);
  contract.by_id.emplace(entry.id, position);
  // The entry is moved last because the index updates above still read its name and id.
  contract.ports.push_back(std::move(entry));
  return {};
}

vesk_pal::Result<PortContract> parse_port_contract_json(std::string_view text) {
  Json root;
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return fail(cat("契约不是合法 JSON：", json_message(e)));
  }
  // A root that is not an object is reported like a missing version. Unlike in the form file, the
  // version is required here.
  const auto version = root.is_object() ? non_negative_integer(member(root, "vorara_ports")) : std::nullopt;
  if (!version) return fail("缺少 \"vorara_ports\": 0");
  if (*version != 0) return fail(cat("不支持的契约版本 vorara_ports = ", *version));
  const Json* ports = member(root, "ports");
  if (!ports || !ports->is_array()) return fail("缺少 ports 数组");
  PortContract contract;
  for (size_t i = 0; i < ports->size(); ++i) {
    auto entry = check_port_entry((*ports)[i]);
    // The index tells which element failed, since a port with a bad id or name could not be
    // identified by those.
    if (!entry) return fail(cat("ports[", i, "]：", entry.error()));
    VESK_TRY(add_port(contract, std::move(*entry)));
  }
  return contract;
}

// The version property may be left out, but when given it must be the literal 0. Line numbers are
// counted from zero in the parsed document, hence the + 1 in messages.
vesk_pal::Result<PortContract> parse_port_contract_fm(std::string_view text) {
  auto doc = vesk_fm::fm_parse_document(text);
  if (!doc) return fail(std::move(doc.error()));
  if (doc->root != "Ports") return fail("第一行要是 Ports:");
  for (const vesk_fm::FmProperty& p : doc->body.properties) {
    if (p.name != "version") return fail(cat("第 ", p.line + 1, " 行：Ports 下不认识 ", p.name));
    if (!p.value.is_literal() || p.value.text() != "0") return fail(cat("第 ", p.line + 1, " 行：不支持的契约版本"));
  }
  PortContract contract;
  for (const vesk_fm::FmNode& node : doc->body.children) {
    const std::string where = cat("第 ", node.line + 1, " 行 ", node.kind, " ", node.name);
    // Kind words are matched with their capital and passed on in the lower-case form that
    // check_port_entry expects.
    const char* kind = node.kind == "Command" ? "command" : node.kind == "Event" ? "event"
                     : node.kind == "State"   ? "state"   : nullptr;
    if (!kind) return fail(cat(where, "：端口种类 ", node.kind, " 不认识（Event、State、Command）"));
    if (!node.body.children.empty() || !node.body.events.empty() || !node.body.bindings.empty())
      return fail(cat(where, "：端口里只能写字段与 params:"));
    auto object = fm_port_object(node, kind);
    if (!object) return fail(cat(where, "：", object.error()));
    auto entry = check_port_entry(*object);
    if (!entry) return fail(cat(where, "：", entry.error()));
    if (auto added = add_port(contract, std::move(*entry)); !added) return fail(cat(where, "：", added.error()));
  }
  return contract;
}

vesk_pal::Result<PortContract> load_port_contract(const std::string& path) {
  // The deleter closes the file on every return path below.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return fail(cat("读取 ", path, " 失败：", std::strerror(errno)));
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
  // fread returns 0 both at the end of the file and on an error, so the error flag is what
  // separates a complete text from a truncated one.
  if (std::ferror(file.get())) return fail(cat("读取 ", path, " 失败：", std::strerror(errno)));
  if (!vesk_pal::is_valid_utf8(text)) return fail(cat("读取 ", path, " 失败：文件不是合法的 UTF-8 文本"));

  std::string ext(extension_of(path));
  // Lower-casing makes "PORTS.FM" a form file as well. A file with another extension, or with
  // none, is read as JSON.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  auto contract = ext == "fm" ? parse_port_contract_fm(text) : parse_port_contract_json(text);
  if (!contract) return fail(cat(path, "：", contract.error()));
  return contract;
}

// The pointer refers into the contract's port list, so do not keep it across add_port, which
// appends to that list, or beyond the contract's life.
const PortEntry* find_port(const PortContract& contract, std::string_view name) {
  const auto position = find_port_index(contract, name);
  return position ? &contract.ports[*position] : nullptr;
}

std::optional<uint16_t> find_port_index(const PortContract& contract, std::string_view name) {
  if (contract.by_name.empty()) return std::nullopt;
  auto it = contract.by_name.find(name);
  if (it == contract.by_name.end()) return std::nullopt;
  return it->second;
}

bool port_name_clash(const std::vector<PortEntry>& ports, std::string_view name) {
  for (const PortEntry& p : ports) {
    // Events are left out, so an event's first segment may equal the given name without a clash.
    if (p.kind == PortKind::Event) continue;
    const std::string_view whole = p.name;
    // Only the first segment counts: "motor.start" clashes with "motor" but not with "start". A
    // name without a dot is compared whole, since substr then takes everything.
    if (whole.substr(0, whole.find('.')) == name) return true;
  }
  return false;
}

}  // namespace vorara
