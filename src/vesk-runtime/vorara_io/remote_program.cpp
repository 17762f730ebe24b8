// The board controller: method dispatch with the argument checks and messages of each method,
// the start-up connection, shutdown, and program access over a public-access session or
// through the in-process public program.
//
// Every method but "_configure" runs under the state lock for its whole length, waits for the
// board included, so one controller talks to its board one request at a time.
#include <pthread.h>

#include <filesystem>

#include "board_state.h"
#include "vesk-runtime/board_controller.h"
#include "vesk-pal/text.h"
#include "veskvm-sys/transport.h"
#include "vorara/debug/board.h"
#include "vorara/vbc.h"

namespace vesk_runtime {
namespace {

using nlohmann::ordered_json;
using vesk_pal::fail;
using vesk_pal::Result;
using namespace vorara::debug;

constexpr const char* kClosed = "VoraRa 控制器已经关闭";
constexpr const char* kNotConnected = "VoraRa 板子没有连接";
constexpr const char* kNonFinite = "program 访问不支持 NaN 或无穷大";

std::string text_arg(std::span<const ordered_json> args, size_t i) {
  return i < args.size() && args[i].is_string() ? args[i].get<std::string>() : std::string();
}

// A failed pin or event command: a refused request leaves the link as it is; anything else
// means the board can no longer be trusted.
std::string command_failure(BoardState& st, const std::string& error) {
  for (uint8_t refused : {39, 40, 41})
    if (error == device_error_text(refused)) return error;
  const std::string label = st.label;
  reset_board(st);
  return vesk_pal::cat("VoraRa 板子（", label, "）：", error);
}

class BoardController final : public vesk_comm::CommComponent {
 public:
  explicit BoardController(std::shared_ptr<BoardShared> s) : s_(std::move(s)) {}
  ~BoardController() override { shutdown(); }

  void start() override {
    std::lock_guard lock(start_mu_);
    if (s_->closed || connect_thread_.joinable()) return;
    BoardConfig config;
    ProjectFiles files;
    {
      std::lock_guard state_lock(s_->state_mu);
      config = s_->state.config;
      files = s_->state.project;
    }
    std::error_code ec;
    const bool wanted = config.device ? config.download_on_run : std::filesystem::is_regular_file(files.program, ec);
    if (!wanted) return;
    connect_thread_ = std::thread([s = s_] {
      pthread_setname_np(pthread_self(), "vorara-connect");
      vesk_pal::Status r;
      {
        std::lock_guard state_lock(s->state_mu);
        if (s->closed) return;
        BoardState& st = s->state;
        if (!st.config.device && qualifies_for_public_program(st.project, st.config.profile))
          r = ensure_public_program(st);
        else
          r = open_board(s);
      }
      if (!r) s->events.error(r.error());
    });
  }

  Result<ordered_json> call_method(std::string_view method, std::span<const ordered_json> args) override {
    if (method == "_configure") {
      BoardConfig c = parse_board_config(!args.empty() && args[0].is_object() ? args[0] : ordered_json::object());
      if (s_->force_simulate) c.device = false;
      std::lock_guard lock(s_->pending_mu);
      s_->pending = std::move(c);
      return ordered_json(nullptr);
    }
    s_->join_finished_workers();
    std::lock_guard lock(s_->state_mu);
    if (s_->closed) return fail(kClosed);
    BoardState& st = s_->state;
    std::optional<BoardConfig> pending;
    {
      std::lock_guard pl(s_->pending_mu);
      pending.swap(s_->pending);
    }
    if (pending && !(*pending == st.config)) {
      reset_board(st);
      st.config = std::move(*pending);
    }
    if (method == "connect") {
      VESK_TRY(open_board(s_));
      return ordered_json(nullptr);
    }
    if (method == "disconnect") {
      reset_board(st);
      return ordered_json(nullptr);
    }
    if (method == "io_read" || method == "io_write") return pin(st, method == "io_write", args);
    if (method == "post") return post(st, args);
    if (method == "program_get" || method == "program_set" || method == "program_call")
      return program_access(st, method, args);
    return fail(vesk_pal::cat("VoraRa 控制器没有方法 ", method));
  }

  // The contract of components: when this returns, the controller's threads have ended and the
  // sink is not called again, so the reset runs here rather than on a thread of its own.
  void shutdown() override {
    if (s_->closed.exchange(true)) return;
    {
      std::lock_guard lock(start_mu_);
      if (connect_thread_.joinable()) connect_thread_.join();
    }
    {
      std::lock_guard lock(s_->state_mu);
      reset_board(s_->state);
    }
    s_->join_all_workers();
    s_->events.close();
  }

 private:
  // Starts the public program when none runs (its start-up waits at most 3 s).
  static vesk_pal::Status ensure_public_program(BoardState& st) {
    if (st.mini) return {};
    st.mini = VESK_TRY(PublicProgram::start(st.project.program, st.config.profile));
    return {};
  }

  Result<ordered_json> pin(BoardState& st, bool write, std::span<const ordered_json> args) {
    const std::string name = text_arg(args, 0);
    const uint8_t pin = VESK_TRY(parse_pin_name(name));
    uint8_t level = 0;
    if (write) {
      const ordered_json value = args.size() > 1 ? args[1] : ordered_json(nullptr);
      if (value.is_boolean())
        level = value.get<bool>() ? 1 : 0;
      else if (value.is_number_integer() && (value == 0 || value == 1))
        level = value == 1 ? 1 : 0;
      else
        return fail("引脚只能写 0/1 或 True/False，不能写 " + value.dump());
    }
    VESK_TRY(open_board(s_));
    if (!(st.features & 1))
      return fail(st.label +
                  " 上的固件不支持主机读写引脚：用 Keil 工程 native/veskvm/port/stm32f103/keil 编译新的 VeskVM 固件");
    if (!st.link) return fail(kNotConnected);
    if (write) {
      const uint8_t payload[] = {pin, level};
      if (auto r = link_transact(*st.link, board_command::IO_WRITE, payload); !r) return fail(command_failure(st, r.error()));
      if (st.config.device) return ordered_json(nullptr);
      return ordered_json{{"simulated", true}};
    }
    const uint8_t payload[] = {pin};
    auto r = link_transact(*st.link, board_command::IO_READ, payload);
    if (!r) return fail(command_failure(st, r.error()));
    if (r->size() < 3) return fail("IO_READ 应答太短");
    return (*r)[2] != 0 ? 1 : 0;
  }

  Result<ordered_json> post(BoardState& st, std::span<const ordered_json> args) {
    const std::string name = text_arg(args, 0);
    std::vector<ordered_json> positional;
    const ordered_json* keywords = nullptr;
    if (args.size() == 3 && args[1].is_array() && args[2].is_object()) {
      positional.assign(args[1].begin(), args[1].end());
      keywords = &args[2];
    } else {
      for (size_t i = 1; i < args.size(); ++i) positional.push_back(args[i]);
    }
    VESK_TRY(open_board(s_));
    if (!st.contract) return fail("没有端口契约 " + st.project.contract);
    const vorara::PortEntry* event = nullptr;
    std::string names;
    for (const vorara::PortEntry& p : st.contract->ports) {
      if (p.kind != vorara::PortKind::Event) continue;
      names += (names.empty() ? "" : "、") + p.name;
      if (p.name == name) event = &p;
    }
    if (!event) return fail(vesk_pal::cat("没有事件 ", name, "（有：", names, "）"));

    std::string params;
    for (const vorara::PortParam& p : event->params) params += (params.empty() ? "" : "、") + p.name;
    const std::string param_text = event->params.empty() ? "没有参数" : "参数 " + params;
    if (positional.size() > event->params.size())
      return fail(vesk_pal::cat("事件 ", name, " 只有", param_text, "，给了 ", positional.size(), " 个值"));
    if (keywords)
      for (const auto& [key, value] : keywords->items()) {
        bool known = false;
        for (const vorara::PortParam& p : event->params) known = known || p.name == key;
        if (!known) return fail(vesk_pal::cat("事件 ", name, " 没有参数 ", key, "（", param_text, "）"));
      }

    std::vector<uint8_t> payload = {static_cast<uint8_t>(event->id), static_cast<uint8_t>(event->id >> 8),
                                    static_cast<uint8_t>(event->params.size())};
    for (size_t i = 0; i < event->params.size(); ++i) {
      const vorara::PortParam& p = event->params[i];
      const ordered_json* given = i < positional.size() ? &positional[i] : nullptr;
      if (keywords && keywords->contains(p.name)) {
        if (given) return fail(vesk_pal::cat("事件 ", name, " 的参数 ", p.name, " 给了两次"));
        given = &(*keywords)[p.name];
      }
      if (!given) return fail(vesk_pal::cat("事件 ", name, " 缺少参数 ", p.name, "（", param_text, "）"));
      auto value = json_to_program_value(*given, static_cast<uint8_t>(p.type));
      if (!value)
        return fail(vesk_pal::cat("事件 ", name, " 的参数 ", p.name, " 要是 ", vorara::type_name(p.type), "，给的是 ",
                                  given->dump()));
      uint64_t slot = value->slot;
      if (value->kind == PublicValue::Kind::Int || value->kind == PublicValue::Kind::I32) slot &= 0xFFFFFFFFu;
      for (int b = 0; b < 8; ++b) payload.push_back(static_cast<uint8_t>(slot >> (8 * b)));
    }
    if (st.program_error) return fail(*st.program_error);
    if (!st.link) return fail(kNotConnected);
    auto r = link_transact(*st.link, board_command::POST_EVENT, payload);
    if (!r) return fail(command_failure(st, r.error()));
    switch (r->empty() ? 3 : std::min<uint8_t>((*r)[0], 3)) {
      case 0: return ordered_json(nullptr);
      case 1:
        return fail(vesk_pal::cat("板上运行的程序没有处理事件 ", name, "：main.vpy 里没有 @event(\"", name,
                                  "\")，或者板上的不是这个控件的程序（打开“运行时下载程序”）"));
      case 2: return fail(vesk_pal::cat("事件 ", name, " 没投进去：程序的事件队列满了"));
      default: return fail(vesk_pal::cat("事件 ", name, " 的载荷与板上程序不符"));
    }
  }

  Result<ordered_json> program_access(BoardState& st, std::string_view method, std::span<const ordered_json> args) {
    if (!st.config.device && qualifies_for_public_program(st.project, st.config.profile)) {
      VESK_TRY(ensure_public_program(st));
      return st.mini->request(method, args);
    }
    if (st.link_error) return fail(*st.link_error);
    VESK_TRY(open_board(s_));
    if (!(st.features & 2))
      return fail(st.label + " 的固件不支持 program 公开访问协议；请升级 VeskVM 固件后重新连接");
    if (st.program_error) return fail(*st.program_error);
    if (!st.session) VESK_TRY(open_session(st));
    if (!st.link) return fail("板子没有连接");
    VESK_TRY(public_heartbeat(*st.link, *st.session));

    if (args.empty() || !args[0].is_string()) return fail("缺少公开名字");
    const std::string name = args[0].get<std::string>();
    const PublicSymbol* sym = nullptr;
    for (const PublicSymbol& s : st.session->symbols)
      if (s.name == name) sym = &s;
    if (!sym) return fail("没有公开符号 " + name);
    BoardLink& link = *st.link;
    PublicSession& session = *st.session;

    if (method == "program_get" && args.size() == 1) {
      if (sym->is_function) return ordered_json{{"kind", "function"}};
      auto value = VESK_TRY(read_public(link, session, *sym));
      if (!value) return fail("公开变量应答为空");
      if (value->type_code() != sym->type) return fail("公开变量应答的类型与符号表不一致");
      if (!program_value_finite(*value)) return fail(kNonFinite);
      return ordered_json{{"kind", "variable"}, {"value", program_value_to_json(*value)}};
    }
    if (method == "program_set" && args.size() == 2) {
      if (sym->is_function) return fail(name + " 是公开函数，不能赋值");
      if (sym->read_only) return fail(name + " 是只读变量");
      auto value = json_to_program_value(args[1], sym->type);
      if (!value) return fail(name + "：" + value.error());
      if (!program_value_finite(*value)) return fail(kNonFinite);
      VESK_TRY(write_public(link, session, *sym, *value));
      return ordered_json(nullptr);
    }
    if (method == "program_call" && args.size() == 2) {
      if (!args[1].is_array()) return fail("调用参数必须是列表");
      if (!sym->is_function || sym->params.size() != args[1].size()) return fail("函数或参数数量不符");
      std::vector<PublicValue> values;
      for (size_t i = 0; i < sym->params.size(); ++i) {
        auto v = json_to_program_value(args[1][i], sym->params[i].type);
        if (!v) return fail(vesk_pal::cat("参数 ", sym->params[i].name, "：", v.error()));
        if (!program_value_finite(*v)) return fail(vesk_pal::cat("参数 ", sym->params[i].name, "：", kNonFinite));
        values.push_back(*v);
      }
      auto returned = VESK_TRY(call_public(link, session, *sym, values));
      const bool fits = returned ? returned->type_code() == sym->type : sym->type == 0;
      if (!fits) return fail("公开函数返回类型与符号表不一致");
      if (!returned) return ordered_json(nullptr);
      if (!program_value_finite(*returned)) return fail(kNonFinite);
      return program_value_to_json(*returned);
    }
    return fail("program 请求或参数不符");
  }

  // A session on the board's program, checked against the program this host builds.
  static vesk_pal::Status open_session(BoardState& st) {
    std::optional<BoardProgram> built;
    if (!st.program) built = VESK_TRY(build_board_program(st.project, st.config));
    const BoardProgram& program = st.program ? *st.program : *built;
    if (!st.link) return fail("板子没有连接");
    auto session = open_public_session(*st.link, program.compiled.image);
    if (!session) {
      const std::string& why = session.error();
      auto image = vorara::read_vbc(program.compiled.image);
      const bool other_program = why == "public program SHA256 mismatch" || why == "public program debug_id mismatch" ||
                                 (!image && why == image.error().debug_text());
      if (other_program)
        return fail("板上程序与当前 main.vpy 不一致：" + why + "。请启用“运行时下载程序”后重新连接");
      return fail(why);
    }
    st.session = std::move(*session);
    // The board runs this very program: its debug records now place the board's faults.
    if (built) st.program = std::move(*built);
    return {};
  }

  std::shared_ptr<BoardShared> s_;
  std::mutex start_mu_;
  std::thread connect_thread_;
};

}  // namespace

std::shared_ptr<vesk_comm::CommComponent> create_board_controller(const ordered_json& properties,
                                                                  BoardControllerOptions options,
                                                                  vesk_comm::CommEventSink sink) {
  BoardConfig config = parse_board_config(properties);
  if (options.force_simulate) config.device = false;
  SerialOpener serial = options.open_serial ? std::move(options.open_serial) : SerialOpener(veskvm_sys::open_serial_transport);
  return std::make_shared<BoardController>(std::make_shared<BoardShared>(
      std::move(config), std::move(options.files), std::move(sink), options.force_simulate, std::move(serial)));
}

}  // namespace vesk_runtime
