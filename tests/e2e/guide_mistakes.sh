#!/bin/sh
# The project of docs/writing-a-project.md, built from the page as guide_project.sh builds it, with
# the mistakes a new user makes, each told with its file and line: a handler named after a
# control the form does not have (the form still opens), a binding to a point objects.fm does
# not declare, a second form whose script does not compile (told when the form is first used,
# and refused by --publish), and an event the control does not have (the run ends with code 1).
# Run under an X server from the checkout root: xvfb-run -a tests/e2e/guide_mistakes.sh
set -eu
GUIDE=docs/writing-a-project.md
. "$(dirname "$0")/lib.sh"

guide_files "$GUIDE"
P=$T/hello
[ -f "$P/forms/Main/Main.py" ] || fail "the guide has no hello/forms/Main/Main.py"

# Mistake 1: a handler for a control that does not exist (btnHelo for btnHello); the button's
# own handler opens the second form.
cat >> "$P/forms/Main/Main.py" <<'PY'

    def btnHelo_click(self):
        print("不会执行")
PY
sed -i 's/^        print("按钮被按下，温度", Plant.temp)$/&\n        Detail.show()/' "$P/forms/Main/Main.py"
grep -qF "Detail.show()" "$P/forms/Main/Main.py" || fail "the guide's handler changed: no place for Detail.show()"
# Mistake 2: the Gauge bound to a point Plant does not have.
sed -i 's/^        value <- Plant\.temp$/        value <- Plant.tmep/' "$P/forms/Main/Main.fm"
binding_line=$(grep -n 'value <- Plant.tmep' "$P/forms/Main/Main.fm" | cut -d: -f1)
[ -n "$binding_line" ] || fail "the guide's Gauge binding changed"
# Mistake 4: a second form whose script does not compile (a def without its colon, line 2).
mkdir -p "$P/forms/Detail"
printf 'Form Detail:\n    title = "详情"\n    width = 300\n    height = 200\n' > "$P/forms/Detail/Detail.fm"
printf 'class Detail(Form):\n    def btnOk_click(self)\n        self.close()\n' > "$P/forms/Detail/Detail.py"

run_project "$P"
stray_line=$(grep -n 'def btnHelo_click' "$P/forms/Main/Main.py" | cut -d: -f1)
wait_for "$T/err" "$P/forms/Main/Main.py：第 $stray_line 行：Main.btnHelo_click 不会被调用：窗体 Main 上没有叫 btnHelo 的控件；是不是 btnHello_click？"
echo "PASS mistake 1: the stray handler is named with its line"
grep -qF "窗体 Main（Main.fm）第 $binding_line 行：gTemp.value <- Plant.tmep：Plant 没有点位 tmep；是不是 temp？" "$T/err" ||
  fail "the binding to a missing point is not told with its line"
echo "PASS mistake 2: the missing point is named with its line"
# 打招呼 (left 20, top 60, 100 x 32) opens Detail, whose script is compiled now.
click_until "$T/err" "VoraRa Dez 编译 $P/forms/Detail/Detail.py 失败" 70 76
grep -qF "$P/forms/Detail/Detail.py:2:" "$T/err" || fail "the compile error of Detail.py does not name its line"
grep -qF "按钮被按下" "$T/err" || fail "the handler did not run"
echo "PASS mistake 4: the second form's error is told when it is first used"
stop_app

status=0
"$BIN" --publish "$P" "$T/pub/hello" > "$T/publish.out" 2> "$T/publish.err" || status=$?
[ "$status" = 1 ] || fail "--publish gave $status for a project whose script does not compile"
grep -qF "发布失败：$P/forms/Detail/Detail.py：第 2 行语法错误：" "$T/publish.err" ||
  { cat "$T/publish.err" >&2; fail "--publish does not name the script and line"; }
[ ! -e "$T/pub/hello" ] || fail "--publish wrote a program"
echo "PASS mistake 4: --publish refuses it"

# Mistake 1 the other way: an event the button does not have stops the form, with file and line.
sed -i 's/def btnHello_click(self):/def btnHello_clik(self):/' "$P/forms/Main/Main.py"
event_line=$(grep -n 'def btnHello_clik' "$P/forms/Main/Main.py" | cut -d: -f1)
export TOLVA_SCRIPTED_INPUT=1
status=0
"$T/TolvaRuntime" "$P" > "$T/out2" 2> "$T/err2" || status=$?
[ "$status" = 1 ] || { cat "$T/err2" >&2; fail "exit code $status for a form whose handler names no event"; }
grep -qF "$P/forms/Main/Main.py：第 $event_line 行：Main.btnHello_clik：Button 没有行为 clik" "$T/err2" ||
  { cat "$T/err2" >&2; fail "the misspelt event is not told with its file and line"; }
echo PASS
