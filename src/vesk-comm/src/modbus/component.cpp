// The ModbusTcp and ModbusRtu components: settings, the poll thread, the poll cycle over the
// point store, and the script methods.
#include "vesk-comm/modbus/component.h"

#include <algorithm>
#include <thread>

#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

constexpr uint64_t kIdleWaitMs = 500;
constexpr uint64_t kMinPollMs = 50;
constexpr int64_t kMinTimeoutMs = 50, kMaxTimeoutMs = 60'000;
constexpr int64_t kMinBaud = 50, kMaxBaud = 4'000'000;
constexpr size_t kMaxRegisters = 125, kMaxBits = 2000, kMaxWriteRegisters = 123;

Result<Json> null_or_modbus_error(const ModbusResult<Bytes>& r) {
  if (!r) return fail(r.error().text);
  return Json();
}

bool is_bit_area(ModbusArea area) {
  return area == ModbusArea::Coil || area == ModbusArea::Di;
}

uint16_t tag_width(const ModbusTag& tag) {
  return modbus_is_32bit(tag.type) ? 2 : 1;
}

}  // namespace

struct ModbusShared {
  std::optional<std::string> tags_error;
  std::string type_name;
  CommEventSink sink;
  uint64_t poll_interval = 1000;
  ModbusLink link;
  mutable std::mutex tags_mutex;
  std::vector<ModbusTagEntry> entries;  // under tags_mutex; the tags never change
  mutable std::mutex error_mutex;
  std::string last_error;  // under error_mutex
  std::mutex wake_mutex;
  std::condition_variable wake_cv;
  bool wake_flag = false;  // under wake_mutex
  bool auto_connect = true;
  std::atomic<bool> polling{false};
  std::atomic<bool> stop{false};
  // Held while an event is handed to the sink, and by `shutdown` as it sets `stop`: once that
  // returns, no event reaches whatever the sink leads to. Recursive, for a sink that answers an
  // event by shutting the component down.
  std::recursive_mutex emit_mutex;

  void emit(CommEvent e) {
    std::lock_guard lock(emit_mutex);
    if (!stop && sink) sink(std::move(e));
  }
  void wake() {
    std::lock_guard lock(wake_mutex);
    wake_flag = true;
    wake_cv.notify_all();
  }
  void mark_not_current() {
    std::lock_guard lock(tags_mutex);
    for (ModbusTagEntry& e : entries) e.quality = e.last_value ? TagQuality::Stale : TagQuality::Bad;
  }
  std::vector<ModbusTag> tags() const {
    std::lock_guard lock(tags_mutex);
    std::vector<ModbusTag> out;
    out.reserve(entries.size());
    for (const ModbusTagEntry& e : entries) out.push_back(e.tag);
    return out;
  }
  std::optional<size_t> find_tag(std::string_view name) const {
    std::lock_guard lock(tags_mutex);
    for (size_t i = 0; i < entries.size(); ++i)
      if (vesk_pal::ascii_iequals(entries[i].tag.name, name)) return i;
    return std::nullopt;
  }
};

namespace {

void store_value(ModbusShared& c, size_t index, Json value) {
  std::string name;
  {
    std::lock_guard lock(c.tags_mutex);
    if (index >= c.entries.size()) return;
    std::optional<Json>& last = c.entries[index].last_value;
    c.entries[index].quality = TagQuality::Good;
    if (last && json_values_equal(*last, value)) return;
    last = std::move(value);
    name = c.entries[index].tag.name;
  }
  c.emit(event::Changed{std::move(name)});
}

void store_last_error(ModbusShared& c, std::string text) {
  std::lock_guard lock(c.error_mutex);
  if (!text.empty() && text != c.last_error) c.emit(event::Error{text});
  c.last_error = std::move(text);
}

void poll_cycle(ModbusShared& c) {
  std::vector<ModbusTag> tags = c.tags();
  if (tags.empty()) return;
  std::vector<std::optional<Json>> results(tags.size());
  std::vector<std::string> errors;
  auto abandon = [&](const ModbusError& e) {
    c.mark_not_current();
    store_last_error(c, e.text);
  };

  for (ModbusArea area : {ModbusArea::Coil, ModbusArea::Di, ModbusArea::Ir, ModbusArea::Hr}) {
    std::vector<size_t> members;
    for (size_t i = 0; i < tags.size(); ++i)
      if (tags[i].area == area) members.push_back(i);
    if (members.empty()) continue;
    int64_t low = tags[members[0]].address, high = 0;
    for (size_t i : members) {
      low = std::min(low, tags[i].address);
      high = std::max(high, tags[i].address + (modbus_is_32bit(tags[i].type) ? 1 : 0));
    }
    const int64_t limit = is_bit_area(area) ? kMaxBits : kMaxRegisters;
    bool one_by_one = true;
    if (high - low < limit) {
      auto words = modbus_read_range(c.link, area, static_cast<uint16_t>(low),
                                     static_cast<uint16_t>(high - low + 1));
      if (words) {
        for (size_t i : members)
          results[i] = decode_modbus_value(tags[i], *words, static_cast<size_t>(tags[i].address - low));
        one_by_one = false;
      } else if (words.error().kind == ModbusErrorKind::Timeout) {
        errors.push_back(cat(modbus_area_name(area), "：", words.error().text));
        one_by_one = false;
      } else if (words.error().kind != ModbusErrorKind::Exception) {
        return abandon(words.error());
      }
      // An exception over the span: a gap of unmapped addresses must not hide the points.
    }
    if (!one_by_one) continue;
    for (size_t i : members) {
      auto words = modbus_read_range(c.link, area, static_cast<uint16_t>(tags[i].address),
                                     tag_width(tags[i]));
      if (words) {
        results[i] = decode_modbus_value(tags[i], *words, 0);
        continue;
      }
      const ModbusError& e = words.error();
      if (e.kind != ModbusErrorKind::Exception && e.kind != ModbusErrorKind::Timeout)
        return abandon(e);
      errors.push_back(cat(tags[i].name, "：", e.text));
      if (e.kind == ModbusErrorKind::Timeout) break;
    }
  }
  store_last_error(c, vesk_pal::join(errors, "；"));

  std::vector<std::string> changed;
  {
    std::lock_guard lock(c.tags_mutex);
    for (size_t i = 0; i < results.size() && i < c.entries.size(); ++i) {
      std::optional<Json>& last = c.entries[i].last_value;
      c.entries[i].quality = results[i] ? TagQuality::Good : TagQuality::Bad;
      const bool same = results[i].has_value() == last.has_value() &&
                        (!last || json_values_equal(*results[i], *last));
      if (same) continue;
      last = std::move(results[i]);
      changed.push_back(c.entries[i].tag.name);
    }
  }
  for (std::string& name : changed) c.emit(event::Changed{std::move(name)});
}

// The poll thread: it holds the record itself and drops it after closing the transport.
void poll_loop(std::shared_ptr<ModbusShared> c) {
  for (;;) {
    if (c->stop) {
      modbus_link_close(c->link);
      return;
    }
    if (c->polling && c->poll_interval != 0) poll_cycle(*c);
    const uint64_t wait = c->poll_interval == 0 ? kIdleWaitMs : std::max(c->poll_interval, kMinPollMs);
    std::unique_lock lock(c->wake_mutex);
    c->wake_cv.wait_for(lock, std::chrono::milliseconds(wait), [&] { return c->wake_flag; });
    c->wake_flag = false;
  }
}

Result<Json> read_tag(ModbusShared& c, size_t index) {
  ModbusTag tag;
  {
    std::lock_guard lock(c.tags_mutex);
    tag = c.entries[index].tag;
  }
  auto words = modbus_read_range(c.link, tag.area, static_cast<uint16_t>(tag.address), tag_width(tag));
  if (!words) return fail(std::move(words.error().text));
  Json value = decode_modbus_value(tag, *words, 0);
  store_value(c, index, value);
  return value;
}

Result<Json> write_tag(ModbusShared& c, size_t index, std::span<const Json> args) {
  if (args.size() < 2) return fail("Modbus：要给一个值");
  const double number = VESK_TRY(modbus_value_to_number(args[1]));
  ModbusTag tag;
  {
    std::lock_guard lock(c.tags_mutex);
    tag = c.entries[index].tag;
  }
  ModbusWrite write = VESK_TRY(encode_modbus_write(tag, number));
  if (auto r = modbus_link_transact(c.link, write.pdu); !r) return fail(std::move(r.error().text));
  store_value(c, index, std::move(write.stored));
  return Json();
}

}  // namespace

ModbusComponent::ModbusComponent(std::string type_name, const Json& s, CommEventSink sink)
    : shared_(std::make_shared<ModbusShared>()) {
  ModbusShared& c = *shared_;
  c.type_name = std::move(type_name);
  c.sink = std::move(sink);
  const uint64_t timeout =
      static_cast<uint64_t>(std::clamp(setting_int(s, "timeout", 1000), kMinTimeoutMs, kMaxTimeoutMs));
  if (c.type_name == "ModbusRtu") {
    const int64_t stop_bits = setting_int(s, "stop_bits", 1);
    c.link.transport = make_modbus_rtu_transport(
        setting_text(s, "port", "COM1"), setting_text(s, "parity", "none"),
        static_cast<uint32_t>(std::clamp(setting_int(s, "baud_rate", 9600), kMinBaud, kMaxBaud)),
        static_cast<uint8_t>(std::clamp<int64_t>(setting_int(s, "data_bits", 8), 5, 8)),
        stop_bits >= 2 ? 2 : 1, timeout);
  } else {
    c.link.transport = make_modbus_tcp_transport(
        setting_text(s, "host", ""), static_cast<uint16_t>(setting_int(s, "port", 502) & 0xFFFF),
        timeout);
  }
  c.link.unit_id = static_cast<uint8_t>(std::clamp<int64_t>(setting_int(s, "unit_id", 1), 0, 255));
  // The link's own events pass the same gate as the component's.
  c.link.sink = [shared = shared_.get()](CommEvent e) { shared->emit(std::move(e)); };
  c.poll_interval = static_cast<uint64_t>(std::max<int64_t>(setting_int(s, "poll_interval", 1000), 0));
  c.auto_connect = setting_flag(s, "auto_connect", true);
  auto tags = parse_modbus_tags(s.is_object() && s.contains("tags") ? s["tags"] : Json());
  if (!tags) {
    c.tags_error = std::move(tags.error());
    return;
  }
  for (ModbusTag& t : *tags) c.entries.push_back(ModbusTagEntry{std::move(t), std::nullopt});
}

ModbusComponent::~ModbusComponent() {
  shutdown();
}

const std::optional<std::string>& ModbusComponent::tags_error() const { return shared_->tags_error; }

void ModbusComponent::start() {
  std::lock_guard lock(start_mutex_);
  ModbusShared& c = *shared_;
  if (started_ || c.stop) return;
  started_ = true;
  if (c.tags_error) c.emit(event::Error{*c.tags_error});
  c.polling = c.auto_connect;
  // Nobody waits for the thread: a transaction in progress may take the whole time-out.
  std::thread(poll_loop, shared_).detach();
}

void ModbusComponent::shutdown() {
  ModbusShared& c = *shared_;
  {
    std::lock_guard lock(c.emit_mutex);
    c.stop = true;
  }
  c.wake();
  bool started;
  {
    std::lock_guard lock(start_mutex_);
    started = started_;
  }
  // Without a poll thread nothing else would close the transport.
  if (!started) modbus_link_close(c.link);
}

std::vector<ModbusTag> ModbusComponent::tags() const { return shared_->tags(); }

std::optional<Json> ModbusComponent::last_value(std::string_view name) const {
  std::lock_guard lock(shared_->tags_mutex);
  for (const ModbusTagEntry& e : shared_->entries)
    if (e.tag.name == name) return e.last_value;
  return std::nullopt;
}

TagQuality ModbusComponent::quality(std::string_view name) const {
  std::lock_guard lock(shared_->tags_mutex);
  for (const ModbusTagEntry& e : shared_->entries)
    if (e.tag.name == name) return e.quality;
  return TagQuality::Unknown;
}

std::string ModbusComponent::last_error() const {
  std::lock_guard lock(shared_->error_mutex);
  return shared_->last_error;
}

Result<Json> ModbusComponent::call_method(std::string_view method, std::span<const Json> args) {
  ModbusShared& c = *shared_;
  if (method == "connect") {
    c.polling = true;
    c.wake();
    return Json();
  }
  if (method == "disconnect") {
    c.polling = false;
    modbus_link_close(c.link);
    c.mark_not_current();
    if (c.link.online.exchange(false)) c.emit(event::Disconnected{});
    return Json();
  }
  if (method == "tag_get" || method == "read_tag" || method == "tag_set") {
    const std::string name = method_arg_text(args, 0, "");
    const auto index = c.find_tag(name);
    if (!index) return fail(cat("没有点位“", name, "”"));
    if (method == "tag_set") return write_tag(c, *index, args);
    if (method == "tag_get" && c.polling && c.poll_interval != 0) {
      std::lock_guard lock(c.tags_mutex);
      if (c.entries[*index].last_value) return *c.entries[*index].last_value;
    }
    return read_tag(c, *index);
  }
  if (method == "tag_names") {
    Json names = Json::array();
    std::lock_guard lock(c.tags_mutex);
    for (const ModbusTagEntry& e : c.entries) names.push_back(e.tag.name);
    return names;
  }
  const ModbusArea* raw_area = nullptr;
  static constexpr ModbusArea kAreas[] = {ModbusArea::Coil, ModbusArea::Di, ModbusArea::Ir,
                                          ModbusArea::Hr};
  if (method == "read_coils") raw_area = &kAreas[0];
  if (method == "read_discrete") raw_area = &kAreas[1];
  if (method == "read_input") raw_area = &kAreas[2];
  if (method == "read_holding") raw_area = &kAreas[3];
  if (raw_area) {
    const int64_t address = int_arg(args, 0, 0), count = int_arg(args, 1, 1);
    const size_t limit = is_bit_area(*raw_area) ? kMaxBits : kMaxRegisters;
    if (count < 1 || count > static_cast<int64_t>(limit))
      return fail(cat("Modbus：数量要在 1 到 ", limit, " 之间"));
    auto values = modbus_read_range(c.link, *raw_area, static_cast<uint16_t>(address & 0xFFFF),
                                    static_cast<uint16_t>(count));
    if (!values) return fail(std::move(values.error().text));
    Json out = Json::array();
    for (uint16_t v : *values) out.push_back(is_bit_area(*raw_area) ? Json(v != 0) : Json(v));
    return out;
  }
  const uint16_t address = static_cast<uint16_t>(int_arg(args, 0, 0) & 0xFFFF);
  if (method == "write_coil")
    return null_or_modbus_error(
        modbus_link_transact(c.link, modbus_pdu(0x05, address, bool_arg(args, 1) ? 0xFF00 : 0)));
  if (method == "write_register")
    return null_or_modbus_error(modbus_link_transact(
        c.link, modbus_pdu(0x06, address, static_cast<uint16_t>(int_arg(args, 1, 0)))));
  if (method == "write_registers") {
    if (args.size() < 2 || !args[1].is_array()) return fail("Modbus：write_registers(地址, [值…])");
    const Json& values = args[1];
    if (values.empty() || values.size() > kMaxWriteRegisters)
      return fail("Modbus：一次写 1 到 123 个寄存器");
    Bytes pdu = modbus_pdu(0x10, address, static_cast<uint16_t>(values.size()));
    pdu.push_back(static_cast<uint8_t>(2 * values.size()));
    for (const Json& v : values) {
      const uint16_t word = static_cast<uint16_t>(modbus_round_i64(VESK_TRY(modbus_value_to_number(v))));
      pdu.push_back(static_cast<uint8_t>(word >> 8));
      pdu.push_back(static_cast<uint8_t>(word));
    }
    return null_or_modbus_error(modbus_link_transact(c.link, pdu));
  }
  return fail(cat(c.type_name, " 没有操作 ", method));
}

void modbus_poll_cycle(ModbusComponent& c) { poll_cycle(*c.shared_); }

void store_tag_value(ModbusComponent& c, size_t index, Json value) { store_value(*c.shared_, index, std::move(value)); }

void set_last_error(ModbusComponent& c, std::string text) { store_last_error(*c.shared_, std::move(text)); }

std::shared_ptr<ModbusComponent> modbus_config_from_json(std::string_view type_name,
                                                         const Json& settings, CommEventSink sink) {
  return std::make_shared<ModbusComponent>(std::string(type_name), settings, std::move(sink));
}

}  // namespace vesk_comm
