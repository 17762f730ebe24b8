// The step player shared by tolva-comm and tolva-board.
#include "steps.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "vesk-comm/convert.h"

namespace tolva_tools {
namespace {

using vesk_comm::Json;

std::mutex out_mutex;
void print_line(const Json& j) {
  std::lock_guard lock(out_mutex);
  std::fputs((vesk_comm::compact_json(j) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

Json event_json(const vesk_comm::CommEvent& e) {
  namespace ev = vesk_comm::event;
  Json j{{"event", std::string(vesk_comm::comm_event_name(e))}};
  if (auto* r = std::get_if<ev::Received>(&e)) {
    j["data"] = vesk_comm::bytes_to_json(r->data);
    j["sender"] = r->sender;
  } else if (auto* m = std::get_if<ev::Message>(&e)) {
    j["topic"] = m->topic;
    j["payload"] = vesk_comm::bytes_to_json(m->payload);
  } else if (auto* c = std::get_if<ev::Changed>(&e)) {
    j["name"] = c->name;
  } else if (auto* x = std::get_if<ev::Error>(&e)) {
    j["message"] = x->message;
  } else if (auto* p = std::get_if<ev::Port>(&e)) {
    j["name"] = p->name;
    j["args"] = p->args;
  }
  return j;
}

// Events seen so far, counted by kind, for the wait steps.
class EventLog {
 public:
  void add(std::string_view kind) {
    std::lock_guard lock(mutex_);
    ++seen_[std::string(kind)];
    changed_.notify_all();
  }
  bool take(const std::string& kind, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const bool ok = changed_.wait_for(lock, limit, [&] { return seen_[kind] > taken_[kind]; });
    if (ok) ++taken_[kind];
    return ok;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, uint64_t> seen_, taken_;
};

bool load_json(const std::string& arg, char inline_start, Json& out) {
  std::string text = arg;
  if (arg.empty() || arg[0] != inline_start) {
    std::ifstream in(arg, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    text = buf.str();
  }
  out = Json::parse(text, nullptr, false);
  return !out.is_discarded();
}

}  // namespace

int play_component_steps(const char* tool, const std::string& settings_arg, const std::string& steps_arg,
                         const ComponentMaker& make) {
  Json settings, steps;
  if (!load_json(settings_arg, '{', settings) || !settings.is_object()) {
    std::fprintf(stderr, "%s: SETTINGS is no JSON object\n", tool);
    return 2;
  }
  if (!load_json(steps_arg, '[', steps) || !steps.is_array()) {
    std::fprintf(stderr, "%s: STEPS is no JSON array\n", tool);
    return 2;
  }
  EventLog log;
  auto component = make(settings, [&log](vesk_comm::CommEvent e) {
    print_line(event_json(e));
    log.add(vesk_comm::comm_event_name(e));
  });
  if (!component) return 1;
  component->start();
  int status = 0;
  for (const Json& step : steps) {
    if (!step.is_object()) continue;
    if (auto call = step.find("call"); call != step.end() && call->is_string()) {
      const std::string method = call->get<std::string>();
      const Json args =
          step.contains("args") && step["args"].is_array() ? step["args"] : Json::array();
      auto r = component->call_method(method, args.get_ref<const Json::array_t&>());
      if (r)
        print_line(Json{{"call", method}, {"ok", true}, {"value", *r}});
      else
        print_line(Json{{"call", method}, {"ok", false}, {"error", r.error()}});
    } else if (auto ms = step.find("wait_ms"); ms != step.end() && ms->is_number()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms->get<int64_t>()));
    } else if (auto file = step.find("wait_file"); file != step.end() && file->is_string()) {
      const int64_t limit = step.value("timeout_ms", int64_t{5000});
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
      const std::string path = file->get<std::string>();
      while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "%s: no file %s within %lld ms\n", tool, path.c_str(),
                     static_cast<long long>(limit));
        status = 1;
        break;
      }
    } else if (auto kind = step.find("wait_event"); kind != step.end() && kind->is_string()) {
      const int64_t limit = step.value("timeout_ms", int64_t{5000});
      if (!log.take(kind->get<std::string>(), std::chrono::milliseconds(limit))) {
        std::fprintf(stderr, "%s: no %s event within %lld ms\n", tool, kind->get<std::string>().c_str(),
                     static_cast<long long>(limit));
        status = 1;
        break;
      }
    }
  }
  component->shutdown();
  return status;
}

}  // namespace tolva_tools
