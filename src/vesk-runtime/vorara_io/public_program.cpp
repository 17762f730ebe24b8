// The public program's thread: start-up (compile with no ports, load, run the module body),
// then a serving loop that keeps the VM running in slices of 5,000 instructions on a
// millisecond clock and answers one request at a time between slices.
#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "vesk-pal/text.h"
#include "vesk-runtime/public_program.h"
#include "vesk-runtime/vorara_io.h"
#include "veskvm-sys/transport.h"
#include "veskvm-sys/vvm_device.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/diag.h"

namespace vesk_runtime {

using nlohmann::ordered_json;
using vesk_pal::Result;
using Clock = std::chrono::steady_clock;

struct PublicProgram::Channel {
  struct Reply {
    std::optional<Result<ordered_json>> value;
  };
  struct Request {
    std::string method;
    std::vector<ordered_json> args;
    std::shared_ptr<Reply> reply;
  };
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Request> requests;
  bool closed = false;
  std::optional<vesk_pal::Status> startup;
  std::thread thread;
};

namespace {

using namespace veskvm_sys;

constexpr uint32_t kStartBudget = 200000;
constexpr uint32_t kSlice = 5000;
constexpr uint32_t kCallBudget = 200000;
constexpr size_t kImageLimit = 6144;

struct Vm {
  std::vector<uint64_t> arena;
  std::vector<uint64_t> core_words;
  std::vector<uint8_t> image;
  std::vector<vorara::PublicSymbol> symbols;
  Clock::time_point began;
  VvmCore* core() { return reinterpret_cast<VvmCore*>(core_words.data()); }
  void tick() { vvm_set_time_ms(core(), static_cast<uint32_t>(elapsed_ms(began))); }
  static uint64_t elapsed_ms(Clock::time_point since) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
  }
};

std::string fault_debug(VvmCore* core) { return vorara::debug::debug_text(veskvm_sys::fault_info(core)); }

vesk_pal::Status start_vm(Vm& vm, const std::string& path, const std::string& profile_name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return vesk_pal::fail(std::string(std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  const vorara::CompileProfile* profile =
      profile_name == "tiny" || profile_name == "mini" ? vorara::find_profile(profile_name) : nullptr;
  if (!profile) return vesk_pal::fail("请选择 Mini 或 Tiny 档");
  auto compiled = vorara::compile_program(text.str(), path, vorara::PortContract{}, *profile);
  if (!compiled) {
    std::string out;
    for (const auto& d : compiled.error()) {
      if (!out.empty()) out += '\n';
      out += vorara::diagnostic_render(d);
    }
    return vesk_pal::fail(std::move(out));
  }
  if (compiled->image.size() > kImageLimit) return vesk_pal::fail("Mini 程序超过 6144 字节");
  if (!compiled->ports.empty() || !compiled->program.natives.empty())
    return vesk_pal::fail("当前点表仿真尚未接入硬件端口和原生驱动");
  vm.image = std::move(compiled->image);
  const VvmProfile vp = veskvm_sys::kDeviceProfile;
  const size_t need = vvm_memory_required(vm.image.data(), vm.image.size(), vp);
  vm.arena.assign(std::max<size_t>(1, (need + 7) / 8), 0);
  vm.core_words.assign((vvm_core_size() + 7) / 8, 0);
  const int loaded = vvm_load(vm.core(), vm.image.data(), vm.image.size(), nullptr, 0, vm.arena.data(),
                              vm.arena.size() * 8, vp);
  if (loaded != 0) return vesk_pal::fail(veskvm_sys::load_error(vm.core(), loaded).display());
  auto read = vorara::read_vbc(vm.image);
  if (!read) return vesk_pal::fail(read.error().display());
  vm.symbols = read->symbols;
  vvm_set_time_ms(vm.core(), 0);
  const int started = vvm_start(vm.core());
  const int status = started == 0 ? veskvm_sys::run_status(vm.core(), kStartBudget) : 3;
  // Done means nothing left to do, or waiting in a delay.
  if (status != 0 && status != 2) return vesk_pal::fail("Mini 初始化未完成或故障：" + fault_debug(vm.core()));
  return {};
}

Result<ordered_json> value_json(uint8_t type, uint64_t slot) {
  if (type == 0) return ordered_json(nullptr);
  if (type == 6) return ordered_json(slot);
  if (type < 1 || type > 5) return vesk_pal::fail("变量下标无效");
  const vorara::debug::PublicValue v{static_cast<vorara::debug::PublicValue::Kind>(type - 1), slot};
  if (!program_value_finite(v)) return vesk_pal::fail("JSON 仿真访问不支持非有限浮点值；程序产生了 NaN 或无穷大");
  return program_value_to_json(v);
}

const vorara::PublicSymbol* find(const Vm& vm, const std::string& name) {
  for (const auto& s : vm.symbols)
    if (s.name == name) return &s;
  return nullptr;
}

Result<ordered_json> answer(Vm& vm, const std::string& method, const std::vector<ordered_json>& args) {
  const bool known = (method == "program_get" && args.size() == 1) || (method == "program_set" && args.size() == 2) ||
                     (method == "program_call" && args.size() == 2);
  if (!known) return vesk_pal::fail("program 请求或参数不符");
  if (!args[0].is_string()) return vesk_pal::fail("缺少公开名字");
  const std::string name = args[0].get<std::string>();
  const vorara::PublicSymbol* sym = find(vm, name);
  if (!sym) return vesk_pal::fail("没有公开符号 " + name);
  const uint8_t type = static_cast<uint8_t>(sym->type);

  if (method == "program_get") {
    if (sym->is_function) return ordered_json{{"kind", "function"}};
    auto image_sym = veskvm_sys::find_public_symbol(vm.image, name);
    if (!image_sym) return vesk_pal::fail(image_sym.error());
    if (image_sym->is_function) return vesk_pal::fail(name + " 是函数");
    if (!vvm_is_idle(vm.core())) return vesk_pal::fail("程序忙或已故障");
    uint64_t slot = 0;
    const int t = vvm_get_global(vm.core(), image_sym->index, &slot);
    if (t < 0) return vesk_pal::fail("变量下标无效");
    auto value = value_json(static_cast<uint8_t>(t), slot);
    if (!value) return value;
    return ordered_json{{"kind", "variable"}, {"value", *value}};
  }

  if (method == "program_set") {
    auto v = json_to_program_value(args[1], type);
    if (!v) return vesk_pal::fail(name + "：" + v.error());
    auto image_sym = veskvm_sys::find_public_symbol(vm.image, name);
    if (!image_sym) return vesk_pal::fail(image_sym.error());
    if (image_sym->is_function || image_sym->read_only) return vesk_pal::fail(name + " 不可写（只读或函数）");
    uint64_t current = 0;
    const int t = vvm_get_global(vm.core(), image_sym->index, &current);
    if (t != v->type_code()) return vesk_pal::fail(name + " 类型不符");
    if (!vvm_is_idle(vm.core())) return vesk_pal::fail("程序忙或已故障");
    if (vvm_set_global(vm.core(), image_sym->index, v->slot) < 0) return vesk_pal::fail("写变量失败");
    return ordered_json(nullptr);
  }

  // program_call
  if (!args[1].is_array()) return vesk_pal::fail("调用参数必须是列表");
  if (!sym->is_function || sym->params.size() != args[1].size()) return vesk_pal::fail("函数或参数数量不符");
  std::vector<uint64_t> slots;
  for (size_t i = 0; i < sym->params.size(); ++i) {
    auto v = json_to_program_value(args[1][i], static_cast<uint8_t>(sym->params[i].type));
    if (!v) return vesk_pal::fail("参数 " + sym->params[i].name + "：" + v.error());
    slots.push_back(v->slot);
  }
  auto image_sym = veskvm_sys::find_public_symbol(vm.image, name);
  bool same = image_sym && image_sym->is_function && image_sym->params.size() <= 4 &&
              image_sym->params.size() == sym->params.size();
  for (size_t i = 0; same && i < sym->params.size(); ++i) same = image_sym->params[i].type == sym->params[i].type;
  if (!same) return vesk_pal::fail(name + " 不是公开函数或参数类型/数量不符");

  uint64_t out = 0;
  const Clock::time_point began = Clock::now();
  const uint32_t start_clock = static_cast<uint32_t>(Vm::elapsed_ms(vm.began));
  const uint32_t count0 = vvm_instruction_count(vm.core());
  int r = vvm_call(vm.core(), image_sym->index, slots.data(), static_cast<uint8_t>(slots.size()), kCallBudget, &out);
  while (r == 4) {
    const uint32_t used = vvm_instruction_count(vm.core()) - count0;
    if (used >= kCallBudget || Clock::now() - began >= std::chrono::seconds(2)) {
      vvm_abort(vm.core());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    vvm_set_time_ms(vm.core(), start_clock + static_cast<uint32_t>(Vm::elapsed_ms(began)));
    r = vvm_continue_call(vm.core(), kCallBudget - used, &out);
  }
  if (r == 0) {
    const uint8_t rt = static_cast<uint8_t>(image_sym->type);
    return value_json(rt, out);
  }
  if (r == -1) return vesk_pal::fail("程序未初始化、忙、暂停或已故障");
  return vesk_pal::fail("调用故障或执行预算耗尽，结果未知：" + fault_debug(vm.core()));
}

// The thread body: one start-up report, then requests until the channel closes.
void run_public_program(const std::shared_ptr<PublicProgram::Channel>& ch, const std::string& path,
                        const std::string& profile) {
  Vm vm;
  vesk_pal::Status started = start_vm(vm, path, profile);
  {
    std::lock_guard lock(ch->mu);
    ch->startup = started;
    ch->cv.notify_all();
  }
  if (!started) return;
  vm.began = Clock::now();
  for (;;) {
    vm.tick();
    veskvm_sys::run_status(vm.core(), kSlice);
    std::optional<PublicProgram::Channel::Request> req;
    {
      std::unique_lock lock(ch->mu);
      ch->cv.wait_for(lock, std::chrono::milliseconds(2), [&] { return ch->closed || !ch->requests.empty(); });
      if (ch->closed) return;
      if (ch->requests.empty()) continue;
      req = std::move(ch->requests.front());
      ch->requests.pop_front();
    }
    vm.tick();
    veskvm_sys::run_status(vm.core(), kSlice);
    Result<ordered_json> reply = answer(vm, req->method, req->args);
    std::lock_guard lock(ch->mu);
    req->reply->value = std::move(reply);
    ch->cv.notify_all();
  }
}

}  // namespace

Result<std::unique_ptr<PublicProgram>> PublicProgram::start(const std::string& program_file, const std::string& profile,
                                                           std::chrono::milliseconds startup_wait) {
  std::unique_ptr<PublicProgram> p(new PublicProgram());
  p->channel_ = std::make_shared<Channel>();
  auto ch = p->channel_;
  ch->thread = std::thread([ch, program_file, profile] {
    pthread_setname_np(pthread_self(), "mini-public");
    run_public_program(ch, program_file, profile);
  });
  std::unique_lock lock(ch->mu);
  if (!ch->cv.wait_for(lock, startup_wait, [&] { return ch->startup.has_value(); }))
    return vesk_pal::fail("Mini 初始化超时");
  if (!*ch->startup) return vesk_pal::fail(ch->startup->error());
  return p;
}

PublicProgram::~PublicProgram() {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mu);
    channel_->closed = true;
    channel_->cv.notify_all();
  }
  if (channel_->thread.joinable()) channel_->thread.join();
}

Result<ordered_json> PublicProgram::request(std::string_view method, std::span<const ordered_json> args,
                                            std::chrono::milliseconds wait) {
  if (unknown_) return vesk_pal::fail("之前的请求结果未知，请断开后重新连接；不会自动重放");
  auto reply = std::make_shared<Channel::Reply>();
  std::unique_lock lock(channel_->mu);
  if (channel_->closed || (channel_->startup && !*channel_->startup)) return vesk_pal::fail("Mini 服务忙或已停止");
  channel_->requests.push_back({std::string(method), std::vector<ordered_json>(args.begin(), args.end()), reply});
  channel_->cv.notify_all();
  if (!channel_->cv.wait_for(lock, wait, [&] { return reply->value.has_value(); })) {
    unknown_ = true;
    return vesk_pal::fail("Mini 请求超时，结果未知，不会自动重试");
  }
  return std::move(*reply->value);
}

}  // namespace vesk_runtime
