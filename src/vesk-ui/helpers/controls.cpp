// Control helpers the runtime calls: the named series of a Trend, lenient readers of a host
// call's positional arguments, and the distinct commands of a menu tree.
#include <cmath>
#include <utility>

#include "vesk-ui/helpers.h"

namespace vesk_ui {

uint32_t trend_series_find_or_add(TrendState& state, std::string_view name) {
  for (size_t i = 0; i < state.series.size(); ++i)
    if (state.series[i].name == name) return static_cast<uint32_t>(i);
  const size_t n = state.series.size();
  TrendSeries made;
  made.name = std::string(name);
  made.color = trend_series_palette[n % trend_series_palette.size()];
  state.series.push_back(std::move(made));
  return static_cast<uint32_t>(n);
}

std::string call_arg_text(std::span<const Json> args, uint32_t i) {
  if (i < args.size() && args[i].is_string()) return args[i].get<std::string>();
  return {};
}

std::optional<double> call_arg_f64(std::span<const Json> args, uint32_t i) {
  if (i >= args.size() || !args[i].is_number()) return std::nullopt;
  const Json& v = args[i];
  if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<int64_t>());
  return v.get<double>();
}

uint32_t call_arg_u32(std::span<const Json> args, uint32_t i) {
  const std::optional<double> f = call_arg_f64(args, i);
  if (!f) return 0;
  double v = *f;
  if (!(v > 0)) v = 0;  // NaN, −0.0 and negatives
  v = std::min(v, 4294967295.0);
  return static_cast<uint32_t>(v);
}

void menu_item_commands_collect(std::span<const MenuItem> items, std::vector<std::string>& commands) {
  // An explicit stack instead of recursion: a menu value nested hundreds of thousands deep must
  // not exhaust the thread's stack. Ranges are pushed so that each item comes before its
  // children and a child's whole subtree before the next child.
  std::vector<std::span<const MenuItem>> stack;
  if (!items.empty()) stack.push_back(items);
  while (!stack.empty()) {
    std::span<const MenuItem>& top = stack.back();
    const MenuItem& item = top.front();
    top = top.subspan(1);
    if (top.empty()) stack.pop_back();
    if (!item.command.empty() && std::find(commands.begin(), commands.end(), item.command) == commands.end())
      commands.push_back(item.command);
    if (!item.children.empty()) stack.push_back(item.children);
  }
}

}  // namespace vesk_ui
