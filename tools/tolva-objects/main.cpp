// tolva-objects: a project's equipment model from the command line.
//
//   tolva-objects PROJECT_DIR [--preview] [--audit FILE] CMD...
//
// Loads PROJECT_DIR/objects/objects.fm with device access (simulated Modbus objects with
// --preview) and runs the commands in order, printing one JSON line each:
//   describe NAME                      the equipment in words
//   read OBJ.POINT                     a point's value or an equipment field
//   write OBJ.POINT VALUE_JSON [--origin N] [--user U] [--reason R]
//                                      a point write through the gate: its audit record
//   act EQUIP ACTION [--origin N] [--user U] [--reason R]
//                                      an equipment action through the gate: its audit record
//   poll N --dt S                      N poll cycles of S seconds: each point update
//                                      {"object","point","value"} and each equipment event
//                                      {"object","event","state","previous_state","alarm","value"}
//   names                              the equipment names
// The origin defaults to 0 (a script). Audit records go to --audit, by default
// PROJECT_DIR/.runtime/audit.jsonl. Loader lines go to stderr. Simulated time is only the
// time handed to the poll; real time passes between cycles only when a device is polled.
// Exit: 0 done, 1 a command failed (its line is {"error": text}), 2 usage.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vesk-comm/convert.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-core/equipment/write_gate.h"

namespace {

namespace fs = std::filesystem;
using vesk_core::Json;

constexpr const char* kUsage =
    "usage: tolva-objects PROJECT_DIR [--preview] [--audit FILE] CMD...\n"
    "  describe NAME | read OBJ.POINT | names\n"
    "  write OBJ.POINT VALUE_JSON [--origin N] [--user U] [--reason R]\n"
    "  act EQUIP ACTION [--origin N] [--user U] [--reason R]\n"
    "  poll N --dt S\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

void print(const Json& j) {
  std::fputs((vesk_comm::compact_json(j) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

Json error_line(const std::string& text) {
  return Json{{"error", text}};
}

struct Options {
  vesk_core::WriteOrigin origin;
  std::string user, reason;
  double dt = 0.1;
  bool bad = false;
};

// The "--name value" pairs that follow a command.
Options read_options(const std::vector<std::string>& args, size_t& i) {
  Options o;
  while (i + 1 < args.size() && args[i].starts_with("--")) {
    const std::string& name = args[i];
    const std::string& value = args[i + 1];
    char* end = nullptr;
    if (name == "--origin") {
      const unsigned long code = std::strtoul(value.c_str(), &end, 10);
      o.origin.code = static_cast<uint32_t>(code);
      o.bad |= *end != 0;
    } else if (name == "--user") {
      o.user = value;
    } else if (name == "--reason") {
      o.reason = value;
    } else if (name == "--dt") {
      o.dt = std::strtod(value.c_str(), &end);
      o.bad |= *end != 0 || !std::isfinite(o.dt) || o.dt < 0;
    } else {
      o.bad = true;
    }
    i += 2;
  }
  if (i < args.size() && args[i].starts_with("--")) o.bad = true;
  return o;
}

Json update_json(const vesk_core::PointUpdate& u) {
  return Json{{"object", u.object}, {"point", u.point}, {"value", u.value}};
}

Json event_json(const vesk_core::EquipmentEvent& e) {
  return Json{{"object", e.object},         {"event", e.event}, {"state", e.state},
              {"previous_state", e.previous_state}, {"alarm", e.alarm}, {"value", e.value}};
}

Json record_json(const vesk_store::EquipmentAuditRecord& r) {
  return Json::parse(vesk_store::audit_record_json(r));
}

bool polls_devices(const vesk_core::ObjectModel& model) {
  for (const auto& [name, object] : model.comm_objects)
    if (dynamic_cast<const vesk_core::ModbusTagSource*>(object.source.get())) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const fs::path project = args[0];
  size_t i = 1;
  bool preview = false;
  fs::path audit = project / ".runtime" / "audit.jsonl";
  while (i < args.size() && args[i].starts_with("--")) {
    if (args[i] == "--preview") {
      preview = true;
      ++i;
    } else if (args[i] == "--audit" && i + 1 < args.size()) {
      audit = args[i + 1];
      i += 2;
    } else {
      return usage();
    }
  }
  if (i >= args.size()) return usage();

  std::optional<vesk_fm::FmDocument> document;
  const fs::path objects = project / "objects" / "objects.fm";
  if (fs::exists(objects)) {
    std::ifstream in(objects, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = vesk_fm::fm_parse_document(text.str());
    if (!parsed) {
      std::fprintf(stderr, "objects.fm：%s\n", parsed.error().c_str());
      return 1;
    }
    document = std::move(*parsed);
  }
  std::error_code ignored;
  fs::create_directories(audit.parent_path(), ignored);
  vesk_core::ObjectModel model =
      vesk_core::load_object_model(document ? &*document : nullptr, !preview, {audit});

  int status = 0;
  while (i < args.size()) {
    const std::string command = args[i++];
    auto need = [&](size_t n) { return i + n <= args.size(); };
    if (command == "names") {
      print(Json(vesk_core::equipment_names(model)));
    } else if (command == "describe" && need(1)) {
      auto d = vesk_core::equipment_describe(model, args[i++]);
      if (!d) status = 1;
      print(d ? *d : error_line("没有设备对象 " + args[i - 1]));
    } else if (command == "read" && need(1)) {
      auto ref = vesk_core::parse_point_ref(args[i++]);
      auto value = ref ? vesk_core::equipment_read_point(model, ref->object, ref->point)
                       : vesk_pal::Result<Json>(vesk_pal::fail(ref.error()));
      if (!value) status = 1;
      print(value ? *value : error_line(value.error()));
    } else if (command == "write" && need(2)) {
      auto ref = vesk_core::parse_point_ref(args[i++]);
      const Json value = Json::parse(args[i++], nullptr, false);
      const Options o = read_options(args, i);
      if (value.is_discarded() || o.bad) return usage();
      if (!ref) {
        print(error_line(ref.error()));
        status = 1;
        continue;
      }
      auto out = vesk_core::write_point(
          model, vesk_core::PointWriteRequest{o.origin, o.user, ref->object, ref->point, o.reason, value});
      print(record_json(out.record));
    } else if (command == "act" && need(2)) {
      const std::string equipment = args[i++], action = args[i++];
      const Options o = read_options(args, i);
      if (o.bad) return usage();
      auto out = vesk_core::equipment_write(model, equipment, action, o.origin, o.user, o.reason);
      print(record_json(out.record));
    } else if (command == "poll" && need(1)) {
      char* end = nullptr;
      const long cycles = std::strtol(args[i++].c_str(), &end, 10);
      const Options o = read_options(args, i);
      if (*end != 0 || cycles < 0 || o.bad) return usage();
      const auto dt = std::chrono::nanoseconds(std::llround(o.dt * 1e9));
      const bool devices = polls_devices(model);
      for (long c = 0; c < cycles; ++c) {
        // A device's values arrive on its own thread: give it the time the cycle stands for.
        if (devices) std::this_thread::sleep_for(dt);
        vesk_core::PollResult r = vesk_core::poll_object_model(model, dt);
        for (const auto& u : r.updates) print(update_json(u));
        for (const auto& e : r.events) print(event_json(e));
      }
    } else {
      return usage();
    }
  }
  return status;
}
