"""The host proper: start-up from the project event, module import, the startup script, the event
loop with UI, equipment and AI tool events, and modal waits."""

import builtins
import io
import json
import linecache
import os
import sys
import traceback

import tolva
from tolva import _zhkw

_transport = None
_debugger = None
_kept_modal = {}  # token -> result of a modal_closed kept for an outer waiter


class _Writer(io.TextIOBase):
    def __init__(self, stream):
        self._stream = stream

    def writable(self):
        return True

    def write(self, text):
        if not isinstance(text, str):
            raise TypeError("write() argument must be str, not %s" % type(text).__name__)
        if text:
            try:
                _transport.send({"kind": "output", "stream": self._stream, "text": text})
            except RuntimeError:
                pass
        return len(text)


_builtin_print = builtins.print


def _print(*values, sep=" ", end="\n", file=None, flush=False):
    """print() to the script's own streams as one message, as the built-in host does."""
    target = sys.stdout if file is None else file
    if isinstance(target, _Writer):
        sep = " " if sep is None else sep
        end = "\n" if end is None else end
        target.write(sep.join(str(v) for v in values) + end)
    else:
        _builtin_print(*values, sep=sep, end=end, file=file, flush=flush)


def _stderr(text):
    sys.stderr.write(text)


def _print_exception():
    kind, value, tb = sys.exc_info()
    text = "".join(traceback.format_exception(kind, value, tb))
    # Marked as a script error, which the runtime also shows in a message box.
    try:
        _transport.send({"kind": "output", "stream": "stderr", "text": text, "error": True})
    except RuntimeError:
        pass


def _bundle_code(path, source):
    """The code of one entry of a published program, read through the runtime; None when the
    bundle has no such entry."""
    data = _transport.bundle(path)
    if data is None:
        return None
    if source:
        return _zhkw.zh_compile(data.decode("utf-8-sig"), path, "exec", dont_inherit=True)
    import importlib.util
    import marshal
    # A compiled entry is a .pyc file: its 16-byte header goes before the marshalled code.
    if data[:4] == importlib.util.MAGIC_NUMBER:
        data = data[16:]
    return marshal.loads(data)


class _BundleFinder:
    """A published program's modules come from its bundle's module table, not from the disk."""

    def __init__(self, modules, source):
        self._modules = {k: v for k, v in modules.items() if isinstance(k, str) and isinstance(v, str)}
        self._source = source

    def has(self, name):
        return name in self._modules

    def find_spec(self, name, path=None, target=None):
        entry = self._modules.get(name)
        if entry is None:
            return None
        import importlib.util
        package = entry.replace("\\", "/").rpartition("/")[2] == "__init__.py"
        return importlib.util.spec_from_loader(name, _BundleLoader(entry, self._source), origin=entry,
                                               is_package=package)


class _BundleLoader:
    def __init__(self, path, source):
        self._path, self._source = path, source

    def create_module(self, spec):
        return None

    def exec_module(self, module):
        code = _bundle_code(self._path, self._source)
        if code is None:
            raise ImportError("发布数据里没有 " + self._path, name=module.__name__)
        module.__file__ = self._path
        exec(code, module.__dict__)


def _read_source(path):
    overlay = (tolva._project.get("overlay") or {})
    if path in overlay:
        return overlay[path]
    with open(path, "rb") as f:
        return f.read().decode("utf-8-sig")


class _OverlayFinder:
    """Modules whose text the Studio holds unsaved come from the project event, not the disk."""

    def __init__(self, overlay, paths):
        self._texts = {os.path.normcase(os.path.abspath(k)): (k, v) for k, v in overlay.items()}
        self._paths = paths

    def find_spec(self, name, path=None, target=None):
        import importlib.util
        leaf = name.rpartition(".")[2]
        for folder in (path or self._paths):
            for candidate, package in ((os.path.join(folder, leaf + ".py"), False),
                                       (os.path.join(folder, leaf, "__init__.py"), True)):
                found = self._texts.get(os.path.normcase(os.path.abspath(candidate)))
                if found:
                    loader = _OverlayLoader(found[0], found[1])
                    return importlib.util.spec_from_loader(name, loader, origin=found[0], is_package=package)
        return None


class _OverlayLoader:
    def __init__(self, path, text):
        self._path, self._text = path, text

    def create_module(self, spec):
        return None

    def exec_module(self, module):
        module.__file__ = self._path
        code = _zhkw.zh_compile(self._text, self._path, "exec", dont_inherit=True)
        exec(code, module.__dict__)


def _install_builtins(project):
    for name in tolva.__all__:
        setattr(builtins, name, getattr(tolva, name))
    for item in project.get("forms") or []:
        if not isinstance(item, dict) or not isinstance(item.get("instance"), str) or not item["instance"]:
            continue
        module, class_name = item.get("module"), item.get("class_name")
        setattr(builtins, item["instance"], tolva._NamedForm(item["instance"], module if isinstance(module, str) else "",
                                                             class_name if isinstance(class_name, str) else ""))
    for english, chinese in project.get("methods_zh") or []:
        if not isinstance(english, str) or not isinstance(chinese, str) or "." in english:
            continue
        function = getattr(tolva, english, None)
        if callable(function):
            setattr(builtins, chinese, function)


def _error_text(e):
    return "%s: %s" % (type(e).__name__, e)


def _custom_controls(project):
    """The custom controls placed on the forms, one per placement (a later description of the same
    placement replaces the earlier), by instance id."""
    by_placement = {}
    for item in project.get("custom_controls") or []:
        if not isinstance(item, dict):
            continue
        binding = {key: item.get(key) if isinstance(item.get(key), str) else ""
                   for key in ("host_form", "control_name", "instance_id", "class_name", "py_path")}
        binding["init_props"] = item.get("init_props") if isinstance(item.get("init_props"), dict) else {}
        if binding["host_form"] and binding["control_name"] and binding["instance_id"]:
            by_placement[(binding["host_form"], binding["control_name"])] = binding
    return {b["instance_id"]: b for b in by_placement.values()}


def report_component_error(instance, error):
    """A custom control whose script failed runs no more handlers; the runtime marks it faulted."""
    tolva._failed.add(instance)
    binding = tolva._custom_by_instance.get(instance)
    if binding is None:
        return
    try:
        _transport.send({"kind": "comp_runtime_error", "host_form": binding["host_form"],
                         "control": binding["control_name"], "instance": instance, "error": error})
    except RuntimeError:
        pass


def _open_custom(binding):
    path, instance = binding["py_path"], binding["instance_id"]
    if tolva._project.get("bundle"):
        data = _transport.bundle(path)
        if data is None:
            raise ImportError("发布数据里没有 " + path)
        text = data.decode("utf-8-sig")
    else:
        text = _read_source(path)
    code = _zhkw.zh_compile(text, path, "exec", dont_inherit=True)
    # Each instance has a module of its own, so two gauges never share their module state.
    module = type(sys)(instance)
    module.__file__ = path
    module.__builtins__ = builtins
    sys.modules[instance] = module
    exec(code, module.__dict__)
    cls = module.__dict__.get(binding["class_name"])
    if not (isinstance(cls, type) and issubclass(cls, tolva.Form)):
        raise TypeError("%s 里没有从 Form 派生的类 %s" % (path, binding["class_name"]))
    tolva._next_form = (instance, binding["init_props"])
    try:
        return cls()
    finally:
        tolva._next_form = None


def _forward_events(host, custom, control):
    """The host form's handlers named after the control ("c_alarm", a method or a function of its
    module) become the custom control's "on_alarm", which the control's script calls."""
    prefix = control + "_"
    kind = type(host)
    found = {}  # the name as the form's functions are listed ("K.c_reset", "c_alarm") -> (event, handler)
    module = sys.modules.get(kind.__module__)
    for name, value in (list(vars(module).items()) if module else []):
        if name.startswith(prefix) and len(name) > len(prefix) and callable(value):
            found[name] = (name[len(prefix):], value)
    # Only the script's own methods: the interface's (show_in for a control named "show") are no
    # handlers.
    own = {name for klass in kind.__mro__ if klass is not object and klass.__module__ != "tolva" for name in vars(klass)}
    for name in sorted(own):
        if name.startswith(prefix) and len(name) > len(prefix):
            value = getattr(host, name, None)
            if callable(value):
                found[kind.__name__ + "." + name] = (name[len(prefix):], value)
    for name in sorted(found):
        event, handler = found[name]
        object.__setattr__(custom, "on_" + event, handler)


def open_custom_controls(host):
    """Opens the custom controls placed on a form that was just created, in control-name order,
    each isolated: one that fails to open or to mount is reported and the form goes on without it."""
    placed = [b for b in tolva._custom_by_instance.values() if b["host_form"] == host._instance]
    for binding in sorted(placed, key=lambda b: b["control_name"]):
        where = "扩展控件 %s.%s" % (binding["host_form"], binding["control_name"])
        try:
            custom = _open_custom(binding)
        except Exception as e:
            if type(e).__name__ == "Quit":
                raise
            _stderr("%s 初始化失败（已隔离）：%s\n" % (where, _error_text(e)))
            report_component_error(binding["instance_id"], _error_text(e))
            continue
        _forward_events(host, custom, binding["control_name"])
        try:
            tolva._request("show_in_form", form=binding["instance_id"], parent_form=binding["host_form"],
                           panel=binding["control_name"])
        except RuntimeError as e:
            _stderr("%s 挂载显示失败：%s\n" % (where, e))
            report_component_error(binding["instance_id"], str(e))


_TOOL_OPTIONS = {"level": "level", "name": "name", "description": "description", "impact": "impact", "risk": "risk",
                 "clients": "clients", "级别": "level", "名字": "name", "描述": "description", "影响": "impact",
                 "风险": "risk", "客户端": "clients"}
_SCHEMA_TYPES = {"bool": "boolean", "int": "integer", "float": "number", "list": "array", "tuple": "array",
                 "dict": "object"}


def _text(value):
    return "" if value is None else value if isinstance(value, str) else json.dumps(value, ensure_ascii=False)


def _schema_type(annotation):
    import inspect
    if annotation is inspect.Parameter.empty:
        return "string"
    if isinstance(annotation, str):
        base = annotation.split("[", 1)[0].strip()
    else:
        import typing
        origin = typing.get_origin(annotation) or annotation
        base = getattr(origin, "__name__", "")
    return _SCHEMA_TYPES.get(base.lower(), "string")


def _tool_definition(function, options):
    """What the runtime is told of one tool, as the built-in host tells it; ValueError with the
    reason when the declaration cannot be a tool."""
    import inspect
    chosen = {}
    for key, value in options.items():
        if key not in _TOOL_OPTIONS:
            raise ValueError("没有选项 %s（有：level、name、description、impact、risk、clients）" % key)
        chosen[_TOOL_OPTIONS[key]] = value
    level = _text(chosen.get("level")).strip().lower()
    level = {"": "read", "读": "read", "建议": "suggest"}.get(level, level)
    if level not in ("read", "suggest"):
        raise ValueError("level 只能是 read 或 suggest，不是 " + level)
    properties, required = {}, []
    parameters = list(inspect.signature(function).parameters.values())
    for index, parameter in enumerate(parameters):
        if index == 0 and parameter.name == "self":
            continue
        if parameter.kind in (parameter.VAR_POSITIONAL, parameter.VAR_KEYWORD):
            raise ValueError("参数不能是 *args 或 **kwargs")
        if parameter.kind == parameter.POSITIONAL_ONLY:
            raise ValueError("参数不能只按位置传（AI 按名字给参数）")
        if parameter.kind == parameter.KEYWORD_ONLY:
            raise ValueError("参数不能是仅关键字参数")
        prop = {"type": _schema_type(parameter.annotation)}
        if parameter.default is parameter.empty:
            required.append(parameter.name)
        elif not isinstance(parameter.default, (list, tuple)):
            try:
                json.dumps(parameter.default)
            except (TypeError, ValueError):
                raise ValueError("参数 %s 的默认值只能是字面量" % parameter.name) from None
            prop["default"] = parameter.default
        properties[parameter.name] = prop
    clients = chosen.get("clients")
    clients = [clients] if isinstance(clients, str) else [_text(c) for c in clients] if isinstance(clients, (list, tuple)) else []
    description = _text(chosen.get("description")) or (inspect.getdoc(function) or "").strip() or function.__name__
    return {"function": function.__name__, "name": _text(chosen.get("name")), "description": description,
            "parameters": {"type": "object", "properties": properties, "required": required}, "level": level,
            "impact": _text(chosen.get("impact")), "risk": _text(chosen.get("risk")), "clients": clients,
            "line": function.__code__.co_firstlineno}


def register_ai_tools(form):
    """Announces the form's @ai_tool methods to the runtime; only the tools it registers can be
    called."""
    kind = type(form)
    marked = {}
    for klass in reversed(kind.__mro__):
        if klass is object or klass.__module__ == "tolva":
            continue
        for name, value in vars(klass).items():
            if callable(value) and hasattr(value, "_tolva_ai_tool"):
                marked[name] = value
            else:
                marked.pop(name, None)  # an unmarked override is no tool
    definitions, names = [], set()
    for name, function in marked.items():
        try:
            definitions.append(_tool_definition(function, function._tolva_ai_tool))
            names.add(name)
        except ValueError as e:
            _stderr("窗体 %s 第 %d 行的 @ai_tool %s：%s，这个工具没有注册\n"
                    % (kind.__name__, function.__code__.co_firstlineno, name, e))
    if not definitions:
        return
    try:
        reply = tolva._request("ai_tools", form=form._instance, tools=definitions)
    except RuntimeError as e:
        _stderr("窗体 %s 的 AI 工具没有登记：%s\n" % (kind.__name__, e))
        return
    if not isinstance(reply, dict):
        return
    errors, registered = reply.get("errors"), reply.get("registered")
    for item in errors if isinstance(errors, list) else []:
        item = item if isinstance(item, dict) else {}
        line = item.get("line")
        line = line if isinstance(line, int) and not isinstance(line, bool) and line >= 0 else 0
        function = item.get("function") if isinstance(item.get("function"), str) else ""
        error = item.get("error") if isinstance(item.get("error"), str) else ""
        _stderr("窗体 %s 第 %d 行的 @ai_tool %s：%s，这个工具没有注册\n" % (kind.__name__, line, function, error))
    for item in registered if isinstance(registered, list) else []:
        name = item.get("function") if isinstance(item, dict) else None
        if isinstance(name, str) and name in names:
            tolva._tools[(form._instance, name)] = getattr(form, name)


def _tick_interval():
    value = (((tolva._project.get("types") or {}).get("Form") or {}).get("form_behaviors") or {}).get("tick")
    return value if isinstance(value, int) and not isinstance(value, bool) and value >= 0 else 500


def complete_open(form):
    """After a form is created and before its create(): its custom controls, its AI tools, and
    its periodic tick when it handles one."""
    open_custom_controls(form)
    register_ai_tools(form)
    if _handler_for(form, form._instance, "tick")[1] is not None:
        tolva._request("enable_tick", form=form._instance, interval=_tick_interval())


def _equipment(project):
    for item in project.get("objects") or []:
        if isinstance(item, dict) and isinstance(item.get("name"), str):
            proxy = tolva._equipment_proxies.get(item["name"])
            if proxy is None:
                proxy = tolva.Equipment(item["name"], item.get("type_name", "Equipment"))
                tolva._equipment_proxies[item["name"]] = proxy
            setattr(builtins, item["name"], proxy)


def _snake_case(name):
    out = ""
    for i, ch in enumerate(name):
        if ch.isupper() and i > 0 and (name[i - 1].islower() or name[i - 1] in "0123456789"):
            out += "_"
        out += ch.lower()
    return out


def _register_equipment_classes(project, module):
    """The classes of objects.py, one per equipment object: a method named after the object and an
    event handles that event, any other method is a new action of the object."""
    descriptors = {item["name"]: item for item in project.get("objects") or []
                   if isinstance(item, dict) and isinstance(item.get("name"), str)}
    names = [n for n, d in descriptors.items() if d.get("type_name") == "Equipment"]
    equipment_type = (project.get("types") or {}).get("Equipment")
    aliases = equipment_type.get("method_aliases") if isinstance(equipment_type, dict) else None
    aliases = aliases if isinstance(aliases, dict) else {}
    for class_name, cls in list(vars(module).items()):
        if not isinstance(cls, type) or cls.__module__ != module.__name__:
            continue
        found = [n for n in names if n == class_name or n.lower() == class_name.lower() or n == _snake_case(class_name)]
        if not found:
            _stderr("objects.py：%s 对应不上 objects.fm 里的设备对象（有：%s），先略过。类名写设备名，或者 pump1 写成 Pump1\n"
                    % (class_name, "、".join(names) or "无"))
            continue
        name = found[0]
        actions = descriptors[name].get("actions")
        declared = [a for a in actions if isinstance(a, str)] if isinstance(actions, list) else []
        declared.append("describe")
        prefix = name.lower() + "_"
        for member, function in list(vars(cls).items()):
            if not callable(function) or isinstance(function, type):
                continue
            if member.lower().startswith(prefix):
                event = member.lower()[len(prefix):]
                behaviours = equipment_type.get("behaviors") if isinstance(equipment_type, dict) else None
                behaviour_aliases = equipment_type.get("behavior_aliases") if isinstance(equipment_type, dict) else None
                alias = behaviour_aliases.get(event) if isinstance(behaviour_aliases, dict) else None
                key = alias if isinstance(alias, str) else event
                reported = behaviours.get(key) if isinstance(behaviours, dict) else None
                if not isinstance(reported, str):
                    _stderr("objects.py：%s.%s：设备对象没有事件 %s\n" % (class_name, member, event))
                    return
                tolva._equipment_handlers[(name, reported)] = function
            elif member in declared or aliases.get(member) in declared:
                _stderr("objects.py：%s.%s：%s 已经在 objects.fm 里声明了，不能再写；操作前要检查的条件写在 rules 里\n"
                        % (class_name, member, member))
                return
            else:
                tolva._equipment_actions.setdefault(name, {})[member] = function


def _form_equipment_handler(form, name, event):
    """A form's handler of an equipment event: the object and the action joined by an underscore,
    as for controls ("pump1_alarm" or "pump1_on_alarm"), or the older "equipment_pump1_on_alarm"."""
    behaviours = tolva._type_info("Equipment").get("behaviors") or {}
    actions = [a for a, e in behaviours.items() if e == event]
    if event.startswith("on_"):
        actions.append(event[3:])
    actions.append(event)
    candidates = [name + "_" + a for a in actions] + ["equipment_%s_%s" % (name, event)]
    module = sys.modules.get(type(form).__module__)
    for candidate in candidates:
        method = getattr(type(form), candidate, None)
        if callable(method):
            return method.__get__(form)
        function = getattr(module, candidate, None) if module else None
        if callable(function):
            return function
    return None


def _run_equipment_event(event):
    name = event.get("object") if isinstance(event.get("object"), str) else ""
    kind = event.get("event") if isinstance(event.get("event"), str) else ""
    proxy = tolva._equipment_proxies.get(name) or tolva.Equipment(name)
    handlers = [tolva._equipment_handlers.get((name, kind))]
    handlers += [_form_equipment_handler(form, name, kind) for form in list(tolva._forms.values())]
    for handler in handlers:
        if handler is None:
            continue
        try:
            handler(proxy)
        except Exception as e:
            if type(e).__name__ == "Quit":
                raise
            _print_exception()


def main(transport, init_us):
    global _transport, _debugger
    _transport = transport
    tolva._link = transport
    sys.stdout = _Writer("stdout")
    sys.stderr = _Writer("stderr")
    sys.stdin = io.StringIO("")
    builtins.print = _print
    transport.send({"kind": "ready", "version": "%d.%d.%d" % sys.version_info[:3],
                    "implementation": sys.implementation.name, "executable": sys.executable, "init_us": init_us})
    first = transport.next_event()
    while isinstance(first, dict) and first.get("type") == "debug":
        first = transport.next_event()
    if not isinstance(first, dict) or first.get("type") != "project":
        if first is not None:
            text = json.dumps(first, ensure_ascii=False, separators=(",", ":"))
            sys.__stderr__.write("宿主收到的第一条不是工程信息，没法启动：" + text[:200] + "\n")
        return
    project = first
    tolva._project = project
    tolva._modal_waiter = wait_modal
    tolva.running = True
    bundle = project.get("bundle")
    paths = [p for p in project.get("paths") or [] if isinstance(p, str)]
    _zhkw.install([] if bundle else paths)
    _install_builtins(project)
    tolva._custom_by_instance = _custom_controls(project)
    tolva._complete_open = complete_open
    bundle_finder = None
    overlay = project.get("overlay") or {}
    if isinstance(bundle, dict):
        modules = bundle.get("modules")
        bundle_finder = _BundleFinder(modules if isinstance(modules, dict) else {}, bundle.get("source") is True)
        sys.meta_path.insert(0, bundle_finder)
        overlay = {}
    else:
        sys.path[0:0] = paths
    if overlay:
        sys.meta_path.insert(0, _OverlayFinder(overlay, paths))
        for path, text in overlay.items():
            lines = text.splitlines(keepends=True)
            for key in (path, os.path.abspath(path)):
                linecache.cache[key] = (len(text), None, lines, key)

    from tolva import _debugger as debugger_module
    _debugger = debugger_module.TolvaDebugger(transport)
    for entry in project.get("breakpoints") or []:
        if isinstance(entry, dict) and isinstance(entry.get("path"), str):
            for line in entry.get("lines") or []:
                if isinstance(line, int):
                    _debugger.set_break(os.path.realpath(entry["path"]), line)

    _equipment(project)
    objects_py = os.path.join(project.get("root") or "", "objects", "objects.py")
    if bundle_finder.has("objects") if bundle_finder else (os.path.isfile(objects_py) or objects_py in overlay):
        try:
            import objects
            _register_equipment_classes(project, objects)
        except Exception:
            _print_exception()
        _equipment(project)

    startup = project.get("startup")
    if bundle_finder:
        startup = bundle.get("startup")
    if isinstance(startup, str) and startup:
        try:
            if bundle_finder:
                code = _bundle_code(startup, bundle.get("source") is True)
                if code is None:
                    raise ImportError("发布数据里没有 " + startup)
            else:
                code = _zhkw.zh_compile(_read_source(startup), startup, "exec", dont_inherit=True)
            module = type(sys)("__main__")
            module.__file__ = startup
            module.__builtins__ = builtins
            sys.modules["__main__"] = module
            if project.get("debug"):
                _debugger.run_code(code, module.__dict__)
            else:
                exec(code, module.__dict__)
        except SystemExit:
            pass
        except debugger_module.Quit:
            pass
        except Exception:
            _print_exception()
    tolva.running = False
    try:
        transport.send({"kind": "exit"})
    except RuntimeError:
        pass


def _handle_debug():
    if _debugger is None:
        return
    while True:
        command = _transport.debug_poll()
        if command is None:
            return
        _debugger.handle(command, None)


def _run_queued():
    while tolva._main_queue:
        function = tolva._main_queue.pop(0)
        try:
            function()
        except Exception:
            _print_exception()


def _handler_for(form, target_name, event):
    target = form if target_name in ("form", form._instance, "") else form._controls.get(target_name)
    type_name = "Form" if target is form else getattr(target, "_type", "")
    behaviours = (tolva._type_info(type_name).get("behaviors") or {})
    actions = [a for a, e in behaviours.items() if e == event]
    if event.startswith("on_"):
        actions.append(event[3:])
    actions.append(event)
    owner = form._instance if target is form else target_name
    for action in actions:
        for name in (owner + "_" + action, (target_name or owner) + "_" + action):
            method = getattr(type(form), name, None)
            if callable(method):
                return target, method.__get__(form)
            module = sys.modules.get(type(form).__module__)
            function = getattr(module, name, None) if module else None
            if callable(function):
                return target, function
    return target, None


def _dispatch_ui(event):
    form = tolva._forms.get(event.get("form"))
    target_name = event.get("object") or "form"
    state = event.get("state") if isinstance(event.get("state"), dict) else None
    token = state.get("_serial_token") if state else None
    try:
        if form is None or form._instance in tolva._failed:
            return
        target, handler = _handler_for(form, target_name, str(event.get("event") or ""))
        if handler is None:
            return
        args = []
        try:
            args = [tolva.from_json(a) for a in event.get("args") or []]
        except ValueError as e:
            _stderr("%s.%s 的事件 %s 的参数读不出来，没有调用 %s：%s\n"
                    % (event.get("form"), target_name, event.get("event"), getattr(handler, "__qualname__", "?"), e))
            return
        if state:
            form._states[target_name] = state
        try:
            if hasattr(handler, "__self__"):
                handler(*args)
            else:
                handler(target, *args)
        except (SystemExit, KeyboardInterrupt):
            raise
        except Exception as e:
            if type(e).__name__ == "Quit":
                raise
            _print_exception()
            if form._instance in tolva._custom_by_instance:
                report_component_error(form._instance, _error_text(e))
        finally:
            form._states.pop(target_name, None)
    finally:
        if token is not None:
            try:
                tolva._request("method", form=event.get("form"), object=event.get("object"), method="_ack_receive",
                               args=[token])
            except RuntimeError as e:
                _stderr("%s.%s 应答收到的数据失败：RuntimeError: %s\n" % (event.get("form"), event.get("object"), e))
        if event.get("timer_generation") is not None:
            _transport.send({"kind": "timer_ack", "form": event.get("form"), "object": event.get("object"),
                             "generation": event.get("timer_generation")})


def _run_ai_tool(event):
    form = event.get("form") or ""
    function = tolva._tools.get((form, event.get("function")))
    ok, text = False, ""
    if function is None:
        text = "工具 %s 已经不存在" % event.get("tool")
    else:
        import inspect
        args = event.get("args") or {}
        args = args if isinstance(args, (dict, list)) else {}
        try:
            # Only a mismatch with the parameters is the caller's mistake; a TypeError raised
            # inside the tool is the tool's own failure.
            bound = inspect.signature(function).bind(**args) if isinstance(args, dict) else \
                inspect.signature(function).bind(*args)
        except TypeError as e:
            bound, text = None, "参数不对：%s" % e
        if bound is not None:
            previous = tolva._ai_call
            tolva._ai_call = event.get("call")
            try:
                value = function(*bound.args, **bound.kwargs)
                text = value if isinstance(value, str) else json.dumps(value, ensure_ascii=False, default=str)
                ok = True
            except Exception as e:
                text = "工具出错：%s" % e
                _print_exception()
            finally:
                tolva._ai_call = previous
    _transport.send({"kind": "ai_tool_result", "call": event.get("call"), "ok": ok, "value": text})


def _handle(event):
    kind = event.get("type")
    if kind == "wake":
        _run_queued()
    elif kind == "ui":
        _dispatch_ui(event)
    elif kind == "ai_tool":
        _run_ai_tool(event)
    elif kind == "equipment":
        _run_equipment_event(event)


def event_loop(application):
    while True:
        _handle_debug()
        event = _transport.next_event()
        _handle_debug()
        if event is None or event.get("type") == "quit":
            tolva.running = False
            return
        _run_queued()
        _handle(event)


def wait_modal(token):
    if token in _kept_modal:
        return _kept_modal.pop(token)
    while True:
        _handle_debug()
        event = _transport.next_event()
        if event is None or event.get("type") == "quit":
            tolva.running = False
            raise SystemExit(0)
        if event.get("type") == "modal_closed":
            if event.get("token") == token:
                return tolva.from_json(event.get("result"))
            if event.get("token") is not None:
                _kept_modal[event.get("token")] = tolva.from_json(event.get("result"))
            continue
        _handle(event)
