// The `--studio-tcp` start-up: the project, the listener on a loopback address, the session
// token, the LaunchResult file, and a run whose Studio messages go to the connected client.
#include "vesk-runtime/studio_tcp.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <future>
#include <optional>
#include <thread>

#include "platform-net/net.h"
#include "platform-stdio/executable.h"
#include "platform-window/event_loop.h"
#include "vesk-pal/text.h"
#include "vesk-project/bundle.h"
#include "vesk-project/project.h"
#include "vesk-runtime/control_link.h"
#include "vesk-runtime/project_run.h"
#include "vesk-runtime/script_host.h"

namespace vesk_runtime {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The argument after the first occurrence of `name`; none when it is missing or the last one.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
  return std::nullopt;
}

bool has_flag(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& a : args)
    if (a == name) return true;
  return false;
}

std::string fm_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool is_loopback(const platform_net::SockAddr& a) {
  if (!a.v6) return a.bytes[0] == 127;
  static constexpr std::array<uint8_t, 16> kOne = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (a.bytes == kOne) return true;
  // An IPv4-mapped loopback address.
  for (int i = 0; i < 10; ++i)
    if (a.bytes[static_cast<size_t>(i)] != 0) return false;
  return a.bytes[10] == 0xff && a.bytes[11] == 0xff && a.bytes[12] == 127;
}

std::string net_error_text(const platform_net::NetError& e) {
  return e.detail.empty() ? "错误 " + std::to_string(e.code) : e.detail;
}

struct Listener {
  int socket = -1;
  uint16_t port = 0;
};

// Binds the first resolved address that takes a listener; the error of the last attempt.
vesk_pal::Result<Listener> bind_listener(const std::vector<platform_net::SockAddr>& addresses) {
  std::string error = "没有可用的地址";
  for (const platform_net::SockAddr& a : addresses) {
    auto socket = platform_net::open_socket(a.v6 ? platform_net::kAfInet6 : platform_net::kAfInet,
                                            platform_net::kSockStream);
    if (!socket) {
      error = net_error_text(socket.error());
      continue;
    }
    // A port left in TIME_WAIT by an earlier run can be taken again; Linux still refuses a
    // second listener on a port in use.
    const int on = 1;
    (void)::setsockopt(*socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    auto bound = platform_net::bind_to(*socket, a);
    if (bound) bound = platform_net::listen_on(*socket, 8);
    if (!bound) {
      error = net_error_text(bound.error());
      platform_net::close_socket(*socket);
      continue;
    }
    auto local = platform_net::local_address(*socket);
    if (!local) {
      error = net_error_text(local.error());
      platform_net::close_socket(*socket);
      continue;
    }
    return Listener{*socket, local->port};
  }
  return vesk_pal::fail(std::move(error));
}

std::string project_id_of(const std::filesystem::path& root) {
  std::filesystem::path p = root;
  if (p.filename().empty()) p = p.parent_path();
  std::string name = p.filename().string();
  return !name.empty() && vesk_pal::is_valid_utf8(name) ? name : std::string("project");
}

}  // namespace

bool split_listen_address(std::string_view text, std::string& host, uint16_t& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view h = text.substr(0, colon), p = text.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (p.empty() || p.size() > 5) return false;
  uint32_t value = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 65535) return false;
  host = std::string(h);
  port = static_cast<uint16_t>(value);
  return true;
}

std::string new_session_token() {
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

double session_token_bits(std::string_view token) {
  bool digit = false, lower = false, upper = false, other = false;
  for (char c : token) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= 'A' && c <= 'Z') upper = true;
    else other = true;
  }
  const int pool = (digit ? 10 : 0) + (lower ? 26 : 0) + (upper ? 26 : 0) + (other ? 33 : 0);
  return pool <= 1 ? 0.0 : static_cast<double>(token.size()) * std::log2(static_cast<double>(pool));
}

std::string launch_result_text(std::string_view instance_id, std::string_view project_id, int64_t pid,
                               uint16_t port, std::string_view token) {
  std::string t = "LaunchResult " + std::string(instance_id) + ":\n";
  t += "    schema_version = 1\n";
  t += "    instance_id = " + fm_quoted(instance_id) + "\n";
  t += "    project_id = " + fm_quoted(project_id) + "\n";
  t += "    release_id = \"debug\"\n";
  t += "    pid = " + std::to_string(pid) + "\n";
  t += "    debug_port = " + std::to_string(port) + "\n";
  t += "    session_token = " + fm_quoted(token) + "\n";
  t += "    gui_session = \"win32-desktop\"\n";
  t += "    status = \"ready\"\n";
  return t;
}

void write_launch_result(const std::filesystem::path& path, std::string_view instance_id,
                         std::string_view project_id, int64_t pid, uint16_t port, std::string_view token) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path temp = path;
  temp.replace_extension("fm.tmp." + std::to_string(pid));
  const std::string text = launch_result_text(instance_id, project_id, pid, port, token);
  // The file holds the session token: only its owner may read it.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) return;
  if (std::filesystem::exists(path, ec)) std::filesystem::remove(path, ec);
  std::filesystem::rename(temp, path, ec);
}

int run_studio_tcp(const std::vector<std::string>& args, std::shared_ptr<const vesk_project::PublishBundle> bundle) {
  auto positional = [&](size_t i) -> std::optional<std::string> {
    if (i < args.size() && !args[i].starts_with("--")) return args[i];
    return std::nullopt;
  };
  // Each stands in its own place: "--studio-tcp --wait-debugger PROJECT" listens on the default
  // address and still opens PROJECT.
  const std::string address = positional(2).value_or("127.0.0.1:0");
  const std::optional<std::string> project_path = positional(3);
  const auto overlay_path = option_value(args, "--overlay");
  const auto launch_result = option_value(args, "--launch-result");
  const auto instance_option = option_value(args, "--instance-id");
  const auto token_option = option_value(args, "--session-token");
  const bool wait_debugger = has_flag(args, "--wait-debugger");
  // A Studio that started this process may be reading its output before any client connects.
  auto report = [](std::string_view message) { report_start_error(true, message); };

  std::optional<vesk_project::ProjectOverlay> overlay;
  std::optional<vesk_project::Project> project;
  std::shared_ptr<const vesk_project::PublishBundle> body_bundle;
  if (project_path) {
    if (overlay_path) overlay = vesk_project::make_project_overlay(*project_path, *overlay_path);
    auto loaded = vesk_project::load_project(*project_path, overlay ? &*overlay : nullptr);
    if (!loaded) {
      report("打不开工程：" + loaded.error());
      return kExitFailure;
    }
    project = std::move(*loaded);
  } else if (bundle) {
    auto loaded = vesk_project::load_project_from_bundle(*bundle, std::filesystem::path(platform_stdio::executable_path()).parent_path());
    if (!loaded) {
      report("打不开工程：" + loaded.error());
      return kExitFailure;
    }
    project = std::move(*loaded);
    body_bundle = bundle;
  } else {
    return kExitUsage;
  }

  // A token a person chose must resist guessing as well as a generated one does.
  if (token_option && session_token_bits(*token_option) < kMinTokenBits) {
    report("--session-token 太弱：至少要和自动生成的令牌一样强（128 位，例如 32 个随机的十六进制字符），"
           "这个只有约 " + std::to_string(static_cast<int>(session_token_bits(*token_option))) + " 位");
    return kExitFailure;
  }
  std::string host;
  uint16_t port = 0;
  if (!split_listen_address(address, host, port)) {
    report("无法绑定远程调试端口 " + address + ": 地址要写成 主机:端口");
    return kExitFailure;
  }
  auto resolved = platform_net::lookup_host(host, port);
  if (!resolved) {
    report("无法绑定远程调试端口 " + address + ": " + net_error_text(resolved.error()));
    return kExitFailure;
  }
  // Anyone who can reach a remote port could drive the plant: it needs a token the user chose.
  if (!token_option) {
    for (const platform_net::SockAddr& a : *resolved) {
      if (!is_loopback(a)) {
        report("远程调试端口 " + address + " 不是本机地址，需要 --session-token");
        return kExitFailure;
      }
    }
  }
  auto listener = bind_listener(*resolved);
  if (!listener) {
    report("无法绑定远程调试端口 " + address + ": " + listener.error());
    return kExitFailure;
  }

  const int64_t pid = static_cast<int64_t>(::getpid());
  const std::string instance_id = instance_option.value_or("inst-" + std::to_string(pid));
  std::string token = token_option.value_or(std::string());
  if (!token_option) {
    token = new_session_token();
    if (token.empty()) {
      platform_net::close_socket(listener->socket);
      report("无法生成会话令牌：系统没有给出随机数");
      return kExitFailure;
    }
    // Nobody else learns the token: the user who started the run reads it here.
    if (!launch_result) write_stderr("会话令牌：" + token + "\n");
  }
  if (launch_result)
    write_launch_result(*launch_result, instance_id, project_id_of(project->root), pid, listener->port, token);

  auto slot = std::make_shared<StudioClientSlot>();
  auto first_client = std::make_shared<std::promise<void>>();
  std::future<void> first_client_signal = first_client->get_future();
  RunLink link;
  link.report = report;
  link.attach = [&](DesktopBody& body) {
    DesktopBody* b = &body;
    // A reply goes to the client whose request is being handled, and to no other.
    body.studio_sink = [slot, b](const Json& message) { (void)slot->send(message, b->control_client); };
    body.studio_client_connected = [slot](uint64_t client) { return slot->holds(client); };
    body.output_sink = [b](std::string_view stream, std::string_view text) {
      Json line = Json::object();
      line["kind"] = "output";
      line["stream"] = stream;
      line["text"] = text;
      body_send_to_studio(*b, line);
    };
    StudioTcpLink tcp;
    tcp.listener = listener->socket;
    tcp.session_token = token;
    tcp.instance_id = instance_id;
    tcp.slot = slot;
    tcp.first_client = [first_client] { first_client->set_value(); };
    tcp.proxy = body.proxy.clone();
    std::thread(studio_tcp_link, std::move(tcp)).detach();
    // Waiting for the first client: a SIGTERM meanwhile still ends the run.
    if (wait_debugger)
      while (first_client_signal.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (platform_window::quit_signal_pending()) break;
  };
  const uint32_t code =
      run_project_linked(*project, body_bundle, true, overlay ? &*overlay : nullptr, link);
  slot->flush(std::chrono::seconds(2));
  return static_cast<int>(code);
}

}  // namespace vesk_runtime
