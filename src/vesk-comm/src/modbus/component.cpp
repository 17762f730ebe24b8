// The ModbusTcp and ModbusRtu components: settings, the poll thread, the poll cycle over the
// point store, and the script methods.
#include "vesk-comm/modbus/component.h"

#include <algorithm>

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

ModbusComponent::ModbusComponent(std::string type_name, const Json& s, CommEventSink sink)
    : type_name_(std::move(type_name)), sink_(std::move(sink)) {
  const uint64_t timeout =
      static_cast<uint64_t>(std::clamp(setting_int(s, "timeout", 1000), kMinTimeoutMs, kMaxTimeoutMs));
  if (type_name_ == "ModbusRtu") {
    const int64_t stop_bits = setting_int(s, "stop_bits", 1);
    link_.transport = make_modbus_rtu_transport(
        setting_text(s, "port", "COM1"), setting_text(s, "parity", "none"),
        static_cast<uint32_t>(std::clamp(setting_int(s, "baud_rate", 9600), kMinBaud, kMaxBaud)),
        static_cast<uint8_t>(std::clamp<int64_t>(setting_int(s, "data_bits", 8), 5, 8)),
        stop_bits >= 2 ? 2 : 1, timeout);
  } else {
    link_.transport = make_modbus_tcp_transport(
        setting_text(s, "host", ""), static_cast<uint16_t>(setting_int(s, "port", 502) & 0xFFFF),
        timeout);
  }
  link_.unit_id = static_cast<uint8_t>(std::clamp<int64_t>(setting_int(s, "unit_id", 1), 0, 255));
  link_.sink = sink_;
  poll_interval_ = static_cast<uint64_t>(std::max<int64_t>(setting_int(s, "poll_interval", 1000), 0));
  auto_connect_ = setting_flag(s, "auto_connect", true);
  auto tags = parse_modbus_tags(s.is_object() && s.contains("tags") ? s["tags"] : Json());
  if (!tags) {
    tags_error_ = std::move(tags.error());
    return;
  }
  for (ModbusTag& t : *tags) entries_.push_back(ModbusTagEntry{std::move(t), std::nullopt});
}

ModbusComponent::~ModbusComponent() {
  shutdown();
}

void ModbusComponent::emit(CommEvent e) const {
  if (sink_) sink_(std::move(e));
}

void ModbusComponent::start() {
  std::lock_guard lock(thread_mutex_);
  if (thread_.joinable() || stop_) return;
  if (tags_error_) emit(event::Error{*tags_error_});
  polling_ = auto_connect_;
  thread_ = std::thread([this] { poll_loop(); });
}

void ModbusComponent::shutdown() {
  stop_ = true;
  wake();
  std::thread finished;
  {
    std::lock_guard lock(thread_mutex_);
    finished = std::move(thread_);
  }
  if (finished.joinable()) {
    if (finished.get_id() == std::this_thread::get_id())
      finished.detach();  // called from the component's own sink: the loop ends by itself
    else
      finished.join();
  } else {
    modbus_link_close(link_);
  }
}

void ModbusComponent::wake() {
  std::lock_guard lock(wake_mutex_);
  wake_flag_ = true;
  wake_cv_.notify_all();
}

void ModbusComponent::poll_loop() {
  for (;;) {
    if (stop_) {
      modbus_link_close(link_);
      return;
    }
    if (polling_ && poll_interval_ != 0) modbus_poll_cycle(*this);
    const uint64_t wait = poll_interval_ == 0 ? kIdleWaitMs : std::max(poll_interval_, kMinPollMs);
    std::unique_lock lock(wake_mutex_);
    wake_cv_.wait_for(lock, std::chrono::milliseconds(wait), [&] { return wake_flag_; });
    wake_flag_ = false;
  }
}

std::vector<ModbusTag> ModbusComponent::tags() const {
  std::lock_guard lock(tags_mutex_);
  std::vector<ModbusTag> out;
  out.reserve(entries_.size());
  for (const ModbusTagEntry& e : entries_) out.push_back(e.tag);
  return out;
}

std::optional<Json> ModbusComponent::last_value(std::string_view name) const {
  std::lock_guard lock(tags_mutex_);
  for (const ModbusTagEntry& e : entries_)
    if (e.tag.name == name) return e.last_value;
  return std::nullopt;
}

TagQuality ModbusComponent::quality(std::string_view name) const {
  std::lock_guard lock(tags_mutex_);
  for (const ModbusTagEntry& e : entries_)
    if (e.tag.name == name) return e.quality;
  return TagQuality::Unknown;
}

void ModbusComponent::mark_not_current() {
  std::lock_guard lock(tags_mutex_);
  for (ModbusTagEntry& e : entries_) e.quality = e.last_value ? TagQuality::Stale : TagQuality::Bad;
}

std::string ModbusComponent::last_error() const {
  std::lock_guard lock(error_mutex_);
  return last_error_;
}

std::optional<size_t> ModbusComponent::find_tag(std::string_view name) const {
  std::lock_guard lock(tags_mutex_);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (vesk_pal::ascii_iequals(entries_[i].tag.name, name)) return i;
  return std::nullopt;
}

Result<Json> ModbusComponent::read_tag(size_t index) {
  ModbusTag tag;
  {
    std::lock_guard lock(tags_mutex_);
    tag = entries_[index].tag;
  }
  auto words = modbus_read_range(link_, tag.area, static_cast<uint16_t>(tag.address), tag_width(tag));
  if (!words) return fail(std::move(words.error().text));
  Json value = decode_modbus_value(tag, *words, 0);
  store_tag_value(*this, index, value);
  return value;
}

Result<Json> ModbusComponent::write_tag(size_t index, std::span<const Json> args) {
  if (args.size() < 2) return fail("Modbus：要给一个值");
  const double number = VESK_TRY(modbus_value_to_number(args[1]));
  ModbusTag tag;
  {
    std::lock_guard lock(tags_mutex_);
    tag = entries_[index].tag;
  }
  ModbusWrite write = VESK_TRY(encode_modbus_write(tag, number));
  if (auto r = modbus_link_transact(link_, write.pdu); !r) return fail(std::move(r.error().text));
  store_tag_value(*this, index, std::move(write.stored));
  return Json();
}

Result<Json> ModbusComponent::call_method(std::string_view method, std::span<const Json> args) {
  if (method == "connect") {
    polling_ = true;
    wake();
    return Json();
  }
  if (method == "disconnect") {
    polling_ = false;
    modbus_link_close(link_);
    mark_not_current();
    if (link_.online.exchange(false)) emit(event::Disconnected{});
    return Json();
  }
  if (method == "tag_get" || method == "read_tag" || method == "tag_set") {
    const std::string name = method_arg_text(args, 0, "");
    const auto index = find_tag(name);
    if (!index) return fail(cat("没有点位“", name, "”"));
    if (method == "tag_set") return write_tag(*index, args);
    if (method == "tag_get" && polling_ && poll_interval_ != 0) {
      std::lock_guard lock(tags_mutex_);
      if (entries_[*index].last_value) return *entries_[*index].last_value;
    }
    return read_tag(*index);
  }
  if (method == "tag_names") {
    Json names = Json::array();
    std::lock_guard lock(tags_mutex_);
    for (const ModbusTagEntry& e : entries_) names.push_back(e.tag.name);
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
    auto values = modbus_read_range(link_, *raw_area, static_cast<uint16_t>(address & 0xFFFF),
                                    static_cast<uint16_t>(count));
    if (!values) return fail(std::move(values.error().text));
    Json out = Json::array();
    for (uint16_t v : *values) out.push_back(is_bit_area(*raw_area) ? Json(v != 0) : Json(v));
    return out;
  }
  const uint16_t address = static_cast<uint16_t>(int_arg(args, 0, 0) & 0xFFFF);
  if (method == "write_coil")
    return null_or_modbus_error(
        modbus_link_transact(link_, modbus_pdu(0x05, address, bool_arg(args, 1) ? 0xFF00 : 0)));
  if (method == "write_register")
    return null_or_modbus_error(modbus_link_transact(
        link_, modbus_pdu(0x06, address, static_cast<uint16_t>(int_arg(args, 1, 0)))));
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
    return null_or_modbus_error(modbus_link_transact(link_, pdu));
  }
  return fail(cat(type_name_, " 没有操作 ", method));
}

void modbus_poll_cycle(ModbusComponent& c) {
  std::vector<ModbusTag> tags = c.tags();
  if (tags.empty()) return;
  std::vector<std::optional<Json>> results(tags.size());
  std::vector<std::string> errors;
  auto abandon = [&](const ModbusError& e) {
    c.mark_not_current();
    set_last_error(c, e.text);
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
      auto words = modbus_read_range(c.link_, area, static_cast<uint16_t>(low),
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
      auto words = modbus_read_range(c.link_, area, static_cast<uint16_t>(tags[i].address),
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
  set_last_error(c, vesk_pal::join(errors, "；"));

  std::vector<std::string> changed;
  {
    std::lock_guard lock(c.tags_mutex_);
    for (size_t i = 0; i < results.size() && i < c.entries_.size(); ++i) {
      std::optional<Json>& last = c.entries_[i].last_value;
      c.entries_[i].quality = results[i] ? TagQuality::Good : TagQuality::Bad;
      const bool same = results[i].has_value() == last.has_value() &&
                        (!last || json_values_equal(*results[i], *last));
      if (same) continue;
      last = std::move(results[i]);
      changed.push_back(c.entries_[i].tag.name);
    }
  }
  for (std::string& name : changed) c.emit(event::Changed{std::move(name)});
}

void store_tag_value(ModbusComponent& c, size_t index, Json value) {
  std::string name;
  {
    std::lock_guard lock(c.tags_mutex_);
    if (index >= c.entries_.size()) return;
    std::optional<Json>& last = c.entries_[index].last_value;
    c.entries_[index].quality = TagQuality::Good;
    if (last && json_values_equal(*last, value)) return;
    last = std::move(value);
    name = c.entries_[index].tag.name;
  }
  c.emit(event::Changed{std::move(name)});
}

void set_last_error(ModbusComponent& c, std::string text) {
  std::lock_guard lock(c.error_mutex_);
  if (!text.empty() && text != c.last_error_) c.emit(event::Error{text});
  c.last_error_ = std::move(text);
}

std::shared_ptr<ModbusComponent> modbus_config_from_json(std::string_view type_name,
                                                         const Json& settings, CommEventSink sink) {
  return std::make_shared<ModbusComponent>(std::string(type_name), settings, std::move(sink));
}

}  // namespace vesk_comm
