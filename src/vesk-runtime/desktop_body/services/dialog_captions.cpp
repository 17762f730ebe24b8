// The captions of the standard dialog buttons; the names compare exactly (case-sensitive).
#include "vesk-runtime/body_dialogs.h"

namespace vesk_runtime {

namespace {

struct ButtonCaption {
  std::string_view name, caption;
};
constexpr ButtonCaption kCaptions[] = {
    {"yes", "是"},    {"no", "否"},         {"ok", "确定"},        {"cancel", "取消"}, {"abort", "中止"},
    {"retry", "重试"}, {"ignore", "忽略"},  {"all", "全部"},       {"no_to_all", "全部否"},
    {"yes_to_all", "全部是"}, {"help", "帮助"}, {"close", "关闭"},
};

}  // namespace

std::optional<std::string_view> dialog_button_caption(std::string_view button) {
  for (const ButtonCaption& c : kCaptions)
    if (c.name == button) return c.caption;
  return std::nullopt;
}

}  // namespace vesk_runtime
