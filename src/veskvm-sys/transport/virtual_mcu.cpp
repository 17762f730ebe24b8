// The virtual board: port bindings over one value table, and the loopback transport that runs
// a device endpoint in process.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "vesk-pal/text.h"
#include "veskvm-sys/transport.h"
#include "veskvm-sys/vvm_device.h"

namespace veskvm_sys {

namespace {

constexpr uint32_t kSliceBudget = 5000;

// A slot converted to a value of `type` as the core keeps it.
PortValue value_of(uint8_t type, uint64_t slot) {
  // Bool looks at the low 32 bits only and becomes 0 or 1, so 7 turns into 1 and 0x100000000 into
  // 0. F64 keeps the whole slot; every other type drops the high half.
  switch (type) {
    case vvm_type::kBool: return {type, static_cast<uint32_t>(slot) != 0 ? 1u : 0u};
    case vvm_type::kF64: return {type, slot};
    default: return {type, static_cast<uint32_t>(slot)};
  }
}

// The lock guards values, keyed by port name. The transparent std::less<> lets a string_view be
// looked up without building a std::string.
struct ValueTable {
  mutable std::mutex lock;
  std::map<std::string, PortValue, std::less<>> values;
};

}  // namespace

// Floats print as their bit pattern, so the text is exact: an F32 of 1.0 gives 0x3f800000, and
// -0.0 differs from 0.0. Every NaN prints as "nan" whatever its payload. Other types print as
// signed 32-bit, so 0xffffffff gives -1.
std::string port_value_text(const PortValue& v) {
  char buf[24];
  switch (v.type) {
    case vvm_type::kBool: return static_cast<uint32_t>(v.slot) ? "1" : "0";
    case vvm_type::kF32: {
      const uint32_t bits = static_cast<uint32_t>(v.slot);
      float f;
      std::memcpy(&f, &bits, 4);
      if (std::isnan(f)) return "nan";
      std::snprintf(buf, sizeof buf, "0x%08x", bits);
      return buf;
    }
    case vvm_type::kF64: {
      double d;
      std::memcpy(&d, &v.slot, 8);
      if (std::isnan(d)) return "nan";
      std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v.slot));
      return buf;
    }
    default:
      return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(v.slot)));
  }
}

// What one host port's user pointer refers to. The table and sink pointers are borrowed from the
// VirtualPorts::State that also owns the binding.
struct Binding {
  std::string name;
  uint8_t type = 0;  // the value type, 0 none
  std::vector<uint8_t> arg_types;
  ValueTable* table = nullptr;
  const VirtualPorts::LogSink* sink = nullptr;
};

struct VirtualPorts::State {
  ValueTable table;
  LogSink sink;
  // Held through unique_ptr so that a binding's address, handed out as a port's user pointer,
  // stays the same when the vector grows.
  std::vector<std::unique_ptr<Binding>> bindings;
  std::vector<VvmHostPort> host;
};

namespace {

// The caller holds the table lock. A name never written reads as zero and is not inserted. A
// stored slot is converted to this binding's type, since ports of the same name share one entry.
PortValue stored_or_default(ValueTable& table, const Binding& b) {
  const auto it = table.values.find(b.name);
  if (it != table.values.end()) return value_of(b.type, it->second.slot);
  return PortValue{b.type, 0};
}

// Runs one port operation against the table and reports it as one log line. It returns 0 for every
// operation.
uint32_t access_port(void* user, uint8_t op, const uint64_t* args, uint8_t nargs, uint64_t* out) {
  const Binding& b = *static_cast<const Binding*>(user);
  std::string line;
  {
    std::lock_guard<std::mutex> guard(b.table->lock);
    if (op == vvm_port_op::kRead) {
      const PortValue v = stored_or_default(*b.table, b);
      *out = v.slot;
      line = vesk_pal::cat("read ", b.name, " -> ", port_value_text(v));
    } else if (op == vvm_port_op::kWrite) {
      // A write without arguments stores zero.
      const PortValue v = value_of(b.type, nargs ? args[0] : 0);
      b.table->values.insert_or_assign(b.name, v);
      line = vesk_pal::cat("write ", b.name, " ", port_value_text(v));
    } else {
      line = vesk_pal::cat("call ", b.name);
      // Arguments beyond the declared types are left out: 3 arguments against 2 types print 2. A
      // call stores nothing; its result is the value last written under the port's name, or zero,
      // as in "call add 2 3 -> 0".
      const size_t shown = std::min<size_t>(nargs, b.arg_types.size());
      for (size_t i = 0; i < shown; ++i)
        line += vesk_pal::cat(" ", port_value_text(value_of(b.arg_types[i], args[i])));
      if (b.type != 0) {
        const PortValue v = stored_or_default(*b.table, b);
        *out = v.slot;
        line += vesk_pal::cat(" -> ", port_value_text(v));
      }
    }
  }
  // The sink runs after the lock is released, so it may call value() without deadlocking on the
  // non-recursive mutex.
  if (*b.sink) (*b.sink)(line);
  return 0;
}

}  // namespace

// Builds one host entry per contract port, in contract order. An event port gets only its id and
// signature, with no binding; every other port goes through access_port with its own binding.
VirtualPorts::VirtualPorts(const vorara::PortContract& contract, LogSink sink) : state_(std::make_unique<State>()) {
  state_->sink = std::move(sink);
  state_->host.reserve(contract.ports.size());
  for (const vorara::PortEntry& p : contract.ports) {
    VvmHostPort h;
    h.id = p.id;
    h.signature = vorara::port_signature_hash(p);
    if (p.kind != vorara::PortKind::Event) {
      auto b = std::make_unique<Binding>();
      b->name = p.name;
      b->type = static_cast<uint8_t>(p.value_type);
      for (const vorara::PortParam& a : p.params) b->arg_types.push_back(static_cast<uint8_t>(a.type));
      b->table = &state_->table;
      b->sink = &state_->sink;
      h.access = access_port;
      h.user = b.get();
      state_->bindings.push_back(std::move(b));
    }
    state_->host.push_back(h);
  }
}

// Defined here because destroying state_ needs the complete State type.
VirtualPorts::~VirtualPorts() = default;

const VvmHostPort* VirtualPorts::host_ports() const { return state_->host.data(); }
uint16_t VirtualPorts::host_port_count() const { return static_cast<uint16_t>(state_->host.size()); }

// Unlike a port read, which answers zero, a name never written gives nullopt here. The value keeps
// the type of the port that wrote it last.
std::optional<PortValue> VirtualPorts::value(std::string_view name) const {
  std::lock_guard<std::mutex> guard(state_->table.lock);
  const auto it = state_->table.values.find(name);
  if (it == state_->table.values.end()) return std::nullopt;
  return it->second;
}

std::string board_port_count_error(size_t count) {
  return vesk_pal::cat("端口契约有 ", count, " 个端口，VeskVM 板子最多 ", unsigned{kMaxBoardPorts}, " 个");
}

struct VirtualMcu::State {
  std::unique_ptr<VirtualPorts> ports;
  VeskVmContext* context = nullptr;
  std::chrono::steady_clock::time_point origin;

  // The destructor body runs before the members are destroyed, so the context goes first, while
  // the host ports and bindings it was created with still exist.
  ~State() { vvm_device_destroy(context); }

  // Milliseconds since origin, cut to 32 bits: the count wraps to 0 after about 49.7 days.
  uint32_t clock_ms() const {
    const auto elapsed = std::chrono::steady_clock::now() - origin;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }
};

VirtualMcu::VirtualMcu(std::unique_ptr<State> state) : state_(std::move(state)) {}
VirtualMcu::~VirtualMcu() = default;

vesk_pal::Status VirtualMcu::write(std::span<const uint8_t> bytes) {
  vvm_device_receive(state_->context, bytes.data(), bytes.size());
  return {};
}

// Reading is what drives the device: each pass sets its clock, polls it with one slice budget and
// collects output. At least one pass runs even with a zero timeout, and the deadline is checked
// only after collecting, so late output is still delivered. A timeout is a successful read of 0
// bytes.
vesk_pal::Result<size_t> VirtualMcu::read(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    vvm_device_set_time_ms(state_->context, state_->clock_ms());
    vvm_device_poll(state_->context, kSliceBudget);
    const size_t n = vvm_device_take_output(state_->context, buffer.data(), buffer.size());
    if (n) return n;
    if (std::chrono::steady_clock::now() >= deadline) return size_t{0};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

const VirtualPorts& VirtualMcu::ports() const { return *state_->ports; }

vesk_pal::Result<std::unique_ptr<VirtualMcu>> create_virtual_mcu(const vorara::PortContract& contract) {
  if (contract.ports.size() > kMaxBoardPorts) return vesk_pal::fail(board_port_count_error(contract.ports.size()));
  auto state = std::make_unique<VirtualMcu::State>();
  // Points into the heap-allocated State, so it stays valid when the unique_ptr moves into the
  // VirtualMcu. The sink reads the context through it at each line, because the context is created
  // only after the ports.
  VeskVmContext** context = &state->context;
  // The bindings reach the endpoint through the state, which outlives them.
  state->ports = std::make_unique<VirtualPorts>(contract, [context](std::string_view line) {
    VvmEndpoint* ep = vvm_device_endpoint(*context);
    // A string_view need not end in a null character; the copy supplies one for the C call.
    const std::string text(line);
    vvm_device_log_append(ep, text.c_str());
    vvm_device_log_flush(ep);
  });
  state->context = vvm_device_create(state->ports->host_ports(), state->ports->host_port_count());
  if (!state->context) return vesk_pal::fail("虚拟 MCU 分配失败");
  state->origin = std::chrono::steady_clock::now();
  return std::unique_ptr<VirtualMcu>(new VirtualMcu(std::move(state)));
}

}  // namespace veskvm_sys
