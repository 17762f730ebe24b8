// Path keys, module files and source texts of a session, and the tables read from the
// project message's lists.
#include "vorara-max/host/project_message.h"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cont/str_chars.h"
#include "heap/siphash.h"
#include "vesk-pal/text.h"

namespace vorara_max {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Accepts null and non-objects and answers null for them, so the collectors below can chain
// lookups without testing each level.
const Json* member(const Json* object, const char* key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

// Removes repeated marks, not just one, and leaves text without a mark unchanged.
std::string_view skip_boms(std::string_view text) {
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

bool is_name_char(char32_t c) { return c == '_' || u_isalnum(static_cast<UChar32>(c)); }

// The UTF-8 check must come first, because the loop decodes whole characters with utf8_next.
// Letters outside ASCII count as name characters, so Chinese names pass.
bool is_plain_name(std::string_view text) {
  if (text.empty() || !vesk_pal::is_valid_utf8(text)) return false;
  size_t pos = 0;
  while (pos < text.size()) {
    if (!is_name_char(vesk_pal::utf8_next(text, pos))) return false;
  }
  return true;
}

// Path texts of scripts and the runtime are Windows-style; the disk wants "/".
std::string native_path_text(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace

// Hash tables built on this stay usable only while process_sip_key() keeps returning the same key.
size_t SessionTextHash::operator()(const std::string& text) const {
  return static_cast<size_t>(siphash13(process_sip_key(), text.data(), text.size()));
}

// One spelling for every path used as a key: "C:/App/Main.py" and "c:\app\main.py" both become
// "c:\app\main.py". The overlay and breakpoint tables are searched with this form, so their keys
// must be made with it too. Relative parts such as ".." are not resolved.
std::string normalize_path_key(std::string_view path) {
  std::string slashed(path);
  for (char& c : slashed)
    if (c == '/') c = '\\';
  return str_chars::to_lower(slashed);
}

// The first search path that has the module wins, and within one path an overlay entry comes
// before the disk. With paths A and B, a file on disk in A therefore hides an overlay entry for B.
// The result keeps its original spelling, not the key form.
std::optional<std::string> find_module_file(const std::vector<std::string>& search_paths,
                                            const SourceOverlay& overlay, std::string_view module) {
  const std::string file = std::string(module) + ".py";
  for (const std::string& base : search_paths) {
    const std::string candidate = (std::filesystem::path(base) / file).string();
    if (overlay.contains(normalize_path_key(candidate))) return candidate;
    // A directory that happens to be called "name.py" is passed over, and the search goes on with
    // the next path.
    struct stat st;
    if (::stat(native_path_text(candidate).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return candidate;
  }
  return std::nullopt;
}

// Overlay text is returned as stored. Text from disk must be valid UTF-8 and loses its leading
// byte order marks, so the compiler does not meet them.
vesk_pal::Result<std::string> read_source(const SourceOverlay& overlay, const std::string& path) {
  if (auto it = overlay.find(normalize_path_key(path)); it != overlay.end()) return it->second;
  auto refused = [&](const std::string& why) { return vesk_pal::fail(vesk_pal::cat("读不了 ", path, "：", why)); };
  std::ifstream in(native_path_text(path), std::ios::binary);
  if (!in) return refused(std::strerror(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file is no error: it sets a fail flag on the output stream, which is not tested, and
  // yields an empty text.
  if (in.bad()) return refused(std::strerror(EIO));
  std::string text = std::move(ss).str();
  if (!vesk_pal::is_valid_utf8(text)) return refused("stream did not contain valid UTF-8");
  return std::string(skip_boms(text));
}

// Entries that are not texts are skipped, so positions in the result may not match those in the
// list.
std::vector<std::string> json_string_list(const Json* value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const Json& item : *value)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::map<std::string, FormDeclaration> collect_form_declarations(const Json* forms) {
  std::map<std::string, FormDeclaration> out;
  if (!forms || !forms->is_array()) return out;
  for (const Json& item : *forms) {
    if (!item.is_object()) continue;
    std::string instance = json_text_member(item, "instance");
    std::string module = json_text_member(item, "module");
    // Copied before `instance` is moved into the key below. A form without a module name uses its
    // instance name, and a repeated instance replaces the earlier declaration.
    if (module.empty()) module = instance;
    out[std::move(instance)] = FormDeclaration{std::move(module), json_text_member(item, "class_name")};
  }
  return out;
}

// Keeps the whole item as the descriptor, since later lookups read its type, actions and points.
// Items without a text name are dropped, and the last of several with the same name stays.
TextMap<Json> collect_object_descriptors(const Json* objects) {
  TextMap<Json> out;
  if (!objects || !objects->is_array()) return out;
  for (const Json& item : *objects) {
    const Json* name = member(&item, "name");
    if (name && name->is_string()) out[name->get<std::string>()] = item;
  }
  return out;
}

TextMap<std::set<uint32_t>> collect_breakpoints(const Json* breakpoints) {
  TextMap<std::set<uint32_t>> out;
  if (!breakpoints || !breakpoints->is_array()) return out;
  for (const Json& item : *breakpoints) {
    std::set<uint32_t> lines;
    if (const Json* list = member(&item, "lines"); list && list->is_array()) {
      for (const Json& line : *list) {
        // Negative and non-integer entries are ignored. The set sorts and removes repeats, so [5,
        // 5, 2] becomes {2, 5}.
        if (line.is_number_unsigned()) {
          lines.insert(static_cast<uint32_t>(line.get<Json::number_unsigned_t>()));
        } else if (line.is_number_integer() && line.get<Json::number_integer_t>() >= 0) {
          lines.insert(static_cast<uint32_t>(line.get<Json::number_integer_t>()));
        }
      }
    }
    std::string path = item.is_object() ? json_text_member(item, "path") : std::string();
    // Keyed the same way register_module_debug_info searches. A second item for the same path
    // replaces the first one's lines instead of merging with them, and an item without lines
    // leaves an empty set.
    out[normalize_path_key(path)] = std::move(lines);
  }
  return out;
}

TextMap<std::string> collect_string_map(const Json* value) {
  TextMap<std::string> out;
  if (!value || !value->is_object()) return out;
  for (auto it = value->begin(); it != value->end(); ++it)
    if (it->is_string()) out[it.key()] = it->get<std::string>();
  return out;
}

std::vector<CustomControlBinding> collect_custom_controls(const Json* controls) {
  std::vector<CustomControlBinding> out;
  if (!controls || !controls->is_array()) return out;
  for (const Json& item : *controls) {
    if (!item.is_object()) continue;
    CustomControlBinding b;
    b.host_form = json_text_member(item, "host_form");
    b.control_name = json_text_member(item, "control_name");
    b.instance_id = json_text_member(item, "instance_id");
    // Form, control and instance identify the placement, so a binding lacking one of them is
    // dropped; the members read after this point may be empty.
    if (b.host_form.empty() || b.control_name.empty() || b.instance_id.empty()) continue;
    b.class_name = json_text_member(item, "class_name");
    b.py_path = json_text_member(item, "py_path");
    if (const Json* props = member(&item, "init_props"); props && props->is_object()) b.init_props = *props;
    out.push_back(std::move(b));
  }
  return out;
}

// The index counts from zero: in "a = 1\nb.run()" the answer is 1. This is a plain text search
// that stops at the first match.
std::optional<size_t> find_run_line(std::string_view text) {
  size_t index = 0;
  for (std::string_view line : vesk_pal::split(text, '\n')) {
    if (line.find(".run(") != std::string_view::npos) return index;
    ++index;
  }
  return std::nullopt;
}

// Collects names assigned at the left margin, in order and with repeats kept. "form1 = Form1()"
// gives "form1"; a line starting with a space is skipped.
std::vector<std::string> collect_startup_names(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : vesk_pal::split(text, '\n')) {
    // A byte order mark would otherwise become part of the name and make is_plain_name refuse it.
    line = skip_boms(line);
    if (line.empty() || line.front() == ' ') continue;
    const size_t eq = line.find('=');
    // Tells an assignment from a comparison: in "a == b" the text after the first "=" starts with
    // another one. "x += 1" gets past this test, but its left side "x +" is not a plain name and
    // is dropped below.
    if (eq == std::string_view::npos || line.substr(eq + 1).starts_with("=")) continue;
    std::string_view name = vesk_pal::trim(line.substr(0, eq));
    if (is_plain_name(name)) out.emplace_back(name);
  }
  return out;
}

}  // namespace vorara_max
