// Equipment descriptions, comm component methods, AI tool declarations, video frames and
// overlays from the scripts, and the Scene3D picture.
#include "host_peripherals.h"

#include <unicode/ucasemap.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <set>
#include <span>

#include "body_text.h"
#include "vesk-comm/comm.h"
#include "vesk-core/equipment/model.h"
#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-pal/base64.h"
#include "vesk-pal/fs/vfs_path.h"
#include "vesk-pal/text.h"
#include "vesk-render/draw.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/media.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/scene3d_shot.h"
#include "vesk-ui/view_render.h"
#include "vesk-runtime/form_window.h"
#include "vesk-platform/window_settings.h"

namespace vesk_runtime {

namespace {

namespace fs = std::filesystem;

// Reads an optional string field. A missing key and a value of another type both give "", so
// callers cannot tell them apart and treat empty as not given.
std::string text_of(const Json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The request's id is echoed back with whatever JSON type it came in. A request without one is
// answered with a null id.
Json id_of(const Json& request) {
  auto it = request.find("id");
  return it != request.end() ? *it : Json(nullptr);
}

// A size field: an integer that fits, else 0.
uint32_t size_of(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_integer()) return 0;
  // A value too large for 32 bits is clamped, not wrapped: 5000000000 becomes 4294967295 rather
  // than its low 32 bits. Negative numbers and fractions such as 2.5 end up as 0.
  if (it->is_number_unsigned()) return static_cast<uint32_t>(std::min<uint64_t>(it->get<uint64_t>(), UINT32_MAX));
  const int64_t v = it->get<int64_t>();
  return v < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(v, UINT32_MAX));
}

}  // namespace

// --- Equipment and comm components ---------------------------------------------------------

Json host_call_describe(DesktopBody& body, const Json& request) {
  const std::string object = text_of(request, "object");
  std::optional<Json> description;
  if (body.objects) {
    // The object model is shared, so the description is built into a local value under its mutex.
    // The lock is released at the end of this block, before the reply is put together.
    std::lock_guard lock(body.objects->mutex);
    description = vesk_core::equipment_describe(body.objects->model, object);
  }
  // A body without an object model and a model that does not know the name both end here with the
  // same error.
  if (!description) return host_reply_error(id_of(request), "没有设备对象 " + object);
  return host_reply_ok(id_of(request), std::move(*description));
}

namespace {

// Every property of the control's type that has a value, as the component's configuration.
Json full_property_object(const DesktopBody& body, size_t form, const std::string& object, const std::string& type) {
  // Properties without a value, or with a null one, are left out instead of being sent as null, so
  // the receiver sees just the keys that are set.
  Json props = Json::object();
  for (const vesk_metadata::PropertyDef* def : vesk_metadata::metadata_type_properties(type)) {
    auto value = vesk_ui::form_get_object_prop(*body.forms[form].state, *body.catalogue, object, def->name);
    if (value && !value->is_null()) props[def->name] = std::move(*value);
  }
  return props;
}

}  // namespace

Json host_call_device_method(DesktopBody& body, size_t form, const std::string& object, const std::string& type,
                             const std::string& method, const Json& args, const Json& request) {
  // Devices are keyed by form index and object name together, so equally named controls on two
  // forms stay apart. An entry that exists but has no component yet counts as not started.
  auto found = body.devices.find(ControlKey{form, object});
  if (found == body.devices.end() || !found->second.component)
    return host_reply_error(id_of(request), object + " 在窗体显示后才启动");
  // The component takes the control's current properties first; a configuration it refuses
  // is the answer, and the method itself is not called.
  if ((method == "connect" && type == "SerialPort") || type == "VoraRa") {
    // For a SerialPort this happens just before connect, while a VoraRa gets its properties ahead
    // of each method call. The configuration travels as the single argument of "_configure".
    const Json config = full_property_object(body, form, object, type);
    auto configured = found->second.component->call_method("_configure", std::span<const Json>(&config, 1));
    if (!configured) return host_reply_error(id_of(request), configured.error());
  }
  // An empty result becomes a null Json instead of a reply object, so the caller has to check for
  // null before passing it on as an answer.
  auto now = body_start_device_method(body, request, found->first, method, args);
  return now ? std::move(*now) : Json(nullptr);
}

// --- AI tool registration ------------------------------------------------------------------

namespace {

// Names that host_call_ai_tools refuses for a declared tool, whether the name was given or derived
// from the function.
constexpr std::string_view kBuiltinTools[] = {
    "describe_device", "read_point",   "suggest_action", "scene_devices", "scene_highlight",
    "vision_inspect",  "vision_trigger", "game_inspect", "game_action",   "game_playtest",
    "db_schema",       "db_query",     "trend_analyze",  "robot_inspect", "robot_move",
    "vorara_inspect",  "comm_diagnose", "remote_inspect", "ui_inspect",
};

// Accepts 1 to 64 characters out of letters, digits, "-" and "_". The loop variable is unsigned
// char because std::isalnum has undefined behaviour for negative values, which the bytes of UTF-8
// text would be as a signed char.
bool valid_tool_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (unsigned char ch : name)
    if (!std::isalnum(ch) && ch != '-' && ch != '_') return false;
  return true;
}

std::string fnv1a_name(std::string_view function) {
  uint32_t hash = 2166136261u;
  for (unsigned char ch : function) {
    hash ^= ch;
    hash *= 16777619u;
  }
  char out[16];
  std::snprintf(out, sizeof out, "t_%08x", hash);
  return out;
}

std::string unicode_lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &status);
  if (U_FAILURE(status)) return vesk_pal::ascii_lower(text);
  // Lower-casing can lengthen UTF-8 text ("İ" grows from 2 bytes to 3), so the buffer is larger
  // than the input. ICU returns the real length, and the string is cut to it below. If ICU fails,
  // ASCII lower-casing is the fallback.
  std::string out(text.size() * 3 + 4, '\0');
  const int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                         static_cast<int32_t>(text.size()), &status);
  ucasemap_close(map);
  if (U_FAILURE(status)) return vesk_pal::ascii_lower(text);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string trimmed(const Json& tool, const char* key) {
  // The copy into a std::string is made in the same expression that holds text_of's temporary, so
  // the result does not depend on that temporary afterwards.
  return std::string(vesk_pal::trim_unicode(text_of(tool, key)));
}

// The schema of a suggest tool gets the reason its confirmer reads; an error text when the
// function already has a parameter of that name or "properties" cannot hold one.
std::optional<std::string> add_reason_parameter(Json& schema) {
  // Both refusals come before the first change, so a schema that is turned down is left as it was.
  auto props = schema.find("properties");
  if (props != schema.end() && props->is_object() && props->contains("reason"))
    return "建议级的工具会自动加一个 reason 参数（给确认的人看的原因），函数自己不能再有 reason 参数";
  if (props != schema.end() && !props->is_object() && !props->is_null())
    return std::string("parameters.properties 要是一个对象，才能加上 reason 参数");
  // A missing or null "properties" is treated as an empty object. This insertion can invalidate
  // iterators into the schema, so props is not used after it, and "required" is looked up afresh
  // below.
  if (props == schema.end() || props->is_null()) schema["properties"] = Json::object();
  schema["properties"]["reason"] = Json{{"type", "string"}, {"description", "为什么要这样做，给确认的人看"}};
  // An existing list keeps its entries and gains "reason". If "required" is missing or is not an
  // array, it is set to a list holding just "reason".
  auto required = schema.find("required");
  if (required != schema.end() && required->is_array()) required->push_back("reason");
  else schema["required"] = Json::array({"reason"});
  return std::nullopt;
}

}  // namespace

// Checks a form's tool declarations one by one and stores the accepted ones. A bad declaration
// does not fail the request: it is listed under "errors" and the loop goes on, so one reply can
// carry both registered tools and errors.
Json host_call_ai_tools(DesktopBody& body, const Json& request) {
  const std::string form_name = text_of(request, "form");
  auto form = find_form_by_name(body, form_name);
  if (!form) return host_reply_error(id_of(request), "没有窗体 " + form_name);
  static const Json kNoTools = Json::array();
  auto tools_it = request.find("tools");
  // Both branches are const lvalues, so the list is bound by reference without a copy. Tools that
  // are missing or not an array count as an empty list, which still replaces the form's earlier
  // declarations at the end.
  const Json& tools = tools_it != request.end() && tools_it->is_array() ? *tools_it : kNoTools;

  Json registered = Json::array(), errors = Json::array();
  std::vector<AiToolDeclaration> accepted;
  std::set<std::string> names;
  for (const Json& tool : tools) {
    const std::string function = trimmed(tool, "function"), given = trimmed(tool, "name");
    // Records the error but does not leave the iteration, so each use must be followed by
    // continue. The tool's "line" is passed back unchanged, or as null when there is none.
    auto refuse = [&](std::string text) {
      auto line = tool.is_object() ? tool.find("line") : tool.end();
      errors.push_back(Json{{"function", function},
                            {"line", tool.is_object() && line != tool.end() ? *line : Json(nullptr)},
                            {"error", std::move(text)}});
    };
    std::string name;
    if (!given.empty()) {
      if (!valid_tool_name(given)) {
        refuse("name “" + given + "”只能用字母、数字、_ 和 -，最多 64 个");
        continue;
      }
      name = given;
    } else {
      // Without an explicit name the function's own name is used if it is allowed: read_temp stays
      // read_temp, while a name with a space in it becomes "t_" and eight hex digits. An explicit
      // name that is not allowed was refused above, not hashed.
      name = valid_tool_name(function) ? function : fnv1a_name(function);
    }
    if (std::find(std::begin(kBuiltinTools), std::end(kBuiltinTools), name) != std::end(kBuiltinTools)) {
      refuse(name + " 是内置工具的名字，换一个");
      continue;
    }
    if (names.count(name)) {
      refuse("和这个窗体里的另一个工具重名（" + name + "）");
      continue;
    }
    // An empty level is accepted and behaves like read, since just "suggest" sets the flag below.
    // The comparison is case-sensitive, unlike the one for risk: "Suggest" is refused here, but
    // "High" passes there as "high".
    const std::string level = trimmed(tool, "level");
    if (!level.empty() && level != "read" && level != "suggest") {
      refuse("level 只能是 read 或 suggest，不是 " + level);
      continue;
    }
    const std::string risk = unicode_lower(trimmed(tool, "risk"));
    if (!risk.empty() && risk != "low" && risk != "medium" && risk != "high") {
      refuse("risk 只能是 low、medium 或 high，不是 " + risk);
      continue;
    }
    auto params = tool.is_object() ? tool.find("parameters") : tool.end();
    // Parameters that are missing or not an object are replaced by an object schema without
    // parameters, so a suggest tool has something to which "reason" can be added.
    Json schema = tool.is_object() && params != tool.end() && params->is_object()
                      ? *params
                      : Json{{"type", "object"}, {"properties", Json::object()}, {"required", Json::array()}};
    const bool suggest = level == "suggest";
    if (suggest) {
      if (auto bad = add_reason_parameter(schema)) {
        refuse(std::move(*bad));
        continue;
      }
    }
    AiToolDeclaration d;
    d.tool = name;
    d.function = function;
    d.description = trimmed(tool, "description");
    // The test is on the function and not on the tool name, so the original function name leads
    // the description even when the declaration gave a valid name of its own.
    if (!valid_tool_name(function)) d.description = "【" + function + "】" + d.description;
    d.parameters = std::move(schema);
    d.impact = trimmed(tool, "impact");
    d.risk = risk;
    d.suggest = suggest;
    if (auto clients = tool.is_object() ? tool.find("clients") : tool.end();
        tool.is_object() && clients != tool.end() && clients->is_array())
      for (const Json& c : *clients)
        if (c.is_string()) d.clients.push_back(c.get<std::string>());
    // The name is claimed after the last check has passed. A refused declaration therefore does
    // not block a later one with the same name, and of two valid ones the first wins.
    names.insert(name);
    registered.push_back(Json{{"function", function}, {"name", name}});
    accepted.push_back(std::move(d));
  }
  // The form's whole list is replaced, not merged, so a tool left out of this request is gone
  // afterwards.
  ai_state(body).tool_declarations[*form] = std::move(accepted);
  return host_reply_ok(id_of(request), Json{{"registered", std::move(registered)}, {"errors", std::move(errors)}});
}

// --- Video frames and overlays -------------------------------------------------------------

void host_video_frame(DesktopBody& body, const Json& message) {
  // Frames and overlays are messages without a reply. One for an unknown form is dropped silently,
  // while a frame that does not fit its description is reported on the body's stderr output.
  auto form = find_form_by_name(body, text_of(message, "form"));
  if (!form) return;
  const std::string object = text_of(message, "object");
  auto data = message.find("data");
  std::optional<std::vector<uint8_t>> bytes;
  if (data != message.end() && data->is_string())
    bytes = vesk_pal::base64_decode_skipping(data->get_ref<const std::string&>(), "\n\r =");
  static const std::vector<uint8_t> kNone;
  // Missing or undecodable data is passed on as an empty pixel list, so video_show_frame decides
  // on this case as well. The reference avoids copying a decoded frame.
  const std::vector<uint8_t>& pixels = bytes ? *bytes : kNone;
  if (vesk_ui::video_show_frame(*body.forms[*form].state, *body.catalogue, object, size_of(message, "w"),
                                size_of(message, "h"), size_of(message, "stride"), text_of(message, "format"),
                                pixels)) {
    body_request_form_redraw(body, *form);
  } else {
    body_emit_output(body, "stderr", object + ".show: 画面的大小或格式不对\n");
  }
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits at runs of white space, so repeated blanks produce no empty words. The views point into
// the caller's line and must not outlive its buffer.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The text of a "text" line: what follows the fifth single white-space character.
std::string text_piece(std::string_view line) {
  // Unlike words_of, this counts each white-space character, so the spacing inside the text
  // survives: "text 10 20 14 red Hi  there" gives "Hi  there" with both blanks. The command and
  // its four arguments must therefore be separated by single characters. With fewer than five the
  // text is empty.
  size_t cuts = 0;
  for (size_t i = 0; i < line.size(); ++i)
    if (is_space(line[i]) && ++cuts == 5) return std::string(line.substr(i + 1));
  return {};
}

// Lenient access to a command's arguments, counted from 0 after the command word. A missing or
// malformed argument yields a default, so a bad line still draws something instead of stopping the
// batch.
struct OverlayArgs {
  std::vector<std::string_view> words;  // the command's arguments
  float number(size_t i) const {
    if (i >= words.size()) return 0;
    float v = 0;
    auto [end, ec] = std::from_chars(words[i].data(), words[i].data() + words[i].size(), v);
    // The whole word has to be a number: "12.5" gives 12.5, but "12px" gives 0 instead of 12.
    return ec == std::errc() && end == words[i].data() + words[i].size() ? v : 0;
  }
  vesk_render::ArgbColor colour(size_t i) const {
    if (i < words.size())
      if (auto c = vesk_render::parse_color(Json(std::string(words[i])))) return *c;
    // Opaque green stands in for a colour that is missing or cannot be parsed.
    return 0xFF00FF00;
  }
  bool flag(size_t i) const { return i < words.size() && words[i] == "1"; }
  // The lower limit also applies to a missing width, which reads as 0 and becomes 0.5.
  float width(size_t i) const { return std::max(number(i), 0.5f); }
};

// Runs one drawing command against the control's state. Shapes collect in pending and reach
// overlays through "publish", so a half-built drawing is not shown. That state outlives the
// message, so a drawing may be spread over several messages. Unknown commands are ignored.
void apply_overlay_line(vesk_ui::VideoViewState& state, std::string_view line) {
  std::vector<std::string_view> words = words_of(line);
  if (words.empty()) return;
  const std::string_view command = words[0];
  OverlayArgs a{std::vector<std::string_view>(words.begin() + 1, words.end())};
  namespace os = vesk_ui::overlay_shape;
  auto add = [&](auto shape, vesk_render::ArgbColor colour, float width) {
    // Each shape keeps the normalized setting in force when it was added, so a later "norm"
    // affects just the shapes that follow it.
    state.pending.push_back(vesk_ui::VideoOverlayShape{std::move(shape), colour, width, state.normalized});
  };
  if (command == "clear") {
    state.pending.clear();
  } else if (command == "publish") {
    // This is a copy, so pending stays filled and the next publish shows the old shapes plus the
    // new ones. A script that wants a fresh drawing sends "clear" first; the overlays already
    // shown stay until the next publish.
    state.overlays = state.pending;
  } else if (command == "norm") {
    state.normalized = a.flag(0);
  } else if (command == "line") {
    add(os::Line{a.number(0), a.number(1), a.number(2), a.number(3)}, a.colour(4), a.width(5));
  } else if (command == "circle") {
    add(os::Circle{a.number(0), a.number(1), a.number(2), a.flag(5)}, a.colour(3), a.width(4));
  } else if (command == "rect") {
    add(os::Rect{a.number(0), a.number(1), a.number(2), a.number(3), a.flag(6)}, a.colour(4), a.width(5));
  } else if (command == "poly") {
    os::Polyline poly{{}, a.flag(2)};
    // Points start after the colour, the width and the flag, as pairs. For "poly red 2 1 0 0 10 0
    // 10 10" the loop takes i = 3, 5 and 7 and makes three points. An odd coordinate left at the
    // end is dropped.
    for (size_t i = 3; i + 1 < a.words.size(); i += 2) poly.points.emplace_back(a.number(i), a.number(i + 1));
    add(std::move(poly), a.colour(0), a.width(1));
  } else if (command == "text") {
    // The arguments come as x, y, size and colour, whereas the shape takes the size first. Sizes
    // below 6 are raised to 6.
    add(os::Text{std::max(a.number(2), 6.0f), a.number(0), a.number(1), text_piece(line)}, a.colour(3), 0.5f);
  }
}

}  // namespace

void host_video_overlay(DesktopBody& body, const Json& message) {
  auto form = find_form_by_name(body, text_of(message, "form"));
  if (!form) return;
  vesk_ui::FormState& state = *body.forms[*form].state;
  const std::string object = text_of(message, "object");
  auto path = vesk_ui::find_control_path(state, object);
  // The type is checked before video_state_entry is called, so a name that belongs to another kind
  // of control gets no further.
  if (!path || vesk_ui::control_at_path(state, *path).type_name != "Video") return;
  vesk_ui::VideoViewState& video = vesk_ui::video_state_entry(state, object);
  // The local string owns the text that rest, line and the words split from them point into, so it
  // has to live until the loop is done.
  const std::string commands = text_of(message, "commands");
  bool publish = false;
  std::string_view rest = commands;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    // On the last line end is npos and substr takes everything that is left; rest then becomes
    // empty and ends the loop.
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    apply_overlay_line(video, line);
    if (vesk_pal::trim(line) == "publish") publish = true;
  }
  // One redraw is requested after the whole batch, however many publishes it held. Commands that
  // change just the pending shapes do not cause one.
  if (publish) body_request_form_redraw(body, *form);
}

// --- Scene3D picture -----------------------------------------------------------------------

namespace {

// Compares whole path components, so a file called "a..b" is not taken for a step upwards.
bool has_dot_dot(const fs::path& p) {
  for (const fs::path& part : p)
    if (part == "..") return true;
  return false;
}

// Compares component by component, so "/a/b" does not contain "/a/bc", while a folder does contain
// itself. The test is purely textual and follows no links, so callers normalise or resolve both
// paths first.
bool inside(const fs::path& folder, const fs::path& p) {
  auto f = folder.begin(), q = p.begin();
  for (; f != folder.end(); ++f, ++q) {
    if (f->empty()) continue;  // a trailing separator
    if (q == p.end() || *f != *q) return false;
  }
  return true;
}

constexpr const char* kShotRenderer = "\x01shot";

// The path a picture is written to: a relative one below the form's folder, rebuilt from its
// components (repeated separators and "." parts go, ".." stays).
fs::path shot_file_path(const vesk_ui::FormState& form, const fs::path& given) {
  // With the base folder "/p/forms", "./out//a.png" becomes "/p/forms/out/a.png". Absolute paths,
  // and relative ones in a form without a base folder, are not joined to anything.
  fs::path joined = given.is_relative() && form.base_dir && !form.base_dir->empty() ? fs::path(*form.base_dir) / given : given;
  fs::path out;
  for (const fs::path& part : joined)
    if (!part.empty() && part != ".") out /= part;
  return out;
}

// The folder of the scripts' data mount ("data:/"), as the script host mounts it.
fs::path script_data_folder(const BodyRun& run) {
  // Without a data folder option the mount lies inside the project folder. That is why
  // script_shot_target has to exempt it from the read-only rule.
  return (run.options.data_folder ? *run.options.data_folder : run.project_folder) / ".tolva_data";
}

// `p` after every link that exists is followed, for comparing folders.
fs::path real_path(const fs::path& p) {
  std::error_code ec;
  // weakly_canonical resolves the part of the path that exists and appends the rest, so it also
  // works for a picture that has not been written yet. If it fails, the path is only tidied
  // textually.
  fs::path real = fs::weakly_canonical(fs::absolute(p), ec);
  return ec ? fs::absolute(p).lexically_normal() : real;
}

// Where a script's picture goes. The project folder is read-only for scripts, so a relative
// path (and "data:/…") lands in their data mount, and a path that reaches into the project
// (by "..", a link or in full) is refused, unless it lies inside the data mount. A form of no
// project run keeps its own folder for relative paths.
vesk_pal::Result<fs::path> script_shot_target(const DesktopBody& body, const vesk_ui::FormState& form,
                                              const std::string& path) {
  if (!body.run || body.run->project_folder.empty()) return shot_file_path(form, fs::path(path));
  const fs::path data = script_data_folder(*body.run);
  std::string_view text = path;
  const bool data_scheme = text.starts_with("data:/");
  if (data_scheme) text.remove_prefix(6);
  else if (const size_t colon = text.find(":/"); colon != std::string_view::npos && colon > 1)
    return vesk_pal::fail(vesk_pal::cat("截图只能写到 data:/ 或文件夹路径，不能写到 ", path));
  const fs::path given(text);
  // "shots/a.png" and "data:/shots/a.png" name the same file, because the prefix has already been
  // removed from text.
  const bool in_data = data_scheme || given.is_relative();
  fs::path target;
  if (in_data) {
    // A path in the data mount is read as the scripts' file system reads it: no "..", and no
    // link out of the mount.
    auto parsed = vesk_pal::vfs_parse_path("data:/" + std::string(text));
    if (!parsed) return vesk_pal::fail(parsed.error().message.value_or(parsed.error().text()));
    target = data / parsed->relative;
    if (!inside(real_path(data), real_path(target)))
      return vesk_pal::fail(vesk_pal::cat("写不了 ", path, "：它经由链接指到 data:/ 外面"));
    return target;
  }
  for (const fs::path& part : given)
    if (!part.empty() && part != ".") target /= part;
  // The check uses the resolved path, but the path as given is returned. With the project in /p
  // and the data mount in /p/.tolva_data, /p/a.png is refused, while /p/.tolva_data/a.png and a
  // path outside /p pass.
  const fs::path real = real_path(target);
  if (inside(real_path(body.run->project_folder), real) && !inside(real_path(data), real))
    return vesk_pal::fail(vesk_pal::cat("写不了 ", target.string(), "：工程文件夹对脚本是只读的，截图请写到 data:/ 里"));
  return target;
}

// Renders the frame at width × height: on the window's own screenshot renderer, or on a
// software device made for this picture alone when the form has no window.
vesk_pal::Result<vesk3d::ReadbackImage> render_shot(DesktopBody& body, size_t form, const vesk3d::RenderFrame& frame,
                                                    uint32_t width, uint32_t height) {
  vesk_ui::install_view_texture_decoder();
  const auto& slot = body.forms[form].window_slot;
  if (slot && slot->surface) {
    FormWindow& window = *slot->surface;
    vesk3d::RenderView* view = VESK_TRY(vesk_ui::view_renderer(window.renderers, kShotRenderer));
    if (!view) return vesk_pal::fail("Missing screenshot view");
    // A screenshot is a capture: full size at the highest level, like the one of a form without
    // a window, whatever level the window's views draw at.
    vesk3d::renderer_set_quality_override(*view, 2);
    VESK_TRY(vesk3d::renderer_draw_frame(*view, width, height, frame));
    return vesk3d::renderer_read_last_frame(*view);
  }
  // The renderer belongs to this local set and view is a raw pointer obtained from it. The picture
  // must therefore be read back before the function returns.
  vesk_ui::ViewRenderers own;
  own.quality = 2;
  vesk3d::RenderView* view = VESK_TRY(vesk_ui::view_renderer(own, kShotRenderer));
  VESK_TRY(vesk3d::renderer_draw_frame(*view, width, height, frame));
  return vesk3d::renderer_read_last_frame(*view);
}

}  // namespace

Json host_call_scene3d_screenshot(DesktopBody& body, size_t form, const std::string& object, const Json& args,
                                  const Json& request) {
  const Json id = id_of(request);
  // The positional arguments, read leniently: a missing or mistyped one is "" or 0.
  static const Json::array_t kNone;
  // The positions are path, view, projection, width, height, annotate, segmentation, parts, t and
  // scenario. argv is a view into args and copies nothing.
  const Json::array_t& list = args.is_array() ? args.get_ref<const Json::array_t&>() : kNone;
  const std::span<const Json> argv(list.data(), list.size());
  const std::string path = vesk_ui::call_arg_text(argv, 0);
  if (path.empty())
    return host_reply_error(id, "screenshot 要一个文件名，比如 screenshot(\"shot.png\", view=\"iso\")");
  if (form >= body.forms.size() || !body.forms[form].state) return host_reply_error(id, "Missing screenshot view");
  vesk_ui::FormState& state = *body.forms[form].state;
  const vesk_ui::Catalog& catalog = *body.catalogue;
  fs::path target;
  // A picture an AI tool asks for lands in the project's working folder and nowhere else.
  if (!request.contains("ai_call")) {
    auto chosen = script_shot_target(body, state, path);
    if (!chosen) return host_reply_error(id, chosen.error());
    target = std::move(*chosen);
  } else {
    const fs::path project = body.run ? body.run->project_folder : fs::path();
    const fs::path runtime = (fs::absolute(project) / ".runtime").lexically_normal();
    const fs::path given(path);
    // With the project in /p, "shots/a.png" becomes "/p/.runtime/shots/a.png". The ".." test below
    // has to look at the path as given, because normalising removes such parts: "sub/../a.png" is
    // refused although it would end up inside.
    target = (given.is_absolute() ? given : runtime / given).lexically_normal();
    if (project.empty() || has_dot_dot(given) || !inside(runtime, target))
      return host_reply_error(id, "AI 工具的截图只能写在工程的 .runtime 文件夹里");
  }
  uint32_t width = vesk_ui::call_arg_u32(argv, 3), height = vesk_ui::call_arg_u32(argv, 4);
  // A zero means not given, so exactly one zero is an error. Two zeros select the control's own
  // size in the window's pixels further down.
  if ((width == 0) != (height == 0)) return host_reply_error(id, "width 和 height 要一起给，或者都不给");
  const auto control_path = vesk_ui::find_control_path(state, object);
  if (!control_path) return host_reply_error(id, "Missing screenshot view");
  const vesk_ui::ControlNode& control = vesk_ui::control_at_path(state, *control_path);
  if (width == 0) {
    double scale = 1.0;
    if (const auto& slot = body.forms[form].window_slot; slot && slot->surface && slot->surface->window)
      scale = vesk_platform::window_scale_factor(*slot->surface->window);
    const vesk_ui::ChildRect r = vesk_ui::control_rect_at_path(state, catalog, *control_path);
    auto pixels = [&](float v) {
      const double p = std::round(double{v} * scale);
      // The limits are applied while the value is still a double, since converting one that does
      // not fit uint32_t is undefined. A width of 200.5 at scale 1.5 is 300.75 and gives 301; a
      // control of no size still gives 1 pixel.
      return p >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(std::max(p, 1.0));
    };
    width = pixels(r.width);
    height = pixels(r.height);
  }
  vesk_ui::Scene3DShotRequest shot;
  shot.view = vesk_ui::call_arg_text(argv, 1);
  shot.projection = vesk_ui::call_arg_text(argv, 2);
  shot.width = width;
  shot.height = height;
  // Just a JSON true switches an option on; a 1 or the text "true" counts as off.
  auto flag = [&](size_t i) { return i < args.size() && args[i].is_boolean() && args[i].get<bool>(); };
  shot.annotate = flag(5);
  shot.segmentation = flag(6);
  shot.parts = flag(7);
  // Without a time argument the request keeps its own default for t.
  if (const auto t = vesk_ui::call_arg_f64(argv, 8)) shot.t = static_cast<float>(*t);
  shot.scenario = vesk_ui::call_arg_text(argv, 9);
  if (!shot.view.empty() && !vesk_ui::scene3d_view_preset(shot.view))
    return host_reply_error(id, "视角要写成 front、back、side、left、top 或 iso，得到 " + shot.view);
  if (!shot.projection.empty() && shot.projection != "perspective" && shot.projection != "orthographic")
    return host_reply_error(id, "projection 要写成 perspective 或 orthographic，得到 " + shot.projection);
  auto frame = vesk_ui::scene3d_shot_frame(state, catalog, control, shot);
  if (!frame) return host_reply_error(id, frame.error());
  auto pixels = render_shot(body, form, frame->frame, width, height);
  if (!pixels) return host_reply_error(id, pixels.error());
  // The renderer may draw a smaller picture (a lower quality level): it is stretched over the whole.
  auto png = vesk_ui::scene3d_shot_png(state, catalog, control, {body.text->engine, body.text->fonts}, shot, *frame,
                                       pixels->rgba, pixels->width, pixels->height);
  if (!png) return host_reply_error(id, png.error());
  // Folders are created after rendering and encoding have succeeded, so a failed screenshot leaves
  // no empty folder behind.
  const fs::path folder = target.parent_path();
  std::error_code ec;
  if (!folder.empty()) fs::create_directories(folder, ec);
  if (ec) return host_reply_error(id, "做不了文件夹 " + folder.string() + "：" + ec.message());
  std::FILE* file = std::fopen(target.c_str(), "wb");
  bool written = file && std::fwrite(png->data(), 1, png->size(), file) == png->size();
  // errno is saved at once because the fclose below may change it.
  int error = errno;
  // Buffered data may not reach the disk until fclose, so a full disk can show up here first. The
  // file is closed even after a short write, but then the earlier error is the one that gets
  // reported.
  if (file && std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) return host_reply_error(id, "写不了 " + target.string() + "：" + std::strerror(error));
  Json legend = Json::array();
  for (const auto& [name, color] : frame->legend) legend.push_back({{"name", name}, {"color", vesk_ui::shot_color_text(color)}});
  // The path is reported in absolute form, whatever form the caller used. The size is the one
  // requested or derived above, not the size the renderer actually drew.
  Json value = {{"path", fs::absolute(target).lexically_normal().string()}, {"size", {width, height}}, {"legend", std::move(legend)}};
  return host_reply_ok(id, std::move(value));
}

}  // namespace vesk_runtime
