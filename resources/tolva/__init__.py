"""The script interface of a Tolva project run by an external CPython: forms and their controls,
the application, dialogs, equipment and AI tools, over the host link of `tolva._host`."""

import base64

_link = None          # the Transport, set by the host session
_project = {}         # the project event
running = False
_forms = {}           # instance name -> Form
_main_queue = []      # functions queued for the main thread
_tools = {}           # (form instance or "", function name) -> function
_modal_waiter = None  # tolva._host.wait_modal, set by the session
_ai_call = None       # the AI call being answered, when one is
_custom_by_instance = {}  # custom-control instance id -> its placement (host form, control, class, script)
_failed = set()       # custom-control instances whose scripts failed: their events run nothing more
_complete_open = None  # tolva._host.complete_open: custom controls, AI tools and tick of a new form
_equipment_proxies = {}  # equipment object name -> its proxy (the built-in name)
_equipment_handlers = {}  # (object, event) -> handler from a class of objects.py
_equipment_actions = {}   # object -> {action name -> function} added by objects.py
_next_form = None     # (instance, initial properties) the next Form() is created as, when one is asked for

_BUTTONS = ["yes", "no", "ok", "cancel", "abort", "retry", "ignore", "all", "no_to_all", "yes_to_all", "help", "close"]
_DIALOG_KINDS = ["information", "warning", "error", "confirmation", "custom"]


def to_json(value):
    if isinstance(value, (bytes, bytearray)):
        return {"$bytes": base64.b64encode(bytes(value)).decode("ascii")}
    if isinstance(value, dict):
        return {str(k): to_json(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [to_json(v) for v in value]
    return value


def from_json(value):
    if isinstance(value, dict):
        if set(value) == {"$bytes"} and isinstance(value["$bytes"], str):
            return base64.b64decode(value["$bytes"], validate=True)
        return {k: from_json(v) for k, v in value.items()}
    if isinstance(value, list):
        return [from_json(v) for v in value]
    return value


def _request(op, **arguments):
    message = {"kind": "call", "op": op}
    message.update(arguments)
    if _ai_call is not None:
        message["ai_call"] = _ai_call
    reply = _link.call(message)
    if not reply.get("ok"):
        raise RuntimeError(str(reply.get("error", "请求失败")))
    return from_json(reply.get("value"))


def _type_info(type_name):
    return (_project.get("types") or {}).get(type_name) or {}


class Control:
    """A control of an open form: properties read and written through the runtime."""

    def __init__(self, form, name, type_name):
        object.__setattr__(self, "_form", form)
        object.__setattr__(self, "_name", name)
        object.__setattr__(self, "_type", type_name)

    def _english(self, name):
        info = _type_info(self._type)
        return (info.get("aliases") or {}).get(name, name)

    def _method_name(self, name):
        info = _type_info(self._type)
        return (info.get("method_aliases") or {}).get(name, name)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        state = self._form._state_of(self._name)
        prop = self._english(name)
        if state is not None and prop in state:
            return from_json(state[prop])
        info = _type_info(self._type)
        method = self._method_name(name)
        if method in (info.get("methods") or []) and prop not in (info.get("properties") or []):
            return _Method(self._form, self._name, method)
        return _request("get", form=self._form._instance, object=self._name, prop=prop)

    def __setattr__(self, name, value):
        _link.send({"kind": "set", "form": self._form._instance, "object": self._name, "prop": self._english(name),
                    "value": to_json(value)})

    def __repr__(self):
        return "<%s %s.%s>" % (self._type, self._form._instance, self._name)


class _Method:
    def __init__(self, form, obj, name):
        self._form, self._obj, self._name = form, obj, name

    def __call__(self, *args):
        reply = _request("method", form=self._form._instance, object=self._obj, method=self._name,
                         args=[to_json(a) for a in args])
        if isinstance(reply, dict) and "token" in reply and _modal_waiter is not None:
            return _modal_waiter(reply["token"])
        return reply


class Form:
    """A project form; a subclass is the form of the same name, created the first time it is made."""

    def __init__(self, instance=None):
        global _next_form
        # A form opened by the host (a custom control, a form named in a script) is asked for by
        # its instance, also when the subclass's own __init__ passes nothing on.
        asked, _next_form = _next_form, None
        initial = {}
        if instance is None and asked is not None:
            instance, initial = asked
        arguments = {"class_name": type(self).__name__}
        if instance is not None:
            arguments["instance"] = instance
        value = _request("create_form", **arguments) or {}
        self._instance = value.get("instance") or type(self).__name__
        self._controls = {}
        self._states = {}
        for item in value.get("controls") or []:
            name = item.get("name")
            if isinstance(name, str):
                self._controls[name] = Control(self, name, item.get("type_name", ""))
        _forms[self._instance] = self
        for key, item in initial.items():
            try:
                setattr(self, key, from_json(item))
            except Exception:
                pass  # one property the form refuses does not stop the others
        if _complete_open is not None:
            _complete_open(self)
        create = getattr(type(self), "create", None)
        if callable(create):
            create(self)

    def _state_of(self, name):
        return self.__dict__.get("_states", {}).get(name)

    def __getattr__(self, name):
        controls = self.__dict__.get("_controls")
        if controls is not None and name in controls:
            return controls[name]
        if name.startswith("_") or controls is None:
            raise AttributeError(name)
        return Control(self, self._instance, "Form").__getattr__(name)

    def __setattr__(self, name, value):
        if name.startswith("_") or name in type(self).__dict__:
            object.__setattr__(self, name, value)
        elif name in self.__dict__.get("_controls", {}):
            raise AttributeError("%s 是控件，不能替换" % name)
        else:
            Control(self, self._instance, "Form").__setattr__(name, value)

    def show(self):
        _request("show_form", form=self._instance)

    def close(self, result=None):
        _request("close_form", form=self._instance, result=to_json(result))

    def show_modal(self):
        reply = _request("show_modal", form=self._instance) or {}
        return _modal_waiter(reply.get("token") if isinstance(reply, dict) else None)

    def show_in(self, panel):
        if not isinstance(panel, Control) or panel._type != "Panel":
            raise TypeError("%s.show_in(panel) 需要 Panel 控件" % self._instance)
        _request("show_in_form", form=self._instance, parent_form=panel._form._instance, panel=panel._name)

    显示 = show
    关闭 = close
    模态显示 = show_modal
    嵌入面板 = show_in


def _open_named(instance, module_name, class_name):
    """Creates the project form `instance` from the class its form file names, in its module."""
    import importlib
    try:
        module = importlib.import_module(module_name) if module_name else None
    except ModuleNotFoundError as e:
        if e.name != module_name:
            raise
        module = None
    if module is None:
        raise RuntimeError("找不到窗体 %s 的脚本（%s.py）" % (instance, module_name))
    form = _forms.get(instance)  # the module's own top-level code may have made it
    if form is not None:
        return form
    cls = getattr(module, class_name, None)
    if not (isinstance(cls, type) and issubclass(cls, Form)):
        raise RuntimeError("窗体 %s 的脚本 %s.py 里没有从 Form 派生的类 %s" % (instance, module_name, class_name))
    global _next_form
    _next_form = (instance, {})
    try:
        return cls()
    finally:
        _next_form = None


class _NamedForm:
    """A project form by its instance name: the open form itself, or the form created the first
    time the name is used."""

    def __init__(self, instance, module_name, class_name):
        object.__setattr__(self, "_name", instance)
        object.__setattr__(self, "_type", "Form")
        object.__setattr__(self, "_module", module_name)
        object.__setattr__(self, "_class", class_name)

    def _form(self):
        form = _forms.get(self._name)
        return form if form is not None else _open_named(self._name, self._module, self._class)

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return getattr(self._form(), name)

    def __setattr__(self, name, value):
        setattr(self._form(), name, value)

    def __repr__(self):
        return "<Form %s>" % self._name


class Application:
    def run(self, form=None):
        from tolva import _host
        if form is not None:
            form.show()
        _host.event_loop(self)

    def forms(self):
        return list(_forms.values())

    def exit(self):
        _request("exit_app")

    def invoke(self, function):
        _main_queue.append(function)

    运行 = run
    所有窗体 = forms


class _Objects:
    def __getattr__(self, name):
        raise AttributeError("没有工程对象 %s" % name)


class _Tv:
    def __init__(self):
        self.objects = _Objects()


tv = _Tv()


class Equipment:
    """A project equipment object by name."""

    def __init__(self, name, type_name="Equipment"):
        self._name = name
        self._type = type_name

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        added = _equipment_actions.get(self._name, {}).get(name)
        if added is not None:
            return added.__get__(self)  # an action that objects.py adds runs here, with the proxy as self
        info = _type_info(self._type)
        method = (info.get("method_aliases") or {}).get(name, name)

        def call(*args):
            return _request("act", object=self._name, action=method, args=[to_json(a) for a in args])
        return call

    def __repr__(self):
        return "<Equipment %s>" % self._name


def _dialog(**arguments):
    reply = _request("dialog", **arguments)
    token = reply.get("token") if isinstance(reply, dict) else None
    return _modal_waiter(token)


def message_dialog(text, kind="information", buttons=("ok",)):
    kind = str(kind).lower()
    if kind not in _DIALOG_KINDS:
        raise RuntimeError("message_dialog 的类型只能是 %s，收到 \"%s\"" % ("、".join(_DIALOG_KINDS), kind))
    if isinstance(buttons, str) or not isinstance(buttons, (list, tuple)):
        raise RuntimeError("message_dialog 的 buttons 要是按钮名的序列，例如 [\"yes\", \"no\"]")
    if not buttons:
        raise RuntimeError("message_dialog 至少要一个按钮")
    names = []
    for b in buttons:
        name = str(b).lower()
        if name not in _BUTTONS:
            raise RuntimeError("没有按钮 \"%s\"；可用：%s" % (name, "、".join(_BUTTONS)))
        names.append(name)
    return _dialog(dialog="message", type=kind, text=str(text), buttons=names)


def show_message(text, title=""):
    return _dialog(dialog="message", type="information", text=str(text), buttons=["ok"], title=str(title))


msg = show_message


def input_box(title="", text="", default=""):
    return _dialog(dialog="input", title=str(title), text=str(text), default=str(default))


def ai_tool(function=None, **options):
    """Marks a method of a form as a tool the AI may call. The options are the built-in host's:
    level ("read" or "suggest"), name, description, impact, risk and clients (also by their
    Chinese names); the form announces its tools to the runtime when it is created."""
    def mark(f):
        f._tolva_ai_tool = dict(options)
        return f
    return mark(function) if callable(function) else mark


显示消息 = show_message
消息对话框 = message_dialog
输入框 = input_box
AI工具 = ai_tool

__all__ = ["Form", "Application", "tv", "show_message", "msg", "message_dialog", "input_box", "Equipment", "ai_tool"]
