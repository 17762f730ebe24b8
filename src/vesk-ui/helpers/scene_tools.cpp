// How the assistant's scene tools match requested paths against the items of the forms'
// Scene3D dumps: exact, case-sensitive texts; an item without a text "path" matches nothing.
#include "vesk-ui/helpers.h"

namespace vesk_ui {

namespace {

// The pointer refers to the string inside the item's own JSON, so it is valid only while that item
// lives unchanged.
const std::string* item_path(const SceneToolItem& item) {
  if (!item.item.is_object()) return nullptr;
  auto it = item.item.find("path");
  return it != item.item.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

// Keeps item order and repeats: two items with the same path give two entries.
std::vector<std::string> scene_item_paths(std::span<const SceneToolItem> items) {
  std::vector<std::string> out;
  for (const SceneToolItem& i : items)
    if (const std::string* p = item_path(i)) out.push_back(*p);
  return out;
}

// Results follow the order of the request, and a missing path requested twice is listed twice.
// With no items, the whole request comes back.
std::vector<std::string> paths_without_item(std::span<const std::string> requested,
                                            std::span<const SceneToolItem> items) {
  std::vector<std::string> out;
  for (const std::string& want : requested) {
    bool carried = false;
    for (const SceneToolItem& i : items) {
      const std::string* p = item_path(i);
      if (p && *p == want) {
        carried = true;
        break;
      }
    }
    if (!carried) out.push_back(want);
  }
  return out;
}

std::vector<std::string> paths_on_control(std::span<const std::string> requested, std::span<const SceneToolItem> items,
                                          std::string_view control) {
  std::vector<std::string> out;
  for (const std::string& want : requested)
    for (const SceneToolItem& i : items) {
      const std::string* p = item_path(i);
      // Control and path must match on the same item; the path under another control does not
      // count.
      if (i.control == control && p && *p == want) {
        out.push_back(want);
        // Leaves only the item loop, so a requested path carried by two items of the control is
        // added once.
        break;
      }
    }
  return out;
}

}  // namespace vesk_ui
