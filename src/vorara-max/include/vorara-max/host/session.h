// The script host session: "ready", the project message, the event loop and the final "exit".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "vorara-max/host/host_link.h"

namespace vorara_max {

// The record every operation of one script-host session shares, built from the project message.
struct HostSession {
  HostLinkHandle link;
  Json project;  // the project message, whole, for later lookups
};

using HostSessionHandle = std::shared_ptr<HostSession>;

// The link closed before a project arrived.
struct NoProject {};

using ProjectLoad = std::variant<NoProject, std::string, HostSessionHandle>;

// Sends "ready", then takes events until the project: debugger placeholders are skipped, any
// other first event is the error "宿主收到的第一条不是工程信息：" + its JSON (200 characters).
ProjectLoad read_project_message(const HostLinkHandle& link);

// The whole life of one script host, on the calling thread; returns the exit status 0 or 1.
// "exit" is always the last message sent.
int host_session_run(const HostLinkHandle& link, const CancelFlag& cancel,
                     const std::optional<std::string>& working_directory);

}  // namespace vorara_max
