// Real peers for the comm tests, each started by one test and stopped with it: socat pty
// pairs named COMn in a folder of their own, mosquitto on a loopback port held for it, plain
// child processes; and a sink that records a component's events for the test to wait on.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "held_port.h"
#include "vesk-comm/comm.h"

namespace comm_test {

using namespace std::chrono_literals;
using vesk_comm::Bytes;
using vesk_comm::CommEvent;
using vesk_comm::Json;

using tolva_test::HeldPort;

inline bool port_listens(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

template <class F>
bool wait_until(F&& ready, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The port a peer started on port 0 wrote into `file` once it listened (0 when none came
// within `limit`). The peer writes the file whole and renames it into place.
inline uint16_t wait_for_port_file(const std::string& file, std::chrono::milliseconds limit) {
  unsigned port = 0;
  wait_until(
      [&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> port) && port > 0 && port <= 65535;
      },
      limit);
  return static_cast<uint16_t>(port <= 65535 ? port : 0);
}

// A temporary folder removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vesk-comm-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A child process (output to `log`, else discarded), ended with SIGTERM by its pid, and by the
// kernel when the test process dies first.
class Process {
 public:
  Process() = default;
  explicit Process(const std::vector<std::string>& argv, const std::string& log = "/dev/null") {
    start(argv, log);
  }
  ~Process() { stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  void start(const std::vector<std::string>& argv, const std::string& log = "/dev/null") {
    pid_ = fork();
    if (pid_ == 0) {
      // A test that aborts takes its peers with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      const int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  // Ends the process with `sig`, and with SIGKILL when it is still there 10 s later: a peer
  // that hangs in its own shutdown must not hang the test.
  void stop(int sig = SIGTERM) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Two ptys joined by socat, reachable as COM<a> and COM<b> through $TOLVA_COM_DIR.
class PtyPair {
 public:
  explicit PtyPair(const std::string& a = "COM7", const std::string& b = "COM8") : a_(a), b_(b) {
    setenv("TOLVA_COM_DIR", dir_.path().c_str(), 1);
    socat_.start({"socat", "pty,raw,echo=0,link=" + path_a(), "pty,raw,echo=0,link=" + path_b()});
    ready_ = wait_until(
        [&] { return std::filesystem::exists(path_a()) && std::filesystem::exists(path_b()); }, 5s);
  }
  bool ready() const { return ready_; }
  std::string path_a() const { return dir_.path() + "/" + a_; }
  std::string path_b() const { return dir_.path() + "/" + b_; }
  const std::string& dir() const { return dir_.path(); }
  void stop() { socat_.stop(); }

  // The far end opened raw for the test to read and write.
  int open_far() const {
    const int fd = open(path_b().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return fd;
  }

 private:
  TempDir dir_;
  std::string a_, b_;
  Process socat_;
  bool ready_ = false;
};

// Reads from `fd` until `n` bytes came or `limit` passed.
inline Bytes read_bytes(int fd, size_t n, std::chrono::milliseconds limit) {
  Bytes out;
  const auto until = std::chrono::steady_clock::now() + limit;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  uint8_t buf[65536];
  while (out.size() < n && std::chrono::steady_clock::now() < until) {
    const ssize_t got = read(fd, buf, std::min(sizeof buf, n - out.size()));
    if (got > 0)
      out.insert(out.end(), buf, buf + got);
    else
      std::this_thread::sleep_for(2ms);
  }
  return out;
}

inline void write_bytes(int fd, std::string_view s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else
      std::this_thread::sleep_for(1ms);
  }
}

// mosquitto on a port of 127.0.0.1 held for it (it takes no port 0), with a configuration file
// of the `config` lines and its listener (anonymous clients allowed unless a line says otherwise).
// The port stays held when the broker is killed, so start() brings it back on the same one.
// Started as root it stays root ("user root"): a broker that drops to its own user loses the
// parent-death signal and would outlive a test that aborts.
class Mosquitto {
 public:
  explicit Mosquitto(std::vector<std::string> config = {}) : port_(held_.port()), config_(std::move(config)) {
    start();
  }
  bool start() {
    const std::string conf = dir_.path() + "/mosquitto.conf";
    std::ofstream f(conf);
    f << "listener " << port_ << " 127.0.0.1\n";
    if (geteuid() == 0) f << "user root\n";
    // A listener of a configuration file refuses anonymous clients unless told otherwise.
    if (std::none_of(config_.begin(), config_.end(),
                     [](const std::string& l) { return l.starts_with("allow_anonymous"); }))
      f << "allow_anonymous true\n";
    for (const std::string& line : config_) f << line << "\n";
    f.close();
    process_.start({"mosquitto", "-c", conf}, dir_.path() + "/log");
    return wait_until([&] { return port_listens(port_); }, 5s);
  }
  void kill_now() { process_.stop(SIGKILL); }
  uint16_t port() const { return port_; }
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  HeldPort held_{true};  // shared: mosquitto binds it with SO_REUSEADDR of its own
  uint16_t port_;
  std::vector<std::string> config_;
  Process process_;
};

// Records events; tests wait for the n-th event of a kind.
class Events {
 public:
  vesk_comm::CommEventSink sink() {
    return [this](CommEvent e) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(e));
      changed_.notify_all();
    };
  }
  // The `nth` (from 1) event named `kind`, waiting up to `limit`.
  std::optional<CommEvent> wait(std::string_view kind, size_t nth = 1,
                                std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    std::optional<CommEvent> found;
    changed_.wait_for(lock, limit, [&] {
      size_t seen = 0;
      for (const CommEvent& e : events_)
        if (vesk_comm::comm_event_name(e) == kind && ++seen == nth) {
          found = e;
          return true;
        }
      return false;
    });
    return found;
  }
  size_t count(std::string_view kind) {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const CommEvent& e : events_) n += vesk_comm::comm_event_name(e) == kind;
    return n;
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const CommEvent& e : events_) out.emplace_back(vesk_comm::comm_event_name(e));
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CommEvent> events_;
};

// The JSON values of a tool's output, one per line.
inline std::vector<Json> lines_of(const std::string& out) {
  std::vector<Json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

inline std::string text_of(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
inline Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

inline std::string error_of(const CommEvent& e) {
  return std::get<vesk_comm::event::Error>(e).message;
}

// call_method with a list of arguments. A vector, not a Json: GCC and Clang read a braced
// single Json as an array and as a copy of that value.
inline vesk_pal::Result<Json> call(vesk_comm::CommComponent& c, std::string_view method,
                                   const std::vector<Json>& args = {}) {
  return c.call_method(method, args);
}

}  // namespace comm_test
