// Named keys: Tab moves focus among the text controls, Escape closes what is open, and the
// editing and navigation keys act on the focused list, tree or text control.
#include <algorithm>

#include "internal.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using namespace input_detail;

namespace {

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

InputOutcome listview_key(ControlNode& node, const Catalog& catalog, KeyAction action) {
  InputOutcome out;
  const int64_t n = int64_t(prop_items(node).size());
  const int64_t sel = trunc_saturate(prop_number(node, catalog, "selected_index"));
  if (action == KeyAction::Up || action == KeyAction::Down) {
    if (n <= 0) return out;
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
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].path == selected) {
      cur = i;
      break;
    }
  if (action == KeyAction::Left || action == KeyAction::Right || action == KeyAction::Enter) {
    if (!cur || !rows[*cur].has_children) return out;
    const auto expanded_paths = treeview_expanded_paths(node.props);
    const bool expanded = std::find(expanded_paths.begin(), expanded_paths.end(), rows[*cur].path) != expanded_paths.end();
    if ((action == KeyAction::Right && expanded) || (action == KeyAction::Left && !expanded)) return out;
    return outcome_with_event(out, node.name, tree_toggle_expanded(node, rows[*cur].path));
  }
  if (action == KeyAction::Up || action == KeyAction::Down) {
    if (rows.empty()) return out;
    const size_t next = !cur ? 0 : action == KeyAction::Up ? (*cur > 0 ? *cur - 1 : 0) : std::min(*cur + 1, rows.size() - 1);
    if (treeview_set_selected_path(node, rows[next].path)) outcome_with_event(out, node.name, "on_change");
  }
  return out;
}

InputOutcome text_key(FormState& form, const Catalog& catalog, KeyAction action, bool shift) {
  InputOutcome out;
  ControlNode* c = focused_text_control(form);
  if (!c || c->preedit) return out;
  ControlNode& node = *c;
  const bool memo = node.type_name == "Memo";
  const std::string text = prop_text(node, "text");
  const bool read_only = prop_bool(node, catalog, "read_only");
  node.caret = std::min<uint64_t>(node.caret, text.size());
  node.anchor = std::min<uint64_t>(node.anchor, text.size());
  switch (action) {
    case KeyAction::Backspace:
    case KeyAction::Delete:
      if (read_only) return out;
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
      out.events.emplace_back(node.name, "on_submit");
      return out;
    case KeyAction::SelectAll:
      node.anchor = 0;
      node.caret = text.size();
      out.redraw = true;
      return out;
    default:
      return out;
  }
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

InputOutcome on_key_action(FormState& form, const Catalog& catalog, KeyAction action, bool shift) {
  caret_blink_reset(form);
  InputOutcome out;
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
    const auto it = form.focus_path ? std::find(list.begin(), list.end(), *form.focus_path) : list.end();
    if (it != list.end()) {
      const size_t i = size_t(it - list.begin());
      next = shift ? (i == 0 ? list.size() - 1 : i - 1) : (i + 1) % list.size();
    }
    set_focus(form, list[next], out.events);
    ControlNode& node = control_at_path_mut(form, list[next]);
    node.anchor = 0;
    node.caret = prop_text(node, "text").size();
    out.redraw = true;
    return out;
  }
  if (form.chat_selection) {
    // The transcript's lines are laid out by the chat drawing, which does not record them yet:
    // only select-all and collapsing keys have a meaning without them.
    return out;
  }
  if (!form.focus_path) return out;
  ControlNode& node = control_at_path_mut(form, *form.focus_path);
  if (node.type_name == "ListView") return listview_key(node, catalog, action);
  if (node.type_name == "TreeView") return treeview_key(node, action);
  return text_key(form, catalog, action, shift);
}

}  // namespace vesk_ui
