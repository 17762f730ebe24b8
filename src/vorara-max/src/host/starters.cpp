// The in-process "vorara-host" thread and the `--vp-host` child process.
#include "vorara-max/host/starters.h"

#include <pthread.h>

#include <new>

#include "platform-stdio/line_writer.h"
#include "vorara-max/host/session.h"

namespace vorara_max {

std::thread start_in_process_host(InProcessHostStart start) {
  return std::thread([start = std::move(start)]() mutable {
    pthread_setname_np(pthread_self(), "vorara-host");
    auto link = std::make_shared<HostLink>(HostSink(std::move(start.sink)), std::move(start.inbound),
                                           start.cancel);
    // The thread lives in the runtime's process: memory running out in the session's own work
    // ends the session, never the runtime.
    try {
      (void)host_session_run(link, start.cancel, start.working_directory);
    } catch (const std::bad_alloc&) {
    }
    link.reset();
    if (start.on_finished) start.on_finished();
  });
}

int run_vp_host() {
  // A runtime that closed our output must not end us before "exit" is attempted.
  platform_stdio::ignore_broken_pipe_signal();
  auto [sender, receiver] = make_channel<Json>();
  // Not joined: the process ends when the session returns, whatever the reader is doing.
  std::thread(stdin_line_pump, std::move(sender)).detach();
  auto link = std::make_shared<HostLink>(HostSink(HostWriterSink{1}), std::move(receiver));
  return host_session_run(link, nullptr, std::nullopt);
}

}  // namespace vorara_max
