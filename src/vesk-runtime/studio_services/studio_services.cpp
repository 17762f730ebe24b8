// A hosted body lives inside the Studio's event loop: its sink posts through the Studio's
// poster, its messages go to the Studio's callback, and each loop step of the Studio reaches it
// through the adapter. Passing no loop to the body's handlers keeps a quitting run from ending
// the Studio's loop.
#include "vesk-runtime/studio_services.h"

#include <utility>

#include "../desktop_body/body_text.h"
#include "platform-window/event_loop.h"
#include "vesk-platform/log.h"
#include "vesk-project/project.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/script_host.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

RuntimeServices::RuntimeServices() = default;
RuntimeServices::~RuntimeServices() = default;

// The ticker thread starts only when there is a body, and it gets its own clone of the proxy plus
// the body's stop signal, workers_stop. From then on the thread has to be joined before the
// adapter goes away, which release_body does.
StudioBodyAdapter::StudioBodyAdapter(std::unique_ptr<DesktopBody> body, std::shared_ptr<RuntimeServices> services)
    : body_(std::move(body)), services_(std::move(services)) {
  if (body_) ticker_ = frame_ticker_thread(body_->proxy.clone(), body_->ticker_period, body_->workers_stop);
}

StudioBodyAdapter::~StudioBodyAdapter() { release_body(); }

// Safe to repeat: the destructor calls it as well, and a second call returns at once because body_
// is already empty.
void StudioBodyAdapter::release_body() {
  if (!body_) return;
  // The order matters. The run is shut down first, then the workers, and the ticker is joined only
  // after body_stop_workers because it was started with that body's workers_stop. The body is
  // destroyed last, once no ticker thread remains.
  shutdown_run(*body_);
  body_stop_workers(*body_);
  if (ticker_.joinable()) ticker_.join();
  // The next body opened through these services starts with this one's fonts and caches.
  if (services_ && body_->text) services_->font_system = std::move(body_->text);
  body_.reset();
}

bool StudioBodyAdapter::post_control_message(Json message) {
  if (!body_) return false;
  // The result of the send is inverted, so a falsy return from body_event_proxy_send becomes true
  // for the caller. Without a body the message is dropped and the answer is false.
  return !body_event_proxy_send(body_->proxy, body_event::ControlMessage{std::move(message), 0, nullptr});
}

void StudioBodyAdapter::handle_user_event(StudioLoopTarget&, std::unique_ptr<platform_window::UserEvent> item) {
  std::unique_ptr<BodyEvent> event = body_event_unbox(std::move(item));
  // Events can still be queued when the body is released or has asked to exit; they are unboxed
  // and discarded here.
  if (!event || !body_ || body_->exit_requested) return;
  body_user_event(*body_, nullptr, std::move(*event));
}

bool StudioBodyAdapter::owns_window(uint32_t window_id) const {
  return body_ && body_->window_forms.count(window_id) != 0;
}

void StudioBodyAdapter::handle_window_event(StudioLoopTarget&, uint32_t,
                                            const platform_window::WindowEvent& event) {
  if (!body_ || body_->exit_requested) return;
  body_window_event(*body_, nullptr, event);
}

void StudioBodyAdapter::handle_idle(StudioLoopTarget& target) {
  if (!body_) return;
  DesktopBody& body = *body_;
  // The size is read again and exit_requested tested on each pass, because drawing a form may
  // change either one.
  for (size_t i = 0; i < body.forms.size() && !body.exit_requested; ++i) {
    auto& slot = body.forms[i].window_slot;
    if (!slot || !slot->redraw_requested) continue;
    // Cleared before drawing, so a redraw requested while the frame is being drawn survives until
    // the next idle step.
    slot->redraw_requested = false;
    body_draw_form_frame(body, nullptr, i);
  }
  if (body.exit_requested) return;
  // The Studio's loop is asked to wake only when the body names a time; otherwise this body adds
  // no wake-up of its own.
  if (auto at = body_about_to_wait(body, BodyClock::now(), vesk_ui::ui_clock_ms())) target.wake_by(*at);
}

// An adapter whose body has been released counts as exited.
bool StudioBodyAdapter::exit_requested() const { return !body_ || body_->exit_requested; }

// Loads the project, builds the body, hands it the kept fonts and starts it, in that order. A
// failure to load or build returns before services is touched, so the kept font system stays
// available for the next attempt. services must not be null.
vesk_pal::Result<std::unique_ptr<StudioBodyAdapter>> open_body(const std::shared_ptr<RuntimeServices>& services,
                                                                const std::string& project_path,
                                                                const StudioOpenRequest& request,
                                                                StudioEventPoster poster,
                                                                StudioMessageCallback callback) {
  std::optional<vesk_project::ProjectOverlay> overlay;
  if (request.overlay_path) overlay = vesk_project::make_project_overlay(project_path, *request.overlay_path);
  BodyOptions options;
  // The local overlay is still needed by load_project below, so it is not moved from here. Setting
  // file_source also means that body_web_context gives this run's browsers no web folder.
  options.file_source = overlay;
  options.data_folder = request.data_folder;
  if (request.interpreter_path) options.interpreter_path = request.interpreter_path->string();
  options.service_endpoint = request.service_endpoint;
  options.breakpoints = request.breakpoints;
  options.live = request.live;
  options.host_in_child = request.host_in_child;

  const auto started = std::chrono::steady_clock::now();
  vesk_platform::log_line("runtime session start: " + project_path);
  auto project = vesk_project::load_project(project_path, overlay ? &*overlay : nullptr);
  if (!project) return vesk_pal::fail(project.error());

  auto sink = std::make_shared<platform_window::UserEventQueue>(
      [poster = std::move(poster)](std::unique_ptr<platform_window::UserEvent> item) {
        return poster(std::move(item));
      });
  auto built = build_desktop_body(*project, nullptr, true, std::move(options), std::move(sink),
                                  std::move(callback));
  if (!built) return vesk_pal::fail(built.error().message);
  std::unique_ptr<DesktopBody> body = std::move(*built);
  // The font system is moved out of services, not shared, and release_body puts it back. It is
  // installed before start_body, so the body already has it when it starts.
  if (services->font_system) body->text = std::move(services->font_system);
  // The logged time covers loading and building, but not start_body.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  vesk_platform::log_line("runtime build_app done (" + std::to_string(ms.count()) + " ms)");
  start_body(*body);
  return std::make_unique<StudioBodyAdapter>(std::move(body), services);
}

}  // namespace vesk_runtime
