# Warning control: warn() checks the filter list (most recent first) and shows a warning on
# stderr through showwarning(), once per place under the "default" action.

import sys

__all__ = ["warn", "warn_explicit", "showwarning", "formatwarning", "filterwarnings",
           "simplefilter", "resetwarnings", "catch_warnings"]

def _stderr():
    # Read at each write, so a script that replaces sys.stderr is followed.
    return sys.stderr


_ACTIONS = ("error", "ignore", "always", "default", "module", "once")

filters = []
defaultaction = "default"
onceregistry = {}
_registry = {}
_filters_version = [1]


def _class_matches(category, cls):
    if category is cls:
        return True
    try:
        return issubclass(category, cls)
    except TypeError:
        return False


def _show_default(message, category, filename, lineno, file=None, line=None):
    if file is None:
        file = _stderr()
        if file is None:
            return
    text = formatwarning(message, category, filename, lineno, line)
    try:
        file.write(text)
    except OSError:
        pass


def formatwarning(message, category, filename, lineno, line=None):
    s = str(filename) + ":" + str(lineno) + ": " + category.__name__ + ": " + str(message) + "\n"
    if line is None:
        line = _source_line(filename, lineno)
    if line:
        s += "  " + line.strip() + "\n"
    return s


def _source_line(filename, lineno):
    try:
        with open(filename, encoding="utf-8") as f:
            for i, text in enumerate(f):
                if i + 1 == lineno:
                    return text
    except Exception:
        return None
    return None


def _showwarning(message, category, filename, lineno, file=None, line=None):
    _show_default(message, category, filename, lineno, file, line)


# A variable, so a program (or catch_warnings) can put its own function in its place.
showwarning = _showwarning


def _add_filter(item, append):
    if not append:
        try:
            filters.remove(item)
        except ValueError:
            pass
        filters.insert(0, item)
    elif item not in filters:
        filters.append(item)
    _filters_version[0] += 1


def filterwarnings(action, message="", category=Warning, module="", lineno=0, append=False):
    if action not in _ACTIONS:
        raise AssertionError("invalid action: " + repr(action))
    if not isinstance(message, str):
        raise AssertionError("message must be a string")
    if not isinstance(module, str):
        raise AssertionError("module must be a string")
    if not isinstance(lineno, int) or lineno < 0:
        raise AssertionError("lineno must be an int >= 0")
    msg = message.lower() if message else None
    mod = module if module else None
    _add_filter((action, msg, category, mod, lineno), append)


def simplefilter(action, category=Warning, lineno=0, append=False):
    if action not in _ACTIONS:
        raise AssertionError("invalid action: " + repr(action))
    if not isinstance(lineno, int) or lineno < 0:
        raise AssertionError("lineno must be an int >= 0")
    _add_filter((action, None, category, None, lineno), append)


def resetwarnings():
    del filters[:]
    _filters_version[0] += 1


def _text_matches(pattern, text, ignore_case):
    # Filter texts are regular expressions matched at the start; a plain prefix match serves
    # when the re module cannot be loaded.
    if pattern is None:
        return True
    try:
        import re
        if ignore_case:
            flag = getattr(re, "IGNORECASE", None)
            if flag is not None:
                return re.match(pattern, text, flag) is not None
            return re.match(pattern.lower(), text.lower()) is not None
        return re.match(pattern, text) is not None
    except (ImportError, AttributeError):
        if ignore_case:
            return text.lower().startswith(pattern.lower())
        return text.startswith(pattern)


def _caller(stacklevel):
    # The place a warning points at: the caller's file and line when the machine can tell.
    getframe = getattr(sys, "_getframe", None)
    if getframe is not None:
        try:
            frame = getframe(stacklevel + 1)
            return (frame.f_code.co_filename, frame.f_lineno, frame.f_globals.get("__name__", "__main__"))
        except Exception:
            pass
    main = sys.modules.get("__main__") if hasattr(sys, "modules") else None
    filename = getattr(main, "__file__", None) or (sys.argv[0] if getattr(sys, "argv", None) else "<string>")
    return (filename or "sys", 1, "__main__")


def warn(message, category=None, stacklevel=1, source=None, skip_file_prefixes=()):
    if isinstance(message, Warning):
        category = type(message)
    if category is None:
        category = UserWarning
    if not _class_matches(category, Warning):
        raise TypeError("category must be a Warning subclass, not '" + type(category).__name__ + "'")
    filename, lineno, module = _caller(stacklevel)
    warn_explicit(message, category, filename, lineno, module, _registry, None, source)


def warn_explicit(message, category, filename, lineno, module=None, registry=None,
                  module_globals=None, source=None):
    lineno = int(lineno)
    if module is None:
        module = filename or "<unknown>"
        if module[-3:].lower() == ".py":
            module = module[:-3]
    if registry is None:
        registry = {}
    if registry.get("version", 0) != _filters_version[0]:
        registry.clear()
        registry["version"] = _filters_version[0]
    if isinstance(message, Warning):
        text = str(message)
        category = type(message)
    else:
        text = message
        message = category(message)
    key = (text, category, lineno)
    if registry.get(key):
        return
    action = defaultaction
    for item in filters:
        act, msg, cat, mod, ln = item
        if (_text_matches(msg, text, True) and _class_matches(category, cat)
                and _text_matches(mod, module, False) and (ln == 0 or lineno == ln)):
            action = act
            break
    if action == "ignore":
        return
    if action == "error":
        raise message
    if action == "once":
        registry[key] = 1
        okey = (text, category)
        if onceregistry.get(okey):
            return
        onceregistry[okey] = 1
    elif action == "module":
        registry[key] = 1
        mkey = (text, category, 0)
        if registry.get(mkey):
            return
        registry[mkey] = 1
    elif action == "default":
        registry[key] = 1
    _show(WarningMessage(message, category, filename, lineno, None, None, source))


def _set_showwarning(fn):
    global showwarning
    previous = showwarning
    showwarning = fn
    return previous


def _show(msg):
    showwarning(msg.message, msg.category, msg.filename, msg.lineno, msg.file, msg.line)


class WarningMessage:
    _WARNING_DETAILS = ("message", "category", "filename", "lineno", "file", "line", "source")

    def __init__(self, message, category, filename, lineno, file=None, line=None, source=None):
        self.message = message
        self.category = category
        self.filename = filename
        self.lineno = lineno
        self.file = file
        self.line = line
        self.source = source
        self._category_name = category.__name__ if category else None

    def __str__(self):
        return ("{message : " + repr(self.message) + ", category : " + repr(self._category_name)
                + ", filename : " + repr(self.filename) + ", lineno : " + repr(self.lineno)
                + ", line : " + repr(self.line) + "}")


class catch_warnings:
    def __init__(self, *, record=False, module=None, action=None, category=Warning, lineno=0,
                 append=False):
        self._record = record
        self._entered = False
        self._action = action
        self._category = category
        self._lineno = lineno
        self._append = append

    def __repr__(self):
        args = []
        if self._record:
            args.append("record=True")
        return type(self).__name__ + "(" + ", ".join(args) + ")"

    def __enter__(self):
        if self._entered:
            raise RuntimeError("Cannot enter " + repr(self) + " twice")
        self._entered = True
        self._saved_filters = list(filters)
        self._saved_show = showwarning
        _filters_version[0] += 1
        if self._action is not None:
            simplefilter(self._action, self._category, self._lineno, self._append)
        if self._record:
            log = []

            def record(message, category, filename, lineno, file=None, line=None):
                log.append(WarningMessage(message, category, filename, lineno, file, line))
            _set_showwarning(record)
            return log
        return None

    def __exit__(self, *exc_info):
        if not self._entered:
            raise RuntimeError("Cannot exit " + repr(self) + " without entering first")
        filters[:] = self._saved_filters
        _set_showwarning(self._saved_show)
        _filters_version[0] += 1
        return False


# The filters a fresh interpreter starts with.
filters.append(("default", None, DeprecationWarning, "__main__", 0))
filters.append(("ignore", None, DeprecationWarning, None, 0))
filters.append(("ignore", None, PendingDeprecationWarning, None, 0))
filters.append(("ignore", None, ImportWarning, None, 0))
filters.append(("ignore", None, ResourceWarning, None, 0))
