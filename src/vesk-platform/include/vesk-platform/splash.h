// The splash card shown while the Studio starts: its own thread, window and message loop.
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform-window/window.h"

namespace vesk_platform {

// "TolvaSplash_" + the process id: the name by which code of this process finds the splash.
std::string splash_class_name();

// The body of the splash thread: decodes `picture`, shows the card centred on the screen and
// runs until the window is closed, has cross-faded into the window named by an App message, or
// 15 s have passed. `ready` is fulfilled exactly once: when the card is shown, or as soon as a
// step fails (the splash then ends quietly).
void run_splash(std::promise<void> ready, std::vector<uint8_t> picture, std::string caption);

// Starts run_splash on a thread named "tolva-splash" and waits up to 120 ms for it to be ready.
// Skipped (none) when `TOLVA_NO_SPLASH` is set, when `TOLVA_SCRIPTED_INPUT` is "1", or when this
// process already shows a splash (or its thread cannot start). The caller closes it with
// close_splash_window and joins the thread.
std::optional<platform_window::WindowThread> start_splash(std::vector<uint8_t> picture,
                                                          std::string caption);

}  // namespace vesk_platform
