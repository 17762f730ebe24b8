// The fatal-error handler: one way out of every "cannot happen" path, logged and shown once.
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>

#include "vesk-platform/log.h"
#include "vesk-platform/native.h"

namespace vesk_platform {

namespace {

struct PanicHook {
  std::terminate_handler previous = nullptr;
  bool show_box = false;
  bool installed = false;
};

PanicHook& hook() {
  static PanicHook h;
  return h;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

[[noreturn]] void hand_over() {
  std::terminate_handler previous = hook().previous;
  if (previous) previous();
  std::abort();
}

// std::terminate: the exception in flight, when there is one, is the text.
void on_terminate() {
  std::string text;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      text = ex.what();
    } catch (...) {
      text = "unknown exception";
    }
  }
  fatal("<terminate>", 0, 0, text);
}

}  // namespace

std::string panic_log_text(std::string_view utc_time, std::string_view file, int line, int column,
                           std::string_view text) {
  std::string message = "panicked at " + std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column);
  if (!text.empty()) message += ":\n" + std::string(text);
  return "panic (" + std::string(utc_time) + "): " + message;
}

void install_panic_hook(bool show_box) {
  PanicHook& h = hook();
  if (h.installed) return;
  h.installed = true;
  h.show_box = show_box;
  h.previous = std::set_terminate(on_terminate);
}

void fatal(std::string_view file, int line, int column, std::string_view text) {
  // A failure inside the handler itself must not come back here.
  static std::once_flag once;
  bool first = false;
  std::call_once(once, [&] { first = true; });
  if (first) {
    const std::string logged = panic_log_text(utc_now(), file, line, column, text);
    log_line(logged);
    if (hook().show_box) message_box_warning("Tolva 运行时出错", logged.substr(logged.find("panicked at")));
  }
  hand_over();
}

}  // namespace vesk_platform
