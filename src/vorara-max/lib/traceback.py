# Printing and formatting exceptions and stacks. The machine keeps no frame objects on its
# exceptions, so a traceback holds the frames only when the exception carries traceback
# objects (tb_frame, tb_lineno, tb_next); otherwise the formatted text is the header and the
# exception lines, with chained causes and contexts and exception groups shown in full.

import sys

__all__ = ["extract_stack", "extract_tb", "format_exception", "format_exception_only",
           "format_list", "format_stack", "format_tb", "print_exc", "format_exc",
           "print_exception", "print_last", "print_stack", "print_tb", "clear_frames",
           "FrameSummary", "StackSummary", "TracebackException", "walk_stack", "walk_tb",
           "print_list"]

def _stderr():
    # Read at each write, so a script that replaces sys.stderr is followed.
    return sys.stderr


_CAUSE = "\nThe above exception was the direct cause of the following exception:\n\n"
_CONTEXT = "\nDuring handling of the above exception, another exception occurred:\n\n"
_RECURSIVE_CUTOFF = 3


def _source_line(filename, lineno):
    try:
        with open(filename, encoding="utf-8") as f:
            for i, text in enumerate(f):
                if i + 1 == lineno:
                    return text
    except Exception:
        return ""
    return ""


class FrameSummary:
    __slots__ = ("filename", "lineno", "end_lineno", "colno", "end_colno", "name", "_line", "locals")

    def __init__(self, filename, lineno, name, *, lookup_line=True, locals=None, line=None,
                 end_lineno=None, colno=None, end_colno=None):
        self.filename = filename
        self.lineno = lineno
        self.name = name
        self._line = line
        self.end_lineno = end_lineno
        self.colno = colno
        self.end_colno = end_colno
        self.locals = {k: repr(v) for k, v in locals.items()} if locals else None
        if lookup_line:
            self.line

    def __eq__(self, other):
        if isinstance(other, FrameSummary):
            return (self.filename == other.filename and self.lineno == other.lineno
                    and self.name == other.name and self.locals == other.locals)
        if isinstance(other, tuple):
            return (self.filename, self.lineno, self.name, self.line) == other
        return NotImplemented

    def __getitem__(self, pos):
        return (self.filename, self.lineno, self.name, self.line)[pos]

    def __iter__(self):
        return iter([self.filename, self.lineno, self.name, self.line])

    def __repr__(self):
        return "<FrameSummary file " + str(self.filename) + ", line " + str(self.lineno) + " in " + str(self.name) + ">"

    def __len__(self):
        return 4

    @property
    def line(self):
        if self._line is None:
            if self.lineno is None:
                return None
            self._line = _source_line(self.filename, self.lineno)
        return self._line.strip()


def walk_tb(tb):
    while tb is not None:
        yield tb.tb_frame, tb.tb_lineno
        tb = tb.tb_next


def walk_stack(f):
    if f is None:
        getframe = getattr(sys, "_getframe", None)
        if getframe is None:
            return
        f = getframe().f_back.f_back
    while f is not None:
        yield f, f.f_lineno
        f = f.f_back


class StackSummary(list):
    @classmethod
    def extract(klass, frame_gen, *, limit=None, lookup_lines=True, capture_locals=False):
        result = klass()
        count = 0
        for f, lineno in frame_gen:
            if limit is not None and limit >= 0 and count >= limit:
                break
            count += 1
            code = f.f_code
            result.append(FrameSummary(code.co_filename, lineno, code.co_name,
                                       lookup_line=lookup_lines,
                                       locals=f.f_locals if capture_locals else None))
        if limit is not None and limit < 0:
            result = klass(result[limit:])
        return result

    @classmethod
    def from_list(klass, a_list):
        result = klass()
        for frame in a_list:
            if isinstance(frame, FrameSummary):
                result.append(frame)
            else:
                filename, lineno, name, line = frame
                result.append(FrameSummary(filename, lineno, name, line=line))
        return result

    def format_frame_summary(self, frame_summary):
        row = ["  File \"" + str(frame_summary.filename) + "\", line " + str(frame_summary.lineno)
               + ", in " + str(frame_summary.name) + "\n"]
        if frame_summary.line:
            row.append("    " + frame_summary.line + "\n")
        if frame_summary.locals:
            for name, value in sorted(frame_summary.locals.items()):
                row.append("    " + name + " = " + value + "\n")
        return "".join(row)

    def format(self):
        result = []
        last = None
        count = 0
        for frame in self:
            key = (frame.filename, frame.lineno, frame.name)
            if last is not None and key == last:
                count += 1
                if count >= _RECURSIVE_CUTOFF:
                    continue
            else:
                if count >= _RECURSIVE_CUTOFF:
                    n = count - _RECURSIVE_CUTOFF + 1
                    result.append("  [Previous line repeated " + str(n) + " more time" + ("s" if n > 1 else "") + "]\n")
                last = key
                count = 0
            result.append(self.format_frame_summary(frame))
        if count >= _RECURSIVE_CUTOFF:
            n = count - _RECURSIVE_CUTOFF + 1
            result.append("  [Previous line repeated " + str(n) + " more time" + ("s" if n > 1 else "") + "]\n")
        return result


def _type_name(etype):
    name = getattr(etype, "__qualname__", None) or getattr(etype, "__name__", str(etype))
    module = getattr(etype, "__module__", None)
    if module not in (None, "__main__", "builtins", "_vp_builtins"):
        if not isinstance(module, str):
            module = "<unknown>"
        return module + "." + name
    return name


def _safe_str(value):
    try:
        return str(value)
    except Exception:
        return "<exception str() failed>"


class TracebackException:
    def __init__(self, exc_type, exc_value, exc_traceback, *, limit=None, lookup_lines=True,
                 capture_locals=False, compact=False, max_group_width=15, max_group_depth=10,
                 _seen=None):
        if _seen is None:
            _seen = set()
        _seen.add(id(exc_value))
        self.max_group_width = max_group_width
        self.max_group_depth = max_group_depth
        self.exc_type = exc_type
        self.stack = StackSummary.extract(walk_tb(exc_traceback), limit=limit,
                                          lookup_lines=lookup_lines, capture_locals=capture_locals)
        self._str = _safe_str(exc_value) if exc_value is not None else ""
        notes = getattr(exc_value, "__notes__", None) if exc_value is not None else None
        self.__notes__ = list(notes) if isinstance(notes, (list, tuple)) else notes
        self._is_syntax = isinstance(exc_value, SyntaxError)
        if self._is_syntax:
            # The details come from the attributes, or from the arguments
            # (msg, (filename, lineno, offset, text)) when the exception has none.
            args = getattr(exc_value, "args", ())
            details = args[1] if len(args) == 2 and isinstance(args[1], tuple) and len(args[1]) >= 4 else (None, None, None, None)
            self.filename = getattr(exc_value, "filename", details[0])
            lno = getattr(exc_value, "lineno", details[1])
            self.lineno = str(lno) if lno is not None else None
            self.text = getattr(exc_value, "text", details[3])
            self.offset = getattr(exc_value, "offset", details[2])
            self.msg = getattr(exc_value, "msg", args[0] if args else None)
            if self.msg is None:
                self.msg = self._str
        self.__cause__ = None
        self.__context__ = None
        self.__suppress_context__ = False
        self.exceptions = None
        if exc_value is not None:
            cause = getattr(exc_value, "__cause__", None)
            if cause is not None and id(cause) not in _seen:
                self.__cause__ = TracebackException(type(cause), cause, getattr(cause, "__traceback__", None),
                                                    limit=limit, lookup_lines=lookup_lines,
                                                    capture_locals=capture_locals, _seen=_seen)
            self.__suppress_context__ = bool(getattr(exc_value, "__suppress_context__", False))
            context = getattr(exc_value, "__context__", None)
            if context is not None and id(context) not in _seen and not (self.__suppress_context__ and cause is None):
                self.__context__ = TracebackException(type(context), context, getattr(context, "__traceback__", None),
                                                      limit=limit, lookup_lines=lookup_lines,
                                                      capture_locals=capture_locals, _seen=_seen)
            subs = getattr(exc_value, "exceptions", None) if isinstance(exc_value, BaseExceptionGroup) else None
            if subs is not None:
                self.exceptions = [TracebackException(type(e), e, getattr(e, "__traceback__", None),
                                                      limit=limit, lookup_lines=lookup_lines,
                                                      capture_locals=capture_locals,
                                                      max_group_width=max_group_width,
                                                      max_group_depth=max_group_depth, _seen=_seen)
                                   for e in subs]
        self._has_tb = exc_traceback is not None

    @classmethod
    def from_exception(cls, exc, *args, **kwargs):
        return cls(type(exc), exc, getattr(exc, "__traceback__", None), *args, **kwargs)

    def __eq__(self, other):
        if isinstance(other, TracebackException):
            return vars(self) == vars(other)
        return NotImplemented

    def __str__(self):
        return self._str

    def format_exception_only(self):
        if self.exc_type is None:
            yield "NoneType: None\n"
            return
        stype = _type_name(self.exc_type)
        if not self._is_syntax:
            if self._str:
                yield stype + ": " + self._str + "\n"
            else:
                yield stype + "\n"
        else:
            for line in self._format_syntax_error(stype):
                yield line
        if isinstance(self.__notes__, (list, tuple)):
            for note in self.__notes__:
                yield _safe_str(note) + "\n"
        elif self.__notes__ is not None:
            yield "<__notes__ repr() failed>\n" if False else repr(self.__notes__) + "\n"

    def _format_syntax_error(self, stype):
        if self.lineno is not None or self.filename is not None:
            yield "  File \"" + str(self.filename or "<string>") + "\", line " + str(self.lineno) + "\n"
        text = self.text
        if text is not None:
            rtext = text.rstrip("\n")
            ltext = rtext.lstrip(" \n\f")
            spaces = len(rtext) - len(ltext)
            yield "    " + ltext + "\n"
            if self.offset is not None:
                caret = self.offset - 1 - spaces
                if caret >= 0:
                    yield "    " + " " * caret + "^\n"
        msg = self.msg or "<no detail available>"
        yield stype + ": " + msg + "\n"

    def _header_needed(self):
        return self._has_tb or bool(self.stack)

    def format(self, *, chain=True, _ctx=None):
        if _ctx is None:
            _ctx = _GroupContext()
        out = []
        self._format_into(out, chain, _ctx)
        return out

    def _format_into(self, out, chain, ctx):
        # The chain, oldest first: each cause or context, then the text that links it on.
        parts = []
        te = self
        seen = set()
        while te is not None and id(te) not in seen:
            seen.add(id(te))
            if chain and te.__cause__ is not None:
                parts.append((_CAUSE, te))
                te = te.__cause__
            elif chain and te.__context__ is not None and not te.__suppress_context__:
                parts.append((_CONTEXT, te))
                te = te.__context__
            else:
                parts.append((None, te))
                te = None
        for i in range(len(parts) - 1, -1, -1):
            item = parts[i][1]
            item._format_one(out, chain, ctx)
            if i > 0:
                out.extend(ctx.emit(parts[i - 1][0]))

    def _format_one(self, out, chain, ctx):
        if self.exceptions is None:
            if self._header_needed():
                out.extend(ctx.emit("Traceback (most recent call last):\n"))
                out.extend(ctx.emit("".join(self.stack.format())))
            out.extend(ctx.emit("".join(self.format_exception_only())))
            return
        top = ctx.depth == 0
        if top:
            ctx.depth += 1
        if self._header_needed():
            out.extend(ctx.emit("Exception Group Traceback (most recent call last):\n", "+" if top else None))
            out.extend(ctx.emit("".join(self.stack.format())))
        out.extend(ctx.emit("".join(self.format_exception_only())))
        if ctx.depth > self.max_group_depth:
            out.extend(ctx.emit("... (max_group_depth is " + str(self.max_group_depth) + ")\n"))
        else:
            count = len(self.exceptions)
            width = self.max_group_width
            n = count if count <= width else width + 1
            for i in range(n):
                last = i == n - 1
                if last:
                    ctx.need_close = True
                truncated = i >= width
                title = "..." if truncated else str(i + 1)
                out.append(" " * (2 * ctx.depth) + ("+-" if i == 0 else "  ") + "+" + "-" * 16 + " " + title + " " + "-" * 16 + "\n")
                ctx.depth += 1
                if not truncated:
                    self.exceptions[i]._format_into(out, chain, ctx)
                else:
                    more = count - width
                    out.extend(ctx.emit("and " + str(more) + " more exception" + ("s" if more > 1 else "") + "\n"))
                if last and ctx.need_close:
                    out.append(" " * (2 * ctx.depth) + "+" + "-" * 36 + "\n")
                    ctx.need_close = False
                ctx.depth -= 1
        if top:
            ctx.depth = 0

    def print(self, *, file=None, chain=True):
        if file is None:
            file = _stderr()
        for line in self.format(chain=chain):
            print(line, file=file, end="")


class _GroupContext:
    def __init__(self):
        self.depth = 0
        self.need_close = False

    def emit(self, text, margin=None):
        # Inside an exception group every line carries the group's margin.
        if not text:
            return []
        if self.depth == 0:
            return [text]
        prefix = " " * (2 * self.depth) + (margin or "|") + " "
        lines = text.split("\n")
        if lines[-1] == "":
            lines = lines[:-1]
        return [prefix + line + "\n" for line in lines]


def _parse_value_tb(exc, value, tb):
    if (value is _sentinel) != (tb is _sentinel):
        raise ValueError("Both or neither of value and tb must be given")
    if value is tb is _sentinel:
        if exc is not None:
            if isinstance(exc, BaseException):
                return exc, getattr(exc, "__traceback__", None)
            raise TypeError("Exception expected for value, " + type(exc).__name__ + " found")
        return None, None
    return value, tb


_sentinel = object()


def _handled():
    info = sys.exc_info()
    return info[1]


def _summary(value, tb, limit):
    te = TracebackException(type(value) if value is not None else None, value, None, limit=limit, compact=True)
    if tb is not None:
        te._has_tb = True
    if value is not None and value is _handled():
        # The exception being handled was raised, so it and its chain had tracebacks.
        _mark_chain(te)
    return te


def format_exception(exc, value=_sentinel, tb=_sentinel, limit=None, chain=True):
    value, tb = _parse_value_tb(exc, value, tb)
    return list(_summary(value, tb, limit).format(chain=chain))


def format_exception_only(exc, value=_sentinel):
    if value is _sentinel:
        value = exc
    te = TracebackException(type(value) if value is not None else None, value, None, compact=True)
    return list(te.format_exception_only())


def print_exception(exc, value=_sentinel, tb=_sentinel, limit=None, file=None, chain=True):
    value, tb = _parse_value_tb(exc, value, tb)
    _summary(value, tb, limit).print(file=file, chain=chain)


def _exc_with_header(value, limit, chain):
    te = TracebackException(type(value) if value is not None else None, value, None, limit=limit, compact=True)
    if value is not None:
        te._has_tb = True
        _mark_chain(te)
    return te


def _mark_chain(te):
    # Every exception that was raised had a traceback, so each part of the chain has a header.
    seen = set()
    todo = [te]
    while todo:
        t = todo.pop()
        if id(t) in seen:
            continue
        seen.add(id(t))
        t._has_tb = True
        if t.__cause__ is not None:
            todo.append(t.__cause__)
        if t.__context__ is not None:
            todo.append(t.__context__)
        if t.exceptions:
            todo.extend(t.exceptions)


def format_exc(limit=None, chain=True):
    value = _handled()
    return "".join(_exc_with_header(value, limit, chain).format(chain=chain))


def print_exc(limit=None, file=None, chain=True):
    value = _handled()
    _exc_with_header(value, limit, chain).print(file=file, chain=chain)


def print_last(limit=None, file=None, chain=True):
    last = getattr(sys, "last_value", None)
    if last is None:
        raise ValueError("no last exception")
    print_exception(type(last), last, None, limit, file, chain)


def extract_tb(tb, limit=None):
    return StackSummary.extract(walk_tb(tb), limit=limit)


def format_tb(tb, limit=None):
    return extract_tb(tb, limit=limit).format()


def print_tb(tb, limit=None, file=None):
    print_list(extract_tb(tb, limit=limit), file=file)


def format_list(extracted_list):
    return StackSummary.from_list(extracted_list).format()


def print_list(extracted_list, file=None):
    if file is None:
        file = _stderr()
    for item in StackSummary.from_list(extracted_list).format():
        print(item, file=file, end="")


def extract_stack(f=None, limit=None):
    stack = StackSummary.extract(walk_stack(f), limit=limit)
    stack.reverse()
    return stack


def format_stack(f=None, limit=None):
    return format_list(extract_stack(f, limit=limit))


def print_stack(f=None, limit=None, file=None):
    print_list(extract_stack(f, limit=limit), file=file)


def clear_frames(tb):
    pass
