// JSON parsing that refuses duplicate keys and deep nesting.
#include "vesk-pal/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace vesk_pal {

namespace {

// Runs nlohmann's parser with a callback that sees each event, so repeated keys and excess nesting
// stop the parse as they are met. The public functions differ in the json type they return and in
// whether a caller's key_checked selects the keys that must be unique. The callback throws Refused
// to give up, and both that and the library's own errors come back as nullopt.
struct Refused {};

template <typename json>
std::optional<json> parse_strict(std::string_view text, int max_depth, const JsonKeyChecked& key_checked) {
  // One record per container not yet closed, with the innermost at the back.
  struct Open {
    bool object;
    std::set<std::string> keys;  // objects: the keys read so far that may not repeat
    std::string key;             // objects: the member being read
    size_t elements = 0;         // arrays: the elements finished so far
  };
  std::vector<Open> open;
  // The steps from the top value to the innermost open container, one per container around it.
  std::vector<JsonStep> path;
  auto element_done = [&] {
    if (!open.empty() && !open.back().object) ++open.back().elements;
  };
  auto check = [&](int /*depth*/, typename json::parse_event_t event, json& parsed) -> bool {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // With max_depth 2, "[[1]]" passes, while "[[[1]]]" is refused at the third bracket
        // because two are already open.
        if (static_cast<int>(open.size()) >= max_depth) throw Refused{};
        // The step describes the place in the parent, so it is taken before the new container is
        // pushed. In {"a":[5,{}]} the inner object gets the path "a", 1.
        if (!open.empty())
          path.push_back(open.back().object ? JsonStep{open.back().key, std::nullopt}
                                            : JsonStep{{}, open.back().elements});
        open.push_back(Open{event == json::parse_event_t::object_start, {}, {}, 0});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        if (!path.empty()) path.pop_back();
        // Called after the pop, so the closed container counts as an element of its parent and not
        // of itself.
        element_done();
        break;
      case json::parse_event_t::key:
        if (open.empty()) break;
        open.back().key = parsed.template get<std::string>();
        // With no key_checked every key must be unique; otherwise a key it declines is never
        // recorded and may repeat.
        if ((!key_checked || key_checked(path, open.back().key)) && !open.back().keys.insert(open.back().key).second)
          throw Refused{};
        break;
      case json::parse_event_t::value:
        element_done();
        break;
    }
    // True keeps the value; false would make the parser discard it.
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/true);
    return value;
  } catch (const Refused&) {
    return std::nullopt;
  } catch (const typename json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<nlohmann::json> parse_strict_json(std::string_view text, int max_depth) {
  return parse_strict<nlohmann::json>(text, max_depth, {});
}

std::optional<nlohmann::json> parse_strict_json(std::string_view text, int max_depth,
                                                const JsonKeyChecked& key_checked) {
  return parse_strict<nlohmann::json>(text, max_depth, key_checked);
}

std::optional<nlohmann::ordered_json> parse_strict_ordered_json(std::string_view text, int max_depth,
                                                                const JsonKeyChecked& key_checked) {
  return parse_strict<nlohmann::ordered_json>(text, max_depth, key_checked);
}

}  // namespace vesk_pal
