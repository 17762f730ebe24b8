// The family of the view faces: kinds whose pictures come from the game, robot, 3D and AI
// services (or the fallback each draws without them).
#include "view_draw.h"

namespace vesk_ui {

namespace {

constexpr KindFace kViewFaces[] = {
    {"Scene3D", &draw_scene3d_face},     {"GameView2D", &draw_game_view_2d},
    {"Character2D", &draw_character_2d}, {"RigidBody2D", &draw_rigid_body_2d},
    {"GameView3D", &draw_game_view_3d},  {"SoundPlayer", &draw_sound_player},
    {"RobotArm3D", &draw_robot_arm},     {"AIModel", &draw_ai_model_card},
    {"AIObserver", &draw_ai_observer},
};

}  // namespace

std::span<const KindFace> view_faces() {
  return kViewFaces;
}

}  // namespace vesk_ui
