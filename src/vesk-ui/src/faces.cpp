// The list of face families and form overlays. A new family adds its file and one line to each
// list below; nothing else needs to change.
#include <unordered_map>

#include "plant_faces.h"
#include "vesk-ui/faces.h"

namespace vesk_ui {

namespace {

using Family = std::span<const KindFace> (*)();

constexpr Family kFamilies[] = {
    &standard_faces,
    &choice_faces,
    &list_faces,
    &bar_faces,
    &tree_faces,
    &container_faces,
    &view_faces,
    &instrument_faces, &pipe_faces, &region_faces, &device_faces, &chart_faces, &video_faces, &chat_faces,
};

struct FaceTable {
  std::unordered_map<std::string_view, const KindFace*> by_type;
  const KindFace* fallback = nullptr;

  FaceTable() {
    for (Family family : kFamilies)
      for (const KindFace& face : family()) {
        if (face.type == "*") fallback = &face;
        else by_type.emplace(face.type, &face);
      }
  }
};

}  // namespace

const KindFace* find_face(std::string_view type) {
  static const FaceTable table;
  auto it = table.by_type.find(type);
  return it != table.by_type.end() ? it->second : table.fallback;
}

// The drawers over the controls, in order.
constexpr OverlayFn kOverlays[] = {
    &draw_menu_panels,
};

std::span<const OverlayFn> form_overlays() { return kOverlays; }

}  // namespace vesk_ui
