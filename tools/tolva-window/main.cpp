// tolva-window: a form in a window, driven by the desktop body as a run drives it.
//   tolva-window FORM.fm [--project DIR] [--screenshot OUT.png] [--quit-after-ms N] [--stats]
//                [--set NAME.PROP=JSON]... [--dialog SPEC.json] [--ack-timers] [--dump-state]
//                [--log-frames] [--data-dir DIR] [--preview]
// Every message for the scripts is printed on stdout as one compact JSON line; the body's
// "stdout" and "stderr" output goes to the console, and "first frame presented" to stderr once
// the first frame is shown. --dialog opens the dialog of a JSON description as a modal over the
// form; --ack-timers answers every "on_timer" as the script host does; --dump-state prints the
// main form's state as the last stdout line; --log-frames prints "frame presented WxH" on stdout
// after each presented frame. --data-dir names the run's data folder (Database files; default a
// fresh folder under $TMPDIR, removed at the end); --preview runs as an ordinary preview (devices are preview stubs,
// database paths stay inside the data folder). Exit 0, 1 when the run failed or a dialog
// description is refused, 2 for bad arguments or a form that cannot be read or is refused.
#include <stdlib.h>

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-platform/log.h"
#include "vesk-project/project.h"
#include "dump_state.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/form_window.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk2d/codec.h"

namespace {

constexpr const char* kUsage =
    "usage: tolva-window FORM.fm [--project DIR] [--screenshot OUT.png] [--quit-after-ms N] [--stats]\n"
    "                    [--set NAME.PROP=JSON]... [--dialog SPEC.json] [--ack-timers] [--dump-state]\n"
    "                    [--log-frames] [--data-dir DIR] [--preview]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

struct ScratchFolder {
  std::optional<std::filesystem::path> path;
  ~ScratchFolder() {
    std::error_code ec;
    if (path) std::filesystem::remove_all(*path, ec);
  }
};

struct Write {
  std::string object, property;
  vesk_runtime::Json value;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2) return usage();
  const std::string form_file = args[1];
  std::optional<std::string> screenshot, project_dir, data_dir;
  bool preview = false;
  std::optional<uint64_t> quit_after_ms;
  bool stats = false, ack_timers = false, dump = false, log_frames = false;
  std::optional<std::string> dialog_file;
  std::vector<Write> writes;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--screenshot" && i + 1 < args.size()) {
      screenshot = args[++i];
    } else if (a == "--project" && i + 1 < args.size()) {
      project_dir = args[++i];
    } else if (a == "--data-dir" && i + 1 < args.size()) {
      data_dir = args[++i];
    } else if (a == "--preview") {
      preview = true;
    } else if (a == "--quit-after-ms" && i + 1 < args.size()) {
      uint64_t n = 0;
      const std::string& s = args[++i];
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return usage();
      quit_after_ms = n;
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--ack-timers") {
      ack_timers = true;
    } else if (a == "--log-frames") {
      log_frames = true;
    } else if (a == "--dump-state") {
      dump = true;
    } else if (a == "--dialog" && i + 1 < args.size()) {
      dialog_file = args[++i];
    } else if (a == "--set" && i + 1 < args.size()) {
      const std::string& s = args[++i];
      const size_t dot = s.find('.'), eq = s.find('=');
      if (dot == std::string::npos || eq == std::string::npos || eq < dot) return usage();
      auto value = vesk_runtime::Json::parse(s.begin() + static_cast<std::ptrdiff_t>(eq) + 1, s.end(), nullptr, false);
      if (value.is_discarded()) {
        std::cerr << "tolva-window: --set: not valid JSON: " << s.substr(eq + 1) << "\n";
        return 2;
      }
      writes.push_back({s.substr(0, dot), s.substr(dot + 1, eq - dot - 1), std::move(value)});
    } else {
      return usage();
    }
  }
  vesk_platform::launcher_log_startup(args);

  std::ifstream in(form_file, std::ios::binary);
  if (!in) {
    std::cerr << form_file << ": cannot be read\n";
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto document = vesk_fm::fm_parse_document(text);
  if (!document) {
    std::cerr << form_file << ": " << document.error() << "\n";
    return 2;
  }
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  const std::filesystem::path path(form_file);
  auto loaded = vesk_ui::load_form_layers(catalog, path.stem().string(), *document);
  if (!loaded) {
    std::cerr << loaded.error() << "\n";
    return 2;
  }
  std::shared_ptr<const vesk_project::ProjectSettings> settings;
  if (project_dir) {
    auto project = vesk_project::load_project(*project_dir);
    if (!project) {
      std::cerr << *project_dir << ": " << project.error() << "\n";
      return 2;
    }
    settings = std::make_shared<vesk_project::ProjectSettings>(project->settings);
  }

  auto opened = platform_window::EventLoop::open();
  if (!opened) {
    std::cerr << opened.error() << "\n";
    return 1;
  }
  std::unique_ptr<platform_window::EventLoop> loop = std::move(*opened);
  // A data folder made here is removed on every way out, after the body (and its stores) went.
  ScratchFolder scratch;
  if (!data_dir) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolva-window-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::cerr << "tolva-window: no data folder could be made under " << (tmp && *tmp ? tmp : "/tmp") << "\n";
      return 1;
    }
    data_dir = pattern;
    scratch.path = pattern;
  }
  auto body = vesk_runtime::body_create(loop->queue(), project_dir.value_or(path.parent_path().string()));
  body->settings = settings;
  body->external_services = !preview;
  body->data_dir = *data_dir;
  vesk_runtime::DesktopBody* body_ptr = body.get();
  body->script_sink = [ack_timers, body_ptr](const vesk_runtime::Json& message) {
    std::cout << message.dump() << std::endl;
    if (!ack_timers || message.value("event", "") != "on_timer") return;
    // The script host's acknowledgement, posted back as a host message.
    vesk_runtime::Json ack = {{"kind", "timer_ack"},
                              {"form", message["form"]},
                              {"object", message["object"]},
                              {"generation", message["timer_generation"]}};
    (void)vesk_runtime::body_event_proxy_send(body_ptr->proxy, vesk_runtime::body_event::FromHost{std::move(ack)});
  };
  body->host_dispatch = [](vesk_runtime::DesktopBody& b, platform_window::EventLoop*, const vesk_runtime::Json& message) {
    if (message.value("kind", "") == "timer_ack") vesk_runtime::body_timer_ack(b, message);
  };
  body->output_sink = [](std::string_view stream, std::string_view out) {
    (stream == "stdout" ? std::cout : std::cerr) << out << std::flush;
  };
  auto state = std::make_shared<vesk_ui::FormState>(std::move(*loaded));
  state->base_dir = path.parent_path().empty() ? std::string(".") : path.parent_path().string();
  for (Write& w : writes) vesk_ui::set_control_property(*state, catalog, w.object, w.property, std::move(w.value));
  body->forms.push_back(vesk_runtime::OpenForm{state, std::nullopt, false});

  // The quit timer sleeps on a condition variable until its time or the end of the run, so an
  // idle window's CPU figures count no polling of ours.
  struct QuitterStop {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
  };
  std::thread quitter;
  auto quitter_stop = std::make_shared<QuitterStop>();
  bool first_frame = true;
  body->frame_presented = [&](vesk_runtime::DesktopBody& b, size_t index) {
    // On stdout, so that a frame line after an event line shows the frame after that event.
    if (log_frames)
      if (auto frame = vesk_runtime::form_window_last_frame(b, index))
        std::cout << "frame presented " << frame->width << "x" << frame->height << std::endl;
    if (first_frame) {
      first_frame = false;
      std::cerr << "first frame presented" << std::endl;
    }
    if (!quit_after_ms || quitter.joinable()) return;
    // Quit N ms after the first presented frame, posted like any other thread's request.
    quitter = std::thread([proxy = b.proxy.clone(), ms = *quit_after_ms, stop = quitter_stop] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      {
        std::unique_lock lock(stop->mutex);
        stop->wake.wait_until(lock, end, [&] { return stop->stopped; });
      }
      (void)vesk_runtime::body_event_proxy_send(proxy, vesk_runtime::body_event::Quit{});
    });
  };

  vesk_runtime::body_open_form_window(*body, loop.get(), 0, false);
  if (dialog_file && !body->exit_requested) {
    std::ifstream spec_in(*dialog_file, std::ios::binary);
    auto spec = vesk_runtime::Json::parse(spec_in, nullptr, false);
    if (!spec_in && !spec.is_discarded()) spec = vesk_runtime::Json::value_t::discarded;
    if (spec.is_discarded()) {
      std::cerr << *dialog_file << ": cannot be read as JSON\n";
      return 1;
    }
    auto dialog = vesk_runtime::body_create_dialog(*body, spec);
    if (!dialog) {
      std::cerr << dialog.error() << "\n";
      return 1;
    }
    vesk_runtime::body_open_form_window(*body, loop.get(), *dialog, true);
    vesk_runtime::body_push_modal(*body, *dialog);
  }
  if (!body->exit_requested) vesk_runtime::body_run(*body, *loop);
  {
    std::lock_guard lock(quitter_stop->mutex);
    quitter_stop->stopped = true;
  }
  quitter_stop->wake.notify_all();
  if (quitter.joinable()) quitter.join();

  int rc = vesk_platform::process_failure_flag().load() || body->render_failed ? 1 : 0;
  if (screenshot) {
    std::optional<vesk_runtime::PresentedFrame> frame;
    for (size_t i = body->forms.size(); i-- > 0 && !frame;) frame = vesk_runtime::form_window_last_frame(*body, i);
    if (!frame) {
      std::cerr << "tolva-window: no frame was presented\n";
      rc = 1;
    } else {
      auto png = vesk2d::encode_png_premultiplied({frame->pixels, size_t{frame->width} * frame->height * 4},
                                                  frame->width, frame->height, size_t{frame->width} * 4);
      std::ofstream out(*screenshot, std::ios::binary);
      if (!png || !out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()))) {
        std::cerr << "tolva-window: " << *screenshot << ": cannot be written\n";
        rc = 1;
      }
    }
  }
  if (stats) {
    uint64_t frames = 0;
    if (body->main_form && body->forms[*body->main_form].window_slot &&
        body->forms[*body->main_form].window_slot->surface)
      frames = body->forms[*body->main_form].window_slot->surface->stats.count;
    std::cerr << "frames=" << frames << "\n";
  }
  if (dump && body->main_form && body->forms[*body->main_form].state)
    std::cout << tolva_render::dump_state(*body->forms[*body->main_form].state, catalog, std::nullopt).dump()
              << std::endl;
  return rc;
}
