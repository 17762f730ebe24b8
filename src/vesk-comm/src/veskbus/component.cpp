// The VeskBus component: settings and tag table, the worker's rounds (connect with back-off,
// poll every tag, keep the cache), and the script methods.
#include "vesk-comm/veskbus/component.h"

#include <algorithm>

#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace vesk_comm {

using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

namespace {

constexpr size_t kTraceCapacity = 256;
constexpr uint64_t kMinTimeoutMs = 100, kMinPollMs = 20;
constexpr auto kBackoffSlice = std::chrono::milliseconds(50);
constexpr auto kPollSlice = std::chrono::milliseconds(25);

// Sleeps `slices` slices, ending early once `running` is cleared.
void sleep_slices(const std::atomic<bool>& running, uint64_t slices, std::chrono::milliseconds slice) {
  for (uint64_t i = 0; i < slices && running.load(); ++i) std::this_thread::sleep_for(slice);
}

void send(const CommEventSink& sink, CommEvent e) {
  if (sink) sink(std::move(e));
}

// Every cached value turns Stale, or Bad when it never had one.
void mark_all_failed(BusCore& core) {
  for (auto& [name, v] : core.values) v.quality = v.value ? TagQuality::Stale : TagQuality::Bad;
}

std::vector<BusTag> parse_tags(const Json& settings) {
  std::vector<BusTag> tags;
  auto it = settings.is_object() ? settings.find("tags") : settings.end();
  if (!settings.is_object() || it == settings.end() || !it->is_array()) return tags;
  for (const Json& t : *it) {
    if (!t.is_object()) continue;
    auto text = [&](const char* key) -> std::string {
      auto f = t.find(key);
      return f != t.end() && f->is_string()
                 ? std::string(vesk_pal::trim_unicode(f->get_ref<const std::string&>()))
                 : std::string();
    };
    BusTag tag;
    tag.name = text("name");
    tag.address = text("address");
    if (tag.name.empty() || tag.address.empty()) continue;
    if (auto d = t.find("data_type"); d != t.end())
      tag.data_type = d->is_string() ? d->get<std::string>() : "f32";
    else if (auto ty = t.find("type"); ty != t.end() && ty->is_string())
      tag.data_type = ty->get<std::string>();
    if (auto w = t.find("writable"); w != t.end() && w->is_boolean()) tag.writable = w->get<bool>();
    if (auto s = t.find("string_len"); s != t.end() && s->is_number_unsigned())
      tag.string_len = s->get<uint64_t>();
    else if (s != t.end() && s->is_number_integer() && s->get<int64_t>() >= 0)
      tag.string_len = static_cast<uint64_t>(s->get<int64_t>());
    tags.push_back(std::move(tag));
  }
  return tags;
}

// A text argument: a JSON string at `index`, else none.
const std::string* text_arg(std::span<const Json> args, size_t index) {
  return index < args.size() && args[index].is_string() ? &args[index].get_ref<const std::string&>()
                                                        : nullptr;
}

Json optional_text(const std::optional<std::string>& s) {
  return s ? Json(*s) : Json();
}

}  // namespace

std::string_view connection_state_name(ConnectionState state) {
  static constexpr std::string_view kNames[] = {"Disabled", "Disconnected", "Connecting",
                                                "Online",   "Reconnecting", "Faulted"};
  return kNames[static_cast<size_t>(state)];
}

std::string_view tag_quality_name(TagQuality quality) {
  static constexpr std::string_view kNames[] = {"Good", "Bad", "Stale", "Unknown"};
  return kNames[static_cast<size_t>(quality)];
}

uint64_t bus_backoff_ms(uint32_t failures) {
  return std::min<uint64_t>(500ull << std::min<uint32_t>(failures, 10), 10000);
}

VeskBusComponent::VeskBusComponent(std::string type_name, const Json& s, CommEventSink sink,
                                   std::unique_ptr<BusDriver> driver)
    : type_name_(std::move(type_name)),
      core_(std::make_shared<BusCore>()),
      trace_(std::make_shared<TraceRing>(kTraceCapacity)),
      sink_(std::move(sink)),
      running_(std::make_shared<std::atomic<bool>>(false)) {
  BusCore& c = *core_;
  c.timeout = std::chrono::milliseconds(std::max(setting_u64(s, "timeout_ms", 1000), kMinTimeoutMs));
  c.poll_interval = std::chrono::milliseconds(std::max(setting_u64(s, "poll_interval_ms", 200), kMinPollMs));
  c.read_only = setting_bool(s, "read_only", true);
  c.auto_reconnect = setting_bool(s, "auto_reconnect", true);
  auto_connect_ = setting_bool(s, "auto_connect", false);
  c.tags = parse_tags(s);
  for (const BusTag& t : c.tags) c.values[t.name] = TagValue{};
  c.driver = driver ? std::move(driver) : make_bus_driver(type_name_, s);
  c.driver->set_trace(trace_);
}

VeskBusComponent::~VeskBusComponent() {
  bus_stop();
}

void VeskBusComponent::emit(CommEvent e) const {
  send(sink_, std::move(e));
}

void VeskBusComponent::start() {
  if (auto_connect_) spawn_bus_worker();
}

void VeskBusComponent::shutdown() {
  bus_stop();
}

Result<Json> VeskBusComponent::call_method(std::string_view method, std::span<const Json> args) {
  return bus_call_method(method, args);
}

// Waits for the worker, unless this is the worker itself (a sink that answers an event with
// "connect" or "disconnect" on the spot): it then ends by itself once it returns to its loop.
void VeskBusComponent::release_worker() {
  if (!worker_.joinable()) return;
  if (worker_.get_id() == std::this_thread::get_id())
    worker_.detach();
  else
    worker_.join();
}

void VeskBusComponent::spawn_bus_worker() {
  if (running_->exchange(true)) return;
  std::lock_guard lock(worker_mutex_);
  // A previous worker that gave up has cleared the flag as its last step; it is at its end.
  release_worker();
  worker_ = std::thread(bus_worker_loop, core_, sink_, running_);
}

void VeskBusComponent::bus_stop() {
  running_->store(false);
  std::lock_guard lock(worker_mutex_);
  release_worker();
}

void bus_worker_loop(std::shared_ptr<BusCore> core, CommEventSink sink,
                     std::shared_ptr<std::atomic<bool>> running) {
  uint32_t failures = 0;
  for (;;) {
    if (!running->load()) {
      std::lock_guard lock(core->mutex);
      core->driver->disconnect();
      core->state = ConnectionState::Disconnected;
      return;
    }
    std::vector<BusTagRead> tags;
    bool connected, auto_reconnect;
    BusDuration timeout;
    std::chrono::milliseconds poll;
    {
      std::lock_guard lock(core->mutex);
      tags.reserve(core->tags.size());
      for (const BusTag& t : core->tags) tags.push_back({t.name, t.address, t.data_type, t.string_len});
      connected = core->driver->is_connected();
      timeout = core->timeout;
      poll = core->poll_interval;
      auto_reconnect = core->auto_reconnect;
    }

    if (!connected) {
      std::optional<std::string> error;
      {
        std::lock_guard lock(core->mutex);
        core->state = ConnectionState::Connecting;
        auto r = core->driver->connect(timeout);
        if (r) {
          core->state = ConnectionState::Online;
        } else {
          error = r.error().display();
          core->state = auto_reconnect ? ConnectionState::Reconnecting : ConnectionState::Faulted;
          core->last_error = error;
          if (!auto_reconnect) {
            // Given up: the flag is cleared before the error is told, so that a "connect" made
            // in answer to it starts a new worker.
            core->driver->disconnect();
            running->store(false);
          }
        }
      }
      if (!error) {
        // The count of failures goes on until a read succeeds: a peer that accepts every
        // connection and then drops it is backed off like one that refuses.
        send(sink, event::Connected{});
        if (tags.empty()) failures = 0;
      } else {
        send(sink, event::Error{*error});
        if (!auto_reconnect) return;
        const uint64_t delay = bus_backoff_ms(failures);
        if (failures < UINT32_MAX) ++failures;
        sleep_slices(*running, std::max<uint64_t>(delay / 50, 1), kBackoffSlice);
        continue;
      }
    }

    if (!tags.empty()) {
      std::vector<std::string> changed;
      std::optional<std::string> error;
      {
        std::lock_guard lock(core->mutex);
        auto results = core->driver->read(tags, timeout);
        if (results) {
          failures = 0;
          for (TagReadResult& r : *results) {
            TagValue& entry = core->values[r.name];
            if (!r.value) {
              entry.quality = entry.value ? TagQuality::Stale : TagQuality::Bad;
              entry.last_error = r.value.error().display();
            } else if (entry.quality == TagQuality::Good && entry.value &&
                       json_values_equal(*entry.value, *r.value)) {
              continue;
            } else {
              entry.value = std::move(*r.value);
              entry.quality = TagQuality::Good;
              entry.last_error.reset();
              changed.push_back(r.name);
            }
          }
        } else {
          core->driver->disconnect();
          core->state = ConnectionState::Disconnected;
          error = results.error().display();
          core->last_error = error;
          mark_all_failed(*core);
        }
      }
      for (std::string& name : changed) send(sink, event::Changed{std::move(name)});
      if (error) {
        send(sink, event::Disconnected{});
        send(sink, event::Error{*error});
        const uint64_t delay = bus_backoff_ms(failures);
        if (failures < UINT32_MAX) ++failures;
        sleep_slices(*running, std::max<uint64_t>(delay / 50, 1), kBackoffSlice);
        continue;
      }
    }
    sleep_slices(*running, std::max<uint64_t>(static_cast<uint64_t>(poll.count()) / 25, 1), kPollSlice);
  }
}

Result<Json> VeskBusComponent::bus_call_method(std::string_view method, std::span<const Json> args) {
  BusCore& c = *core_;
  if (method == "connect") {
    spawn_bus_worker();
    return Json(true);
  }
  if (method == "disconnect") {
    bus_stop();
    return Json(true);
  }
  if (method == "test_connection") {
    std::lock_guard lock(c.mutex);
    if (c.driver->is_connected()) return Json{{"ok", true}, {"state", "Online"}};
    if (auto r = c.driver->connect(c.timeout); !r) return fail(r.error().display());
    c.driver->disconnect();
    return Json{{"ok", true}, {"state", "Reachable"}};
  }
  if (method == "get_status") {
    std::lock_guard lock(c.mutex);
    return Json{{"type", type_name_},
                {"state", connection_state_name(c.state)},
                {"read_only", c.read_only},
                {"last_error", optional_text(c.last_error)},
                {"tag_count", c.tags.size()}};
  }
  if (method == "bind") {
    const std::string* name = text_arg(args, 0);
    if (!name) return fail("缺少变量名");
    const std::string* address = text_arg(args, 1);
    if (!address) return fail("缺少地址");
    const std::string* type = text_arg(args, 2);
    const std::string* access = text_arg(args, 3);
    BusTag tag{*name, *address, type ? *type : "f32", 32,
               access && (vesk_pal::ascii_iequals(*access, "rw") || vesk_pal::ascii_iequals(*access, "write"))};
    std::lock_guard lock(c.mutex);
    if (auto r = c.driver->parse_address(tag.address, tag.data_type); !r) return fail(r.error().display());
    c.values.try_emplace(tag.name);
    std::erase_if(c.tags, [&](const BusTag& t) { return t.name == tag.name; });
    c.tags.push_back(std::move(tag));
    return Json(true);
  }
  if (method == "read" || method == "snapshot") {
    const std::string* name = text_arg(args, 0);
    if (!name) return fail("缺少变量名");
    std::lock_guard lock(c.mutex);
    auto it = c.values.find(*name);
    if (it == c.values.end()) return fail(cat("未配置变量 ", *name));
    const TagValue& v = it->second;
    const Json value = v.value ? *v.value : Json();
    if (method == "read") return value;
    return Json{{"name", *name},
                {"value", value},
                {"quality", tag_quality_name(v.quality)},
                {"last_error", optional_text(v.last_error)}};
  }
  if (method == "write") return write_tag(args);
  if (method == "trace_enable") {
    const bool on = args.empty() || !(args[0].is_boolean() && !args[0].get<bool>());
    trace_->enabled.store(on);
    return Json(on);
  }
  if (method == "trace_dump") {
    std::vector<std::string> lines;
    const std::vector<TraceFrame> frames = trace_ring_frames(*trace_);
    format_trace_lines(frames, lines);
    return Json(lines);
  }
  return fail(cat(type_name_, " 不支持方法 ", method));
}

Result<Json> VeskBusComponent::write_tag(std::span<const Json> args) {
  BusCore& c = *core_;
  const std::string* name = text_arg(args, 0);
  if (!name) return fail("缺少变量名");
  if (args.size() < 2) return fail("缺少写入值");
  Json reply;
  bool dropped = false;
  {
    std::lock_guard lock(c.mutex);
    if (c.read_only) return fail(cat(type_name_, " 处于只读模式，拒绝写入 ", *name));
    auto found = std::find_if(c.tags.begin(), c.tags.end(), [&](const BusTag& t) { return t.name == *name; });
    if (found == c.tags.end()) return fail(cat("未配置变量 ", *name));
    const BusTag* tag = &*found;
    if (!tag->writable) return fail(cat("变量 ", *name, " 未授权写入"));
    const uint64_t op_id = c.next_op_id.fetch_add(1);
    const WriteRequest request{tag->name, tag->address, tag->data_type, args[1], op_id};
    auto outcomes = c.driver->write(std::span(&request, 1), c.timeout);
    if (!outcomes) return fail(outcomes.error().display());
    if (outcomes->empty()) return fail("无写入结果");
    const WriteOutcome& o = outcomes->front();
    reply = Json{{"op_id", o.op_id},
                 {"state", write_state_name(o.state)},
                 {"error", o.result ? Json() : Json(o.result.error().display())}};
    // A write that timed out may still be answered; on a stream that late answer would be
    // read as the answer to the next poll, so the connection is dropped and made anew.
    if (o.state == WriteState::Unknown && c.driver->is_connected()) {
      c.driver->disconnect();
      c.state = ConnectionState::Disconnected;
      dropped = true;
    }
  }
  if (dropped) emit(event::Disconnected{});
  return reply;
}

}  // namespace vesk_comm
