// Small native services: Python interpreter candidates, the warning box, the parent console,
// the local UTC offset, data protection for the current user and the splash window's handle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace platform_window {
class Mailbox;
}

namespace vesk_platform {

struct PythonCandidate {
  std::string path;
  std::string label;  // may be empty
};

// Appends {path, label} unless the path is no existing file, is a store stub, or is already in the
// list (compared lower-cased; the earlier entry and its label stay). An empty label is taken from
// a containing folder named like Python311 ("3.11"), else left empty.
void add_python_candidate(std::vector<PythonCandidate>& list, const std::string& path,
                          const std::string& label);

// True when a lower-cased path lies below a "windowsapps" folder (either separator).
bool is_store_python_stub(std::string_view lower_path);

// The interpreters to try, in order: `TOLVA_PYTHON`, the `--python` value, the project's
// `pythonPath`, then "python3" in each folder of `PATH`. Unusable entries are skipped.
std::vector<PythonCandidate> python_candidates(const std::optional<std::string>& python_option,
                                               const std::string& project_python_path);

// A modal warning box with one OK button; returns when it is closed. Shows nothing when
// `TOLVA_SCRIPTED_INPUT` is "1"; without a display the texts go to stderr.
void message_box_warning(std::string_view caption, std::string_view text);
// Whether message_box_warning would show a box on a display (not scripted, a display there),
// rather than show nothing or write its texts to stderr.
bool message_box_shows();

// Joins the parent's console. A process here already has its parent's terminal: nothing to do.
void attach_parent_console();

// The local time zone's current offset from UTC in seconds, positive east of Greenwich.
double local_utc_offset_seconds();

// Encrypts (protect true) or decrypts the bytes for the current user, under a random key kept in
// app_data_dir()/user.key. Errors come back as text; nothing is logged.
vesk_pal::Result<std::vector<uint8_t>> protect_secret(std::span<const uint8_t> bytes, bool protect);

// This process's splash window ("TolvaSplash_" + pid), when one is shown.
std::shared_ptr<platform_window::Mailbox> find_splash_window();

// Asks the splash window to close, without waiting; nothing when there is none.
void close_splash_window();

}  // namespace vesk_platform
