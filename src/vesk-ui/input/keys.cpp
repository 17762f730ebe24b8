// Named keys: Tab moves focus among the text controls, Escape closes what is open, and the
// editing and navigation keys act on the focused list, tree or text control.
#include <algorithm>
#include <cctype>

#include "internal.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using namespace input_detail;

namespace {

// Parents come before their children, in document order. An invisible control hides its whole
// subtree, while a disabled text control is only left out itself and its children are still
// searched. `path` is scratch and is restored on return.
void collect_focusable(const Catalog& catalog, const ControlNode& node, ControlPath& path,
                       std::vector<ControlPath>& out) {
  for (size_t i = 0; i < node.children.size(); ++i) {
    const ControlNode& child = node.children[i];
    if (!prop_bool(child, catalog, "visible")) continue;
    path.push_back(i);
    if (is_text_entry(child.type_name) && prop_bool(child, catalog, "enabled")) out.push_back(path);
    collect_focusable(catalog, child, path, out);
    path.pop_back();
  }
}

// ---- menus ---------------------------------------------------------------------------------
// The open menu's current row is its `hover` (panel, row): where the pointer last was or where
// the keyboard moved it; the drawing highlights it.

bool menu_row_selectable(const MenuItem& item) { return item.enabled && item.text != "-"; }

// The next selectable row after `from` (before it for step -1), wrapping; the first (last) one
// when there is no `from`.
std::optional<uint64_t> menu_next_row(const std::vector<MenuItem>& items, std::optional<uint64_t> from, int step) {
  const int64_t n = static_cast<int64_t>(items.size());
  if (n == 0) return std::nullopt;
  // The start lies one step outside the list, so the first step lands on row 0 going down or on
  // row n - 1 going up.
  int64_t i = from ? static_cast<int64_t>(*from) : (step > 0 ? -1 : n);
  // With a valid `from`, the n-th try comes back to `from` itself, so a sole selectable row is
  // returned again, and a list without selectable rows ends the loop.
  for (int64_t k = 0; k < n; ++k) {
    // The remainder of a negative number is negative in C++, hence the added n: with 3 rows, going
    // up from 0 gives (-1 + 3) % 3 = 2.
    i = ((i + step) % n + n) % n;
    if (menu_row_selectable(items[static_cast<size_t>(i)])) return static_cast<uint64_t>(i);
  }
  return std::nullopt;
}

// The lower-case letter an item answers to with Alt: the one after "&", else the one in "(F)",
// else its first character when that is an ASCII letter or digit.
std::optional<char> menu_access_letter(std::string_view text) {
  // The casts matter for bytes of 0x80 and above, as in UTF-8 text: a negative char passed to
  // isalnum or tolower is undefined behaviour.
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  if (const size_t amp = text.find('&'); amp != std::string_view::npos && amp + 1 < text.size() && alnum(text[amp + 1]))
    return lower(text[amp + 1]);
  // Every "(" is tried, not just the first: in "Open (old) (O)" the first one is not closed after
  // a single character, so the second gives "o".
  for (size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1))
    if (open + 2 < text.size() && text[open + 2] == ')' && alnum(text[open + 1])) return lower(text[open + 1]);
  if (!text.empty() && alnum(text[0])) return lower(text[0]);
  return std::nullopt;
}

// Opens the submenu of row `row` of panel `p` with the keyboard on its first row.
void menu_open_submenu(OpenMenu& menu, uint64_t p, uint64_t row, const MenuItem& item) {
  // `open_path` starts with the top-level item, and each further entry is a row one panel deeper,
  // so p + 1 entries keep panel p and drop what was open below it. With p = 0 and row 3, {2, 4, 1}
  // is cut to {2} and becomes {2, 3}.
  menu.open_path.resize(static_cast<size_t>(p) + 1);
  menu.open_path.push_back(row);
  const auto first = menu_next_row(item.children, std::nullopt, 1);
  // A submenu with nothing selectable still opens, but without a current row; menu_key then falls
  // back to the innermost panel.
  menu.hover = first ? std::optional(std::pair{p + 1, *first}) : std::nullopt;
}

// Opens top-level item `index` of the bar with the keyboard on its first row; false when the
// item has no submenu.
bool menu_open_top(FormState& form, const ControlPath& bar, const std::vector<MenuItem>& top, uint64_t index) {
  if (index >= top.size() || !top[index].enabled || top[index].children.empty()) return false;
  const auto first = menu_next_row(top[index].children, std::nullopt, 1);
  // `bar` may refer into the open menu being replaced, as it does when menu_key calls this. The
  // new value copies it before the assignment overwrites the old one.
  form.open_menu = OpenMenu{first ? std::optional(std::pair{uint64_t{0}, *first}) : std::nullopt, bar, {index}};
  return true;
}

// Chooses row `row` of panel `p`: opens its submenu, or runs its command and closes the menu.
void menu_choose(InputOutcome& out, FormState& form, uint64_t p, uint64_t row, const MenuItem& item) {
  // An open menu is required, as both branches dereference it.
  out.redraw = true;
  if (!item.children.empty()) {
    menu_open_submenu(*form.open_menu, p, row, item);
    return;
  }
  // The path is copied out because the reset destroys it, and the command then runs with the menu
  // already closed.
  const ControlPath bar = form.open_menu->menubar;
  form.open_menu.reset();
  menu_run_command(out, form, bar, item.command);
}

// Escape is not among them: it closes the whole menu, submenus included, as it closes an open
// drop-down, by the Escape rules of on_key_action.
bool menu_takes_key(KeyAction action) {
  return action == KeyAction::Up || action == KeyAction::Down || action == KeyAction::Left ||
         action == KeyAction::Right || action == KeyAction::Enter;
}

// The caller must have checked that a menu is open. A key that finds nothing to do returns an
// empty outcome, so it is used up here and does not reach the focused control.
InputOutcome menu_key(FormState& form, const Catalog& catalog, KeyAction action) {
  InputOutcome out;
  OpenMenu& menu = *form.open_menu;
  const std::vector<MenuPanel> panels = menubar_open_menu_layout(form, catalog);
  if (panels.empty()) return out;
  // The keyboard works in the panel of its selection, else in the innermost one.
  const uint64_t p = menu.hover ? std::min<uint64_t>(menu.hover->first, panels.size() - 1) : panels.size() - 1;
  const std::vector<MenuItem>& items = panels[p].items;
  std::optional<uint64_t> row;
  // A selection from another panel, or beyond the rows now present, counts as none, so Up and Down
  // then start from the ends of the list.
  if (menu.hover && menu.hover->first == p && menu.hover->second < items.size()) row = menu.hover->second;
  const auto top = menu_items_from_value(prop_own(control_at_path(form, menu.menubar), "items"));
  // Left and Right on the top level move along the bar.
  auto move_along_bar = [&](int step) {
    const int64_t n = static_cast<int64_t>(top.size());
    int64_t i = menu.open_path.empty() ? 0 : static_cast<int64_t>(menu.open_path[0]);
    // Items that menu_open_top refuses, being disabled or without a submenu, are stepped over. The
    // last try is the item already open, so the loop ends even when no other item can be opened.
    for (int64_t k = 0; k < n; ++k) {
      i = ((i + step) % n + n) % n;
      if (menu_open_top(form, menu.menubar, top, static_cast<uint64_t>(i))) {
        out.redraw = true;
        return;
      }
    }
  };
  auto close_innermost = [&]() {
    // Panel p shows the children of the item open_path[p] of panel p − 1.
    const uint64_t parent_row = menu.open_path[static_cast<size_t>(p)];
    menu.open_path.resize(static_cast<size_t>(p));
    menu.hover = std::pair{p - 1, parent_row};
    out.redraw = true;
  };
  switch (action) {
    case KeyAction::Up:
    case KeyAction::Down: {
      const auto next = menu_next_row(items, row, action == KeyAction::Down ? 1 : -1);
      if (!next) return out;
      menu.open_path.resize(static_cast<size_t>(p) + 1);  // deeper panels close
      menu.hover = std::pair{p, *next};
      out.redraw = true;
      return out;
    }
    case KeyAction::Right:
      // Right enters a submenu when the current row has one; on a plain row, or with no row, it
      // goes to the next menu of the bar.
      if (row && menu_row_selectable(items[*row]) && !items[*row].children.empty()) {
        menu_open_submenu(menu, p, *row, items[*row]);
        out.redraw = true;
      } else {
        move_along_bar(1);
      }
      return out;
    case KeyAction::Left:
      if (p > 0) close_innermost();
      else move_along_bar(-1);
      return out;
    case KeyAction::Enter:
      // Running a command resets the open menu, so `menu` must not be used after this call.
      if (row && menu_row_selectable(items[*row])) menu_choose(out, form, p, *row, items[*row]);
      return out;
    default: return out;
  }
}

// The first MenuBar of the form, depth first, that is shown.
std::optional<ControlPath> first_shown_menubar(const Catalog& catalog, const ControlNode& node, ControlPath& path) {
  // On success `path` is left at the bar found; otherwise it is restored. Only visibility counts
  // here, so a disabled bar is still returned and menu_access_key refuses it without looking for
  // another.
  for (size_t i = 0; i < node.children.size(); ++i) {
    const ControlNode& child = node.children[i];
    if (!prop_bool(child, catalog, "visible")) continue;
    path.push_back(i);
    if (child.type_name == "MenuBar") return path;
    if (auto found = first_shown_menubar(catalog, child, path)) return found;
    path.pop_back();
  }
  return std::nullopt;
}

InputOutcome listview_key(ControlNode& node, const Catalog& catalog, KeyAction action) {
  InputOutcome out;
  const int64_t n = int64_t(prop_item_count(node));
  const int64_t sel = trunc_saturate(prop_number(node, catalog, "selected_index"));
  if (action == KeyAction::Up || action == KeyAction::Down) {
    if (n <= 0) return out;
    // The selection stops at the ends instead of wrapping. With -1 as no selection, either key
    // picks row 0; a stale 9 in a list of 5 goes to row 4 on Down.
    const int64_t next = action == KeyAction::Up ? std::max<int64_t>(sel - 1, 0) : std::min<int64_t>(sel + 1, n - 1);
    if (next == sel) return out;
    listview_set_selected(node, next);
    return outcome_with_event(out, node.name, "on_change");
  }
  if (action == KeyAction::Enter && sel >= 0) return outcome_with_event(out, node.name, "on_activate");
  return out;
}

InputOutcome treeview_key(ControlNode& node, KeyAction action) {
  InputOutcome out;
  const auto rows = treeview_visible_rows(node.props);
  const std::string selected = prop_text(node, "selected_path");
  std::optional<size_t> cur;
  // The selection is stored as a path, so its row must be looked up anew. If it is not among the
  // rows, `cur` stays empty: Left, Right and Enter do nothing, and Up or Down picks the first row.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].path == selected) {
      cur = i;
      break;
    }
  if (action == KeyAction::Left || action == KeyAction::Right || action == KeyAction::Enter) {
    if (!cur || !rows[*cur].has_children) return out;
    const auto expanded_paths = treeview_expanded_paths(node.props);
    const bool expanded = std::find(expanded_paths.begin(), expanded_paths.end(), rows[*cur].path) != expanded_paths.end();
    // Right only expands and Left only collapses; Enter passes this test in both states and so
    // toggles.
    if ((action == KeyAction::Right && expanded) || (action == KeyAction::Left && !expanded)) return out;
    return outcome_with_event(out, node.name, tree_toggle_expanded(node, rows[*cur].path));
  }
  if (action == KeyAction::Up || action == KeyAction::Down) {
    if (rows.empty()) return out;
    const size_t next = !cur ? 0 : action == KeyAction::Up ? (*cur > 0 ? *cur - 1 : 0) : std::min(*cur + 1, rows.size() - 1);
    // At either end `next` is the current row, and the event is raised only when the setter
    // reports a change.
    if (treeview_set_selected_path(node, rows[next].path)) outcome_with_event(out, node.name, "on_change");
  }
  return out;
}

InputOutcome text_key(FormState& form, const Catalog& catalog, KeyAction action, bool shift) {
  InputOutcome out;
  ControlNode* c = focused_text_control(form);
  // While the control holds a preedit, named keys leave its text and caret alone.
  if (!c || c->preedit) return out;
  ControlNode& node = *c;
  const bool memo = node.type_name == "Memo";
  const std::string text = prop_text(node, "text");
  const bool read_only = prop_bool(node, catalog, "read_only");
  // The stored offsets may lie past the end of the present text, so they are limited before any
  // use as positions.
  node.caret = std::min<uint64_t>(node.caret, text.size());
  node.anchor = std::min<uint64_t>(node.anchor, text.size());
  switch (action) {
    case KeyAction::Backspace:
    case KeyAction::Delete:
      if (read_only) return out;
      // Without a selection, the anchor is moved over one neighbouring character, so that the same
      // replacement below serves both cases. An existing selection is deleted alone, with no extra
      // character.
      if (node.caret == node.anchor)
        node.anchor = action == KeyAction::Backspace ? last_char_start(text, node.caret) : next_char_boundary(text, node.caret);
      replace_selection(node, "");
      return outcome_with_event(out, node.name, "on_change");
    case KeyAction::Left:
      node.caret = last_char_start(text, node.caret);
      break;
    case KeyAction::Right:
      node.caret = next_char_boundary(text, node.caret);
      break;
    case KeyAction::Up:
    case KeyAction::Down:
      if (memo) {
        const auto [line, col] = caret_line_col(text, node.caret);
        const uint64_t target = action == KeyAction::Up ? (line > 0 ? line - 1 : 0) : line + 1;
        node.caret = line_column_to_offset(text, target, col);
      } else {
        node.caret = action == KeyAction::Up ? 0 : text.size();
      }
      break;
    case KeyAction::Home:
    case KeyAction::End:
      if (memo) {
        const uint64_t line = caret_line_col(text, node.caret).first;
        // The largest column stands for the end of the line and relies on line_column_to_offset to
        // limit it to the line's length.
        node.caret = line_column_to_offset(text, line, action == KeyAction::Home ? 0 : UINT64_MAX);
      } else {
        node.caret = action == KeyAction::Home ? 0 : text.size();
      }
      break;
    case KeyAction::Enter:
      if (memo && !read_only) {
        replace_selection(node, "\n");
        return outcome_with_event(out, node.name, "on_change");
      }
      // Reached by single-line controls and by a read-only Memo. The event is added directly,
      // because nothing visible changed and no redraw is needed.
      out.events.emplace_back(node.name, "on_submit");
      return out;
    case KeyAction::SelectAll:
      node.anchor = 0;
      node.caret = text.size();
      out.redraw = true;
      // Returns before the shift rule below, which would collapse the new selection at once.
      return out;
    default:
      return out;
  }
  // Without shift the anchor follows the caret and the selection ends; with shift it stays behind
  // and the selection spans the move.
  if (!shift) node.anchor = node.caret;
  out.redraw = true;
  return out;
}

}  // namespace

std::vector<ControlPath> focusable_paths(const Catalog& catalog, const ControlNode& root) {
  std::vector<ControlPath> out;
  ControlPath path;
  collect_focusable(catalog, root, path, out);
  return out;
}

std::optional<InputOutcome> menu_access_key(FormState& form, const Catalog& catalog, std::string_view letter) {
  // Only a single ASCII letter or digit can match; a character of several UTF-8 bytes is refused
  // by the length test. An empty result means the key was not used.
  if (letter.size() != 1 || !std::isalnum(static_cast<unsigned char>(letter[0]))) return std::nullopt;
  const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter[0])));
  InputOutcome out;
  if (form.open_menu) {
    const std::vector<MenuPanel> panels = menubar_open_menu_layout(form, catalog);
    if (panels.empty()) return std::nullopt;
    const OpenMenu& menu = *form.open_menu;
    const uint64_t p = menu.hover ? std::min<uint64_t>(menu.hover->first, panels.size() - 1) : panels.size() - 1;
    const std::vector<MenuItem>& items = panels[p].items;
    for (uint64_t i = 0; i < items.size(); ++i)
      if (menu_row_selectable(items[i]) && menu_access_letter(items[i].text) == wanted) {
        const MenuItem item = items[i];
        menu_choose(out, form, p, i, item);
        return out;
      }
    // An open menu keeps the search to itself: a letter missing from its panel is not tried on the
    // bar.
    return std::nullopt;
  }
  ControlPath scratch;
  const auto bar = first_shown_menubar(catalog, form.root, scratch);
  if (!bar || !prop_bool(control_at_path(form, *bar), catalog, "enabled")) return std::nullopt;
  const auto top = menu_items_from_value(prop_own(control_at_path(form, *bar), "items"));
  for (uint64_t i = 0; i < top.size(); ++i) {
    if (!top[i].enabled || menu_access_letter(top[i].text) != wanted) continue;
    // Disabled items were passed over above and the index is in range, so a refusal here can only
    // mean an item without a submenu, whose command is run directly.
    if (!menu_open_top(form, *bar, top, i)) menu_run_command(out, form, *bar, top[i].command);
    out.redraw = true;
    return out;
  }
  return std::nullopt;
}

InputOutcome on_key_action(FormState& form, const Catalog& catalog, KeyAction action, bool shift) {
  caret_blink_reset();
  InputOutcome out;
  // A running capture comes first: the menu gets no keys until it ends.
  if (form.open_menu && !form.capture_path && menu_takes_key(action)) return menu_key(form, catalog, action);
  // Each press undoes one thing, in this order: the capture, the open menu, then the chat
  // selection.
  if (action == KeyAction::Escape) {
    if (form.capture_path) {
      form.capture_path.reset();
      out.redraw = true;
      return out;
    }
    if (form.open_menu) {
      form.open_menu.reset();
      out.redraw = true;
      return out;
    }
    if (form.chat_selection) {
      // The selection is collapsed, not removed, so later keys other than Tab and Escape still go
      // to the transcript.
      form.chat_selection->anchor = form.chat_selection->focus;
      out.redraw = true;
      return out;
    }
    return out;
  }
  if (action == KeyAction::Tab) {
    const std::vector<ControlPath> list = focusable_paths(catalog, form.root);
    if (list.empty()) return out;
    size_t next = 0;
    // When the focus is on a control outside the list, such as a ListView, `next` stays 0 and Tab
    // goes to the first text control, with or without shift.
    const auto it = form.focus_path ? std::find(list.begin(), list.end(), *form.focus_path) : list.end();
    if (it != list.end()) {
      const size_t i = size_t(it - list.begin());
      // Both directions wrap: with 3 entries, Tab from 2 goes to 0 and shift-Tab from 0 goes to 2.
      next = shift ? (i == 0 ? list.size() - 1 : i - 1) : (i + 1) % list.size();
    }
    set_focus(form, list[next], out.events);
    ControlNode& node = control_at_path_mut(form, list[next]);
    // Arriving by Tab selects the whole text, so typing replaces it.
    node.anchor = 0;
    node.caret = prop_text(node, "text").size();
    out.redraw = true;
    return out;
  }
  // The chat selection is asked before the focus, so it takes the keys even when a control is
  // focused.
  if (form.chat_selection) return chat_transcript_key(form, action, shift);
  if (!form.focus_path) return out;
  ControlNode& node = control_at_path_mut(form, *form.focus_path);
  if (node.type_name == "ListView") return listview_key(node, catalog, action);
  if (node.type_name == "TreeView") return treeview_key(node, action);
  return text_key(form, catalog, action, shift);
}

}  // namespace vesk_ui
