// tolva-window: a form in a window, driven by the desktop body as a run drives it.
//   tolva-window FORM.fm [--project DIR] [--screenshot OUT.png] [--quit-after-ms N] [--stats]
//                [--set NAME.PROP=JSON]...
// Every message for the scripts is printed on stdout as one compact JSON line; the body's
// "stdout" and "stderr" output goes to the console. Exit 0, 1 when the run failed, 2 for bad
// arguments or a form that cannot be read or is refused.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-platform/log.h"
#include "vesk-project/project.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/form_window.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk2d/codec.h"

namespace {

constexpr const char* kUsage =
    "usage: tolva-window FORM.fm [--project DIR] [--screenshot OUT.png] [--quit-after-ms N] [--stats]\n"
    "                    [--set NAME.PROP=JSON]...\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

struct Write {
  std::string object, property;
  vesk_runtime::Json value;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2) return usage();
  const std::string form_file = args[1];
  std::optional<std::string> screenshot, project_dir;
  std::optional<uint64_t> quit_after_ms;
  bool stats = false;
  std::vector<Write> writes;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--screenshot" && i + 1 < args.size()) {
      screenshot = args[++i];
    } else if (a == "--project" && i + 1 < args.size()) {
      project_dir = args[++i];
    } else if (a == "--quit-after-ms" && i + 1 < args.size()) {
      uint64_t n = 0;
      const std::string& s = args[++i];
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return usage();
      quit_after_ms = n;
    } else if (a == "--stats") {
      stats = true;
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
  auto body = vesk_runtime::body_create(loop->queue(), project_dir.value_or(path.parent_path().string()));
  body->settings = settings;
  body->script_sink = [](const vesk_runtime::Json& message) {
    std::cout << message.dump() << std::endl;
  };
  body->output_sink = [](std::string_view stream, std::string_view out) {
    (stream == "stdout" ? std::cout : std::cerr) << out << std::flush;
  };
  auto state = std::make_shared<vesk_ui::FormState>(std::move(*loaded));
  state->base_dir = path.parent_path().empty() ? std::string(".") : path.parent_path().string();
  for (Write& w : writes) vesk_ui::set_control_property(*state, catalog, w.object, w.property, std::move(w.value));
  body->forms.push_back(vesk_runtime::OpenForm{state, std::nullopt, false});

  std::thread quitter;
  auto quitter_stop = std::make_shared<std::atomic<bool>>(false);
  body->frame_presented = [&](vesk_runtime::DesktopBody& b, size_t) {
    if (!quit_after_ms || quitter.joinable()) return;
    // Quit N ms after the first presented frame, posted like any other thread's request.
    quitter = std::thread([proxy = b.proxy.clone(), ms = *quit_after_ms, stop = quitter_stop] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (!stop->load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
      (void)vesk_runtime::body_event_proxy_send(proxy, vesk_runtime::body_event::Quit{});
    });
  };

  vesk_runtime::body_open_form_window(*body, loop.get(), 0, false);
  if (!body->exit_requested) vesk_runtime::body_run(*body, *loop);
  quitter_stop->store(true);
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
  return rc;
}
