#!/bin/sh
# A real click on a handler whose self is the form: it looks a control up with getattr, closes
# over self in a lambda and hands self to a module function, which writes the label; it then
# counts in a class attribute and appends to the label with += (the label shows the "!"), and a
# text stored into font_size is refused with TypeError. The form's misspelt property is reported
# on the error stream when the run starts. A def and a lambda inside the handler read the
# controls by their bare names. Run under an X server from the checkout root:
#   tests/e2e/xvfb.sh tests/e2e/run_self.sh
set -eu
. "$(dirname "$0")/lib.sh"
run_project tests/fixtures/run/self_form
wait_for "$T/err" "窗体 Main（Main.fm）第 7 行：Label lblMsg 没有 txet；是不是 text？"
click_until "$T/err" "结果 读到 泵一! 1" 70 86
wait_for "$T/err" "拒绝 Main.lblMsg.font_size 要写数字或 Auto（收到 \"很大\"）"
wait_for "$T/err" "里面 泵一 读到 泵一!"
xdotool mousemove --window "$WID" 70 86 click 1
wait_for "$T/err" "结果 读到 泵一! 2"
if grep -q "Error" "$T/err"; then
  cat "$T/err" >&2
  exit 1
fi
stop_app
echo PASS
