// Video frames from a script: a click whose handler shows 300 frames of 640×480×3 through
// show() on `TolvaRuntime --vp-host`, read from its output pipe; frames/s and the host's CPU
// per frame, beside CPython building the same "video" lines with base64 and json.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform-stdio/line_reader.h"
#include "platform-stdio/line_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 300;

// User plus system CPU seconds of a running process.
double process_cpu_seconds(pid_t pid) {
  // When the stat file can't be read the text is empty, no ')' is found below and the function
  // returns 0.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The process name sits in parentheses and may itself hold spaces or ')', so fields are counted
  // from the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  // The text now starts at field 3, so eleven reads cover fields 3 to 13 and leave the stream at
  // utime, field 14.
  for (int i = 3; i < 14; ++i) fields >> skip;  // state … cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  // Both values are clock ticks: at 100 ticks a second, 250 user and 50 system ticks give 3.0 s.
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void send(int fd, const std::string& line) { platform_stdio::write_all(fd, line + "\n"); }

}  // namespace

int main() {
  platform_stdio::ignore_broken_pipe_signal();
  int in[2], out[2];
  // The names follow the host's view: `in` becomes its standard input, `out` its standard output.
  if (::pipe(in) != 0 || ::pipe(out) != 0) return 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]); ::close(in[1]); ::close(out[0]); ::close(out[1]);
    ::execl(TOLVA_RUNTIME_EXE, TOLVA_RUNTIME_EXE, "--vp-host", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // Only one end of each pipe stays open here. If out[1] were still open, the read loop would not
  // see the end of output after the host exits.
  const int to_host = in[1];
  platform_stdio::LineReader reader(out[0]);

  const std::string root = HOST_VIDEO_PROJECT;
  std::string line;
  int frames = 0;
  Clock::time_point first, last;
  double cpu_first = 0, cpu_last = 0;
  while (reader.read_line(line) == platform_stdio::ReadLineStatus::Line) {
    if (line.find(R"("kind":"ready")") != std::string::npos) {
      send(to_host, R"({"kind":"event","type":"project","root":")" + root + R"(","paths":[")" + root +
                        R"(/forms"],"startup":")" + root +
                        R"(/startup.py","types":{"Button":{"behaviors":{"click":"on_click"}}}})");
    } else if (line.find(R"("op":"create_form")") != std::string::npos) {
      // The ids 1 and 2 are fixed, not read from the requests, so create_form must be the host's
      // first request and show_form its second.
      send(to_host, R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main_form","controls":[{"name":"btnGo","type_name":"Button"},{"name":"cam","type_name":"Video"}]}})");
    } else if (line.find(R"("op":"show_form")") != std::string::npos) {
      send(to_host, R"({"kind":"reply","id":2,"ok":true})");
      // The click follows the reply to show_form, so the handler starts only once the form counts
      // as shown.
      send(to_host, R"({"kind":"event","type":"ui","form":"main_form","object":"btnGo","event":"on_click"})");
    } else if (line.starts_with(R"({"kind":"video",)")) {
      last = Clock::now();
      cpu_last = process_cpu_seconds(pid);
      // The first frame only sets the baseline, which keeps host start-up and the form's creation
      // out of the figures.
      if (frames == 0) {
        first = last;
        cpu_first = cpu_last;
      }
      // The equality test makes quit and the close happen once; the loop then reads on until the
      // host's output ends.
      if (++frames == kFrames) {
        send(to_host, R"({"kind":"event","type":"quit"})");
        ::close(to_host);
      }
    } else if (line.find(R"("stream":"stderr")") != std::string::npos) {
      std::fprintf(stderr, "host: %s\n", line.c_str());
    }
  }
  ::waitpid(pid, nullptr, 0);
  // Rates are taken over the gaps between frames, so one frame would mean a division by zero.
  if (frames < 2) {
    std::fprintf(stderr, "host_video: only %d frames arrived\n", frames);
    return 1;
  }
  const double seconds = std::chrono::duration<double>(last - first).count();
  // 300 frames span 299 gaps: 299 in 4.6 s is 65 frames/s, and 1.15 s of CPU over them is 3.85 ms
  // per frame, 25% of a core.
  const double rate = (frames - 1) / seconds;
  const double cpu_per_frame_ms = (cpu_last - cpu_first) * 1000.0 / (frames - 1);
  const double core_share = (cpu_last - cpu_first) / seconds;

  double python_ms = 0;
  // The order of the redirections matters: stderr goes to the pipe first, then stdout alone is
  // discarded, so the figure must come on stderr.
  const std::string command = std::string("python3 ") + HOST_VIDEO_REF + " " + std::to_string(kFrames) +
                              " 2>&1 >/dev/null";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    double per_frame = 0;
    if (std::fscanf(p, "%lf", &per_frame) == 1) python_ms = per_frame * 1000.0;
    ::pclose(p);
  }
  std::printf("video frames 640x480x3 through show() on TolvaRuntime --vp-host (target: 60 frames/s on <= 25%% of a core)\n");
  std::printf("  frames/s %8.1f   host CPU per frame %6.2f ms   share of one core %5.1f%%\n", rate, cpu_per_frame_ms,
              core_share * 100.0);
  std::printf("  CPython 3 base64.b64encode + json.dumps per line %6.2f ms   ratio host/CPython %.2f\n", python_ms,
              python_ms > 0 ? cpu_per_frame_ms / python_ms : 0.0);
  return 0;
}
