// Control faces: what each kind draws inside the common frame of draw_control. A family of
// faces lives in its own file and hands its table to the one list in faces.cpp; a kind without a
// face draws nothing of its own (its children and disabled veil are still drawn).
#pragma once

#include <span>
#include <string_view>

#include "vesk-ui/draw.h"

namespace vesk_ui {

// The common prologue's values: the rectangle, "font_size", the line height round(1.45 × font)
// and the top of a single centred line.
struct FaceBox {
  float x = 0, y = 0, w = 0, h = 0, right = 0, bottom = 0;
  float font = 0, line_height = 0, text_top = 0;
};

struct FaceCall {
  DrawContext& ctx;
  const ControlNode& node;
  FaceBox box;
  ArgbColor background;        // what lies behind the control
  ArgbColor child_background;  // what its children get; a face whose fill replaces it sets it
};

using FaceFn = void (*)(FaceCall& call);

struct KindFace {
  std::string_view type;  // exact type name; "*" is the face of kinds no family lists
  FaceFn draw = nullptr;
  // Drawn alone, before the common prologue and without the children and veil (Region, Pipe).
  bool bare = false;
};

// The face of a kind (or the "*" face); null when there is none.
const KindFace* find_face(std::string_view type);

// Families (one file each).
std::span<const KindFace> standard_faces();  // Label, Button, TextBox, Memo
std::span<const KindFace> choice_faces();     // CheckBox, RadioButton, Switch, ProgressBar, Slider
std::span<const KindFace> list_faces();       // ComboBox, ListBox, DataGrid, Image
std::span<const KindFace> bar_faces();        // ScrollBar, Splitter, Expander, the three bars
std::span<const KindFace> tree_faces();       // TreeView, ListView
// GroupBox, CustomControl, Popup, CalloutPanel, Browser and "*" (containers, component cards,
// unknown kinds)
std::span<const KindFace> container_faces();
std::span<const KindFace> view_faces();  // Scene3D, game views, robot arm, sound, AI views

// Drawn over the controls after the pop-ups, in list order (menus and the like).
using OverlayFn = void (*)(DrawContext& ctx);
std::span<const OverlayFn> form_overlays();
// The open menu's panels (an overlay).
void draw_menu_panels(DrawContext& ctx);

// The Region effects of a container's Region children registered to `image` (empty: to no
// image), drawn where the container's Image children are.
void draw_region_effects(DrawContext& ctx, const ControlPath& container, std::string_view image);

}  // namespace vesk_ui
