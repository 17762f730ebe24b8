# Pretty printing: containers that do not fit the width are broken over lines, one item a
# line, nested structures indented under their opening bracket; dict keys are sorted unless
# sort_dicts is False.

import sys
from _collections import _pp_repr

__all__ = ["pprint", "pformat", "isreadable", "isrecursive", "saferepr", "PrettyPrinter", "pp"]


class _Sink:
    def __init__(self):
        self.parts = []

    def write(self, s):
        self.parts.append(s)

    def getvalue(self):
        return "".join(self.parts)


def pprint(object, stream=None, indent=1, width=80, depth=None, *, compact=False, sort_dicts=True,
           underscore_numbers=False):
    printer = PrettyPrinter(stream=stream, indent=indent, width=width, depth=depth, compact=compact,
                            sort_dicts=sort_dicts, underscore_numbers=underscore_numbers)
    printer.pprint(object)


def pformat(object, indent=1, width=80, depth=None, *, compact=False, sort_dicts=True,
            underscore_numbers=False):
    return PrettyPrinter(indent=indent, width=width, depth=depth, compact=compact,
                         sort_dicts=sort_dicts, underscore_numbers=underscore_numbers).pformat(object)


def pp(object, *args, sort_dicts=False, **kwargs):
    pprint(object, *args, sort_dicts=sort_dicts, **kwargs)


def saferepr(object):
    return PrettyPrinter()._safe_repr(object, {}, None, 0)[0]


def isreadable(object):
    return PrettyPrinter()._safe_repr(object, {}, None, 0)[1]


def isrecursive(object):
    return PrettyPrinter()._safe_repr(object, {}, None, 0)[2]


class _SafeKey:
    # Orders values of mixed types: by value when comparable, else by type name and id.
    __slots__ = ["obj"]

    def __init__(self, obj):
        self.obj = obj

    def __lt__(self, other):
        try:
            return self.obj < other.obj
        except TypeError:
            a = (str(type(self.obj).__name__), id(self.obj))
            b = (str(type(other.obj).__name__), id(other.obj))
            return a < b


def _safe_tuple(t):
    # Dict keys are distinct, so the key alone orders the items.
    return _SafeKey(t[0])


def _first(t):
    return t[0]


def _sorted_safe(items, key):
    # Values that all compare are sorted as they are: the same comparisons the wrappers would
    # make, without a wrapper per value. Mixed types fall back to the wrapped order.
    items = list(items)
    try:
        return sorted(items, key=_first if key is _safe_tuple else None)
    except TypeError:
        pass
    except Exception:
        return items
    try:
        return sorted(items, key=key)
    except Exception:
        return items


def _sorted_items(d):
    # A plain dict's keys are sorted alone, with no key function to call per item: the same
    # keys are compared in the same order, so the items come out in the same order.
    if type(d) is dict:
        try:
            return [(k, d[k]) for k in sorted(d)]
        except TypeError:
            pass
        except Exception:
            return list(d.items())
    return _sorted_safe(d.items(), _safe_tuple)


def _keeps_repr(cls, base):
    # Whether a subclass of a built-in container shows itself as its base does: no class of
    # its order before the base defines __repr__ (the order may leave the built-in out).
    for c in cls.__mro__:
        if c is base or c is object:
            return True
        if "__repr__" in c.__dict__:
            return False
    return True


def _words(line):
    # The line cut into runs of non-space characters, each with the spaces after it.
    parts = []
    i = 0
    n = len(line)
    while i < n:
        j = i
        while j < n and not line[j].isspace():
            j += 1
        while j < n and line[j].isspace():
            j += 1
        parts.append(line[i:j])
        i = j
    return parts


_builtin_scalars = (str, bytes, bytearray, float, complex, bool)
_plain_scalars = _builtin_scalars + (int,)
_containers = (dict, list, tuple)


class PrettyPrinter:
    def __init__(self, indent=1, width=80, depth=None, stream=None, *, compact=False,
                 sort_dicts=True, underscore_numbers=False):
        indent = int(indent)
        width = int(width)
        if indent < 0:
            raise ValueError("indent must be >= 0")
        if depth is not None and depth <= 0:
            raise ValueError("depth must be > 0")
        if not width:
            raise ValueError("width must be != 0")
        self._depth = depth
        self._indent_per_level = indent
        self._width = width
        self._stream = stream
        self._compact = bool(compact)
        self._sort_dicts = sort_dicts
        self._underscore_numbers = underscore_numbers

    def pprint(self, object):
        stream = self._stream
        if stream is None:
            sink = _Sink()
            self._format(object, sink, 0, 0, {}, 0)
            print(sink.getvalue())
            return
        # Laid out in memory first: files of the machine take write() calls but have no
        # write attribute to keep.
        sink = _Sink()
        self._format(object, sink, 0, 0, {}, 0)
        stream.write(sink.getvalue() + "\n")

    def pformat(self, object):
        sink = _Sink()
        self._format(object, sink, 0, 0, {}, 0)
        return sink.getvalue()

    def isrecursive(self, object):
        return self.format(object, {}, 0, 0)[2]

    def isreadable(self, object):
        s, readable, recursive = self.format(object, {}, 0, 0)
        return readable and not recursive

    def _format(self, object, stream, indent, allowance, context, level):
        objid = id(object)
        if objid in context:
            stream.write(_recursion(object))
            self._recursive = True
            self._readable = False
            return
        rep = self._repr(object, context, level)
        max_width = self._width - indent - allowance
        if len(rep) > max_width:
            handler = self._dispatch_for(object)
            if handler is not None:
                context[objid] = 1
                handler(object, stream, indent, allowance, context, level + 1)
                del context[objid]
                return
        stream.write(rep)

    def _dispatch_for(self, object):
        t = type(object)
        if t is dict or (isinstance(object, dict) and _keeps_repr(t, dict)):
            return self._pprint_dict
        if t is list or (isinstance(object, list) and _keeps_repr(t, list)):
            return self._pprint_list
        if t is tuple or (isinstance(object, tuple) and _keeps_repr(t, tuple)):
            return self._pprint_tuple
        if t is set:
            return self._pprint_set
        if type(object).__name__ == "frozenset":
            return self._pprint_set
        if t is str:
            return self._pprint_str
        if t is bytes:
            return self._pprint_bytes
        if t is bytearray:
            return self._pprint_bytearray
        name = t.__name__
        if name == "OrderedDict" and hasattr(object, "items"):
            return self._pprint_ordered_dict
        if name == "defaultdict" and hasattr(object, "default_factory"):
            return self._pprint_default_dict
        if name == "Counter" and hasattr(object, "most_common"):
            return self._pprint_counter
        if name == "deque" and hasattr(object, "appendleft"):
            return self._pprint_deque
        if hasattr(object, "__dataclass_fields__") and not isinstance(object, type):
            return self._pprint_dataclass
        return None

    def _pprint_dict(self, object, stream, indent, allowance, context, level):
        write = stream.write
        write("{")
        if self._indent_per_level > 1:
            write((self._indent_per_level - 1) * " ")
        if len(object):
            if self._sort_dicts:
                items = _sorted_items(object)
            else:
                items = list(object.items())
            self._format_dict_items(items, stream, indent, allowance + 1, context, level)
        write("}")

    def _pprint_ordered_dict(self, object, stream, indent, allowance, context, level):
        if not len(object):
            stream.write(repr(object))
            return
        cls = type(object).__name__
        stream.write(cls + "(")
        self._format(list(object.items()), stream, indent + len(cls) + 1, allowance + 1, context, level)
        stream.write(")")

    def _pprint_default_dict(self, object, stream, indent, allowance, context, level):
        if not len(object):
            stream.write(repr(object))
            return
        rdf = self._repr(object.default_factory, context, level)
        cls = type(object).__name__
        indent += len(cls) + 1
        stream.write(cls + "(" + rdf + ",\n" + " " * indent)
        self._pprint_dict(dict(object), stream, indent, allowance + 1, context, level)
        stream.write(")")

    def _pprint_counter(self, object, stream, indent, allowance, context, level):
        if not len(object):
            stream.write(repr(object))
            return
        cls = type(object).__name__
        stream.write(cls + "({")
        if self._indent_per_level > 1:
            stream.write((self._indent_per_level - 1) * " ")
        items = object.most_common()
        self._format_dict_items(items, stream, indent + len(cls) + 1, allowance + 2, context, level)
        stream.write("})")

    def _pprint_deque(self, object, stream, indent, allowance, context, level):
        if not len(object):
            stream.write(repr(object))
            return
        cls = type(object).__name__
        stream.write(cls + "(")
        indent += len(cls) + 1
        stream.write("[")
        if object.maxlen is None:
            self._format_items(object, stream, indent, allowance + 2, context, level)
            stream.write("])")
        else:
            self._format_items(object, stream, indent, 2, context, level)
            rml = self._repr(object.maxlen, context, level)
            stream.write("],\n" + " " * indent + "maxlen=" + rml + ")")

    def _pprint_dataclass(self, object, stream, indent, allowance, context, level):
        cls_name = type(object).__name__
        indent += len(cls_name) + 1
        items = []
        for name, f in object.__dataclass_fields__.items():
            if getattr(f, "repr", True):
                items.append((name, getattr(object, name)))
        stream.write(cls_name + "(")
        self._format_namespace_items(items, stream, indent, allowance, context, level)
        stream.write(")")

    def _format_namespace_items(self, items, stream, indent, allowance, context, level):
        write = stream.write
        delimnl = ",\n" + " " * indent
        last_index = len(items) - 1
        for i, (key, ent) in enumerate(items):
            last = i == last_index
            write(key)
            write("=")
            if id(ent) in context:
                write("...")
            else:
                self._format(ent, stream, indent + len(key) + 1, allowance if last else 1, context, level)
            if not last:
                write(delimnl)

    def _pprint_list(self, object, stream, indent, allowance, context, level):
        stream.write("[")
        self._format_items(object, stream, indent, allowance + 1, context, level)
        stream.write("]")

    def _pprint_tuple(self, object, stream, indent, allowance, context, level):
        stream.write("(")
        endchar = ",)" if len(object) == 1 else ")"
        self._format_items(object, stream, indent, allowance + len(endchar), context, level)
        stream.write(endchar)

    def _pprint_set(self, object, stream, indent, allowance, context, level):
        if not len(object):
            stream.write(repr(object))
            return
        if type(object) is set:
            stream.write("{")
            endchar = "}"
        else:
            name = type(object).__name__
            stream.write(name + "({")
            endchar = "})"
            indent += len(name) + 1
        items = _sorted_safe(object, _SafeKey)
        self._format_items(items, stream, indent, allowance + len(endchar), context, level)
        stream.write(endchar)

    def _pprint_str(self, object, stream, indent, allowance, context, level):
        write = stream.write
        if not len(object):
            write(repr(object))
            return
        chunks = []
        lines = object.splitlines(True)
        if level == 1:
            indent += 1
            allowance += 1
        max_width1 = max_width = self._width - indent
        rep = ""
        for i, line in enumerate(lines):
            rep = repr(line)
            if i == len(lines) - 1:
                max_width1 -= allowance
            if len(rep) <= max_width1:
                chunks.append(rep)
            else:
                parts = _words(line)
                max_width2 = max_width
                current = ""
                for j, part in enumerate(parts):
                    candidate = current + part
                    if j == len(parts) - 1 and i == len(lines) - 1:
                        max_width2 -= allowance
                    if len(repr(candidate)) > max_width2:
                        if current:
                            chunks.append(repr(current))
                        current = part
                    else:
                        current = candidate
                if current:
                    chunks.append(repr(current))
        if len(chunks) == 1:
            write(rep)
            return
        if level == 1:
            write("(")
        for i, rep in enumerate(chunks):
            if i > 0:
                write("\n" + " " * indent)
            write(rep)
        if level == 1:
            write(")")

    def _pprint_bytes(self, object, stream, indent, allowance, context, level):
        write = stream.write
        if len(object) <= 4:
            write(repr(object))
            return
        parens = level == 1
        if parens:
            indent += 1
            allowance += 1
            write("(")
        delim = ""
        for rep in _wrap_bytes_repr(object, self._width - indent, allowance):
            write(delim)
            write(rep)
            if not delim:
                delim = "\n" + " " * indent
        if parens:
            write(")")

    def _pprint_bytearray(self, object, stream, indent, allowance, context, level):
        stream.write("bytearray(")
        self._pprint_bytes(bytes(object), stream, indent + 10, allowance + 1, context, level + 1)
        stream.write(")")

    def _format_dict_items(self, items, stream, indent, allowance, context, level):
        write = stream.write
        indent += self._indent_per_level
        delimnl = ",\n" + " " * indent
        last_index = len(items) - 1
        for i, (key, ent) in enumerate(items):
            last = i == last_index
            rep = self._repr(key, context, level)
            write(rep)
            write(": ")
            self._format(ent, stream, indent + len(rep) + 2, allowance if last else 1, context, level)
            if not last:
                write(delimnl)

    def _format_items(self, items, stream, indent, allowance, context, level):
        write = stream.write
        indent += self._indent_per_level
        if self._indent_per_level > 1:
            write((self._indent_per_level - 1) * " ")
        delimnl = ",\n" + " " * indent
        delim = ""
        width = max_width = self._width - indent + 1
        entries = list(items)
        for index, ent in enumerate(entries):
            last = index == len(entries) - 1
            if last:
                max_width -= allowance
                width -= allowance
            if self._compact:
                rep = self._repr(ent, context, level)
                w = len(rep) + 2
                if width < w:
                    width = max_width
                    if delim:
                        delim = delimnl
                if width >= w:
                    width -= w
                    write(delim)
                    delim = ", "
                    write(rep)
                    continue
            write(delim)
            delim = delimnl
            self._format(ent, stream, indent, allowance if last else 1, context, level)

    def _repr(self, object, context, level):
        if type(self) is PrettyPrinter:
            # The printer's own format: a scalar is its repr, with no copy of the context and
            # no flags to carry.
            t = type(object)
            if t in (_builtin_scalars if self._underscore_numbers else _plain_scalars):
                return repr(object)
            # A tree of plain values is written natively, with no copy of the context: it is
            # readable and, having no cycle, not recursive.
            if t in _containers and not self._depth and not self._underscore_numbers:
                text = _pp_repr(object, self._sort_dicts)
                if text is not False:
                    return text
            repr_text, readable, recursive = self._safe_repr(object, dict(context), self._depth, level)
        else:
            repr_text, readable, recursive = self.format(object, dict(context), self._depth, level)
        if not readable:
            self._readable = False
        if recursive:
            self._recursive = True
        return repr_text

    def format(self, object, context, maxlevels, level):
        return self._safe_repr(object, context, maxlevels, level)

    def _safe_repr(self, object, context, maxlevels, level):
        if object is None:
            return ("None", True, False)
        t = type(object)
        if t in _builtin_scalars:
            return (repr(object), True, False)
        if t is int:
            if self._underscore_numbers:
                return (format(object, "_d"), True, False)
            return (repr(object), True, False)
        if t not in _containers:
            # Subclasses that keep their base's repr are laid out as their base is.
            if isinstance(object, dict) and _keeps_repr(t, dict):
                t = dict
            elif isinstance(object, list) and _keeps_repr(t, list):
                t = list
            elif isinstance(object, tuple) and _keeps_repr(t, tuple):
                t = tuple
        if (t in _containers and type(self) is PrettyPrinter and not maxlevels
                and not self._underscore_numbers):
            text = _pp_repr(object, self._sort_dicts)
            if text is not False:
                return (text, True, False)
        if t is dict:
            if not object:
                return ("{}", True, False)
            objid = id(object)
            if maxlevels and level >= maxlevels:
                return ("{...}", False, objid in context)
            if objid in context:
                return (_recursion(object), False, True)
            context[objid] = 1
            readable = True
            recursive = False
            components = []
            level += 1
            if self._sort_dicts:
                items = _sorted_items(object)
            else:
                items = list(object.items())
            # With the printer's own format and safe repr, the safe repr is called directly and
            # scalars (the types whose safe repr is their repr, readable and not recursive) are
            # their repr; a subclass's format sees every item.
            if type(self) is PrettyPrinter:
                format_item = self._safe_repr
                scalars = _builtin_scalars if self._underscore_numbers else _plain_scalars
            else:
                format_item = self.format
                scalars = ()
            for k, v in items:
                if type(k) in scalars:
                    krepr = repr(k)
                else:
                    krepr, kreadable, krecur = format_item(k, context, maxlevels, level)
                    readable = readable and kreadable
                    if krecur:
                        recursive = True
                if type(v) in scalars:
                    vrepr = repr(v)
                else:
                    vrepr, vreadable, vrecur = format_item(v, context, maxlevels, level)
                    readable = readable and vreadable
                    if vrecur:
                        recursive = True
                components.append(krepr + ": " + vrepr)
            del context[objid]
            return ("{" + ", ".join(components) + "}", readable, recursive)
        if t is list or t is tuple:
            if t is list:
                if not object:
                    return ("[]", True, False)
                fmt = "[%s]"
            elif len(object) == 1:
                fmt = "(%s,)"
            else:
                if not object:
                    return ("()", True, False)
                fmt = "(%s)"
            objid = id(object)
            if maxlevels and level >= maxlevels:
                return (fmt % "...", False, objid in context)
            if objid in context:
                return (_recursion(object), False, True)
            context[objid] = 1
            readable = True
            recursive = False
            components = []
            level += 1
            if type(self) is PrettyPrinter:
                format_item = self._safe_repr
                scalars = _builtin_scalars if self._underscore_numbers else _plain_scalars
            else:
                format_item = self.format
                scalars = ()
            for o in object:
                if type(o) in scalars:
                    components.append(repr(o))
                    continue
                orepr, oreadable, orecur = format_item(o, context, maxlevels, level)
                components.append(orepr)
                if not oreadable:
                    readable = False
                if orecur:
                    recursive = True
            del context[objid]
            return (fmt % ", ".join(components), readable, recursive)
        rep = repr(object)
        return (rep, bool(rep) and not rep.startswith("<"), False)


def _recursion(object):
    return "<Recursion on " + type(object).__name__ + " with id=" + str(id(object)) + ">"


def _wrap_bytes_repr(object, width, allowance):
    current = b""
    last = len(object) // 4 * 4
    for i in range(0, len(object), 4):
        part = object[i:i + 4]
        candidate = current + part
        if i == last:
            width -= allowance
        if len(repr(candidate)) > width:
            if current:
                yield repr(current)
            current = part
        else:
            current = candidate
    if current:
        yield repr(current)
