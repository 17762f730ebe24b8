// The keyboard side of the game views: the fixed key table, whether keys go to the game, and
// the route of a key into the form's game input.
#include <array>
#include <string_view>

#include "vesk-ui/game.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

// Turns key names into game actions and records them in the form's shared game input. A caller
// asks game_view_takes_keys first, because game_key_event itself checks neither visibility nor
// focus. Table keys set or release an action, while r and R, looked up after the table, also throw
// away the live 2D views and hand their pending events to the caller.
struct KeyRow {
  std::array<std::string_view, 7> keys;
  std::string_view action;
};

// The first row holding the key wins; empty slots never match a key (an empty key is none).
constexpr std::array<KeyRow, 6> kKeyTable{{
    {{"a", "A", "ArrowLeft", "left"}, "left"},
    {{"d", "D", "ArrowRight", "right"}, "right"},
    {{"w", "W", "ArrowUp", "up", "forward"}, "forward"},
    {{"s", "S", "ArrowDown", "down", "backward"}, "backward"},
    {{" ", "Space", "space", "jump"}, "jump"},
    {{"Shift", "ShiftLeft", "ShiftRight", "shift", "n", "N", "nitro"}, "nitro"},
}};

bool is_game_view_type(std::string_view type) { return type == "GameView2D" || type == "GameView3D"; }

// Depth-first search below the node, so views nested in containers are found. A view counts by its
// own visible property, and the node passed in is not tested itself.
bool any_visible_game_view(const ControlNode& node, const Catalog& catalog) {
  for (const ControlNode& child : node.children) {
    if (is_game_view_type(child.type_name) && prop_bool(child, catalog, "visible")) return true;
    if (any_visible_game_view(child, catalog)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> key_to_action(std::string_view key) {
  if (key.empty()) return std::nullopt;
  for (const KeyRow& row : kKeyTable)
    for (std::string_view k : row.keys)
      if (k == key) return row.action;
  return std::nullopt;
}

bool is_text_input_type(std::string_view type_name) {
  return type_name == "TextBox" || type_name == "Memo" || type_name == "AIChat";
}

bool form_has_visible_game_view(const FormState& form, const Catalog& catalog) {
  if (form.design_mode) return false;
  return any_visible_game_view(form.root, catalog);
}

// With nothing focused the game still gets the keys; a focused text control keeps them, so typing
// "a" there does not steer left.
bool game_view_takes_keys(const FormState& form, const Catalog& catalog) {
  if (!form_has_visible_game_view(form, catalog)) return false;
  const ControlNode* focused = form_focused_control(form);
  return focused == nullptr || !is_text_input_type(focused->type_name);
}

GameKeyOutcome game_key_event(FormState& form, bool down, std::string_view key) {
  GameKeyOutcome out;
  auto borrow = form.game.borrow();
  veskgame::GameInput& input = form.game.input;
  if (auto action = key_to_action(key)) {
    if (down)
      input.set_down(*action);
    else
      input.set_up(*action);
    out.used = true;
    return out;
  }
  if (key != "r" && key != "R") return out;
  out.used = true;
  if (!down) {
    input.set_up("reset");
    return out;
  }
  input.set_down("reset");
  // Queued events are moved out before the clear, which would destroy them. Each view then adds
  // its own reset event, so a view with two queued events yields three.
  for (auto& [name, game] : form.game.views_2d) {
    for (TickEvent& e : game.events) out.events.push_back(std::move(e));
    out.events.push_back({name, "on_trigger", {{"last_trigger", "reset"}}});
  }
  form.game.views_2d.clear();
  return out;
}

}  // namespace vesk_ui
