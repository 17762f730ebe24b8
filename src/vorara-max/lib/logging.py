# Logging: named loggers in a dotted hierarchy under the root logger, levels, handlers that
# write formatted records to streams and files, filters, basicConfig and the module-level
# shortcuts.

import sys
import time
from _collections import _brace_record, _percent_record

def _stderr():
    # Read at each write, so a script that replaces sys.stderr is followed.
    return sys.stderr


__all__ = ["BASIC_FORMAT", "CRITICAL", "DEBUG", "ERROR", "FATAL", "FileHandler", "Filter",
           "Formatter", "Handler", "INFO", "LogRecord", "Logger", "LoggerAdapter", "NOTSET",
           "NullHandler", "StreamHandler", "WARN", "WARNING", "addLevelName", "basicConfig",
           "captureWarnings", "critical", "debug", "disable", "error", "exception", "fatal",
           "getLevelName", "getLogger", "getLoggerClass", "info", "log", "makeLogRecord",
           "setLoggerClass", "shutdown", "warn", "warning", "getLogRecordFactory",
           "setLogRecordFactory", "lastResort", "raiseExceptions", "getLevelNamesMapping",
           "PercentStyle", "StrFormatStyle", "StringTemplateStyle"]

CRITICAL = 50
FATAL = CRITICAL
ERROR = 40
WARNING = 30
WARN = WARNING
INFO = 20
DEBUG = 10
NOTSET = 0

raiseExceptions = True
logThreads = True
logMultiprocessing = True
logProcesses = True

_startTime = time.time()

# Looked up once: records are made often, and neither name changes while a program runs.
try:
    from os import getpid as _getpid
except Exception:
    _getpid = None
_getframe = getattr(sys, "_getframe", None)

_levelToName = {CRITICAL: "CRITICAL", ERROR: "ERROR", WARNING: "WARNING", INFO: "INFO",
                DEBUG: "DEBUG", NOTSET: "NOTSET"}
_nameToLevel = {"CRITICAL": CRITICAL, "FATAL": FATAL, "ERROR": ERROR, "WARN": WARNING,
                "WARNING": WARNING, "INFO": INFO, "DEBUG": DEBUG, "NOTSET": NOTSET}


def getLevelNamesMapping():
    return dict(_nameToLevel)


def getLevelName(level):
    result = _levelToName.get(level)
    if result is not None:
        return result
    result = _nameToLevel.get(level)
    if result is not None:
        return result
    return "Level " + str(level)


def addLevelName(level, levelName):
    _levelToName[level] = levelName
    _nameToLevel[levelName] = level


def _checkLevel(level):
    if isinstance(level, int) and not isinstance(level, bool):
        return level
    if isinstance(level, bool):
        return int(level)
    if isinstance(level, str):
        if level not in _nameToLevel:
            raise ValueError("Unknown level: " + repr(level))
        return _nameToLevel[level]
    raise TypeError("Level not an integer or a valid string: " + repr(level))


def _format_percent(fmt, values):
    # "%(name)s"-style fields over a dict, with the conversion flags and widths of %.
    out = []
    i = 0
    n = len(fmt)
    while i < n:
        c = fmt[i]
        if c != "%":
            j = fmt.find("%", i)
            if j < 0:
                j = n
            out.append(fmt[i:j])
            i = j
            continue
        if i + 1 < n and fmt[i + 1] == "%":
            out.append("%")
            i += 2
            continue
        if i + 1 < n and fmt[i + 1] == "(":
            close = fmt.find(")", i + 2)
            if close < 0:
                raise ValueError("incomplete format key")
            key = fmt[i + 2:close]
            j = close + 1
            while j < n and fmt[j] in "#0- +.0123456789":
                j += 1
            if j >= n:
                raise ValueError("incomplete format")
            spec = "%" + fmt[close + 1:j + 1]
            value = values[key]
            out.append(_percent_one(spec, value))
            i = j + 1
            continue
        raise ValueError("unsupported format character '" + fmt[i + 1:i + 2] + "'")
    return "".join(out)


def _percent_one(spec, value):
    kind = spec[-1]
    if kind == "s":
        flags = spec[1:-1]
        text = str(value)
        return _pad_text(text, flags)
    if kind == "r":
        return _pad_text(repr(value), spec[1:-1])
    return spec % (value,)


def _pad_text(text, flags):
    if not flags:
        return text
    left = flags.startswith("-")
    body = flags.lstrip("-")
    precision = None
    if "." in body:
        body, _, p = body.partition(".")
        precision = int(p) if p else 0
    if precision is not None:
        text = text[:precision]
    width = int(body) if body else 0
    if len(text) >= width:
        return text
    return text + " " * (width - len(text)) if left else " " * (width - len(text)) + text


class LogRecord:
    def __init__(self, name, level, pathname, lineno, msg, args, exc_info, func=None, sinfo=None,
                 **kwargs):
        ct = time.time()
        self.name = name
        self.msg = msg
        if args and len(args) == 1 and isinstance(args[0], dict) and args[0]:
            args = args[0]
        self.args = args
        self.levelname = getLevelName(level)
        self.levelno = level
        self.pathname = pathname
        names = _file_names.get(pathname) if type(pathname) is str else None
        if names is None:
            if pathname is None:
                names = (None, "Unknown module")
            else:
                # The extension is what follows the last dot, leading dots aside (".hidden").
                fname = str(pathname).replace("\\", "/").split("/")[-1]
                names = (fname, fname.rsplit(".", 1)[0] if "." in fname.lstrip(".") else fname)
            if type(pathname) is str and len(_file_names) < 1000:
                _file_names[pathname] = names
        self.filename = names[0]
        self.module = names[1]
        self.exc_info = exc_info
        self.exc_text = None
        self.stack_info = sinfo
        self.lineno = lineno
        self.funcName = func
        self.created = ct
        self.msecs = int((ct - int(ct)) * 1000) + 0.0
        self.relativeCreated = (ct - _startTime) * 1000
        self.thread = None
        self.threadName = "MainThread"
        self.processName = "MainProcess"
        self.process = None
        if _getpid is not None:
            try:
                self.process = _getpid()
            except Exception:
                self.process = None
        self.taskName = None

    def __repr__(self):
        return ("<LogRecord: " + str(self.name) + ", " + str(self.levelno) + ", " + str(self.pathname)
                + ", " + str(self.lineno) + ', "' + str(self.msg) + '">')

    def getMessage(self):
        msg = str(self.msg)
        if self.args:
            if isinstance(self.args, dict):
                return _format_percent(msg, self.args) if "%(" in msg else msg
            msg = msg % self.args
        return msg


# The file and module names of the source paths records came from: a program logs from a
# few files, and each record would cut the same path again.
_file_names = {}

_logRecordFactory = LogRecord


def setLogRecordFactory(factory):
    global _logRecordFactory
    _logRecordFactory = factory


def getLogRecordFactory():
    return _logRecordFactory


def makeLogRecord(dict):
    rv = _logRecordFactory(None, None, "", 0, "", (), None, None)
    for k, v in dict.items():
        setattr(rv, k, v)
    return rv


class PercentStyle:
    default_format = "%(message)s"
    asctime_format = "%(asctime)s"
    asctime_search = "%(asctime)"

    def __init__(self, fmt, *, defaults=None):
        self._fmt = fmt or self.default_format
        self._defaults = defaults

    def usesTime(self):
        return self._fmt.find(self.asctime_search) >= 0

    def validate(self):
        if "%(" not in self._fmt:
            raise ValueError("Invalid format '" + self._fmt + "' for '%' style")

    def _values(self, record):
        if not self._defaults:
            return vars(record)
        values = dict(self._defaults)
        values.update(vars(record))
        return values

    def format(self, record):
        # The record's own attributes are formatted natively; a missing key, a default or a
        # value whose text is script code take the path below.
        text = _percent_record(self._fmt, record)
        if text is not False:
            return text
        try:
            return self._fmt % self._fields(record)
        except KeyError as e:
            raise ValueError("Formatting field not found in record: " + str(e))

    def _fields(self, record):
        # The record's values of the format's keys: the same values vars(record) gives them,
        # with no dict of every attribute made per record. Only for a plain record, whose
        # class answers none of the keys, and a format whose every field has a key.
        keys = _percent_keys.get(self._fmt, False)
        if keys is False:
            keys = _percent_keys_of(self._fmt)
            _percent_keys[self._fmt] = keys
        if keys is None or type(record) is not LogRecord or type(self) is not PercentStyle:
            return self._values(record)
        values = {}
        for key in keys:
            try:
                values[key] = getattr(record, key)
            except AttributeError:
                if not self._defaults or key not in self._defaults:
                    raise KeyError(key)
                values[key] = self._defaults[key]
        return values


# The keys of the "%(key)s" formats seen, in order, or None for a format that a record's
# attributes alone cannot fill.
_percent_keys = {}


def _percent_keys_of(fmt):
    keys = []
    i = fmt.find("%")
    while i >= 0:
        if fmt[i + 1:i + 2] == "%":
            i = fmt.find("%", i + 2)
            continue
        if fmt[i + 1:i + 2] != "(":
            return None  # a field with no key formats the whole mapping
        close = fmt.find(")", i + 2)
        if close < 0:
            return None
        key = fmt[i + 2:close]
        if hasattr(LogRecord, key):
            return None
        if key not in keys:
            keys.append(key)
        i = fmt.find("%", close + 1)
    return keys


class StrFormatStyle(PercentStyle):
    default_format = "{message}"
    asctime_format = "{asctime}"
    asctime_search = "{asctime"

    def validate(self):
        if "{" not in self._fmt:
            raise ValueError("invalid format: no fields")

    def format(self, record):
        text = _brace_record(self._fmt, record)
        if text is not False:
            return text
        try:
            return self._fmt.format(**self._values(record))
        except KeyError as e:
            raise ValueError("Formatting field not found in record: " + str(e))


class StringTemplateStyle(PercentStyle):
    default_format = "${message}"
    asctime_format = "${asctime}"
    asctime_search = "${asctime}"

    def usesTime(self):
        return "$asctime" in self._fmt or "${asctime}" in self._fmt

    def validate(self):
        if "$" not in self._fmt:
            raise ValueError("invalid format: no fields")

    def format(self, record):
        try:
            return self._substitute(record)
        except KeyError as e:
            raise ValueError("Formatting field not found in record: " + str(e))

    def _substitute(self, record):
        values = self._values(record)
        out = []
        s = self._fmt
        i = 0
        while i < len(s):
            c = s[i]
            if c == "$" and i + 1 < len(s):
                if s[i + 1] == "$":
                    out.append("$")
                    i += 2
                    continue
                if s[i + 1] == "{":
                    close = s.find("}", i)
                    out.append(str(values[s[i + 2:close]]))
                    i = close + 1
                    continue
                j = i + 1
                while j < len(s) and (s[j].isalnum() or s[j] == "_"):
                    j += 1
                out.append(str(values[s[i + 1:j]]))
                i = j
                continue
            out.append(c)
            i += 1
        return "".join(out)


BASIC_FORMAT = "%(levelname)s:%(name)s:%(message)s"

_STYLES = {"%": (PercentStyle, BASIC_FORMAT), "{": (StrFormatStyle, "{levelname}:{name}:{message}"),
           "$": (StringTemplateStyle, "${levelname}:${name}:${message}")}


class Formatter:
    default_time_format = "%Y-%m-%d %H:%M:%S"
    default_msec_format = "%s,%03d"

    def __init__(self, fmt=None, datefmt=None, style="%", validate=True, *, defaults=None):
        if style not in _STYLES:
            raise ValueError("Style must be one of: " + ",".join(_STYLES.keys()))
        self._style = _STYLES[style][0](fmt, defaults=defaults)
        if validate and fmt is not None:
            self._style.validate()
        self._fmt = self._style._fmt
        self.datefmt = datefmt
        self.converter = time.localtime

    def formatTime(self, record, datefmt=None):
        ct = self.converter(record.created)
        if datefmt:
            return time.strftime(datefmt, ct)
        t = time.strftime(self.default_time_format, ct)
        if self.default_msec_format:
            return self.default_msec_format % (t, record.msecs)
        return t

    def formatException(self, ei):
        import traceback
        lines = traceback.format_exception(ei[0], ei[1], ei[2])
        s = "".join(lines)
        if s[-1:] == "\n":
            s = s[:-1]
        return s

    def usesTime(self):
        return self._style.usesTime()

    def formatMessage(self, record):
        return self._style.format(record)

    def formatStack(self, stack_info):
        return stack_info

    def format(self, record):
        record.message = record.getMessage()
        if self.usesTime():
            record.asctime = self.formatTime(record, self.datefmt)
        s = self.formatMessage(record)
        if record.exc_info:
            if not record.exc_text:
                record.exc_text = self.formatException(record.exc_info)
        if record.exc_text:
            if s[-1:] != "\n":
                s = s + "\n"
            s = s + record.exc_text
        if record.stack_info:
            if s[-1:] != "\n":
                s = s + "\n"
            s = s + self.formatStack(record.stack_info)
        return s


_defaultFormatter = Formatter()


class BufferingFormatter:
    def __init__(self, linefmt=None):
        self.linefmt = linefmt if linefmt else _defaultFormatter

    def formatHeader(self, records):
        return ""

    def formatFooter(self, records):
        return ""

    def format(self, records):
        rv = ""
        if records:
            rv = rv + self.formatHeader(records)
            for record in records:
                rv = rv + self.linefmt.format(record)
            rv = rv + self.formatFooter(records)
        return rv


class Filter:
    def __init__(self, name=""):
        self.name = name
        self.nlen = len(name)

    def filter(self, record):
        if self.nlen == 0:
            return True
        if self.name == record.name:
            return True
        if not record.name.startswith(self.name):
            return False
        return record.name[self.nlen:self.nlen + 1] == "."


class Filterer:
    def __init__(self):
        self.filters = []

    def addFilter(self, filter):
        if filter not in self.filters:
            self.filters.append(filter)

    def removeFilter(self, filter):
        if filter in self.filters:
            self.filters.remove(filter)

    def filter(self, record):
        for f in self.filters:
            if hasattr(f, "filter"):
                result = f.filter(record)
            else:
                result = f(record)
            if not result:
                return False
            if isinstance(result, LogRecord):
                record = result
        return record


_handlers = []


class Handler(Filterer):
    def __init__(self, level=NOTSET):
        Filterer.__init__(self)
        self._name = None
        self.level = _checkLevel(level)
        self.formatter = None
        self._closed = False
        _handlers.append(self)

    def get_name(self):
        return self._name

    def set_name(self, name):
        self._name = name

    name = property(get_name, set_name)

    def createLock(self):
        self.lock = None

    def acquire(self):
        pass

    def release(self):
        pass

    def setLevel(self, level):
        self.level = _checkLevel(level)

    def format(self, record):
        fmt = self.formatter if self.formatter else _defaultFormatter
        return fmt.format(record)

    def emit(self, record):
        raise NotImplementedError("emit must be implemented by Handler subclasses")

    def handle(self, record):
        rv = self.filter(record)
        if isinstance(rv, LogRecord):
            record = rv
        if rv:
            self.emit(record)
        return rv

    def setFormatter(self, fmt):
        self.formatter = fmt

    def flush(self):
        pass

    def close(self):
        self._closed = True
        if self in _handlers:
            _handlers.remove(self)

    def handleError(self, record):
        if raiseExceptions and _stderr():
            try:
                import traceback
                _stderr().write("--- Logging error ---\n")
                traceback.print_exc(file=_stderr())
                _stderr().write("Call stack:\n")
                _stderr().write("Message: " + repr(record.msg) + "\nArguments: " + repr(record.args) + "\n")
            except Exception:
                pass

    def __repr__(self):
        return "<" + type(self).__name__ + " (" + getLevelName(self.level) + ")>"


class StreamHandler(Handler):
    terminator = "\n"

    def __init__(self, stream=None):
        Handler.__init__(self)
        self._explicit = stream is not None
        self.stream = stream

    def _target(self):
        return self.stream if self.stream is not None else _stderr()

    def flush(self):
        stream = self._target()
        if stream is not None:
            # Called rather than looked up: the machine's files have no flush attribute.
            try:
                stream.flush()
            except (AttributeError, OSError, ValueError):
                pass

    def emit(self, record):
        try:
            msg = self.format(record)
            stream = self._target()
            stream.write(msg + self.terminator)
            self.flush()
        except RecursionError:
            raise
        except Exception:
            self.handleError(record)

    def setStream(self, stream):
        if stream is self.stream:
            return None
        result = self.stream
        self.flush()
        self.stream = stream
        return result

    def __repr__(self):
        stream = self._target()
        name = str(getattr(stream, "name", ""))
        if name:
            name += " "
        return "<" + type(self).__name__ + " " + name + "(" + getLevelName(self.level) + ")>"


class FileHandler(StreamHandler):
    def __init__(self, filename, mode="a", encoding=None, delay=False, errors=None):
        import os
        self.baseFilename = os.path.abspath(str(filename))
        self.mode = mode
        self.encoding = encoding
        self.errors = errors
        self.delay = delay
        StreamHandler.__init__(self, None)
        self._explicit = True
        if not delay:
            self.stream = self._open()
        else:
            self.stream = None

    def _open(self):
        if "b" in self.mode:
            return open(self.baseFilename, self.mode)
        return open(self.baseFilename, self.mode, encoding=self.encoding or "utf-8")

    def _target(self):
        if self.stream is None and not self._closed:
            self.stream = self._open()
        return self.stream

    def close(self):
        if self.stream is not None:
            try:
                self.flush()
                self.stream.close()
            finally:
                self.stream = None
        StreamHandler.close(self)

    def emit(self, record):
        if self.stream is None and self._closed:
            return
        StreamHandler.emit(self, record)

    def __repr__(self):
        return "<" + type(self).__name__ + " " + self.baseFilename + " (" + getLevelName(self.level) + ")>"


class NullHandler(Handler):
    def handle(self, record):
        pass

    def emit(self, record):
        pass

    def createLock(self):
        self.lock = None


class _StderrHandler(StreamHandler):
    def __init__(self, level=NOTSET):
        Handler.__init__(self, level)
        self.stream = None
        self._explicit = False


lastResort = _StderrHandler(WARNING)
_disable = [0]


class PlaceHolder:
    def __init__(self, alogger):
        self.loggerMap = {alogger: None}

    def append(self, alogger):
        if alogger not in self.loggerMap:
            self.loggerMap[alogger] = None


class Logger(Filterer):
    def __init__(self, name, level=NOTSET):
        Filterer.__init__(self)
        self.name = name
        self.level = _checkLevel(level)
        self.parent = None
        self.propagate = True
        self.handlers = []
        self.disabled = False
        self._cache = {}
        self.manager = None

    def setLevel(self, level):
        self.level = _checkLevel(level)
        if self.manager is not None:
            self.manager._clear_cache()

    def getEffectiveLevel(self):
        logger = self
        while logger:
            if logger.level:
                return logger.level
            logger = logger.parent
        return NOTSET

    def isEnabledFor(self, level):
        if self.disabled:
            return False
        # The cache holds only True and False: one lookup answers a level seen before.
        cached = self._cache.get(level)
        if cached is not None:
            return cached
        if _disable[0] >= level:
            is_enabled = False
        else:
            is_enabled = level >= self.getEffectiveLevel()
        self._cache[level] = is_enabled
        return is_enabled

    # Without keywords the record is logged by a plain call: spreading an empty dict costs the
    # machine a keyword call per record.
    def debug(self, msg, *args, **kwargs):
        if self.isEnabledFor(DEBUG):
            if kwargs:
                self._log(DEBUG, msg, args, **kwargs)
            else:
                self._log(DEBUG, msg, args)

    def info(self, msg, *args, **kwargs):
        if self.isEnabledFor(INFO):
            if kwargs:
                self._log(INFO, msg, args, **kwargs)
            else:
                self._log(INFO, msg, args)

    def warning(self, msg, *args, **kwargs):
        if self.isEnabledFor(WARNING):
            if kwargs:
                self._log(WARNING, msg, args, **kwargs)
            else:
                self._log(WARNING, msg, args)

    def warn(self, msg, *args, **kwargs):
        self.warning(msg, *args, **kwargs)

    def error(self, msg, *args, **kwargs):
        if self.isEnabledFor(ERROR):
            if kwargs:
                self._log(ERROR, msg, args, **kwargs)
            else:
                self._log(ERROR, msg, args)

    def exception(self, msg, *args, exc_info=True, **kwargs):
        self.error(msg, *args, exc_info=exc_info, **kwargs)

    def critical(self, msg, *args, **kwargs):
        if self.isEnabledFor(CRITICAL):
            if kwargs:
                self._log(CRITICAL, msg, args, **kwargs)
            else:
                self._log(CRITICAL, msg, args)

    fatal = critical

    def log(self, level, msg, *args, **kwargs):
        if not isinstance(level, int):
            if raiseExceptions:
                raise TypeError("level must be an integer")
            return
        if self.isEnabledFor(level):
            if kwargs:
                self._log(level, msg, args, **kwargs)
            else:
                self._log(level, msg, args)

    def findCaller(self, stack_info=False, stacklevel=1):
        return _find_caller(stacklevel)

    def makeRecord(self, name, level, fn, lno, msg, args, exc_info, func=None, extra=None,
                   sinfo=None):
        rv = _logRecordFactory(name, level, fn, lno, msg, args, exc_info, func, sinfo)
        if extra is not None:
            for key in extra:
                if key in ("message", "asctime") or key in vars(rv):
                    raise KeyError("Attempt to overwrite " + repr(key) + " in LogRecord")
                setattr(rv, key, extra[key])
        return rv

    def _log(self, level, msg, args, exc_info=None, extra=None, stack_info=False, stacklevel=1):
        fn, lno, func, sinfo = _find_caller(stacklevel)
        if exc_info:
            if isinstance(exc_info, BaseException):
                exc_info = (type(exc_info), exc_info, exc_info.__traceback__)
            elif not isinstance(exc_info, tuple):
                exc_info = sys.exc_info()
                if exc_info[0] is None:
                    exc_info = None
        if stack_info:
            sinfo = "Stack (most recent call last):\n"
        record = self.makeRecord(self.name, level, fn, lno, msg, args, exc_info, func, extra, sinfo)
        self.handle(record)

    def handle(self, record):
        if self.disabled:
            return
        rv = self.filter(record)
        if not rv:
            return
        if isinstance(rv, LogRecord):
            record = rv
        self.callHandlers(record)

    def addHandler(self, hdlr):
        if hdlr not in self.handlers:
            self.handlers.append(hdlr)

    def removeHandler(self, hdlr):
        if hdlr in self.handlers:
            self.handlers.remove(hdlr)

    def hasHandlers(self):
        c = self
        while c:
            if c.handlers:
                return True
            if not c.propagate:
                break
            c = c.parent
        return False

    def callHandlers(self, record):
        c = self
        found = 0
        while c:
            for hdlr in c.handlers:
                found = found + 1
                if record.levelno >= hdlr.level:
                    hdlr.handle(record)
            if not c.propagate:
                c = None
            else:
                c = c.parent
        if found == 0:
            if lastResort:
                if record.levelno >= lastResort.level:
                    lastResort.handle(record)
            elif raiseExceptions and not self.manager.emittedNoHandlerWarning:
                _stderr().write("No handlers could be found for logger \"" + self.name + "\"\n")
                self.manager.emittedNoHandlerWarning = True

    def getChild(self, suffix):
        if self.root is not self:
            suffix = self.name + "." + suffix
        return self.manager.getLogger(suffix)

    def __repr__(self):
        return "<" + type(self).__name__ + " " + self.name + " (" + getLevelName(self.getEffectiveLevel()) + ")>"


class RootLogger(Logger):
    def __init__(self, level):
        Logger.__init__(self, "root", level)

    def __repr__(self):
        return "<RootLogger root (" + getLevelName(self.getEffectiveLevel()) + ")>"


_loggerClass = Logger


def setLoggerClass(klass):
    global _loggerClass
    _loggerClass = klass


def getLoggerClass():
    return _loggerClass


class Manager:
    def __init__(self, rootnode):
        self.root = rootnode
        self.disable = 0
        self.emittedNoHandlerWarning = False
        self.loggerDict = {}
        self.loggerClass = None
        self.logRecordFactory = None

    def getLogger(self, name):
        if not isinstance(name, str):
            raise TypeError("A logger name must be a string")
        rv = self.loggerDict.get(name)
        if rv is not None and not isinstance(rv, PlaceHolder):
            return rv
        placeholder = rv
        rv = (self.loggerClass or _loggerClass)(name)
        rv.manager = self
        self.loggerDict[name] = rv
        if placeholder is not None:
            self._fixupChildren(placeholder, rv)
        self._fixupParents(rv)
        return rv

    def setLoggerClass(self, klass):
        self.loggerClass = klass

    def _fixupParents(self, alogger):
        name = alogger.name
        i = name.rfind(".")
        rv = None
        while i > 0 and not rv:
            substr = name[:i]
            if substr not in self.loggerDict:
                self.loggerDict[substr] = PlaceHolder(alogger)
            else:
                obj = self.loggerDict[substr]
                if isinstance(obj, Logger):
                    rv = obj
                else:
                    obj.append(alogger)
            i = name.rfind(".", 0, i - 1)
        if not rv:
            rv = self.root
        alogger.parent = rv

    def _fixupChildren(self, ph, alogger):
        name = alogger.name
        namelen = len(name)
        for c in ph.loggerMap.keys():
            if c.parent.name[:namelen] != name:
                alogger.parent = c.parent
                c.parent = alogger

    def _clear_cache(self):
        for logger in self.loggerDict.values():
            if isinstance(logger, Logger):
                logger._cache.clear()
        self.root._cache.clear()


root = RootLogger(WARNING)
Logger.root = root
Logger.manager = Manager(root)
root.manager = Logger.manager


def _find_caller(stacklevel):
    if _getframe is not None:
        try:
            frame = _getframe(3 + stacklevel)
            return (frame.f_code.co_filename, frame.f_lineno, frame.f_code.co_name, None)
        except Exception:
            pass
    return ("(unknown file)", 0, "(unknown function)", None)


def basicConfig(**kwargs):
    force = kwargs.pop("force", False)
    encoding = kwargs.pop("encoding", None)
    errors = kwargs.pop("errors", "backslashreplace")
    if force:
        for h in root.handlers[:]:
            root.removeHandler(h)
            h.close()
    if len(root.handlers) == 0:
        handlers = kwargs.pop("handlers", None)
        if handlers is None:
            if "stream" in kwargs and "filename" in kwargs:
                raise ValueError("'stream' and 'filename' should not be specified together")
        else:
            if "stream" in kwargs or "filename" in kwargs:
                raise ValueError("'stream' or 'filename' should not be specified together with 'handlers'")
        if handlers is None:
            filename = kwargs.pop("filename", None)
            mode = kwargs.pop("filemode", "a")
            if filename:
                h = FileHandler(filename, mode, encoding=encoding, errors=errors)
            else:
                stream = kwargs.pop("stream", None)
                h = StreamHandler(stream)
            handlers = [h]
        dfs = kwargs.pop("datefmt", None)
        style = kwargs.pop("style", "%")
        if style not in _STYLES:
            raise ValueError("Style must be one of: " + ",".join(_STYLES.keys()))
        fs = kwargs.pop("format", _STYLES[style][1])
        fmt = Formatter(fs, dfs, style)
        for h in handlers:
            if h.formatter is None:
                h.setFormatter(fmt)
            root.addHandler(h)
        level = kwargs.pop("level", None)
        if level is not None:
            root.setLevel(level)
        if kwargs:
            keys = ", ".join(kwargs.keys())
            raise ValueError("Unrecognised argument(s): " + keys)


def getLogger(name=None):
    if not name or (isinstance(name, str) and name == root.name):
        return root
    return Logger.manager.getLogger(name)


def critical(msg, *args, **kwargs):
    if len(root.handlers) == 0:
        basicConfig()
    root.critical(msg, *args, **kwargs)


fatal = critical


def error(msg, *args, **kwargs):
    if len(root.handlers) == 0:
        basicConfig()
    root.error(msg, *args, **kwargs)


def exception(msg, *args, exc_info=True, **kwargs):
    error(msg, *args, exc_info=exc_info, **kwargs)


def warning(msg, *args, **kwargs):
    if len(root.handlers) == 0:
        basicConfig()
    root.warning(msg, *args, **kwargs)


def warn(msg, *args, **kwargs):
    warning(msg, *args, **kwargs)


def info(msg, *args, **kwargs):
    if len(root.handlers) == 0:
        basicConfig()
    root.info(msg, *args, **kwargs)


def debug(msg, *args, **kwargs):
    if len(root.handlers) == 0:
        basicConfig()
    root.debug(msg, *args, **kwargs)


def log(level, msg, *args, **kwargs):
    if len(root.handlers) == 0:
        basicConfig()
    root.log(level, msg, *args, **kwargs)


def disable(level=CRITICAL):
    _disable[0] = level
    root.manager.disable = level
    root.manager._clear_cache()


def shutdown(handlerList=None):
    for h in reversed(list(_handlers if handlerList is None else handlerList)):
        try:
            h.flush()
            h.close()
        except (OSError, ValueError):
            pass


class LoggerAdapter:
    def __init__(self, logger, extra=None):
        self.logger = logger
        self.extra = extra

    def process(self, msg, kwargs):
        kwargs["extra"] = self.extra
        return msg, kwargs

    def debug(self, msg, *args, **kwargs):
        self.log(DEBUG, msg, *args, **kwargs)

    def info(self, msg, *args, **kwargs):
        self.log(INFO, msg, *args, **kwargs)

    def warning(self, msg, *args, **kwargs):
        self.log(WARNING, msg, *args, **kwargs)

    def warn(self, msg, *args, **kwargs):
        self.warning(msg, *args, **kwargs)

    def error(self, msg, *args, **kwargs):
        self.log(ERROR, msg, *args, **kwargs)

    def exception(self, msg, *args, exc_info=True, **kwargs):
        self.log(ERROR, msg, *args, exc_info=exc_info, **kwargs)

    def critical(self, msg, *args, **kwargs):
        self.log(CRITICAL, msg, *args, **kwargs)

    def log(self, level, msg, *args, **kwargs):
        if self.isEnabledFor(level):
            msg, kwargs = self.process(msg, kwargs)
            self.logger.log(level, msg, *args, **kwargs)

    def isEnabledFor(self, level):
        return self.logger.isEnabledFor(level)

    def setLevel(self, level):
        self.logger.setLevel(level)

    def getEffectiveLevel(self):
        return self.logger.getEffectiveLevel()

    def hasHandlers(self):
        return self.logger.hasHandlers()

    @property
    def name(self):
        return self.logger.name

    def __repr__(self):
        logger = self.logger
        return "<" + type(self).__name__ + " " + logger.name + " (" + getLevelName(logger.getEffectiveLevel()) + ")>"


_warnings_showwarning = None


def _showwarning(message, category, filename, lineno, file=None, line=None):
    if file is not None:
        if _warnings_showwarning is not None:
            _warnings_showwarning(message, category, filename, lineno, file, line)
    else:
        import warnings
        s = warnings.formatwarning(message, category, filename, lineno, line)
        logger = getLogger("py.warnings")
        if not logger.handlers:
            logger.addHandler(NullHandler())
        logger.warning("%s", s)


def captureWarnings(capture):
    global _warnings_showwarning
    import warnings
    if capture:
        if _warnings_showwarning is None:
            _warnings_showwarning = warnings.showwarning
            warnings.showwarning = _showwarning
    else:
        if _warnings_showwarning is not None:
            warnings.showwarning = _warnings_showwarning
            _warnings_showwarning = None
