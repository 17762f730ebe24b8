// The handler-signature rules of form class methods.
#include "handlers.h"

#include <algorithm>
#include <array>

#include "vesk-pal/text.h"
#include "vorara/diag.h"
#include "vorara/hostinfo.h"

namespace vorara {

using vesk_pal::cat;

namespace {

// Changes only the bytes A to Z, so the bytes of a non-ASCII UTF-8 name pass through intact.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool is_self(std::string_view name) { return ascii_lower(name) == "self"; }

// After params_of, args is never null and s is at most n, so n - s cannot wrap and is the number
// of ordinary parameters besides self.
struct Params {
  const ast::AstArguments* args = nullptr;
  size_t n = 0;       // ordinary parameters
  uint8_t s = 0;      // 1 when the first ordinary parameter is self
  bool special = false;
  SourceSpan list_span;
};

Params params_of(const ast::stmt::FunctionDef& def) {
  // A shared empty list stands in for a missing one, which spares the rules a null check.
  static const ast::AstArguments kNone;
  Params p;
  p.args = def.args ? def.args.get() : &kNone;
  p.n = p.args->args.size();
  p.s = p.n > 0 && is_self(p.args->args[0].name.name) ? 1 : 0;
  // Set for anything beyond ordinary parameters: positional-only, *args, keyword-only or **kwargs.
  p.special = !p.args->posonlyargs.empty() || p.args->merged_posonly > 0 || p.args->vararg ||
              !p.args->kwonlyargs.empty() || p.args->kwarg;
  // Without a parameter list there is nothing to underline, so diagnostics point at the method
  // name instead.
  p.list_span = def.args ? p.args->span : def.name.span;
  return p;
}

// implicit_params is a uint8_t; 300 parameters become 255 here, where a plain cast would wrap to
// 44.
uint8_t clamp(size_t n) { return static_cast<uint8_t>(std::min<size_t>(n, 255)); }

void error(CompilerContext& ctx, const char* code, SourceSpan span, std::string message, std::string_view hint = {}) {
  CompileDiagnostic& d = push_error(ctx, code, span, std::move(message));
  if (!hint.empty()) set_hint(d, hint);
}

// Leading self and sender are implicit and whatever follows is event data: `(self, sender, part)`
// binds sender and gives 2, `(part, point)` gives 0.
HandlerDecision data_event_rule(CompilerContext& ctx, std::string_view cls, const ast::stmt::FunctionDef& def,
                                const std::string& control) {
  const Params p = params_of(def);
  if (p.special) {
    error(ctx, "VP_UNSUPPORTED_005", p.list_span, cat(cls, ".", def.name.name, "：带数据的事件处理函数只能写普通参数"),
          "例如 def browser1_navigation(result): 或 def pump1_click(part, point):");
    return {std::nullopt, clamp(p.n)};
  }
  // The size test comes first so that args[p.s] exists. A sender parameter is recognised only
  // directly after self, or first when there is no self.
  if (p.n > p.s && ascii_lower(p.args->args[p.s].name.name) == "sender")
    return {SenderBinding{p.args->args[p.s].name.name, control}, static_cast<uint8_t>(p.s + 1)};
  return {std::nullopt, p.s};
}

HandlerDecision board_port_rule(CompilerContext& ctx, std::string_view cls, const ast::stmt::FunctionDef& def,
                                const std::string& control, const std::map<std::string, std::vector<std::string>>& ports,
                                std::string_view event, bool current) {
  const std::vector<std::string> candidates = find_ports_by_handler_name(ports, event);
  if (candidates.empty()) return check_plain_handler(ctx, cls, def, control, current);
  const Params p = params_of(def);
  // Flattening can make names collide: ports `a.b` and `a_b` both become `a_b`, so the method name
  // cannot tell which one is meant.
  if (candidates.size() >= 2) {
    error(ctx, "VP_UNSUPPORTED_005", def.name.span,
          cat(cls, ".", def.name.name, "：", control, " 的端口 ", vesk_pal::join(candidates, "、"),
              " 都对应这个名字，改一个端口的名字"));
    return {std::nullopt, clamp(p.n)};
  }
  const std::string& port = candidates[0];
  // The candidate was taken from the keys of this same map, so at() cannot throw.
  const std::vector<std::string>& names = ports.at(port);
  // Only the number of parameters is compared, not their names. For a port with two values,
  // `(self, x, y)` passes as 3 - 1 = 2.
  if (p.special || p.n - p.s != names.size()) {
    std::string description;
    if (names.empty())
      description = "没有参数";
    else if (names.size() == 1 && names[0] == "value")
      description = "是程序写的状态，值是一个参数";
    else
      description = cat("有 ", names.size(), " 个参数（", vesk_pal::join(names, "、"), "）");
    // The suggested signature keeps self only if the method already had it.
    std::vector<std::string> suggested;
    if (p.s) suggested.push_back("self");
    suggested.insert(suggested.end(), names.begin(), names.end());
    error(ctx, "VP_UNSUPPORTED_005", p.list_span,
          cat(cls, ".", def.name.name, "：", control, " 的 ", port, " ", description, "，处理函数写成  def ",
              def.name.name, "(", vesk_pal::join(suggested, ", "), "):"));
    return {std::nullopt, clamp(p.n)};
  }
  return {std::nullopt, p.s};
}

}  // namespace

// The tables are compared exactly, so the event must be lower case; choose_handler_rule cuts it
// from an already lowered method name.
bool event_carries_data(std::string_view type, std::string_view event) {
  static constexpr std::array<std::string_view, 10> kDevice = {
      "click", "double_click", "right_click", "mouse_down", "mouse_up",
      "hover_enter", "hover_leave", "key_down", "key_up", "state_change"};
  static constexpr std::array<std::string_view, 9> kScene = {
      "part_click", "part_double_click", "part_right_click", "part_mouse_down", "part_mouse_up",
      "part_hover_enter", "part_hover_leave", "key_down", "key_up"};
  if (type == "Device3D" || type == "Part") return true;
  if (type == "Device") return std::find(kDevice.begin(), kDevice.end(), event) != kDevice.end();
  if (type == "Scene3D") return std::find(kScene.begin(), kScene.end(), event) != kScene.end();
  return false;
}

std::vector<std::string> find_ports_by_handler_name(const std::map<std::string, std::vector<std::string>>& ports,
                                                    std::string_view event) {
  std::vector<std::string> out;
  for (const auto& [name, params] : ports) {
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '.', '_');
    if (flat == event) out.push_back(name);
  }
  return out;
}

// Also the fallback when no more specific rule applies. Without a control, a parameter that is not
// self cannot be bound, but still counts as one the dispatcher fills.
HandlerDecision check_plain_handler(CompilerContext& ctx, std::string_view cls, const ast::stmt::FunctionDef& def,
                                    const std::optional<std::string>& control, bool current) {
  const Params p = params_of(def);
  bool decorated = false;
  for (const ast::AstArg& a : p.args->args) decorated |= a.annotation || a.default_value;
  // `(self, sender)` is refused here because it has two parameters, although data_event_rule
  // accepts it.
  if (p.special || decorated || p.n >= 2) {
    error(ctx, "VP_UNSUPPORTED_005", p.list_span, cat(cls, ".", def.name.name, "：类里的处理函数只能写成 () 或 (sender)"),
          "与 Python 宿主相同：一个参数、不写类型；叫 self 时是窗体（self 不写也能用），叫别的名字时是触发事件的控件");
    return {std::nullopt, clamp(p.n)};
  }
  if (p.n == 0) return {};
  if (p.s) return {std::nullopt, 1};
  const std::string& param = p.args->args[0].name.name;
  if (control) return {SenderBinding{param, *control}, 1};
  if (current) error(ctx, "VP_NAME_001", def.name.span, cat(def.name.name, " 不以任何控件名开头，", param, " 不知道是谁"));
  return {std::nullopt, 1};
}

// Finds the control from the method name first, then lets object mode and the control's type pick
// the rule. The type tests run from specific to general, ending in the plain rule.
HandlerDecision choose_handler_rule(CompilerContext& ctx, std::string_view cls, const ast::stmt::FunctionDef& def,
                                    bool current) {
  const bool objects = ctx.object_mode();
  const Params p = params_of(def);
  // Object mode allows ordinary helper methods with any signature, so only self is counted;
  // otherwise each method must have a handler's shape.
  auto unchecked = [&]() -> HandlerDecision {
    if (objects) return {std::nullopt, p.s};
    return check_plain_handler(ctx, cls, def, std::nullopt, current);
  };
  if (!current || !ctx.host) return unchecked();
  const HostInfo& host = *ctx.host;

  const std::string method = ascii_lower(def.name.name);
  const std::pair<const std::string, MemberInfo>* match = nullptr;
  size_t best = 0;
  for (const auto& member : host.members) {
    const std::string prefix = ascii_lower(member.first) + "_";
    // The longest prefix wins. With controls `btn` and `btn_ok`, `btn_ok_click` matches `btn_` (4)
    // and `btn_ok_` (7), so the control is `btn_ok` and the event `click`.
    if (method.starts_with(prefix) && prefix.size() >= best) {
      best = prefix.size();
      match = &member;
    }
  }
  if (!match) return unchecked();
  const std::string& control = match->first;
  const std::string& type = match->second.type_name;
  // best never exceeds the method's length, so substr cannot throw; a method named just `btn_`
  // yields an empty event.
  const std::string event = method.substr(best);

  if (!objects) return check_plain_handler(ctx, cls, def, control, current);
  if (type == "CustomControl") return {std::nullopt, p.s};
  if (type == "Browser" || event_carries_data(type, event)) return data_event_rule(ctx, cls, def, control);
  if (type == "VoraRaController" || type == "VoraRa") {
    if (auto it = host.board_ports.find(control); it != host.board_ports.end())
      return board_port_rule(ctx, cls, def, control, it->second, event, current);
    // Two or more parameters besides self are taken as program output: `(total, mean)` has 2 > 1
    // and returns with nothing implicit. Shorter lists go on to the plain rule.
    if (p.n > p.s + 1u) {
      if (p.special) {
        error(ctx, "VP_UNSUPPORTED_005", p.list_span, cat(cls, ".", def.name.name, "：程序输出的处理函数只能写普通的参数"),
              "参数按端口契约里的顺序，例如 def ports1_pc_result(total, mean):");
        return {std::nullopt, clamp(p.n)};
      }
      return {std::nullopt, p.s};
    }
  }
  return check_plain_handler(ctx, cls, def, control, current);
}

}  // namespace vorara
