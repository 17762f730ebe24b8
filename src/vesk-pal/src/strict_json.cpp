// JSON parsing that refuses duplicate keys and deep nesting.
#include "vesk-pal/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace vesk_pal {

namespace {
struct Refused {};
}  // namespace

std::optional<nlohmann::json> parse_strict_json(std::string_view text, int max_depth) {
  using json = nlohmann::json;
  // One key set per open object; arrays push an empty marker so that closing pops evenly.
  std::vector<std::optional<std::set<std::string>>> open;
  auto check = [&](int /*depth*/, json::parse_event_t event, json& parsed) -> bool {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (static_cast<int>(open.size()) >= max_depth) throw Refused{};
        if (event == json::parse_event_t::object_start)
          open.emplace_back(std::set<std::string>{});
        else
          open.emplace_back(std::nullopt);
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open.empty() && open.back() && !open.back()->insert(parsed.get<std::string>()).second)
          throw Refused{};
        break;
      case json::parse_event_t::value:
        break;
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/true);
    return value;
  } catch (const Refused&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace vesk_pal
