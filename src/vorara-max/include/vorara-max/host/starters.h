// The two ways of starting a script host: a "vorara-host" thread inside the runtime, or the
// `--vp-host` child process speaking JSON lines on its standard streams.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "vorara-max/host/host_link.h"

namespace vorara_max {

struct InProcessHostStart {
  HostCallback sink;                              // called on the host thread
  HostChannelReceiver inbound;                    // the runtime keeps the senders
  CancelFlag cancel;                              // set by the runtime to stop the host
  std::optional<std::string> working_directory;   // the scripts' current folder, or none
  std::function<void()> on_finished;              // after the session, on the host thread
};

// Starts the session on a new thread named "vorara-host"; the runtime joins it.
std::thread start_in_process_host(InProcessHostStart start);

// Reads lines from `fd` until its end or an error, and sends each one that is exactly one JSON
// value into the channel. Blank, invalid and too-deep lines are dropped silently; a line that
// is not UTF-8 is dropped with a note on standard error and in the log. Dropping `sender` on
// return disconnects the channel.
void host_line_pump(int fd, HostChannelSender sender);

// host_line_pump over standard input.
void stdin_line_pump(HostChannelSender sender);

// The `--vp-host` child: the pump on its own thread, the session on this one; returns the
// process exit code.
int run_vp_host();

}  // namespace vorara_max
