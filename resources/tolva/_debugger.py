"""The breakpoint debugger of the CPython host: stops, stack and variables, stepping, and read-only
evaluation answering the Studio's debug commands."""

import ast
import bdb
import builtins
import os
import sys
import threading

NOT_PAUSED = "当前没有暂停"
_OWN = os.path.dirname(os.path.abspath(__file__))
_SKIPPED = ("tolva.*", "bdb", "threading")
_CALLABLE = ("len", "abs", "min", "max", "round", "int", "float", "str", "bool", "sorted", "sum", "repr", "type",
             "isinstance", "list", "tuple", "dict", "set", "any", "all")
_ALLOWED = (ast.Expression, ast.BoolOp, ast.BinOp, ast.UnaryOp, ast.Compare, ast.IfExp, ast.Name, ast.Constant,
            ast.Attribute, ast.Subscript, ast.Slice, ast.Tuple, ast.List, ast.Dict, ast.Set, ast.keyword, ast.Load,
            ast.boolop, ast.operator, ast.unaryop, ast.cmpop, ast.Call)
_LONG_LIMIT = 10000


class Quit(Exception):
    """The Studio ended the run from the debugger."""


class EvalRefused(Exception):
    pass


_LITERALS = (int, float, complex, bool, type(None), str, bytes)
_CONTAINERS = (list, tuple, set, frozenset, dict)
_MAX_ITEMS = 20


def _interface_text(value):
    """"<type name>" for the script interface's own objects (controls, forms, equipment), read
    from the instance's fields so that no attribute lookup reaches the runtime."""
    try:
        fields = object.__getattribute__(value, "__dict__")
    except Exception:
        return None
    if type(value).__module__ != "tolva" and not any(c.__module__ == "tolva" for c in type(value).__mro__[1:]):
        return None
    name = fields.get("_name", fields.get("_instance"))
    kind = fields.get("_type", type(value).__name__)
    if not isinstance(name, str) or not isinstance(kind, str):
        return None
    return "<%s %s>" % (kind, name)


def _shown(value, depth):
    kind = type(value)
    # Exact built-in types only: a subclass's own __repr__ is script code.
    if kind in _LITERALS:
        text = kind.__repr__(value)
        return text if len(text) <= 200 else text[:200] + "…"
    if kind in _CONTAINERS:
        count = len(value)
        if depth >= 2:
            return "<%s，%d 项>" % (kind.__name__, count)
        if kind is dict:
            parts = ["%s: %s" % (_shown(k, depth + 1), _shown(v, depth + 1))
                     for k, v in list(dict.items(value))[:_MAX_ITEMS]]
        else:
            parts = [_shown(item, depth + 1) for item in list(kind.__iter__(value))[:_MAX_ITEMS]]
        if count > _MAX_ITEMS:
            parts.append("…")
        if kind is list:
            return "[" + ", ".join(parts) + "]"
        if kind is tuple:
            return "(" + ", ".join(parts) + ("," if count == 1 else "") + ")"
        if kind is dict:
            return "{" + ", ".join(parts) + "}"
        if count == 0:
            return kind.__name__ + "()"
        inner = "{" + ", ".join(parts) + "}"
        return inner if kind is set else "frozenset(" + inner + ")"
    interface = _interface_text(value)
    if interface is not None:
        return interface
    return "<%s 对象>" % kind.__name__


def safe_repr(value, limit=200):
    """The text a variable is shown with. No object's own text conversion runs (only the exact
    built-in types are written out), so showing variables never calls script code or a device."""
    try:
        text = _shown(value, 0)
    except Exception:
        text = "<%s 对象>" % type(value).__name__
    return text if len(text) <= limit else text[:limit] + "…"


def _lookup(name, frame_locals, frame_globals):
    if name in frame_locals:
        return frame_locals[name]
    if name in frame_globals:
        return frame_globals[name]
    b = frame_globals.get("__builtins__", builtins)
    b = b if isinstance(b, dict) else vars(b)
    if name in b:
        return b[name]
    raise NameError("name '%s' is not defined" % name)


def guarded_eval(expression, frame_locals, frame_globals):
    """Evaluates an expression that can read but not change: only plain operations, and calls of a
    few builtins (the name must resolve to the builtin itself, not to a script's own function)."""
    tree = ast.parse(expression.strip(), mode="eval")
    nodes = list(ast.walk(tree))
    for node in nodes:
        if not isinstance(node, _ALLOWED):
            raise EvalRefused("求值只读：不允许 " + type(node).__name__)
        if isinstance(node, ast.Attribute) and node.attr.startswith("_"):
            raise EvalRefused("求值只读：不允许访问 " + node.attr)
    for node in nodes:
        if isinstance(node, ast.Call):
            callee = ast.unparse(node.func)
            ok = isinstance(node.func, ast.Name) and node.func.id in _CALLABLE
            if ok:
                try:
                    ok = _lookup(node.func.id, frame_locals, frame_globals) is getattr(builtins, node.func.id)
                except NameError:
                    ok = False
            if not ok:
                raise EvalRefused("求值只读：不允许调用 " + callee)
    scope = dict(frame_globals)
    scope.update(frame_locals)
    return eval(compile(tree, "<evaluate>", "eval"), {"__builtins__": builtins}, scope)


def _plain_field(value, name):
    if name.startswith("__") or not hasattr(value, "__dict__") or name not in vars(value):
        raise EvalRefused("监视只允许静态实例字段，不读取property或描述符：" + name)
    for klass in type(value).__mro__:
        if name in klass.__dict__ and hasattr(klass.__dict__[name], "__get__"):
            raise EvalRefused("监视只允许静态实例字段，不读取property或描述符：" + name)
    return vars(value)[name]


def safe_watch_eval(expression, frame_locals, frame_globals):
    """A watch: names, constants, plain instance fields and built-in container indexing only."""
    tree = ast.parse(expression.strip(), mode="eval")

    def walk(node):
        if isinstance(node, ast.Name):
            if node.id in frame_locals:
                return frame_locals[node.id]
            if node.id in frame_globals:
                return frame_globals[node.id]
            raise NameError("name '%s' is not defined" % node.id)
        if isinstance(node, ast.Constant):
            return node.value
        if isinstance(node, ast.Attribute):
            return _plain_field(walk(node.value), node.attr)
        if isinstance(node, ast.Subscript):
            container = walk(node.value)
            key = walk(node.slice)
            if type(container) is dict:
                return container[key]
            if type(container) in (list, tuple) and type(key) is int:
                return container[key]
            raise EvalRefused("监视只允许内置字典/列表/元组索引")
        raise EvalRefused("监视不支持 " + type(node).__name__)

    return walk(tree.body)


def _variables(mapping):
    out = []
    for name, value in mapping.items():
        if name.startswith("__"):
            continue
        out.append({"name": name, "type": type(value).__name__, "value": safe_repr(value)})
    return out


def _children(value):
    if type(value) is dict:
        items = [(repr(k), v) for k, v in value.items()]
    elif type(value) in (list, tuple):
        items = [(str(i), v) for i, v in enumerate(value)]
    elif hasattr(value, "__dict__") and not isinstance(value, type):
        items = [(k, v) for k, v in vars(value).items() if not k.startswith("__")]
    else:
        items = []
    return [{"name": k, "type": type(v).__name__, "value": safe_repr(v)} for k, v in items[:100]]


class TolvaDebugger(bdb.Bdb):
    def __init__(self, transport):
        super().__init__(skip=list(_SKIPPED))
        self._transport = transport
        self._frames = []
        self._paused = False
        self._to_first_break = False

    # -- breakpoints ---------------------------------------------------------------------
    def set_break(self, filename, lineno, temporary=False, cond=None, funcname=None):
        filename = os.path.realpath(filename)
        error = super().set_break(filename, lineno, temporary, cond, funcname)
        if error:
            # A line the cache cannot see yet (a file not read so far) is still kept.
            bdb.Breakpoint(filename, lineno, temporary, cond, funcname)
            self.breaks.setdefault(filename, []).append(lineno)
        return None

    def canonic(self, filename):
        if filename.startswith("<") and filename.endswith(">"):
            return filename
        return os.path.realpath(filename)

    def run_code(self, code, globals_):
        if not self.breaks:
            exec(code, globals_)
            return
        self._to_first_break = True
        try:
            self.run(code, globals_)
        except bdb.BdbQuit:
            raise Quit() from None

    # -- stops ---------------------------------------------------------------------------
    def user_line(self, frame):
        if os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _OWN:
            return
        reason = "breakpoint" if self.break_here(frame) else "step"
        if reason == "step" and self._to_first_break:
            # The run starts stepping; only breakpoints stop it.
            self._to_first_break = False
            self.set_continue()
            return
        self._to_first_break = False
        self._stop(frame, reason)

    def _stack(self, frame):
        frames = []
        f = frame
        while f is not None:
            if os.path.isabs(f.f_code.co_filename) and os.path.dirname(f.f_code.co_filename) != _OWN:
                frames.append(f)
            f = f.f_back
        return frames

    def _stack_json(self):
        return [{"id": i, "file": f.f_code.co_filename, "line": f.f_lineno, "name": f.f_code.co_name}
                for i, f in enumerate(self._frames)]

    def _stop(self, frame, reason):
        self._frames = self._stack(frame) or [frame]
        self._paused = True
        top = self._frames[0]
        self._send({"kind": "debug_event", "event": "stopped", "reason": reason, "file": top.f_code.co_filename,
                    "line": top.f_lineno, "name": top.f_code.co_name, "stack": self._stack_json(),
                    "variables": {"locals": _variables(top.f_locals), "globals": _variables(top.f_globals)}})
        try:
            while True:
                command = self._transport.debug_wait()
                if command is None:
                    self.set_quit()
                    return
                if self.handle(command, frame):
                    self._send({"kind": "debug_event", "event": "continued"})
                    return
        finally:
            self._paused = False
            self._frames = []

    def _send(self, message):
        try:
            self._transport.send(message)
        except RuntimeError:
            pass

    # -- commands ------------------------------------------------------------------------
    def _frame(self, arguments):
        index = arguments.get("frameId", 0)
        if not isinstance(index, int) or not 0 <= index < len(self._frames):
            raise LookupError("栈帧不存在")
        return index, self._frames[index]

    def handle(self, command, frame):
        """Answers one debug command; true when the paused thread should go on."""
        name = command.get("command")
        seq = command.get("seq")
        arguments = command.get("arguments") if isinstance(command.get("arguments"), dict) else {}
        reply = {"kind": "debug_reply", "seq": seq, "command": name}
        resume = False
        try:
            if name == "setBreakpoints":
                path = os.path.realpath(str(arguments.get("path", "")))
                self.clear_all_file_breaks(path)
                errors = []
                for line in arguments.get("lines") or []:
                    if isinstance(line, int):
                        self.set_break(path, line)
                    else:
                        errors.append("行号不对：%r" % (line,))
                if self.breaks:
                    self._trace_main()
                reply.update(ok=True, errors=errors)
            elif name == "pause":
                self.set_step()
                self._trace_main(step=True)
                reply["ok"] = True
            elif frame is None and name in ("evaluate", "evaluateWatch", "variables", "selectFrame", "expandVariable",
                                            "setVariable", "longValue", "stackTrace", "continue", "next", "stepIn",
                                            "stepOut", "terminate"):
                reply.update(ok=False, error=NOT_PAUSED)
                if name in ("evaluate", "evaluateWatch"):
                    reply["expression"] = arguments.get("expression", "")
            elif name in ("evaluate", "evaluateWatch"):
                expression = str(arguments.get("expression", ""))
                reply["expression"] = expression
                _, f = self._frame(arguments)
                evaluate = guarded_eval if name == "evaluate" else safe_watch_eval
                reply.update(ok=True, result=safe_repr(evaluate(expression, f.f_locals, f.f_globals)))
            elif name in ("variables", "selectFrame"):
                index, f = self._frame(arguments)
                reply.update(ok=True, frameId=index,
                             variables={"locals": _variables(f.f_locals), "globals": _variables(f.f_globals)})
            elif name == "expandVariable":
                _, f = self._frame(arguments)
                scope = f.f_globals if arguments.get("scope") == "globals" else f.f_locals
                value = self._walk(scope, arguments)
                reply.update(ok=True, children=_children(value))
            elif name == "setVariable":
                index, f = self._frame(arguments)
                expression = str(arguments.get("expression", "")).strip()
                if not expression:
                    raise ValueError("新值不能为空")
                value = guarded_eval(expression, f.f_locals, f.f_globals)
                scope_name = "globals" if arguments.get("scope") == "globals" else "locals"
                self._store(f, scope_name, arguments, value)
                reply.update(ok=True, frameId=index, scope=scope_name, name=arguments.get("name"),
                             path=arguments.get("path") or [], updated=safe_repr(value),
                             variables={"locals": _variables(f.f_locals), "globals": _variables(f.f_globals)})
            elif name == "longValue":
                _, f = self._frame(arguments)
                scope = f.f_globals if arguments.get("scope") == "globals" else f.f_locals
                value = self._walk(scope, arguments)
                if isinstance(value, (str, bytes)):
                    text = value if isinstance(value, str) else repr(value)
                    result = text if len(text) <= _LONG_LIMIT else text[:_LONG_LIMIT] + "…"
                else:
                    result = safe_repr(value)
                reply.update(ok=True, result=result, variable=arguments.get("name"))
            elif name == "stackTrace":
                reply.update(ok=True, stack=self._stack_json())
            elif name in ("continue", "next", "stepIn", "stepOut", "terminate"):
                if name == "continue":
                    self.set_continue()
                elif name == "next":
                    self.set_next(frame)
                elif name == "stepIn":
                    self.set_step()
                elif name == "stepOut":
                    self.set_return(frame)
                else:
                    self.set_quit()
                reply["ok"] = True
                resume = True
            else:
                reply.update(ok=False, error="未知命令 " + str(name))
        except EvalRefused as e:
            reply.update(ok=False, error=str(e))
        except LookupError as e:
            reply.update(ok=False, error=str(e) if str(e) in ("栈帧不存在", "变量不存在") else "%s: %s" % (type(e).__name__, e))
        except Exception as e:
            reply.update(ok=False, error="%s: %s" % (type(e).__name__, e) if str(e) != "新值不能为空" else str(e))
        self._send(reply)
        return resume

    def _walk(self, scope, arguments):
        name = arguments.get("name")
        if name not in scope:
            raise LookupError("变量不存在")
        value = scope[name]
        for step in arguments.get("path") or []:
            value = self._child(value, step)
        return value

    def _child(self, value, step):
        if type(value) is dict:
            for k, v in value.items():
                if repr(k) == step or k == step:
                    return v
        elif type(value) in (list, tuple):
            try:
                return value[int(step)]
            except (ValueError, IndexError):
                pass
        elif hasattr(value, "__dict__") and step in vars(value):
            return vars(value)[step]
        raise LookupError("变量不存在")

    def _store(self, frame, scope_name, arguments, value):
        scope = frame.f_globals if scope_name == "globals" else frame.f_locals
        name = arguments.get("name")
        path = arguments.get("path") or []
        if not path:
            scope[name] = value
            if scope_name == "locals":
                import ctypes
                ctypes.pythonapi.PyFrame_LocalsToFast(ctypes.py_object(frame), ctypes.c_int(0))
            return
        holder = self._walk(scope, {"name": name, "path": path[:-1]})
        last = path[-1]
        if type(holder) is dict:
            for k in list(holder):
                if repr(k) == last or k == last:
                    holder[k] = value
                    return
            raise LookupError("变量不存在")
        if type(holder) is list:
            holder[int(last)] = value
        elif hasattr(holder, "__dict__") and last in vars(holder):
            vars(holder)[last] = value
        else:
            raise LookupError("变量不存在")

    def _trace_main(self, step=False):
        if threading.current_thread() is threading.main_thread() and sys.gettrace() is None:
            # Tracing starts here rather than in run(): the debugger's run state (quitting, the
            # stop frame) is set up first, else its first trace event fails and tracing ends.
            self.reset()
            frame = sys._getframe().f_back
            while frame is not None:
                frame.f_trace = self.trace_dispatch
                self.botframe = frame
                frame = frame.f_back
            if step:
                self.set_step()
            else:
                # Only breakpoints stop the script.
                self._set_stopinfo(self.botframe, None, -1)
            sys.settrace(self.trace_dispatch)
