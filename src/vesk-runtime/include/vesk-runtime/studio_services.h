// Project runs hosted by a Studio that owns the event loop of this process: the services object
// whose bodies share one font system, opening a project as a hosted body, and the adapter
// through which the Studio's loop drives that body until the Studio releases it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "vesk-pal/result.h"
#include "vesk-runtime/body_events.h"

namespace platform_window {
class EventLoop;
struct WindowEvent;
}  // namespace platform_window

namespace vesk_runtime {

struct BodyText;
struct DesktopBody;

// The font system handed from one hosted body to the next. Single-threaded: the Studio's loop.
struct RuntimeServices {
  RuntimeServices();
  ~RuntimeServices();
  std::unique_ptr<BodyText> font_system;  // none until a first body has ended
};

struct StudioOpenRequest {
  std::optional<std::filesystem::path> overlay_path;
  std::optional<std::filesystem::path> data_folder;
  std::optional<std::filesystem::path> interpreter_path;
  std::optional<std::string> service_endpoint;
  Json breakpoints;  // null when none
  bool live = false;
  bool host_in_child = false;
};

// Hands a posted item to the Studio's loop (any thread); false when the loop has closed.
using StudioEventPoster = std::function<bool(std::unique_ptr<platform_window::UserEvent>)>;
// Takes one message from the runtime for the Studio (the loop's thread).
using StudioMessageCallback = std::function<void(const Json&)>;

// What a handler of the Studio's loop is given: the loop, and the instant the loop should wake
// at the latest, which an idle step may bring forward.
struct StudioLoopTarget {
  platform_window::EventLoop* loop = nullptr;
  std::optional<std::chrono::steady_clock::time_point> wake;
  void wake_by(std::chrono::steady_clock::time_point at) {
    if (!wake || at < *wake) wake = at;
  }
};

class StudioBodyAdapter {
 public:
  StudioBodyAdapter(std::unique_ptr<DesktopBody> body, std::shared_ptr<RuntimeServices> services);
  ~StudioBodyAdapter();  // shuts the run down and hands its font system back
  StudioBodyAdapter(const StudioBodyAdapter&) = delete;
  StudioBodyAdapter& operator=(const StudioBodyAdapter&) = delete;

  bool post_control_message(Json message);
  void handle_user_event(StudioLoopTarget& target, std::unique_ptr<platform_window::UserEvent> item);
  bool owns_window(uint32_t window_id) const;
  void handle_window_event(StudioLoopTarget& target, uint32_t window_id,
                           const platform_window::WindowEvent& event);
  void handle_idle(StudioLoopTarget& target);
  bool exit_requested() const;

  // Ends the run now (what release does); later calls act as with no body.
  void release_body();

 private:
  std::unique_ptr<DesktopBody> body_;
  std::shared_ptr<RuntimeServices> services_;
  std::thread ticker_;
};

// Opens the project at `project_path` as a hosted, started body whose events travel through
// `poster` and whose messages for the Studio reach `callback`. The error is the opener's or the
// build's message.
vesk_pal::Result<std::unique_ptr<StudioBodyAdapter>> open_body(const std::shared_ptr<RuntimeServices>& services,
                                                                const std::string& project_path,
                                                                const StudioOpenRequest& request,
                                                                StudioEventPoster poster,
                                                                StudioMessageCallback callback);

}  // namespace vesk_runtime
