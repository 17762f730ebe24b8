// The host calls and messages that reach past the forms: equipment descriptions, comm component
// methods, the scripts' AI tool declarations, video frames and overlays, and the Scene3D
// picture. Private to the desktop body.
#pragma once

#include <string>

#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// "describe": the equipment object's description, at once.
Json host_call_describe(DesktopBody& body, const Json& request);
// "ai_tools": validates and stores the form's script tools; {"registered":…,"errors":…}.
Json host_call_ai_tools(DesktopBody& body, const Json& request);
// A method of a comm or VoraRa control: configures the component when the method needs it,
// then starts the call on the pool. Null when the job was started.
Json host_call_device_method(DesktopBody& body, size_t form, const std::string& object, const std::string& type,
                             const std::string& method, const Json& args, const Json& request);
// "screenshot" of a Scene3D control.
Json host_call_scene3d_screenshot(DesktopBody& body, size_t form, const std::string& object, const Json& args,
                                  const Json& request);

// The "video" and "video_overlay" messages; nothing is sent back.
void host_video_frame(DesktopBody& body, const Json& message);
void host_video_overlay(DesktopBody& body, const Json& message);

}  // namespace vesk_runtime
