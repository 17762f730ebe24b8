// The process run log, "renderer.log", the crash filter and the process failure flag.
//
// One text file per process named after the executable, beside it or under the per-user data
// folder's "Tolva/logs"; each line is one open-append-close. Nothing is logged by `log_line`
// until `launcher_log_startup` has set the log state; that is the log's only switch.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform_crash {
struct CrashInfo;
}

namespace vesk_platform {

// Sets the log state once (file name from the running executable, start instant now), writes the
// "==== start, unix time …" header with the command line (`args[0]` is the program path; the
// values of secret options are written as "***") and installs `crash_filter`. Called first by
// the launcher; later calls do nothing. Never fails.
void launcher_log_startup(const std::vector<std::string>& args);

// Appends "+<ms since start>ms <text>" to the log. No-op before the log state is set.
void log_line(std::string_view text);

// Appends text + LF to `file_name` in the log folder: the executable's folder, else
// app_data_dir()/logs, chosen again for every call. Works at any time; never fails.
void append_log_file(std::string_view file_name, std::string_view text);

// The per-user data folder joined with "Tolva", created (with missing parents) on each call:
// `LOCALAPPDATA` when set, else `XDG_DATA_HOME`, else ~/.local/share. Empty when no per-user
// folder can be named (there is no shared fallback folder).
std::string app_data_dir();

// The unhandled-fault filter: logs "native crash: exception 0x<code> at <module>+0x<offset>".
// Async-signal-safe; the crash then takes its normal course.
void crash_filter(const platform_crash::CrashInfo& info);

// The fatal-error handler of the process: every internal error that cannot go on ends in
// `fatal`, and std::terminate comes here too. It logs "panic (UTC time): panicked at
// FILE:LINE:COL", with ":\n" and the text when there is one, shows the warning box
// "Tolva 运行时出错" when `show_box` was installed (and `TOLVA_SCRIPTED_INPUT` is not "1"), then
// hands over to the handler that was installed before.
void install_panic_hook(bool show_box);
[[noreturn]] void fatal(std::string_view file, int line, int column, std::string_view text);
// The log line of a panic without its millisecond prefix (tests).
std::string panic_log_text(std::string_view utc_time, std::string_view file, int line, int column,
                           std::string_view text);

// A process-wide flag, initially false, set by failing paths of a run; the launcher turns it
// into exit code 1.
std::atomic<bool>& process_failure_flag();

// Records a rendering failure: sets the failure flag, appends the message to "renderer.log",
// logs it, writes it to stderr and, unless `TOLVA_SCRIPTED_INPUT` is present with any value,
// shows a warning box "Tolva 渲染失败（未启用 CPU 回退）" and waits until it is closed.
void render_failure_report(std::string_view message);

// Presentation statistics of one window, owned by the desktop body.
struct FrameStats {
  uint64_t count = 0;
  uint64_t total_latency_us = 0;
  uint64_t total_work_us = 0;
  uint64_t max_latency_us = 0;
};

// Adds one presented frame that began at `start` and took `work`; logs the first one.
void record_frame_presented(FrameStats& stats, std::chrono::steady_clock::time_point start,
                            std::chrono::nanoseconds work);

}  // namespace vesk_platform
