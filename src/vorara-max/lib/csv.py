# Comma-separated values: reader and writer over dialects, DictReader and DictWriter, the
# dialect registry and a Sniffer that guesses a dialect from a sample.

__all__ = ["QUOTE_MINIMAL", "QUOTE_ALL", "QUOTE_NONNUMERIC", "QUOTE_NONE", "Error", "Dialect",
           "excel", "excel_tab", "field_size_limit", "reader", "writer", "register_dialect",
           "get_dialect", "list_dialects", "Sniffer", "unregister_dialect", "DictReader",
           "DictWriter", "unix_dialect", "__version__"]

__version__ = "1.0"

from _collections import _csv_dict, _csv_dict_at, _csv_line, _csv_line_at, _csv_row
from io import StringIO as _StringIO

QUOTE_MINIMAL = 0
QUOTE_ALL = 1
QUOTE_NONNUMERIC = 2
QUOTE_NONE = 3


class Error(Exception):
    pass


_field_limit = [128 * 1024]


def field_size_limit(*args):
    if len(args) > 1:
        raise TypeError("field_size_limit expected at most 1 argument, got " + str(len(args)))
    old = _field_limit[0]
    if args:
        if not isinstance(args[0], int):
            raise TypeError("limit must be an integer")
        _field_limit[0] = args[0]
    return old


class Dialect:
    _name = ""
    _valid = False
    delimiter = None
    quotechar = None
    escapechar = None
    doublequote = None
    skipinitialspace = None
    lineterminator = None
    quoting = None
    strict = None

    def __init__(self):
        if type(self) is not Dialect:
            self._valid = True
            _Params(self, {})


def _char_param(name, value, allow_none):
    if value is None:
        if allow_none:
            return None
        raise TypeError('"' + name + '" must be a 1-character string')
    if not isinstance(value, str):
        raise TypeError('"' + name + '" must be string or None, not ' + type(value).__name__ if allow_none
                        else '"' + name + '" must be string, not ' + type(value).__name__)
    if len(value) != 1:
        raise TypeError('"' + name + '" must be a 1-character string')
    return value


class _Params:
    # The checked set of formatting parameters a reader or writer works with.
    def __init__(self, dialect, kwargs):
        base = dialect
        if isinstance(dialect, str):
            base = get_dialect(dialect)

        def pick(name, default):
            if name in kwargs:
                return kwargs[name]
            if base is not None and getattr(base, name, None) is not None:
                return getattr(base, name)
            return default
        for key in kwargs:
            if key not in ("delimiter", "quotechar", "escapechar", "doublequote", "skipinitialspace",
                           "lineterminator", "quoting", "strict"):
                raise TypeError("'" + key + "' is an invalid keyword argument for this function")
        self.quoting = pick("quoting", QUOTE_MINIMAL)
        if self.quoting not in (QUOTE_MINIMAL, QUOTE_ALL, QUOTE_NONNUMERIC, QUOTE_NONE):
            raise TypeError("bad \"quoting\" value")
        self.delimiter = _char_param("delimiter", pick("delimiter", ","), False)
        if "quotechar" in kwargs:
            quotechar = kwargs["quotechar"]
        elif base is not None and hasattr(base, "quotechar"):
            quotechar = base.quotechar
        else:
            quotechar = '"'
        self.quotechar = _char_param("quotechar", quotechar, True)
        self.escapechar = _char_param("escapechar", pick("escapechar", None), True)
        self.doublequote = bool(pick("doublequote", True))
        self.skipinitialspace = bool(pick("skipinitialspace", False))
        lt = pick("lineterminator", "\r\n")
        if not isinstance(lt, str):
            raise TypeError('"lineterminator" must be a string')
        self.lineterminator = lt
        self.strict = bool(pick("strict", False))
        if self.quotechar is None and self.quoting != QUOTE_NONE:
            raise TypeError("quotechar must be set if quoting enabled")


_dialects = {}


def register_dialect(name, dialect=None, **kwargs):
    if not isinstance(name, str):
        raise TypeError("dialect name must be a string")
    params = _Params(dialect, kwargs)
    d = object.__new__(Dialect)
    for key in ("delimiter", "quotechar", "escapechar", "doublequote", "skipinitialspace",
                "lineterminator", "quoting", "strict"):
        setattr(d, key, getattr(params, key))
    _dialects[name] = d


def unregister_dialect(name):
    if name not in _dialects:
        raise Error("unknown dialect")
    del _dialects[name]


def get_dialect(name):
    if name not in _dialects:
        raise Error("unknown dialect")
    return _dialects[name]


def list_dialects():
    return list(_dialects.keys())


class excel(Dialect):
    delimiter = ","
    quotechar = '"'
    doublequote = True
    skipinitialspace = False
    lineterminator = "\r\n"
    quoting = QUOTE_MINIMAL


class excel_tab(excel):
    delimiter = "\t"


class unix_dialect(Dialect):
    delimiter = ","
    quotechar = '"'
    doublequote = True
    skipinitialspace = False
    lineterminator = "\n"
    quoting = QUOTE_ALL


register_dialect("excel", excel)
register_dialect("excel-tab", excel_tab)
register_dialect("unix", unix_dialect)

_START_RECORD = 0
_START_FIELD = 1
_ESCAPED_CHAR = 2
_IN_FIELD = 3
_IN_QUOTED_FIELD = 4
_ESCAPE_IN_QUOTED_FIELD = 5
_QUOTE_IN_QUOTED_FIELD = 6
_EAT_CRNL = 7
_AFTER_ESCAPED_CRNL = 8


class _Reader:
    def __init__(self, iterable, dialect, kwargs):
        self._it = iter(iterable)
        self.dialect = _Params(dialect, kwargs)
        self.line_num = 0
        # A plain StringIO, whose lines the reader finds in its text itself (see __next__).
        self._sio = self._it if type(self._it) is _StringIO else None
        self._quick_of = None
        self._quick = None

    def __iter__(self):
        return self

    # The dialect's parameters as the native record steps take them, kept for dialect d.
    def _take_quick(self, d):
        self._quick = (d.delimiter, d.quotechar, d.escapechar, d.quoting, d.doublequote,
                       d.skipinitialspace)
        self._quick_of = d

    def __next__(self):
        d = self.dialect
        f = self._sio
        if f is not None and not f._closed and not f._tail and f._newline != "":
            # A record on one line of a plain StringIO is split where it stands in the text, as
            # the StringIO's own __next__ would find it, without the line's own str.
            if self._quick_of is not d:
                self._take_quick(d)
            nl = f._newline
            got = _csv_line_at(f._buf, f._pos, "\n" if nl is None else nl, self._quick, _field_limit[0])
            if got is None:
                raise StopIteration
            if got is not False:
                fields, end = got
                f._pos = end
                f._fast = f._plain and end == f._len
                self.line_num += 1
                return fields
        try:
            line = next(self._it)
        except StopIteration:
            raise StopIteration
        if not isinstance(line, str):
            raise Error("iterator should return strings, not " + type(line).__name__
                        + " (the file should be opened in text mode)")
        self.line_num += 1
        quick = _csv_line(line, d.delimiter, d.quotechar, d.escapechar, d.quoting, d.doublequote,
                          d.skipinitialspace, _field_limit[0])
        if quick is False:
            quick = self._parse_line(line, d)
        if quick is not None:
            return quick
        self._fields = []
        self._field = []
        self._quoted = False
        self._state = _START_RECORD
        while True:
            for c in line:
                self._step(c, d)
            self._step(None, d)
            if self._state == _START_RECORD:
                return self._fields
            try:
                line = next(self._it)
            except StopIteration:
                if len(self._field) != 0 or self._state == _IN_QUOTED_FIELD:
                    if d.strict:
                        raise Error("unexpected end of data")
                    self._save()
                    return self._fields
                raise StopIteration
            if not isinstance(line, str):
                raise Error("iterator should return strings, not " + type(line).__name__
                            + " (the file should be opened in text mode)")
            self.line_num += 1

    def _parse_line(self, line, d):
        # A record on one line without escapes: fields found with str.find instead of one
        # character at a time; None sends the line through the state machine.
        if d.escapechar is not None or d.quoting == QUOTE_NONNUMERIC or d.skipinitialspace:
            return None
        body = line
        if body.endswith("\r\n"):
            body = body[:-2]
        elif body.endswith("\n") or body.endswith("\r"):
            body = body[:-1]
        if "\r" in body or "\n" in body:
            return None
        if body == "":
            return [] if line else None
        limit = _field_limit[0]
        q = d.quotechar if d.quoting != QUOTE_NONE else None
        delim = d.delimiter
        if q is None or q not in body:
            fields = body.split(delim)
            for f in fields:
                if len(f) > limit:
                    return None
            return fields
        if not d.doublequote:
            return None
        fields = []
        i = 0
        n = len(body)
        while True:
            if i < n and body[i] == q:
                parts = []
                j = i + 1
                while True:
                    k = body.find(q, j)
                    if k < 0:
                        return None
                    parts.append(body[j:k])
                    if body[k + 1:k + 2] == q:
                        parts.append(q)
                        j = k + 2
                        continue
                    break
                end = k + 1
                if end < n and body[end] != delim:
                    return None
                field = "".join(parts)
                i = end
            else:
                k = body.find(delim, i)
                end = n if k < 0 else k
                field = body[i:end]
                if q in field:
                    return None
                i = end
            if len(field) > limit:
                return None
            fields.append(field)
            if i >= n:
                return fields
            i += 1
            if i == n:
                fields.append("")
                return fields

    def _save(self):
        text = "".join(self._field)
        self._field = []
        if self.dialect.quoting == QUOTE_NONNUMERIC and not self._quoted:
            self._fields.append(float(text))
        else:
            self._fields.append(text)
        self._quoted = False

    def _add(self, c):
        if len(self._field) >= _field_limit[0]:
            raise Error("field larger than field limit (" + str(_field_limit[0]) + ")")
        self._field.append(c)

    def _step(self, c, d):
        # One character of the record, or None at the end of an input line.
        state = self._state
        newline = c == "\n" or c == "\r"
        if state == _START_RECORD:
            if c is None:
                return
            if newline:
                self._state = _EAT_CRNL
                return
            state = _START_FIELD
            self._state = state
        if state == _START_FIELD:
            if newline or c is None:
                self._save()
                self._state = _START_RECORD if c is None else _EAT_CRNL
            elif c == d.quotechar and d.quoting != QUOTE_NONE:
                self._quoted = True
                self._state = _IN_QUOTED_FIELD
            elif c == d.escapechar:
                self._state = _ESCAPED_CHAR
            elif c == " " and d.skipinitialspace:
                pass
            elif c == d.delimiter:
                self._save()
            else:
                self._add(c)
                self._state = _IN_FIELD
        elif state == _ESCAPED_CHAR:
            if newline:
                self._add(c)
                self._state = _AFTER_ESCAPED_CRNL
                return
            self._add("\n" if c is None else c)
            self._state = _IN_FIELD
        elif state == _AFTER_ESCAPED_CRNL or state == _IN_FIELD:
            if state == _AFTER_ESCAPED_CRNL and c is None:
                return
            if newline or c is None:
                self._save()
                self._state = _START_RECORD if c is None else _EAT_CRNL
            elif c == d.escapechar:
                self._state = _ESCAPED_CHAR
            elif c == d.delimiter:
                self._save()
                self._state = _START_FIELD
            else:
                self._add(c)
                self._state = _IN_FIELD
        elif state == _IN_QUOTED_FIELD:
            if c is None:
                pass
            elif c == d.escapechar:
                self._state = _ESCAPE_IN_QUOTED_FIELD
            elif c == d.quotechar and d.quoting != QUOTE_NONE:
                self._state = _QUOTE_IN_QUOTED_FIELD if d.doublequote else _IN_FIELD
            else:
                self._add(c)
        elif state == _ESCAPE_IN_QUOTED_FIELD:
            self._add("\n" if c is None else c)
            self._state = _IN_QUOTED_FIELD
        elif state == _QUOTE_IN_QUOTED_FIELD:
            if d.quoting != QUOTE_NONE and c == d.quotechar:
                self._add(c)
                self._state = _IN_QUOTED_FIELD
            elif c == d.delimiter:
                self._save()
                self._state = _START_FIELD
            elif newline or c is None:
                self._save()
                self._state = _START_RECORD if c is None else _EAT_CRNL
            elif not d.strict:
                self._add(c)
                self._state = _IN_FIELD
            else:
                raise Error("'" + d.delimiter + "' expected after '" + d.quotechar + "'")
        elif state == _EAT_CRNL:
            if newline:
                pass
            elif c is None:
                self._state = _START_RECORD
            else:
                raise Error("new-line character seen in unquoted field - do you need to open the file with newline=''?")


def reader(csvfile, dialect="excel", **fmtparams):
    return _Reader(csvfile, dialect, fmtparams)


class _Writer:
    def __init__(self, fileobj, dialect, kwargs):
        # Files of the machine answer f.write(...) calls but have no write attribute to test.
        if fileobj is None or isinstance(fileobj, (str, bytes, int, float, list, tuple, dict)):
            raise TypeError('argument 1 must have a "write" method')
        self._file = fileobj
        self._sio = fileobj if type(fileobj) is _StringIO else None
        self.dialect = _Params(dialect, kwargs)

    def _field(self, value, only):
        d = self.dialect
        if value is None:
            text = ""
            numeric = False
        elif isinstance(value, bool):
            text = str(value)
            numeric = True
        elif isinstance(value, (int, float)):
            text = repr(value) if isinstance(value, float) else str(value)
            numeric = True
        else:
            text = str(value)
            numeric = False
        quote = d.quoting == QUOTE_ALL or (d.quoting == QUOTE_NONNUMERIC and not numeric)
        if d.quoting == QUOTE_MINIMAL and only and text == "":
            quote = True
        special = [d.delimiter] + [c for c in d.lineterminator]
        if d.quotechar is not None:
            special.append(d.quotechar)
        if d.escapechar is None or d.escapechar not in text:
            plain = True
            for c in special:
                if c in text:
                    plain = False
                    break
            if plain:
                return d.quotechar + text + d.quotechar if quote else text
        out = []
        for c in text:
            needs = c in special
            if c == d.escapechar and d.escapechar is not None:
                out.append(d.escapechar)
                out.append(c)
                continue
            if needs:
                if d.quoting == QUOTE_NONE:
                    if d.escapechar is None:
                        raise Error("need to escape, but no escapechar set")
                    out.append(d.escapechar)
                    out.append(c)
                    continue
                if c == d.quotechar:
                    # A doubled quote stands only inside quotes; an escaped one needs none.
                    if d.doublequote:
                        out.append(c)
                        out.append(c)
                        quote = True
                    elif d.escapechar is not None:
                        out.append(d.escapechar)
                        out.append(c)
                    else:
                        raise Error("need to escape, but no escapechar set")
                    continue
                quote = True
            out.append(c)
        body = "".join(out)
        if quote:
            return d.quotechar + body + d.quotechar
        return body

    def writerow(self, row):
        if isinstance(row, str):
            raise Error("iterable expected, not " + type(row).__name__)
        try:
            items = list(row)
        except TypeError:
            raise Error("iterable expected, not " + type(row).__name__)
        d = self.dialect
        text = _csv_row(items, d.delimiter, d.quotechar, d.escapechar, d.doublequote, d.quoting,
                        d.lineterminator)
        if text is False:
            fields = [self._field(v, len(items) == 1) for v in items]
            if len(fields) == 1 and fields[0] == "" and d.quoting == QUOTE_NONE:
                raise Error("single empty field record must be quoted")
            text = d.delimiter.join(fields) + d.lineterminator
        f = self._sio
        if f is not None and f._fast:
            # What the StringIO's write does with text appended at its end, without its call.
            f._tail.append(text)
            return len(text)
        return self._file.write(text)

    def writerows(self, rows):
        for row in rows:
            self.writerow(row)


def writer(csvfile, dialect="excel", **fmtparams):
    return _Writer(csvfile, dialect, fmtparams)


class DictReader:
    def __init__(self, f, fieldnames=None, restkey=None, restval=None, dialect="excel", *args, **kwds):
        self._fieldnames = fieldnames
        self.restkey = restkey
        self.restval = restval
        self.reader = reader(f, dialect, *args, **kwds)
        self.dialect = dialect
        self.line_num = 0

    def __iter__(self):
        return self

    @property
    def fieldnames(self):
        if self._fieldnames is None:
            try:
                self._fieldnames = next(self.reader)
            except StopIteration:
                pass
        self.line_num = self.reader.line_num
        return self._fieldnames

    @fieldnames.setter
    def fieldnames(self, value):
        self._fieldnames = value

    def __next__(self):
        if self.line_num == 0:
            self.fieldnames
        rd = self.reader
        names = self._fieldnames
        if names is not None and type(self) is DictReader and type(rd) is _Reader:
            # The reader's StringIO step (see _Reader.__next__) making the row's dict at once;
            # blank lines are passed over as below.
            d = rd.dialect
            f = rd._sio
            while f is not None and not f._closed and not f._tail and f._newline != "":
                if rd._quick_of is not d:
                    rd._take_quick(d)
                nl = f._newline
                got = _csv_dict_at(f._buf, f._pos, "\n" if nl is None else nl, rd._quick, _field_limit[0],
                                   names, self.restkey, self.restval)
                if got is None:
                    raise StopIteration
                if got is False:
                    break
                row, end = got
                f._pos = end
                f._fast = f._plain and end == f._len
                rd.line_num += 1
                self.line_num = rd.line_num
                if row is not None:
                    return row
        row = next(self.reader)
        self.line_num = self.reader.line_num
        while row == []:
            row = next(self.reader)
        names = self._fieldnames
        if names is None or type(self) is not DictReader:
            names = self.fieldnames
        else:
            # What the fieldnames property does once the names are known, without its call.
            self.line_num = self.reader.line_num
        d = _csv_dict(names, row, self.restkey, self.restval)
        if d is not False:
            return d
        d = dict(zip(names, row))
        lf = len(names)
        lr = len(row)
        if lf < lr:
            d[self.restkey] = row[lf:]
        elif lf > lr:
            for key in names[lr:]:
                d[key] = self.restval
        return d


class DictWriter:
    def __init__(self, f, fieldnames, restval="", extrasaction="raise", dialect="excel", *args, **kwds):
        if fieldnames is not None and iter(fieldnames) is fieldnames:
            fieldnames = list(fieldnames)
        self.fieldnames = fieldnames
        self.restval = restval
        if extrasaction.lower() not in ("raise", "ignore"):
            raise ValueError("extrasaction (" + extrasaction + ") must be 'raise' or 'ignore'")
        self.extrasaction = extrasaction
        self.writer = writer(f, dialect, *args, **kwds)

    def writeheader(self):
        header = dict(zip(self.fieldnames, self.fieldnames))
        return self.writerow(header)

    def _dict_to_list(self, rowdict):
        if self.extrasaction == "raise":
            wrong = [k for k in rowdict if k not in self.fieldnames]
            if wrong:
                raise ValueError("dict contains fields not in fieldnames: " + ", ".join([repr(x) for x in wrong]))
        return [rowdict.get(key, self.restval) for key in self.fieldnames]

    def writerow(self, rowdict):
        return self.writer.writerow(self._dict_to_list(rowdict))

    def writerows(self, rowdicts):
        return self.writer.writerows([self._dict_to_list(r) for r in rowdicts])


class Sniffer:
    def __init__(self):
        self.preferred = [",", "\t", ";", " ", ":"]

    def sniff(self, sample, delimiters=None):
        quotechar, doublequote, delimiter, skipinitialspace = self._guess_quote(sample, delimiters)
        if not delimiter:
            delimiter, skipinitialspace = self._guess_delimiter(sample, delimiters)
        if not delimiter:
            raise Error("Could not determine delimiter")

        class dialect(Dialect):
            _name = "sniffed"
            lineterminator = "\r\n"
            quoting = QUOTE_MINIMAL
        dialect.doublequote = doublequote
        dialect.delimiter = delimiter
        dialect.quotechar = quotechar or '"'
        dialect.skipinitialspace = skipinitialspace
        return dialect

    def _guess_quote(self, data, delimiters):
        counts = {}
        for q in ('"', "'"):
            n = 0
            i = data.find(q)
            while i >= 0:
                n += 1
                i = data.find(q, i + 1)
            if n >= 2:
                counts[q] = n
        if not counts:
            return ("", False, None, False)
        quotechar = max(counts, key=lambda k: counts[k])
        delims = {}
        spaces = 0
        i = 0
        while True:
            start = data.find(quotechar, i)
            if start < 0:
                break
            end = data.find(quotechar, start + 1)
            if end < 0:
                break
            after = data[end + 1:end + 2]
            if after and after not in "\r\n" and (delimiters is None or after in delimiters) and after != quotechar:
                delims[after] = delims.get(after, 0) + 1
            before = data[start - 1:start] if start > 0 else ""
            if before == " ":
                spaces += 1
            i = end + 1
        delim = None
        if delims:
            delim = max(delims, key=lambda k: delims[k])
            if delim == " " and len(delims) > 1:
                delim = None
        doublequote = (quotechar * 2) in data
        return (quotechar, doublequote, delim, spaces > 0 and delim is not None and (delim + " " + quotechar) in data)

    def _guess_delimiter(self, data, delimiters):
        lines = [line for line in data.split("\n") if line.strip()]
        if not lines:
            return ("", False)
        best = None
        candidates = delimiters if delimiters else self.preferred + [c for c in sorted(set(data)) if not c.isalnum() and c not in self.preferred and c not in "\r\n\"'"]
        for c in candidates:
            counts = [line.count(c) for line in lines]
            if counts[0] == 0:
                continue
            consistent = sum(1 for n in counts if n == counts[0])
            score = consistent / len(counts)
            if best is None or score > best[1] or (score == best[1] and self._rank(c) < self._rank(best[0])):
                best = (c, score)
        if best is None or best[1] < 0.9:
            return ("", False)
        delim = best[0]
        skip = all(seg.startswith(" ") for line in lines for seg in line.split(delim)[1:]) and any(line.count(delim) for line in lines)
        return (delim, skip)

    def _rank(self, c):
        return self.preferred.index(c) if c in self.preferred else len(self.preferred)

    def has_header(self, sample):
        rdr = reader(sample.splitlines(), self.sniff(sample))
        header = next(rdr)
        columns = len(header)
        types = {}
        for i in range(columns):
            types[i] = None
        checked = 0
        for row in rdr:
            if checked > 20:
                break
            checked += 1
            if len(row) != columns:
                continue
            for col in list(types.keys()):
                thing = None
                for kind in (int, float, complex):
                    try:
                        kind(row[col])
                        thing = kind
                        break
                    except (ValueError, OverflowError, TypeError):
                        pass
                if thing is None:
                    thing = len(row[col])
                if types[col] is None:
                    types[col] = thing
                elif thing != types[col]:
                    del types[col]
        votes = 0
        for col, kind in types.items():
            if kind is None:
                continue
            if isinstance(kind, int) and not isinstance(kind, type(int)) if False else type(kind) is int:
                if len(header[col]) != kind:
                    votes += 1
                else:
                    votes -= 1
            else:
                try:
                    kind(header[col])
                except (ValueError, TypeError):
                    votes += 1
                else:
                    votes -= 1
        return votes > 0
