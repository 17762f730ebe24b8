#!/bin/sh
# Form and AIModel methods from a script: bootstrap, train(2), poll until the run ends, predict,
# with the control's status following; open_document refuses a file outside the project and a
# runnable one inside it; toggle_fullscreen switches the window and back. Run from the checkout root:
#   tests/e2e/ai_model_script.sh        (TOLVA_E2E_BIN names TolvaRuntime, default build/bin/TolvaRuntime)
set -eu
. "$(dirname "$0")/lib.sh"
FAIL_SHOW="printed err"

cp -r tests/fixtures/ai/model "$T/project"
printf '#!/bin/sh\necho hi\n' > "$T/project/tool.bin"
chmod +x "$T/project/tool.bin"
mkfifo "$T/in"
TOLVA_SCRIPTED_INPUT=1 SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$T/data" \
  "$BIN" --studio "$T/project" < "$T/in" > "$T/out" 2> "$T/err" &
APP_PID=$!
exec 3> "$T/in"
n=0
until grep -qF '"text":"done\n"' "$T/out" 2>/dev/null; do
  n=$((n + 1))
  if [ "$n" -gt 2400 ] || ! kill -0 "$APP_PID" 2>/dev/null; then cp "$T/out" "$T/printed"; fail "the script did not finish"; fi
  sleep 0.05
done
exec 3>&-
wait "$APP_PID" || fail "the run did not end cleanly"
APP_PID=
printed "$T/out" > "$T/printed"
expected='status：training
status：completed
predict：ok
open_document：文档不存在或调用不允许
open_document：文档不存在或调用不允许
fullscreen：True
fullscreen：False
done'
[ "$(cat "$T/printed")" = "$expected" ] || fail "the script printed something else"
echo PASS
