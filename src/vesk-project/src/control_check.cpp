// The extension control check: folder name, a bounded walk of the folder tree that refuses
// links leaving it, the two files read within the size limit, the control type built from the
// form and the script, and the status that follows from the diagnostics.
#include "vesk-project/control_check.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "control_files.h"
#include "vesk-fm/document.h"
#include "vesk-metadata/lookups.h"
#include "vesk-pal/text.h"
#include "vesk-project/bundle.h"
#include "vorara-parser/parser.h"

namespace vesk_project {

namespace fs = std::filesystem;
using Category = DiagnosticCategory;
using Severity = DiagnosticSeverity;

namespace {

// Builds the report's diagnostics; every one carries the report's control name and source.
class Diagnostics {
 public:
  // Keeps a reference, so the report must outlive this object, and its name and source must be set
  // before the first add().
  Diagnostics(ControlReport& report) : report_(report) {}

  // The returned reference lets the caller fill in line and column. It points into the report's
  // vector, so it is good until the next add(), which may move the elements.
  ControlDiagnostic& add(std::string message, std::string hint, Category category,
                         Severity severity, std::optional<fs::path> path) {
    ControlDiagnostic d;
    d.control = report_.name;
    d.source = report_.source;
    d.message = std::move(message);
    d.hint = std::move(hint);
    d.category = category;
    d.severity = severity;
    d.path = std::move(path);
    report_.diagnostics.push_back(std::move(d));
    return report_.diagnostics.back();
  }

  bool any_of(Category category) const {
    return std::any_of(report_.diagnostics.begin(), report_.diagnostics.end(),
                       [&](const ControlDiagnostic& d) { return d.category == category; });
  }

 private:
  ControlReport& report_;
};

bool is_alpha(char32_t c) {
  return control_files::is_unicode_alphabetic(c);
}
bool is_alnum(char32_t c) {
  return control_files::is_unicode_alphabetic(c) || control_files::is_unicode_numeric(c);
}

// The length limit counts bytes, not characters: 21 Chinese characters at 3 bytes each make 63 and
// pass, 22 make 66 and fail. The first character must be a letter or "_"; digits and "-" are
// allowed from the second on.
bool is_valid_folder_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  size_t pos = 0;
  const char32_t first = vesk_pal::utf8_next(name, pos);
  if (first != U'_' && !is_alpha(first)) return false;
  while (pos < name.size()) {
    const char32_t c = vesk_pal::utf8_next(name, pos);
    if (c != U'-' && c != U'_' && !is_alnum(c)) return false;
  }
  return true;
}

// Gives none unless both size and time can be read. The file clock has an epoch of its own, so the
// time is converted to the system clock before it is counted in milliseconds; times before that
// epoch become 0.
std::optional<FileStamp> stamp_of(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  const auto time = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(time).time_since_epoch());
  return FileStamp{since_epoch.count() < 0 ? 0 : uint64_t(since_epoch.count()), uint64_t(size)};
}

// The walk of step 4: the first problem ends it.
void walk_folder(const fs::path& folder, const fs::path& canonical_folder,
                 const CheckLimits& limits, Diagnostics& out) {
  using control_files::is_within;
  // Holds canonical directories, starting with the control folder itself, so a link back to the
  // top is found as a loop. Arriving a second time at a directory in the list, by link or as a
  // folder, ends the walk.
  std::vector<fs::path> visited{canonical_folder};
  auto seen = [&](const fs::path& p) {
    return std::find(visited.begin(), visited.end(), p) != visited.end();
  };
  // An explicit stack takes the place of recursion. The control folder is level 0, and the level
  // is tested when a folder is taken off: with max_depth 2, "a/b" is still read and "a/b/c" is an
  // error.
  std::vector<std::pair<fs::path, uint64_t>> stack{{folder, 0}};
  uint64_t entries = 0;
  while (!stack.empty()) {
    // The pair is moved into variables of its own, so `dir` stays usable after pop_back and while
    // new folders are pushed.
    auto [dir, level] = std::move(stack.back());
    stack.pop_back();
    if (level > limits.max_depth) {
      out.add(vesk_pal::cat("控件目录深度超过上限（最大允许 ", limits.max_depth, " 层）"),
              "精简控件子目录层级，避免过深嵌套", Category::PathSafety, Severity::Error, dir);
      return;
    }
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
      out.add("无法遍历目录 " + dir.string() + "：" + ec.message(), "检查目录读权限",
              Category::Read, Severity::Error, dir);
      return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) {
        out.add("无法遍历目录 " + dir.string() + "：" + ec.message(), "检查目录读权限",
                Category::Read, Severity::Error, dir);
        return;
      }
      const fs::path entry = it->path();
      // One count for the whole tree, links and folders included, so many small folders cannot get
      // past the limit.
      if (++entries > limits.max_entries) {
        out.add(vesk_pal::cat("控件目录文件数超过上限（最大允许 ", limits.max_entries, " 项）"),
                "移除控件目录中的无关缓存或多余文件", Category::FileLimit, Severity::Error, dir);
        return;
      }
      std::error_code st_ec;
      // symlink_status looks at the link itself; status() would follow it, and the tests for links
      // below would not see one. An entry whose status cannot be read is skipped, though it has
      // been counted.
      const auto status = fs::symlink_status(entry, st_ec);
      if (st_ec) continue;
      if (fs::is_symlink(status)) {
        std::error_code c_ec;
        const fs::path target = fs::canonical(entry, c_ec);
        if (c_ec) {
          out.add("无效或循环符号链接 " + entry.string() + "：" + c_ec.message(),
                  "修复或删除损坏的符号链接", Category::PathSafety, Severity::Error, entry);
          return;
        }
        // Both paths are canonical, so links and ".." are already resolved and the comparison is
        // between real places. A link whose target is inside the control folder is allowed.
        if (!is_within(target, canonical_folder)) {
          out.add("符号链接 " + entry.string() + " 指向控件目录外部，已拒绝加载",
                  "删除指向外部的符号链接，改用目录内相对资源", Category::PathSafety,
                  Severity::Error, entry);
          return;
        }
        if (fs::is_directory(target, c_ec)) {
          if (seen(target)) {
            out.add("检测到符号链接循环：" + entry.string(), "移除循环符号链接",
                    Category::PathSafety, Severity::Error, entry);
            return;
          }
          // The target is remembered although the walk does not enter it here, so that a second
          // arrival at it is noticed.
          visited.push_back(target);
        }
        continue;  // links are never descended into
      }
      if (fs::is_directory(status)) {
        std::error_code c_ec;
        const fs::path canonical = fs::canonical(entry, c_ec);
        if (!c_ec) {
          if (seen(canonical)) {
            out.add("检测到目录循环引用：" + entry.string(), "移除循环目录挂载或链接",
                    Category::PathSafety, Severity::Error, entry);
            return;
          }
          visited.push_back(canonical);
        }
        // Pushed with the path as found, not the canonical one, so diagnostics show the path as it
        // appears under the control folder.
        stack.emplace_back(entry, level + 1);
      }
    }
  }
}

// A path in the overlay counts as existing even when there is no such file on disk, matching
// read_text_limited, which takes the overlay's text first.
bool file_exists(const fs::path& path, const ControlOverlay& overlay) {
  if (overlay.count(path)) return true;
  std::error_code ec;
  return fs::exists(path, ec);
}

// The first property named `key` (ASCII case ignored); a value block counts as absent.
std::optional<std::string> prop_text(const vesk_fm::FmBody& body, std::string_view key) {
  for (const auto& p : body.properties) {
    if (!vesk_pal::ascii_iequals(p.name, key)) continue;
    // The search stops at the first match, even if a later property of the same name holds text.
    if (p.value.is_block()) return std::nullopt;
    return p.value.text();
  }
  return std::nullopt;
}

// Reads a positive, finite number that takes up the whole text; anything else gives the fallback.
// "120.5" is 120.5, while "120px", "0", "-3" and "inf" fall back.
float dimension(const std::optional<std::string>& text, float fallback) {
  if (!text) return fallback;
  std::string_view t = *text;
  // std::from_chars does not accept a leading "+", so one is removed. "+-5" keeps its sign
  // characters and then fails, instead of passing as -5.
  if (t.size() > 1 && t.front() == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  float v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return fallback;
  return std::isfinite(v) && v > 0 ? v : fallback;
}

std::string slashed(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The first run of ASCII digits in a parser message that reads as a non-zero u32.
std::optional<uint32_t> line_in_message(std::string_view message) {
  size_t i = 0;
  while (i < message.size()) {
    if (message[i] < '0' || message[i] > '9') {
      ++i;
      continue;
    }
    size_t j = i;
    uint64_t v = 0;
    bool overflow = false;
    while (j < message.size() && message[j] >= '0' && message[j] <= '9') {
      v = v * 10 + uint64_t(message[j] - '0');
      // A number too large for 32 bits is marked and held at one past the limit, so further digits
      // cannot overflow the 64-bit value. The run is read to its end and skipped: "99999999999 at
      // 7" gives 7.
      if (v > UINT32_MAX) overflow = true, v = UINT32_MAX + uint64_t(1);
      ++j;
    }
    if (!overflow) {
      // A zero ends the search with no result, since lines are counted from 1; later numbers in
      // the message are not tried.
      if (v == 0) return std::nullopt;
      return uint32_t(v);
    }
    i = j;
  }
  return std::nullopt;
}

// Form nodes count lines from 0, diagnostics from 1. Values beyond 32 bits are held at the
// maximum.
uint32_t line1(size_t zero_based) {
  return uint32_t(std::min<size_t>(zero_based + 1, UINT32_MAX));
}

// What the recursion over the child nodes shares. The references belong to build_definition's
// caller or its locals, so the context must not outlive that call. `seen_names` spans the whole
// form, so a name may not recur at a different nesting level either.
struct FmContext {
  const fs::path& folder;
  const fs::path& fm_path;
  ControlDef& def;
  Diagnostics& out;
  std::vector<std::string> seen_names;
};

// For diagnostics about a form, where the line is known but no column: column 1 is given.
void located(ControlDiagnostic& d, uint32_t line) {
  d.line = line;
  d.column = 1;
}

// Checks one node of the form and then its children, depth first, adding to the definition as it
// goes. An error does not stop it, so one pass reports a duplicate name, an unknown type and a bad
// path of the same node together.
void check_child_node(FmContext& cx, const vesk_fm::FmNode& node) {
  const uint32_t node_line = line1(node.line);
  if (std::find(cx.seen_names.begin(), cx.seen_names.end(), node.name) != cx.seen_names.end()) {
    located(cx.out.add("控件内部存在重复子控件名称：" + node.name,
                       "为重复的子控件 " + node.name + " 修改唯一名称", Category::Conflict,
                       Severity::Error, cx.fm_path),
            node_line);
  } else {
    cx.seen_names.push_back(node.name);
  }
  // Aliases are resolved first, so the checks below and the child list work with one name per
  // type.
  const std::string type = vesk_metadata::metadata_resolve_alias(node.kind);
  const bool custom = type == "CustomControl";
  if (custom) {
    const std::string component(
        vesk_pal::trim_unicode(prop_text(node.body, "component").value_or("")));
    if (!component.empty()) {
      // Recorded, not looked up: whether the named control exists is not decided here. The line is
      // kept with the dependency.
      cx.def.dependencies.push_back(
          {component, node_line, parse_control_source(prop_text(node.body, "source"))});
    } else {
      located(cx.out.add("嵌套扩展控件 " + node.name + " 缺少 component 属性",
                         "为 CustomControl 指定 component = \"目标控件名\"", Category::Dependency,
                         Severity::Error, cx.fm_path),
              node_line);
    }
  } else if (!vesk_metadata::type_table_get(type)) {
    located(cx.out.add("子控件 " + node.name + " 使用了不存在的控件类型 “" + type + "”",
                       "检查类型拼写，或使用 CustomControl 引用扩展控件", Category::Dependency,
                       Severity::Error, cx.fm_path),
            node_line);
  }
  // Added even when the name or type was found wrong. Parents come before their children, an order
  // inferred_icon_type relies on for its fallback.
  cx.def.children.push_back({node.name, type});

  for (const auto& p : node.body.properties) {
    const std::string key = vesk_pal::ascii_lower(p.name);
    // "source" names a file except on a CustomControl, where it says which collection the control
    // comes from (see parse_control_source) and must not be checked as a path.
    if (key != "image" && key != "icon" && key != "file_name" && !(key == "source" && !custom))
      continue;
    if (p.value.is_block()) continue;
    const std::string text(vesk_pal::trim_unicode(p.value.text()));
    if (text.empty()) continue;
    auto resolved = resolve_asset_path(cx.folder, text);
    if (!resolved) {
      located(
          cx.out.add("子控件 " + node.name + " " + resolved.error(), "改为控件目录内的合法相对路径",
                     Category::PathSafety, Severity::Error, cx.fm_path),
          line1(p.line));
      continue;
    }
    // Stored as written apart from trimming and "/" separators, and stored before the existence
    // test, so a missing file is still listed. A path that resolve_asset_path refuses does not get
    // here.
    cx.def.assets.push_back(slashed(text));
    std::error_code ec;
    if (!fs::exists(*resolved, ec)) {
      // A missing file is a warning, so by itself it does not make the control fail to load; a
      // refused path above is an error and does.
      located(cx.out.add("子控件 " + node.name + " 引用的资源不存在：" + text,
                         "将资源文件 " + text + " 放入控件目录或更正路径",
                         Category::MissingResource, Severity::Warning, cx.fm_path),
              line1(p.line));
    }
  }
  for (const auto& child : node.body.children) check_child_node(cx, child);
}

// The order carries meaning: an earlier entry wins over a later one in inferred_icon_type.
constexpr std::string_view kIconPriority[] = {
    "Device",  "Scene3D",  "Trend",    "DataGrid",    "AIChat",  "AIClient",    "VoraRa",
    "Pipe",    "PipeNet",  "Button",   "Switch",      "Slider",  "ProgressBar", "Image",
    "TextBox", "ComboBox", "CheckBox", "RadioButton", "ListBox", "ListView",    "TreeView",
    "Memo",    "Label",    "Panel",    "GroupBox"};

std::string inferred_icon_type(const std::vector<ControlChild>& children) {
  // The priority list is the outer loop, so the order of the children does not matter here. With a
  // Label followed by a Button the answer is "Button", which stands earlier in the list.
  for (std::string_view type : kIconPriority)
    for (const auto& c : children)
      if (c.type == type) return std::string(type);
  // With no listed type among the children, the first child's own type is used, unless it is a
  // CustomControl; "Component" is the last resort, also for a form without children.
  if (!children.empty() && !children.front().type.empty() &&
      children.front().type != "CustomControl")
    return children.front().type;
  return "Component";
}

// Turns "[a, b,]" into "a" and "b": outer brackets are stripped, pieces trimmed and empty ones
// dropped, so a trailing comma adds no parameter.
std::vector<std::string> method_params(std::string_view text) {
  while (!text.empty() && (text.front() == '[' || text.front() == ']')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '[' || text.back() == ']')) text.remove_suffix(1);
  std::vector<std::string> out;
  for (auto piece : vesk_pal::split(text, ',')) {
    auto t = vesk_pal::trim_unicode(piece);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

// Steps 8 and 9: the definition from the root and the top-level entries of the form.
ControlDef build_definition(const fs::path& folder, const fs::path& fm_path,
                            const std::string& folder_name, const std::string& root_name,
                            const vesk_fm::FmDocument& doc, Diagnostics& out) {
  ControlDef def;
  def.name = root_name;
  const auto& body = doc.body;
  auto title = prop_text(body, "title");
  // "display_name" is consulted when "title" is absent, not when it is blank; a blank title leads
  // to the folder name.
  if (!title) title = prop_text(body, "display_name");
  const std::string trimmed_title(vesk_pal::trim_unicode(title.value_or("")));
  def.title = trimmed_title.empty() ? folder_name : trimmed_title;
  def.width = dimension(prop_text(body, "width"), 180);
  def.height = dimension(prop_text(body, "height"), 120);

  const std::string icon(vesk_pal::trim_unicode(prop_text(body, "icon").value_or("")));
  if (!icon.empty()) {
    const std::string resolved_type = vesk_metadata::metadata_resolve_alias(icon);
    // An icon is taken as a control type when it has no dot or slash and the type table knows it;
    // otherwise it is a file. "Button" gives a type, "icons/a.png" a path, and an unknown bare
    // word is tried as a file name.
    if (icon.find_first_of("./\\") == std::string::npos &&
        vesk_metadata::type_table_get(resolved_type)) {
      def.icon_type = resolved_type;
    } else if (auto file = resolve_asset_path(folder, icon); !file) {
      out.add(file.error(), "将图标复制到控件目录内并使用相对路径", Category::PathSafety,
              Severity::Error, fm_path)
          .line = 1;
    } else {
      // The path is kept even if the file turns out to be missing, which is a warning. With a file
      // icon `icon_type` stays empty here and is filled in at the end from the children.
      def.icon_path = slashed(icon);
      def.assets.push_back(*def.icon_path);
      std::error_code ec;
      if (!fs::exists(*file, ec)) {
        out.add("控件图标缺失：" + icon + "（将使用默认继承图标）", "补充图标文件或移除 icon 属性",
                Category::MissingResource, Severity::Warning, fm_path)
            .line = 1;
      }
    }
  }

  FmContext cx{folder, fm_path, def, out, {}};
  for (const auto& node : body.children) {
    const std::string& kind = node.kind;
    // Top-level entries of these kinds declare the control's interface and do not count as child
    // controls, so they skip the checks for duplicate names and known types. The kind must match
    // exactly, case included.
    if (kind == "Property" || kind == "Param" || kind == "State") {
      def.properties.push_back({node.name, prop_text(node.body, "zh").value_or(node.name),
                                prop_text(node.body, "type").value_or("String"),
                                prop_text(node.body, "default").value_or("")});
    } else if (kind == "Event") {
      // The event is stored under its snake_case name, while its label falls back to the name as
      // written in the form.
      def.events.push_back({vesk_fm::event_name_to_snake_case(node.name),
                            prop_text(node.body, "zh").value_or(node.name)});
    } else if (kind == "Method") {
      def.methods.push_back({node.name, prop_text(node.body, "zh").value_or(node.name),
                             method_params(prop_text(node.body, "params").value_or(""))});
    } else if (kind == "Layers" || kind == "Layer") {
      continue;
    } else {
      check_child_node(cx, node);
    }
  }
  // Has to wait until the loop has collected the children.
  if (def.icon_type.empty()) def.icon_type = inferred_icon_type(def.children);
  return def;
}

bool is_native_module(std::string_view name) {
  return name == "ctypes" || name == "cffi";
}

// Big integer literals keep their digits as written (radix prefix included); the property
// default is their decimal text.
std::string decimal_text(const vorara_parser::NumberValue& n) {
  // Values that fit the parser's integer need no conversion; the rest works on the literal's text.
  if (n.kind == vorara_parser::NumberValue::Kind::Int) return std::to_string(n.int_value);
  std::string_view t = n.big_text;
  unsigned base = 10;
  if (t.size() > 2 && t[0] == '0') {
    // Setting bit 0x20 makes the letter lower case, so "0X" is treated like "0x".
    const char r = char(t[1] | 0x20);
    base = r == 'x' ? 16 : r == 'o' ? 8 : r == 'b' ? 2 : 10;
    if (base != 10) t.remove_prefix(2);
  }
  if (base == 10) return std::string(t);
  // Long multiplication: for each digit the number so far is multiplied by the base and the digit
  // added, limb by limb. For the digits FF the lowest limb goes from 15 to 15 * 16 + 15 = 255.
  std::vector<uint32_t> digits{0};  // little-endian base 10^9
  for (char c : t) {
    unsigned d = c >= '0' && c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    // A character that is no digit of the base gives back the literal as written, prefix included,
    // instead of a wrong number.
    if (d >= base) return std::string(n.big_text);
    uint64_t carry = d;
    for (auto& limb : digits) {
      // The carry stays at 15 or less: (10^9 - 1) * 16 + 15 divided by 10^9 is 15. So the product
      // fits easily in 64 bits and one new limb at the end is enough.
      const uint64_t v = uint64_t(limb) * base + carry;
      limb = uint32_t(v % 1000000000);
      carry = v / 1000000000;
    }
    if (carry) digits.push_back(uint32_t(carry));
  }
  std::string out = std::to_string(digits.back());
  for (size_t i = digits.size() - 1; i-- > 0;) {
    // The lower limbs are padded to nine digits, or their leading zeros would be lost: limbs 5 and
    // 1 mean 1000000005, not 15.
    std::string part = std::to_string(digits[i]);
    out += std::string(9 - part.size(), '0') + part;
  }
  return out;
}

// Reads the type and default off the literal without evaluating anything. A missing value, an
// expression that is no literal handled here, or another kind of number gives a "String" with an
// empty default.
std::pair<std::string, std::string> type_and_default(const vorara_parser::AstExpr* value) {
  namespace ex = vorara_parser::expr;
  if (!value) return {"String", ""};
  if (auto s = value->as<ex::Str>()) return {"String", s->value};
  if (auto b = value->as<ex::Bool>()) return {"Boolean", b->value ? "True" : "False"};
  if (auto n = value->as<ex::Number>()) {
    using Kind = vorara_parser::NumberValue::Kind;
    if (n->value.kind == Kind::Int || n->value.kind == Kind::BigInt)
      return {"Integer", decimal_text(n->value)};
    if (n->value.kind == Kind::Float)
      return {"Float", vesk_pal::double_to_text(n->value.float_value)};
  }
  return {"String", ""};
}

// Step 11: the members a script class adds to the definition. "Declared" means present before
// the merge; event handlers of the children (child_event) and life-cycle hooks are no methods.
void merge_class(const vorara_parser::stmt::ClassDef& cls, ControlDef& def) {
  namespace st = vorara_parser::stmt;
  namespace ex = vorara_parser::expr;
  // A full copy, because `def` grows during the loop. Names are compared with what the form
  // declared, not with what this loop has added, so the form's own entries take precedence over
  // the script's.
  const ControlDef declared = def;
  auto is_child = [&](std::string_view name) {
    return std::any_of(declared.children.begin(), declared.children.end(),
                       [&](const ControlChild& c) { return c.name == name; });
  };
  auto handles_child = [&](std::string_view name) {
    return std::any_of(declared.children.begin(), declared.children.end(),
                       [&](const ControlChild& c) {
                         // With a child "btnOk", the method "btnOk_click" is taken as its handler:
                         // it is longer, starts with the name, and has "_" right after it.
                         // "btnOkay" is not.
                         return name.size() > c.name.size() && name.starts_with(c.name) &&
                                name[c.name.size()] == '_';
                       });
  };
  for (const auto& statement : cls.body) {
    if (auto fn = statement.as<st::FunctionDef>()) {
      const std::string& name = fn->name.name;
      if (name.starts_with('_') || name == "create" || name == "destroy" || name == "on_create" ||
          name == "on_destroy" || handles_child(name))
        continue;
      if (std::any_of(declared.methods.begin(), declared.methods.end(),
                      [&](const ControlMethodDef& m) { return m.name == name; }))
        continue;
      ControlMethodDef method{name, name, {}};
      if (fn->args)
        for (const auto& arg : fn->args->args)
          if (arg.name.name != "self" && arg.name.name != "cls")
            method.params.push_back(arg.name.name);
      def.methods.push_back(std::move(method));
    } else if (auto assign = statement.as<st::Assign>()) {
      // The first target alone is considered, and it must be a plain name: "a = b = 1" yields "a".
      // Names starting with "_" and names of children add nothing.
      if (assign->targets.empty()) continue;
      auto target = assign->targets.front().as<ex::Name>();
      if (!target || target->id.starts_with('_') || is_child(target->id)) continue;
      const std::string& name = target->id;
      // An assigned name starting with "on_" declares an event, whatever the value; other names
      // become properties whose type and default come from the value.
      if (name.starts_with("on_")) {
        if (std::none_of(declared.events.begin(), declared.events.end(),
                         [&](const ControlEventDef& e) { return e.name == name; }))
          def.events.push_back({name, name});
      } else if (std::none_of(declared.properties.begin(), declared.properties.end(),
                              [&](const ControlPropertyDef& p) { return p.name == name; })) {
        auto [type, value] = type_and_default(assign->value.get());
        def.properties.push_back({name, name, std::move(type), std::move(value)});
      }
    }
  }
}

// Steps 10 and 11 over the script text.
void check_script(const std::string& folder_name, const fs::path& py_path, std::string_view text,
                  ControlReport& report, Diagnostics& out) {
  namespace st = vorara_parser::stmt;
  // Removed before parsing, so offsets in the parser's spans refer to the shortened text. The same
  // `text` must go to line_col_of_offset, or columns on the first line would be off.
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (text.starts_with(bom)) text.remove_prefix(bom.size());
  const auto module = vorara_parser::parse_module(text);
  for (const auto& error : module.errors) {
    auto [line, column] = line_col_of_offset(text, error.span.start);
    auto& d = out.add("语法解析失败：" + error.message, "打开 .py 文件定位到报错行并修复语法错误",
                      Category::VoraRaSyntax, Severity::Error, py_path);
    d.line = line;
    d.column = column;
  }
  // With syntax errors the statements are not evaluated: no import hints are given and nothing is
  // merged, while the definition from the form stays as it was.
  if (!module.errors.empty()) return;

  for (const auto& statement : module.statements) {
    auto at = [&](ControlDiagnostic& d) {
      auto [line, column] = line_col_of_offset(text, statement.span.start);
      d.line = line;
      d.column = column;
    };
    // Looks at the module's top-level statements; an import inside a function or class body is not
    // reached. A hit is a warning, so it does not fail the control.
    if (auto imp = statement.as<st::Import>()) {
      for (const auto& alias : imp->names) {
        if (!is_native_module(alias.name.name)) continue;
        at(out.add("检测到原生扩展模块导入 `" + alias.name.name + "`，无法在静态阶段保证进程隔离",
                   "确认该原生扩展受信任，并在受控测试模式下验证运行", Category::NativeExtension,
                   Severity::Warning, py_path));
      }
    } else if (auto from = statement.as<st::ImportFrom>()) {
      if (!from->module || !is_native_module(from->module->name)) continue;
      at(out.add("检测到从原生扩展模块 `" + from->module->name + "` 导入，需在运行期受控验证",
                 "仅加载受信任的原生扩展并在测试环境中验证", Category::NativeExtension,
                 Severity::Warning, py_path));
    }
  }

  // There is no definition when the form was missing, unreadable or had a wrong root; the syntax
  // and import diagnostics above are still given.
  if (!report.definition) return;
  const st::ClassDef* taken = nullptr;
  for (const auto& statement : module.statements) {
    auto cls = statement.as<st::ClassDef>();
    if (!cls) continue;
    // The first class is taken provisionally, and any later class whose name matches the form's
    // root or the folder replaces it. With classes A, Gauge and B in a control named Gauge, A is
    // taken, then Gauge, and B changes nothing. With several matches the last one counts.
    if (cls->name.name == report.definition->name ||
        vesk_pal::ascii_iequals(cls->name.name, folder_name) || !taken)
      taken = cls;
  }
  // `taken` points into `module`, so the merge has to happen before this function returns.
  if (taken) merge_class(*taken, *report.definition);
}

}  // namespace

std::string_view diagnostic_category_text(DiagnosticCategory category) {
  switch (category) {
    case Category::Structure:
      return "结构错误";
    case Category::PathSafety:
      return "路径安全错误";
    case Category::FileLimit:
      return "文件限制错误";
    case Category::Read:
      return "读取错误";
    case Category::FmParse:
      return "FM 解析错误";
    case Category::VoraRaSyntax:
      return "VoraRa 语法错误";
    case Category::Conflict:
      return "类型/ID 冲突";
    case Category::Dependency:
      return "依赖错误";
    case Category::MissingResource:
      return "资源缺失";
    case Category::Runtime:
      return "运行时异常";
    case Category::NativeExtension:
      return "原生扩展提示";
    case Category::NeedsRunCheck:
      return "待运行验证";
  }
  // Reached for a value outside the enumeration. The switch has no default, so compilers can warn
  // when a new category lacks a text.
  return "结构错误";
}

std::string_view control_status_text(ControlStatus status) {
  switch (status) {
    case ControlStatus::Checking:
      return "检查中";
    case ControlStatus::Ok:
      return "正常";
    case ControlStatus::Warning:
      return "警告";
    case ControlStatus::LoadFailed:
      return "加载失败";
    case ControlStatus::RuntimeError:
      return "运行异常";
  }
  return "检查中";
}

// Accepts the English word in any case or the Chinese one, with blanks around it ignored: " Global
// " is Global. Absent and unknown texts both give Unspecified, without a diagnostic.
ControlSource parse_control_source(const std::optional<std::string>& text) {
  if (!text) return ControlSource::Unspecified;
  const std::string t = vesk_pal::ascii_lower(vesk_pal::trim_unicode(*text));
  if (t == "global" || t == "全局") return ControlSource::Global;
  if (t == "project" || t == "工程") return ControlSource::Project;
  return ControlSource::Unspecified;
}

// The first rule that holds wins: an error outranks runtime diagnostics, and these outrank
// warnings. Without errors or runtime diagnostics, any remaining entry, whatever its severity,
// makes the status Warning.
ControlStatus control_status_of(const std::vector<ControlDiagnostic>& diagnostics,
                                bool runtime_diagnostics_present) {
  if (std::any_of(diagnostics.begin(), diagnostics.end(),
                  [](const ControlDiagnostic& d) { return d.severity == Severity::Error; }))
    return ControlStatus::LoadFailed;
  if (runtime_diagnostics_present) return ControlStatus::RuntimeError;
  if (!diagnostics.empty()) return ControlStatus::Warning;
  return ControlStatus::Ok;
}

std::pair<uint32_t, uint32_t> line_col_of_offset(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (uint8_t(text[offset]) & 0xC0) == 0x80) --offset;
  uint32_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  uint32_t column = 1;
  // Continuation bytes, 10xxxxxx in binary, are passed over, so a three-byte character adds one
  // column.
  for (size_t i = line_start; i < offset; ++i)
    if ((uint8_t(text[i]) & 0xC0) != 0x80) ++column;
  return {line, column};
}

// The overlay's text wins over the file and is returned without touching the disk, though the size
// limit holds for it too. A text of exactly `limit` bytes is accepted. ReadFailure carries a
// category, which the caller passes on to its diagnostic.
vesk_pal::Result<std::string, ReadFailure> read_text_limited(const fs::path& path, uint64_t limit,
                                                             const ControlOverlay& overlay) {
  // Failures whose text names no path give it as their reason too.
  auto plain = [](Category category, std::string message) {
    // Copied before `message` is moved into the failure.
    std::string reason = message;
    return vesk_pal::fail(ReadFailure{category, std::move(message), std::move(reason)});
  };
  if (auto it = overlay.find(path); it != overlay.end()) {
    if (it->second.size() > limit)
      return plain(Category::FileLimit,
                   vesk_pal::cat("文件体积超过限制（", it->second.size(), " 字节 > ", limit, " 字节）"));
    return it->second;
  }
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec)
    return vesk_pal::fail(ReadFailure{
        Category::Read, "无法读取文件信息 " + path.string() + "：" + ec.message(), ec.message()});
  if (size > limit)
    return plain(Category::FileLimit,
                 vesk_pal::cat("文件过大（", uint64_t(size), " 字节，超过限制 ", limit, " 字节）"));
  // The limit goes to the read as well, since the file may have grown after its size was taken.
  std::vector<uint8_t> bytes = VESK_TRY(control_files::read_bytes_limited(path, limit));
  std::string text(bytes.begin(), bytes.end());
  if (auto bad = vesk_pal::utf8_error_text(text))
    return plain(Category::FileLimit, "文件不是有效的 UTF-8 文本：" + *bad);
  return text;
}

// Collects as many diagnostics as it can instead of stopping at the first. The folder walk comes
// before any file is read, the form before the script, because the script adds to the definition
// the form yields.
ControlReport check_extension_control(const fs::path& folder, ControlSource source,
                                      const CheckLimits& limits, const ControlOverlay& overlay) {
  ControlReport report;
  report.name = vesk_pal::utf8_lossy(control_files::last_component(folder));
  report.source = source;
  report.folder = folder;
  report.fm_path = folder / (report.name + ".fm");
  report.py_path = folder / (report.name + ".py");
  // Taken before the files are read, so a file changed in between is left with the older stamp.
  // The stamps describe the files on disk, even when the overlay supplies the text.
  report.fm_stamp = stamp_of(report.fm_path);
  report.py_stamp = stamp_of(report.py_path);
  Diagnostics out(report);
  const std::string& name = report.name;

  // A bad name is reported but does not end the check; the file names below are built from it all
  // the same.
  if (!is_valid_folder_name(name)) {
    out.add("控件目录名称不合法：" + name, "控件名须以字母、汉字或下划线开头，不含空格或特殊符号",
            Category::Structure, Severity::Error, folder);
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) {
    out.add("无法访问控件目录：" + ec.message(), "检查控件目录权限及路径是否存在", Category::Read,
            Severity::Error, folder);
  } else {
    walk_folder(folder, canonical, limits, out);
  }

  const bool has_fm = file_exists(report.fm_path, overlay);
  const bool has_py = file_exists(report.py_path, overlay);
  if (!has_fm)
    out.add("缺少控件界面文件：" + name + ".fm", "在控件目录中创建同名文件 " + name + ".fm",
            Category::Structure, Severity::Error, report.fm_path);
  if (!has_py)
    out.add("缺少控件脚本文件：" + name + ".py", "在控件目录中创建同名文件 " + name + ".py",
            Category::Structure, Severity::Error, report.py_path);

  // A path or read problem from the walk keeps both files from being opened. A bad name, too many
  // entries or one missing file does not. The test is made once, so a bad asset path found in the
  // form does not keep the script from being checked.
  if (!out.any_of(Category::PathSafety) && !out.any_of(Category::Read)) {
    if (has_fm) {
      auto text = read_text_limited(report.fm_path, limits.max_file_bytes, overlay);
      if (!text) {
        out.add(text.error().message, "检查 .fm 文件大小、编码及访问权限", text.error().category,
                Severity::Error, report.fm_path);
      } else if (auto doc = vesk_fm::fm_parse_document(*text); !doc) {
        auto& d = out.add("FM 解析失败：" + doc.error(), "打开 .fm 文件检查缩进、冒号和属性格式",
                          Category::FmParse, Severity::Error, report.fm_path);
        d.column = 1;
        // The parser reports its position as part of the message text; without a usable number the
        // line stays unset.
        d.line = line_in_message(doc.error());
      } else {
        // The root line needs a keyword and a name: "Form Gauge" gives the root name "Gauge". It
        // need not equal the folder name; check_script accepts a class that matches either.
        const auto words = control_files::split_whitespace(doc->root);
        const bool root_ok = words.size() >= 2 && (words[0] == "Form" || words[0] == "Component" ||
                                                   words[0] == "Control");
        if (!root_ok) {
          auto& d = out.add("无效的控件 FM 根声明 “" + doc->root + "”，应为 `Form " + name +
                                ":`（或 Component/Control）",
                            "将第一行修改为 `Form " + name + ":`", Category::FmParse,
                            Severity::Error, report.fm_path);
          d.line = 1;
          d.column = 1;
        } else {
          report.definition =
              build_definition(folder, report.fm_path, name, std::string(words[1]), *doc, out);
        }
      }
    }
    if (has_py) {
      auto text = read_text_limited(report.py_path, limits.max_file_bytes, overlay);
      if (!text) {
        out.add(text.error().message, "检查 .py 文件大小、编码及访问权限", text.error().category,
                Severity::Error, report.py_path);
      } else {
        check_script(name, report.py_path, *text, report, out);
      }
    }
  }
  // Has to come last, as the steps above may all add diagnostics. No runtime diagnostics exist in
  // this check, so RuntimeError cannot result from it.
  report.status = control_status_of(report.diagnostics, false);
  return report;
}

}  // namespace vesk_project
