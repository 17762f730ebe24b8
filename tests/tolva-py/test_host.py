"""The CPython host package on its own: the read-only evaluators, the keyword translation, and
whole sessions of `python -m tolva.host` driven over its standard streams."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "resources")
sys.path.insert(0, RESOURCES)

from tolva import _debugger, _zhkw  # noqa: E402


class Evaluators(unittest.TestCase):
    def test_guarded_eval(self):
        self.assertEqual(_debugger.guarded_eval("len([1])", {}, {}), 1)
        self.assertEqual(_debugger.guarded_eval("x['a'] + max(1, 2)", {"x": {"a": 3}}, {}), 5)
        refused = [
            ("open('x')", {}, "求值只读：不允许调用 open"),
            ("len(x)", {"len": print, "x": []}, "求值只读：不允许调用 len"),  # a script's own len
            ("x.__class__", {"x": 1}, "求值只读：不允许访问 __class__"),
            ("[i for i in x]", {"x": []}, "求值只读：不允许 ListComp"),
            ("(lambda: 1)()", {}, "求值只读：不允许 Lambda"),
        ]
        for expression, scope, text in refused:
            with self.subTest(expression):
                with self.assertRaises(_debugger.EvalRefused) as caught:
                    _debugger.guarded_eval(expression, scope, {})
                self.assertEqual(str(caught.exception), text)

    def test_watch_runs_no_script_code(self):
        class Tank:
            def __init__(self):
                self.level = 4

            @property
            def alarm(self):
                raise AssertionError("a watch ran a property")

        scope = {"t": Tank(), "d": {"k": [7, 8]}}
        self.assertEqual(_debugger.safe_watch_eval("t.level", scope, {}), 4)
        self.assertEqual(_debugger.safe_watch_eval("d['k'][1]", scope, {}), 8)
        for expression, text in [("t.alarm", "监视只允许静态实例字段，不读取property或描述符：alarm"),
                                 ("d['k']['x']", "监视只允许内置字典/列表/元组索引"),
                                 ("t.level + 1", "监视不支持 BinOp")]:
            with self.subTest(expression):
                with self.assertRaises(_debugger.EvalRefused) as caught:
                    _debugger.safe_watch_eval(expression, scope, {})
                self.assertEqual(str(caught.exception), text)


    def test_shown_values_run_no_object_code(self):
        import tolva

        class Pump:
            def __repr__(self):
                raise AssertionError("showing a variable ran its __repr__")

        class Level(int):
            def __repr__(self):
                raise AssertionError("showing a variable ran a subclass's __repr__")

        cases = [
            (3, "3"), ("a", "'a'"), (None, "None"), (b"\x01", "b'\\x01'"),
            (Pump(), "<Pump 对象>"), (Level(4), "<Level 对象>"),
            ([1, [2, [3, 4]], {"k": (Pump(),)}], "[1, [2, <list，2 项>], {'k': <tuple，1 项>}]"),
            ((1,), "(1,)"), (frozenset(), "frozenset()"),
            (list(range(22)), "[" + ", ".join(str(i) for i in range(20)) + ", …]"),
            (tolva.Equipment("泵1"), "<Equipment 泵1>"),
        ]
        for value, text in cases:
            with self.subTest(text):
                self.assertEqual(_debugger.safe_repr(value), text)
        self.assertEqual(_debugger.safe_repr("x" * 300), "'" + "x" * 199 + "…")


class Keywords(unittest.TestCase):
    def test_translation_keeps_lines_and_maps_columns(self):
        text, columns = _zhkw.translate("如果 x 是 空:\n    返回 真\nobj.如果 = 1\n匹配 = 2\n")
        self.assertEqual(text, "if x is None:\n    return True\nobj.如果 = 1\n匹配 = 2\n")
        self.assertEqual(_zhkw.original_column(columns, 1, 9), 7)   # inside "None" → start of "空"
        self.assertEqual(_zhkw.original_column(columns, 1, 14), 10)  # after it, shifted back
        self.assertEqual(_zhkw.translate("匹配 x:\n    情况 1:\n        略过\n")[0],
                         "match x:\n    case 1:\n        pass\n")
        self.assertEqual(_zhkw.translate("print(1)\n"), ("print(1)\n", {}))
        self.assertEqual(_zhkw.translate("如果 a:\n    略过\n否则如果 b:\n    略过\n")[0],
                         "if a:\n    pass\nelif b:\n    pass\n")

    def test_syntax_error_points_at_the_untranslated_text(self):
        with self.assertRaises(SyntaxError) as caught:
            _zhkw.zh_compile("如果 真 真:\n    略过\n", "<t>", "exec")
        self.assertEqual(caught.exception.text, "如果 真 真:\n")
        self.assertEqual(caught.exception.offset, 6)  # the second 真, not the "True" it became


class EquipmentClasses(unittest.TestCase):
    """How the classes of objects.py meet the equipment objects."""

    PROJECT = {"objects": [{"name": "pump1", "type_name": "Equipment", "actions": ["start"]},
                           {"name": "pump_station", "type_name": "Equipment", "actions": []},
                           {"name": "link", "type_name": "ModbusTcp"}],
               "types": {"Equipment": {"behaviors": {"alarm": "on_alarm"}, "behavior_aliases": {"报警": "alarm"},
                                       "method_aliases": {"启动": "start"}}}}

    def register(self, source, project=None):
        import contextlib
        import io
        import types
        import tolva
        from tolva import _host
        module = types.ModuleType("objects")
        exec(source, module.__dict__)
        tolva._equipment_handlers.clear()
        tolva._equipment_actions.clear()
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            _host._register_equipment_classes(project or self.PROJECT, module)
        handlers = {key: f.__name__ for key, f in tolva._equipment_handlers.items()}
        actions = {name: sorted(table) for name, table in tolva._equipment_actions.items()}
        return handlers, actions, err.getvalue()

    def test_classes_handlers_and_actions(self):
        cases = [
            # Case-blind and snake-case matches; a handler by its alias; a new action.
            ("class PUMP1:\n    def Pump1_报警(self): pass\n    def flush(self): pass\n"
             "class PumpStation:\n    def pump_station_alarm(self): pass\n",
             {("pump1", "on_alarm"): "Pump1_报警", ("pump_station", "on_alarm"): "pump_station_alarm"},
             {"pump1": ["flush"]}, ""),
            ("class Tank:\n    pass\nclass Pump1:\n    def go(self): pass\n", {}, {"pump1": ["go"]},
             "objects.py：Tank 对应不上 objects.fm 里的设备对象（有：pump1、pump_station），先略过。类名写设备名，或者 pump1 写成 Pump1\n"),
            # A declared action (also through its Chinese name) or describe may not be written again;
            # the step ends there.
            ("class Pump1:\n    def 启动(self): pass\nclass PumpStation:\n    def go(self): pass\n", {}, {},
             "objects.py：Pump1.启动：启动 已经在 objects.fm 里声明了，不能再写；操作前要检查的条件写在 rules 里\n"),
            ("class PumpStation:\n    def describe(self): pass\n", {}, {},
             "objects.py：PumpStation.describe：describe 已经在 objects.fm 里声明了，不能再写；操作前要检查的条件写在 rules 里\n"),
            ("class Pump1:\n    def pump1_(self): pass\n", {}, {}, "objects.py：Pump1.pump1_：设备对象没有事件 \n"),
            ("class Pump1:\n    def pump1_on_alarm(self): pass\n", {}, {},
             "objects.py：Pump1.pump1_on_alarm：设备对象没有事件 on_alarm\n"),
        ]
        for source, handlers, actions, errors in cases:
            with self.subTest(source=source):
                self.assertEqual(self.register(source), (handlers, actions, errors))
        self.assertEqual(self.register("class A:\n    pass\n", {"objects": []})[2],
                         "objects.py：A 对应不上 objects.fm 里的设备对象（有：无），先略过。类名写设备名，或者 pump1 写成 Pump1\n")


class Session:
    """A host process fed one JSON line at a time."""

    def __init__(self):
        env = dict(os.environ, PYTHONPATH=RESOURCES, PYTHONSAFEPATH="1", PYTHONIOENCODING="utf-8")
        self.proc = subprocess.Popen([sys.executable, "-X", "utf8", "-B", "-m", "tolva.host"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        # A host that hangs is ended, so a waiting read sees the end instead of blocking the run.
        self.watchdog = threading.Timer(30, self.proc.kill)
        self.watchdog.daemon = True
        self.watchdog.start()

    def send(self, message):
        self.proc.stdin.write((json.dumps(message, ensure_ascii=False) + "\n").encode())
        self.proc.stdin.flush()

    def expect(self, kind, skip=("output",)):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise AssertionError("host ended: " + self.proc.stderr.read().decode(errors="replace"))
            message = json.loads(line)
            if message.get("kind") == kind:
                return message
            if message.get("kind") not in skip:
                raise AssertionError("unexpected %r" % message)

    def close(self):
        self.proc.stdin.close()
        code = self.proc.wait(timeout=10)
        self.watchdog.cancel()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code


class Sessions(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.startup = os.path.join(self.dir.name, "startup.py")

    def tearDown(self):
        self.dir.cleanup()

    def start(self, source, **project):
        with open(self.startup, "w", encoding="utf-8") as f:
            f.write(source)
        s = Session()
        ready = s.expect("ready")
        self.assertEqual(ready["implementation"], "cpython")
        event = {"kind": "event", "type": "project", "root": self.dir.name, "paths": [self.dir.name],
                 "startup": self.startup}
        event.update(project)
        s.send(event)
        return s

    def test_output_form_and_exit(self):
        s = self.start("print('你好', 1)\n如果 真:\n    print('中文关键字')\n"
                       "f = Form()\nf.lblMsg.text = '按下'\nApplication().run(f)\n")
        self.assertEqual(s.expect("output", skip=())["text"], "你好 1\n")
        self.assertEqual(s.expect("output", skip=())["text"], "中文关键字\n")
        call = s.expect("call")
        self.assertEqual((call["op"], call["class_name"], call["id"]), ("create_form", "Form", 1))
        s.send({"kind": "reply", "id": 1, "ok": True,
                "value": {"instance": "main", "controls": [{"name": "lblMsg", "type_name": "Label"}]}})
        self.assertEqual(s.expect("set"), {"kind": "set", "form": "main", "object": "lblMsg", "prop": "text",
                                           "value": "按下"})
        self.assertEqual(s.expect("call")["op"], "show_form")
        s.send({"kind": "reply", "id": 2, "ok": True})
        s.send({"kind": "event", "type": "ui", "form": "main", "object": "lblMsg", "event": "on_click",
                "timer_generation": 3})
        self.assertEqual(s.expect("timer_ack"), {"kind": "timer_ack", "form": "main", "object": "lblMsg",
                                                 "generation": 3})
        s.send({"kind": "event", "type": "quit"})
        s.expect("exit")
        self.assertEqual(s.close(), 0)

    def test_debugger_evaluate_at_a_breakpoint(self):
        s = self.start("x = 1\ny = 2\n", debug=True, breakpoints=[{"path": self.startup, "lines": [2]}])
        stopped = s.expect("debug_event")
        self.assertEqual((stopped["event"], stopped["reason"], stopped["line"]), ("stopped", "breakpoint", 2))
        s.send({"kind": "debug", "command": "evaluate", "seq": 1, "arguments": {"expression": "len([1])"}})
        self.assertEqual(s.expect("debug_reply")["result"], "1")
        s.send({"kind": "debug", "command": "evaluate", "seq": 2, "arguments": {"expression": "open('x')"}})
        reply = s.expect("debug_reply")
        self.assertEqual((reply["seq"], reply["ok"], reply["error"]), (2, False, "求值只读：不允许调用 open"))
        s.send({"kind": "debug", "command": "frob", "seq": 3})
        self.assertEqual(s.expect("debug_reply")["error"], "未知命令 frob")
        s.send({"kind": "debug", "command": "continue", "seq": 4})
        self.assertTrue(s.expect("debug_reply")["ok"])
        self.assertEqual(s.expect("debug_event")["event"], "continued")
        s.expect("exit")
        self.assertEqual(s.close(), 0)

    def test_breakpoints_set_while_the_form_runs_stop_its_handler(self):
        s = self.start("class Main(Form):\n    def lblMsg_on_click(self):\n        x = 41\n        print(x + 1)\n"
                       "Application().run(Main())\n", debug=True)
        s.expect("call")
        s.send({"kind": "reply", "id": 1, "ok": True,
                "value": {"instance": "Main", "controls": [{"name": "lblMsg", "type_name": "Label"}]}})
        self.assertEqual(s.expect("call")["op"], "show_form")
        s.send({"kind": "reply", "id": 2, "ok": True})
        s.send({"kind": "debug", "command": "setBreakpoints", "seq": 1,
                "arguments": {"path": self.startup, "lines": [3]}})
        reply = s.expect("debug_reply")
        self.assertEqual((reply["ok"], reply.get("error")), (True, None))
        s.send({"kind": "event", "type": "ui", "form": "Main", "object": "lblMsg", "event": "on_click"})
        stopped = s.expect("debug_event")
        self.assertEqual((stopped["event"], stopped["reason"], stopped["line"]), ("stopped", "breakpoint", 3))
        s.send({"kind": "debug", "command": "continue", "seq": 2})
        self.assertTrue(s.expect("debug_reply")["ok"])
        self.assertEqual(s.expect("debug_event")["event"], "continued")
        self.assertEqual(s.expect("output", skip=())["text"], "42\n")
        s.send({"kind": "event", "type": "quit"})
        s.expect("exit")
        self.assertEqual(s.close(), 0)

    def test_published_program_imports_from_its_bundle(self):
        import base64
        files = {"scripts/startup.py": "import helper\nprint(helper.word)\nimport gone\n",
                 "scripts/helper.py": "\ufeff如果 真:\n    word = '来自发布数据'\n"}
        s = Session()
        s.expect("ready")
        # A helper.py on disk beside the project must not be what is imported.
        with open(os.path.join(self.dir.name, "helper.py"), "w", encoding="utf-8") as f:
            f.write("word = 'from disk'\n")
        s.send({"kind": "event", "type": "project", "root": self.dir.name, "paths": [self.dir.name],
                "startup": self.startup,
                "bundle": {"modules": {"helper": "scripts/helper.py", "gone": "scripts/gone.py", "n": 3},
                           "startup": "scripts/startup.py", "source": True}})
        fetched, outputs = [], []
        while True:
            message = json.loads(s.proc.stdout.readline() or "null")
            self.assertIsNotNone(message, "host ended early")
            if message["kind"] == "exit":
                break
            if message["kind"] == "output":
                outputs.append(message)
                continue
            self.assertEqual((message["kind"], message["op"]), ("call", "bundle_file"))
            fetched.append(message["path"])
            text = files.get(message["path"])
            reply = {"kind": "reply", "id": message["id"], "ok": text is not None}
            if text is not None:
                reply["value"] = {"$bytes": base64.b64encode(text.encode()).decode()}
            s.send(reply)
        self.assertEqual(fetched, ["scripts/startup.py", "scripts/helper.py", "scripts/gone.py"])
        self.assertEqual(outputs[0]["text"], "来自发布数据\n")
        self.assertTrue(outputs[1].get("error"))
        self.assertIn("ImportError: 发布数据里没有 scripts/gone.py", outputs[1]["text"])
        self.assertEqual(s.close(), 0)

    def write(self, name, text):
        with open(os.path.join(self.dir.name, name), "w", encoding="utf-8") as f:
            f.write(text)
        return os.path.join(self.dir.name, name)

    def reply(self, s, op, value=None, ok=True, **fields):
        call = s.expect("call")
        self.assertEqual(call["op"], op)
        for key, expected in fields.items():
            self.assertEqual(call.get(key), expected, key)
        answer = {"kind": "reply", "id": call["id"], "ok": ok}
        answer.update({"value": value} if ok else {"error": value})
        s.send(answer)

    def test_forms_by_instance_name(self):
        self.write("Main.py", "class Main(Form):\n    def create(self):\n        print('建好', self._instance)\n")
        s = self.start("Main.lblMsg.text = '一'\nMain.lblMsg.text = '二'\n"
                       "try:\n    Spare.show()\nexcept RuntimeError as e:\n    print(e)\n"
                       "Application().run(Main)\n",
                       forms=[{"instance": "Main", "class_name": "Main", "module": "Main", "commands": []},
                              {"instance": "Spare", "class_name": "Spare", "module": "Gone", "commands": []}])
        # The first use creates the form as the instance the project names; later uses reach the same form.
        self.reply(s, "create_form", {"instance": "Main", "controls": [{"name": "lblMsg", "type_name": "Label"}]},
                   class_name="Main", instance="Main")
        self.assertEqual(s.expect("output", skip=())["text"], "建好 Main\n")
        self.assertEqual(s.expect("set")["value"], "一")
        self.assertEqual(s.expect("set")["value"], "二")
        self.assertEqual(s.expect("output", skip=())["text"], "找不到窗体 Spare 的脚本（Gone.py）\n")
        self.reply(s, "show_form", None, form="Main")
        s.send({"kind": "event", "type": "quit"})
        s.expect("exit")
        self.assertEqual(s.close(), 0)

    def test_custom_controls_open_isolated_and_fail_alone(self):
        broken = self.write("Broken.py", "class Broken(Form)\n    pass\n")
        gauge = self.write("Gauge.py", "class Gauge(Form):\n    unit = ''\n"
                                       "    def create(self):\n        print('仪表', self.unit)\n"
                                       "    def needle_click(self):\n"
                                       "        print(sorted(k for k in vars(self) if k.startswith('on_')))\n"
                                       "        self.on_alarm(3)\n"
                                       "        raise ValueError('坏了')\n")
        controls = [{"host_form": "Main", "control_name": "b", "instance_id": "Main__b", "component": "Gauge",
                     "source": "project", "class_name": "Gauge", "py_path": gauge, "init_props": {"unit": "bar"}},
                    {"host_form": "Main", "control_name": "a", "instance_id": "Main__a", "component": "Broken",
                     "source": "project", "class_name": "Broken", "py_path": broken, "init_props": {}},
                    {"host_form": "Main", "control_name": "", "instance_id": "x"}]
        # A gauge whose control name is a prefix of the interface's own show_in.
        controls[0]["control_name"] = "show"
        s = self.start("class Main(Form):\n    def show_alarm(self, level):\n        print('报警', level)\n"
                       "    def create(self):\n        print('主窗体')\n"
                       "Application().run(Main())\n", custom_controls=controls)
        self.reply(s, "create_form", {"instance": "Main", "controls": []}, class_name="Main")
        # a before b; a's syntax error is reported and the form goes on without it.
        failed = s.expect("output", skip=())
        self.assertEqual(failed["stream"], "stderr")
        self.assertTrue(failed["text"].startswith("扩展控件 Main.a 初始化失败（已隔离）：SyntaxError: "), failed["text"])
        error = s.expect("comp_runtime_error")
        self.assertEqual((error["host_form"], error["control"], error["instance"]), ("Main", "a", "Main__a"))
        self.reply(s, "create_form", {"instance": "Main__b", "controls": [{"name": "needle", "type_name": "Label"}]},
                   class_name="Gauge", instance="Main__b")
        self.assertEqual(s.expect("output", skip=())["text"], "仪表 bar\n")
        self.reply(s, "show_in_form", None, form="Main__b", parent_form="Main", panel="show")
        self.assertEqual(s.expect("output", skip=())["text"], "主窗体\n")
        self.reply(s, "show_form", None, form="Main")
        # The control's event reaches the host form's b_alarm; its failure isolates the control.
        s.send({"kind": "event", "type": "ui", "form": "Main__b", "object": "needle", "event": "on_click"})
        self.assertEqual(s.expect("output", skip=())["text"], "['on_alarm']\n")  # show_in is no handler
        self.assertEqual(s.expect("output", skip=())["text"], "报警 3\n")
        self.assertIn("ValueError: 坏了", s.expect("output", skip=())["text"])
        error = s.expect("comp_runtime_error")
        self.assertEqual(error, {"kind": "comp_runtime_error", "host_form": "Main", "control": "show",
                                 "instance": "Main__b", "error": "ValueError: 坏了"})
        s.send({"kind": "event", "type": "ui", "form": "Main__b", "object": "needle", "event": "on_click",
                "timer_generation": 7})
        self.assertEqual(s.expect("timer_ack", skip=())["generation"], 7)
        s.send({"kind": "event", "type": "quit"})
        s.expect("exit", skip=())
        self.assertEqual(s.close(), 0)

    def test_ai_tools_and_tick_announced_when_the_form_opens(self):
        s = self.start("class Main(Form):\n"
                       "    @ai_tool(level='read', description='读数')\n"
                       "    def read_level(self, tank: int, unit='m'):\n"
                       "        return {'tank': tank, 'unit': unit, 'text': self.lbl.text}\n"
                       "    @ai_tool\n"
                       "    def broken(self, x):\n"
                       "        raise TypeError('内部')\n"
                       "    @ai_tool(color='red')\n"
                       "    def odd(self):\n"
                       "        pass\n"
                       "    def Main_tick(self):\n"
                       "        print('滴答')\n"
                       "Application().run(Main())\n",
                       types={"Form": {"form_behaviors": {"tick": 250}}})
        self.reply(s, "create_form", {"instance": "Main", "controls": [{"name": "lbl", "type_name": "Label"}]})
        self.assertEqual(s.expect("output", skip=())["text"],
                         "窗体 Main 第 8 行的 @ai_tool odd：没有选项 color（有：level、name、description、impact、risk、"
                         "clients），这个工具没有注册\n")
        call = s.expect("call")
        self.assertEqual((call["op"], call["form"]), ("ai_tools", "Main"))
        self.assertEqual([t["function"] for t in call["tools"]], ["read_level", "broken"])
        self.assertEqual(call["tools"][0]["parameters"],
                         {"type": "object", "properties": {"tank": {"type": "integer"},
                                                           "unit": {"type": "string", "default": "m"}},
                          "required": ["tank"]})
        self.assertEqual((call["tools"][0]["description"], call["tools"][0]["line"]), ("读数", 2))
        s.send({"kind": "reply", "id": call["id"], "ok": True,
                "value": {"registered": [{"function": "read_level"}, {"function": "broken"}],
                          "errors": [{"line": -3, "function": "x", "error": "重名"}]}})
        self.assertEqual(s.expect("output", skip=())["text"], "窗体 Main 第 0 行的 @ai_tool x：重名，这个工具没有注册\n")
        self.reply(s, "enable_tick", None, form="Main", interval=250)
        self.reply(s, "show_form", None)

        def tool(function, args, call):
            s.send({"kind": "event", "type": "ai_tool", "form": "Main", "function": function, "tool": function,
                    "call": call, "args": args})

        tool("read_level", {"tank": 2}, 9)
        get = s.expect("call")
        self.assertEqual((get["op"], get["prop"], get["ai_call"]), ("get", "text", 9))
        s.send({"kind": "reply", "id": get["id"], "ok": True, "value": "5"})
        result = s.expect("ai_tool_result")
        self.assertEqual((result["call"], result["ok"]), (9, True))
        self.assertEqual(json.loads(result["value"]), {"tank": 2, "unit": "m", "text": "5"})
        tool("read_level", {"tnk": 2}, 10)
        result = s.expect("ai_tool_result")
        self.assertEqual(result["ok"], False)
        self.assertTrue(result["value"].startswith("参数不对："), result["value"])
        # A TypeError inside the tool is the tool's failure, not a wrong argument.
        tool("broken", {"x": 1}, 11)
        self.assertIn("TypeError: 内部", s.expect("output", skip=())["text"])
        self.assertEqual(s.expect("ai_tool_result", skip=())["value"], "工具出错：内部")
        tool("odd", {}, 12)
        self.assertEqual(s.expect("ai_tool_result", skip=())["value"], "工具 odd 已经不存在")
        s.send({"kind": "event", "type": "ui", "form": "Main", "object": "Main", "event": "tick"})
        self.assertEqual(s.expect("output", skip=())["text"], "滴答\n")
        s.send({"kind": "event", "type": "quit"})
        s.expect("exit")
        self.assertEqual(s.close(), 0)

    def test_replies_that_match_no_call_are_dropped(self):
        s = self.start("print(Form()._instance)\n")
        call = s.expect("call")
        # An id that is no number, and one nobody waits for, leave the waiting call waiting.
        s.proc.stdin.write(b"not json\n")
        s.send({"kind": "reply", "id": [call["id"]], "ok": True})
        s.send({"kind": "reply", "id": 99, "ok": True})
        s.send({"kind": "reply", "id": call["id"], "ok": True, "value": {"instance": "F", "controls": []}})
        self.assertEqual(s.expect("output", skip=())["text"], "F\n")
        s.expect("exit")
        self.assertEqual(s.close(), 0)

    def test_equipment_events_reach_objects_py_and_the_forms(self):
        os.makedirs(os.path.join(self.dir.name, "objects"))
        self.write("objects/objects.py", "class Pump1:\n    def pump1_alarm(self):\n        print('对象', self._name)\n"
                                         "    def flush(self, n):\n        return '冲洗 %d' % n\n")
        s = self.start("print(pump1.flush(2))\n"
                       "class Main(Form):\n    def pump1_alarm(self, eq):\n        print('窗体', eq._name)\n"
                       "        raise ValueError('坏了')\n"
                       "Application().run(Main())\n",
                       paths=[self.dir.name, os.path.join(self.dir.name, "objects")],
                       objects=[{"name": "pump1", "type_name": "Equipment", "actions": []}],
                       types={"Equipment": {"behaviors": {"alarm": "on_alarm"}}})
        self.assertEqual(s.expect("output", skip=())["text"], "冲洗 2\n")
        self.reply(s, "create_form", {"instance": "Main", "controls": []})
        self.reply(s, "show_form", None)
        s.send({"kind": "event", "type": "equipment", "object": "pump1", "event": "on_alarm",
                "state": {"state": "alarm"}})
        self.assertEqual(s.expect("output", skip=())["text"], "对象 pump1\n")
        self.assertEqual(s.expect("output", skip=())["text"], "窗体 pump1\n")
        self.assertIn("ValueError: 坏了", s.expect("output", skip=())["text"])
        s.send({"kind": "event", "type": "quit"})
        s.expect("exit", skip=())
        self.assertEqual(s.close(), 0)

    def test_empty_writes_and_timers_of_forms_not_open(self):
        s = self.start("import sys\nsys.stdout.write('')\nprint('一')\nApplication().run()\n")
        self.assertEqual(s.expect("output", skip=())["text"], "一\n")
        s.send({"kind": "event", "type": "ui", "form": "Ghost", "object": "timer1", "event": "on_timer",
                "timer_generation": 5})
        self.assertEqual(s.expect("timer_ack", skip=()), {"kind": "timer_ack", "form": "Ghost", "object": "timer1",
                                                          "generation": 5})
        s.send({"kind": "event", "type": "quit"})
        s.expect("exit", skip=())
        self.assertEqual(s.close(), 0)

    def test_first_event_not_project(self):
        s = Session()
        s.expect("ready")
        s.send({"kind": "event", "type": "ui"})
        self.assertEqual(s.close(), 0)


if __name__ == "__main__":
    unittest.main()
