// Event-handler wiring: handler names of a form class matched to the form's objects and their
// events, behaviors, board outputs, equipment behaviors and menu commands.
#include "vorara/wiring.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "../compiler/formscripts/handlers.h"
#include "vesk-pal/text.h"
#include "vorara/suggest.h"

namespace vorara {

using vesk_pal::cat;
using Json = nlohmann::ordered_json;

namespace {

// Sorts the functions of a form class into a map from an object and event key to the function that
// handles it. wire_form_handlers gathers the form, its controls and the equipment into one list,
// splits a method name into object and event, and tries the kinds of event in a fixed order until
// one claims the name. The first conflict or unknown event ends the run with a message instead of
// a map. stray_handlers covers methods that match no object and reports those that still end in a
// known event. Both rest on match_object_prefix, so they agree on what belongs to an object.
constexpr std::array<std::string_view, 10> kInputEvents = {
    "click", "double_click", "right_click", "mouse_down", "mouse_up",
    "hover_enter", "hover_leave", "key_down", "key_up", "state_change"};
// Scene events carry a part_ prefix except for the two key events, so a scene handler is written
// as scene_part_click, while scene_click is not in this list.
constexpr std::array<std::string_view, 9> kSceneEvents = {
    "part_click", "part_double_click", "part_right_click", "part_mouse_down", "part_mouse_up",
    "part_hover_enter", "part_hover_leave", "key_down", "key_up"};

// Full Unicode lower-casing (root locale); invalid input is handled as U+FFFD.
std::string unicode_lower(std::string_view text) {
  if (text.empty()) return {};
  // Handler names are mostly ASCII and are compared one character at a time: an ASCII text
  // lower-cases to the same bytes through ICU's root locale, without its UTF-16 round trip.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
  }
  // ICU's converter reports an error on malformed UTF-8, so the bytes are repaired first. The
  // repaired text is also what the later failure branches return, which means a failed conversion
  // yields valid text that is not lower-cased.
  const std::string valid = vesk_pal::utf8_lossy(text);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // A UTF-8 text never needs more UTF-16 units than it has bytes, so this size plus one for the
  // terminator is enough.
  std::vector<UChar> source(valid.size() + 1);
  u_strFromUTF8(source.data(), static_cast<int32_t>(source.size()), &length, valid.data(),
                static_cast<int32_t>(valid.size()), &status);
  if (U_FAILURE(status)) return valid;
  // Lower-casing can lengthen a text, for example when one capital becomes a letter plus a
  // combining mark, hence the room for growth.
  std::vector<UChar> lower(static_cast<size_t>(length) * 3 + 4);
  // ICU functions return at once when the status passed in already holds a failure, so the status
  // is set afresh before each call.
  status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), source.data(), length, "", &status);
  if (U_FAILURE(status)) return valid;
  // One UTF-16 unit takes at most three bytes in UTF-8, so the buffer cannot be too small; it is
  // cut to the written length below.
  std::string out(static_cast<size_t>(n) * 3 + 4, '\0');
  int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, lower.data(), n, &status);
  if (U_FAILURE(status)) return valid;
  out.resize(static_cast<size_t>(written));
  return out;
}

// Where `name` followed by "_" ends at the start of `method`, both compared one character at
// a time after lower-casing; the cut falls after whole characters of the method.
std::optional<size_t> match_object_prefix(std::string_view method, std::string_view name) {
  // Two cursors are needed because equal letters may differ in byte length between the two texts.
  // With name "btn", method "Btn_click" stops at m = 3 on the underscore and yields 4, the start
  // of "click". Method "btn1_click" is refused because byte 3 is "1", and "btn" alone is refused
  // for lack of an underscore.
  size_t m = 0, k = 0;
  while (k < name.size()) {
    if (m >= method.size()) return std::nullopt;
    const size_t k0 = k, m0 = m;
    vesk_pal::utf8_next(name, k);
    vesk_pal::utf8_next(method, m);
    if (unicode_lower(name.substr(k0, k - k0)) != unicode_lower(method.substr(m0, m - m0))) return std::nullopt;
  }
  if (m >= method.size() || method[m] != '_') return std::nullopt;
  return m + 1;
}

// The result points into the given JSON and lives only as long as it does. A null or non-object
// input gives null, which lets lookups be chained without a check at each step.
const Json* object_member(const Json* j, const char* key) {
  if (!j || !j->is_object()) return nullptr;
  auto it = j->find(key);
  return it == j->end() ? nullptr : &*it;
}

// An entry that exists but is not a string counts as absent.
std::optional<std::string> text_entry(const Json* object, const std::string& key) {
  if (!object || !object->is_object()) return std::nullopt;
  auto it = object->find(key);
  if (it == object->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An alias is followed one step only: the event is replaced by its alias target and that target is
// looked up in behaviors. The result is the string stored under the behavior, not the word the
// handler used.
std::optional<std::string> lookup_behavior(const Json* description, std::string event) {
  const Json* behaviors = object_member(description, "behaviors");
  if (!behaviors || !behaviors->is_object()) return std::nullopt;
  if (auto alias = text_entry(object_member(description, "behavior_aliases"), event)) event = *alias;
  return text_entry(behaviors, event);
}

// The JSON type keeps insertion order, so messages list the behaviors in the order in which the
// description gives them.
std::vector<std::string> behavior_names(const Json* description) {
  std::vector<std::string> out;
  const Json* behaviors = object_member(description, "behaviors");
  if (behaviors && behaviors->is_object())
    for (auto it = behaviors->begin(); it != behaviors->end(); ++it) out.push_back(it.key());
  return out;
}

// A method name cannot contain a dot, so a port "Motor.Started" is matched through its flat form
// "motor_started".
std::string flat_lower(std::string name) {
  std::replace(name.begin(), name.end(), '.', '_');
  return unicode_lower(name);
}

// The cursor ends just past the match, so repeated calls with the same pos walk through all
// matches. More than one is possible: "a.b" and "a_b" flatten to the same text. The event must
// already be lower-case.
std::optional<std::string> next_matching_name(const std::vector<std::string>& names, size_t& pos, const std::string& event) {
  for (; pos < names.size(); ++pos)
    if (flat_lower(names[pos]) == event) return names[pos++];
  return std::nullopt;
}

// An empty result means the key was new. Otherwise the new function takes the place of the old one
// and the old name is returned; the callers here then fail with both names, so the overwritten map
// is not handed out.
std::optional<std::string> handler_map_insert(HandlerMap& map, std::pair<std::string, std::string> key,
                                              const std::string& function) {
  auto [it, inserted] = map.try_emplace(std::move(key), function);
  if (inserted) return std::nullopt;
  std::string earlier = std::move(it->second);
  it->second = function;
  return earlier;
}

std::string join_views(const auto& list) {
  std::vector<std::string> parts(list.begin(), list.end());
  return vesk_pal::join(parts, "、");
}

}  // namespace

vesk_pal::Result<HandlerMap> wire_form_handlers(const std::vector<std::string>& functions, const std::string& cls,
                                                const std::string& form_name,
                                                const std::vector<std::pair<std::string, std::string>>& controls,
                                                const Json& types, const std::vector<std::string>& menu_commands,
                                                const FormWiring& wiring) {
  std::vector<std::pair<std::string, std::string>> objects;
  // The order of this list matters, since later entries win ties between names of equal length. An
  // equipment name that already belongs to the form or a control is not added, so the method is
  // judged by the control's type.
  objects.emplace_back(form_name, "Form");
  for (const auto& c : controls) objects.push_back(c);
  for (const std::string& e : wiring.equipment_names)
    if (std::none_of(objects.begin(), objects.end(), [&](const auto& o) { return o.first == e; }))
      objects.emplace_back(e, "Equipment");
  // Null stands for a type without a description, which the lookup helpers accept as an empty one.
  auto description_of = [&](const std::string& type) -> const Json* {
    if (!types.is_object()) return nullptr;
    auto it = types.find(type);
    return it == types.end() ? nullptr : &*it;
  };
  const Json* equipment = description_of("Equipment");

  HandlerMap map;
  const std::string prefix = cls + ".";
  for (const std::string& f : functions) {
    if (!f.starts_with(prefix)) continue;
    const std::string method = f.substr(prefix.size());
    // A function nested in a method ("Form.btn_click.<locals>.helper") is no handler.
    if (method.find('.') != std::string::npos) continue;
    // This points into objects, which must therefore not grow while the loop runs.
    const std::pair<std::string, std::string>* object = nullptr;
    size_t cut = 0;
    for (const auto& o : objects) {
      const auto end = match_object_prefix(method, o.first);
      // The longest object name wins. With objects "pump" and "pump_left", the method
      // "pump_left_click" fits both, as event "left_click" or as event "click"; the second is
      // taken and cut is 10. The >= lets the later of two equally long names win, which happens
      // when they differ only in case.
      if (end && (!object || o.first.size() >= object->first.size())) {
        object = &o;
        cut = *end;
      }
    }
    // A method that starts with no known object is an ordinary method here; stray_handlers decides
    // whether it looks like a misspelt handler.
    if (!object) continue;
    const std::string& O = object->first;
    const std::string& T = object->second;
    // The original spelling is kept next to the lower-cased one because menu commands are compared
    // with their case, events without it.
    const std::string e_orig = method.substr(cut);
    const std::string E = unicode_lower(e_orig);
    // "都处理 O 的 P" for objects; the equipment and menu-command texts follow 都处理 directly.
    auto duplicate = [&](const std::string& earlier, const std::string& what) {
      const bool joined = what.starts_with("设备对象 ") || what.starts_with("菜单命令 ");
      return vesk_pal::fail(cat(cls, "：", earlier, " 和 ", f, joined ? " 都处理" : " 都处理 ", what, "，只能保留一个"));
    };

    // Board program outputs.
    if (auto it = wiring.program_outputs.find(O); it != wiring.program_outputs.end()) {
      std::vector<std::string> ports;
      size_t pos = 0;
      while (auto p = next_matching_name(it->second, pos, E)) ports.push_back(*p);
      if (ports.size() == 1) {
        if (auto earlier = handler_map_insert(map, {O, "port:" + ports[0]}, f))
          return duplicate(*earlier, cat(O, " 的 ", ports[0]));
        continue;
      }
      if (ports.size() >= 2)
        return vesk_pal::fail(cat(cls, ".", method, "：", O, " 的端口 ", vesk_pal::join(ports, "、"), " 都对应这个名字，改一个端口的名字"));
    }
    // A 3D object bound to an equipment object.
    if (T == "Part" || T == "Device3D") {
      // Input events such as click stay with the 3D object itself and are left to the general
      // rule. Another event is looked up among the equipment behaviors and stored under the bound
      // equipment's name, so it collides with a handler written directly for that equipment and is
      // reported as a duplicate. An event that is not found falls through.
      if (auto it = wiring.equipment_bindings.find(O); it != wiring.equipment_bindings.end() &&
                                                     std::find(kInputEvents.begin(), kInputEvents.end(), E) == kInputEvents.end()) {
        if (auto key = lookup_behavior(equipment, E)) {
          if (auto earlier = handler_map_insert(map, {"equipment:" + it->second, *key}, f))
            return duplicate(*earlier, cat("设备对象 ", it->second, " 的 ", E));
          continue;
        }
      }
    }
    if (T == "Equipment") {
      if (auto key = lookup_behavior(equipment, E)) {
        if (auto earlier = handler_map_insert(map, {"equipment:" + O, *key}, f))
          return duplicate(*earlier, cat("设备对象 ", O, " 的 ", E));
        continue;
      }
      // Equipment has no general rule to fall back on, so an unknown event ends here with the list
      // of known ones.
      return vesk_pal::fail(cat(cls, ".", method, "：设备对象 ", O, " 没有事件 ", E, "（有：",
                                vesk_pal::join(behavior_names(equipment), "、"), "）"));
    }

    // The general rule.
    const Json* D = description_of(T);
    const std::string e_alias = text_entry(object_member(D, "behavior_aliases"), E).value_or(E);
    // Only Device resolves aliases before the check for events that carry data; the other types
    // are tested with the word as written.
    std::string X = T == "Device" ? e_alias : E;
    if (event_carries_data(T, X)) {
      std::string allowed;
      bool known = false;
      if (T == "Part") {
        // The list is cut by one because state_change, the last input event, is not offered for a
        // Part. A new entry must therefore go before it, or Part would accept state_change.
        allowed = join_views(std::vector<std::string_view>(kInputEvents.begin(), kInputEvents.end() - 1));
        known = std::find(kInputEvents.begin(), kInputEvents.end() - 1, X) != kInputEvents.end() - 1;
      } else if (T == "Scene3D") {
        allowed = join_views(kSceneEvents);
        known = std::find(kSceneEvents.begin(), kSceneEvents.end(), X) != kSceneEvents.end();
      } else {
        allowed = join_views(kInputEvents);
        known = std::find(kInputEvents.begin(), kInputEvents.end(), X) != kInputEvents.end();
      }
      if (!known) return vesk_pal::fail(cat(cls, ".", method, "：设备 ", O, " 没有事件 ", E, "（有：", allowed, "）"));
      // The map uses this longer key for the event, while handler names use the short word.
      if (X == "state_change") X = "on_state_change";
      if (auto earlier = handler_map_insert(map, {O, X}, f)) return duplicate(*earlier, cat(O, ".", e_alias));
      continue;
    }
    if (O == form_name) {
      const Json* form_behaviors = object_member(D, "form_behaviors");
      // Form behaviors are stored under their own name, not under a mapped value, and come before
      // a menu command of the same name.
      if (form_behaviors && form_behaviors->is_object() && form_behaviors->contains(e_alias)) {
        if (auto earlier = handler_map_insert(map, {O, e_alias}, f)) return duplicate(*earlier, cat(O, ".", e_alias));
        continue;
      }
      if (std::find(menu_commands.begin(), menu_commands.end(), e_orig) != menu_commands.end()) {
        if (auto earlier = handler_map_insert(map, {O, "command:" + e_orig}, f))
          return duplicate(*earlier, cat("菜单命令 ", e_orig));
        continue;
      }
    }
    // The key is the mapped value, so two handler words that lead to the same value count as
    // duplicates.
    if (auto key = text_entry(object_member(D, "behaviors"), e_alias)) {
      if (auto earlier = handler_map_insert(map, {O, *key}, f)) return duplicate(*earlier, cat(O, ".", e_alias));
      continue;
    }
    // For a custom control an unrecognised name is skipped without a message, so its class may
    // have methods that merely begin with the control's name.
    if (T == "CustomControl") continue;

    // An unknown event.
    std::vector<std::string> candidates = behavior_names(D);
    if (auto outputs = wiring.program_outputs.find(O); outputs != wiring.program_outputs.end()) {
      // Outputs are offered in flat form, the way they have to be written in a method name.
      for (const std::string& p : outputs->second) candidates.push_back(flat_lower(p));
      std::string hint;
      // The views refer to the strings in candidates, so they are built after the last append.
      std::vector<std::string_view> views(candidates.begin(), candidates.end());
      if (auto s = suggest_closest_name(E, views)) hint = cat("；是不是想写 ", O, "_", *s, "？");
      if (auto inputs = wiring.program_inputs.find(O); inputs != wiring.program_inputs.end()) {
        size_t pos = 0;
        // A name that matches an input of the program replaces the spelling hint, because the
        // direction is wrong rather than the word: inputs are posted from the PC and have no
        // handler.
        if (auto n = next_matching_name(inputs->second, pos, E)) {
          const std::string outs = outputs->second.empty() ? std::string("没有") : vesk_pal::join(outputs->second, "、");
          hint = cat("；", *n, " 是 PC 发给程序的事件，用  self.", O, ".", *n, "()  投递，处理函数只接程序的输出（", outs, "）");
        }
      }
      return vesk_pal::fail(cat(cls, ".", method, "：", O, " 没有行为或程序输出 ", E, hint));
    }
    return vesk_pal::fail(cat(cls, ".", method, "：", T, " 没有行为 ", E, "（有：", vesk_pal::join(candidates, "、"), "）"));
  }
  return map;
}

std::vector<StrayHandler> stray_handlers(const std::vector<std::string>& functions, const std::string& cls,
                                         const std::string& form_name,
                                         const std::vector<std::pair<std::string, std::string>>& controls,
                                         const Json& types, const FormWiring& wiring) {
  std::vector<std::string> names{form_name};
  std::vector<std::string> type_names{"Form"};
  for (const auto& [name, type] : controls) {
    names.push_back(name);
    type_names.push_back(type);
  }
  for (const std::string& e : wiring.equipment_names) names.push_back(e);
  // The events the objects of this form can raise: an unknown object is only suspected when the
  // rest of the name is one of them.
  std::vector<std::string> events(kInputEvents.begin(), kInputEvents.end());
  for (const std::string& t : type_names) {
    const Json* d = types.is_object() ? object_member(&types, t.c_str()) : nullptr;
    for (const std::string& b : behavior_names(d)) events.push_back(unicode_lower(b));
    if (const Json* fb = object_member(d, "form_behaviors"); fb && fb->is_object())
      for (auto it = fb->begin(); it != fb->end(); ++it) events.push_back(unicode_lower(it.key()));
  }
  std::vector<std::string_view> candidates(names.begin(), names.end());
  std::vector<StrayHandler> out;
  const std::string prefix = cls + ".";
  for (const std::string& f : functions) {
    if (!f.starts_with(prefix)) continue;
    const std::string method = f.substr(prefix.size());
    if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return match_object_prefix(method, n); }))
      continue;
    const std::string lower = unicode_lower(method);
    size_t longest = 0;
    // The longest event at the end wins. "lamp_double_click" ends in both "click" and
    // "double_click"; taking the longer leaves "lamp" as the object instead of "lamp_double". The
    // size test also demands at least one byte before the underscore, so "_click" is not reported.
    for (const std::string& e : events)
      if (e.size() > longest && lower.size() > e.size() + 1 && lower.ends_with(e) &&
          lower[lower.size() - e.size() - 1] == '_')
        longest = e.size();
    // The event part is ASCII; a method whose letters change length when lower-cased is left
    // alone rather than cut at the wrong byte.
    if (longest == 0 || lower.size() != method.size()) continue;
    StrayHandler stray;
    stray.function = f;
    // The cut also drops the underscore: "Lamp_click" has 10 bytes and the event 5, so the first 4
    // are kept, in their original case.
    stray.object = method.substr(0, method.size() - longest - 1);
    if (auto s = suggest_closest_name(stray.object, candidates)) stray.suggestion = std::string(*s);
    out.push_back(std::move(stray));
  }
  return out;
}

}  // namespace vorara
