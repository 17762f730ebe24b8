# string.Template ($-substitution) and string.Formatter (str.format with overridable steps).

_ID_START = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"
_ID_REST = _ID_START + "0123456789"


def _line_col(text, index):
    lines = text[:index].splitlines(True)
    if not lines:
        return 1, 1
    return len(lines), index - len("".join(lines[:-1]))


class Template:
    delimiter = "$"
    idpattern = None
    braceidpattern = None
    flags = None

    def __init__(self, template):
        self.template = template

    def _identifier_at(self, text, i):
        # The length of the identifier starting at i (0 when none).
        if i >= len(text) or text[i] not in _ID_START:
            return 0
        j = i + 1
        while j < len(text) and text[j] in _ID_REST:
            j += 1
        return j - i

    def _scan(self, handle, strict):
        # Walks the template; handle(name) gives the replacement text, or None to keep the
        # placeholder as written.
        text = self.template
        delim = self.delimiter
        dl = len(delim)
        out = []
        i = 0
        n = len(text)
        while i < n:
            j = text.find(delim, i)
            if j < 0:
                out.append(text[i:])
                break
            out.append(text[i:j])
            k = j + dl
            if text.startswith(delim, k):
                out.append(delim)
                i = k + dl
                continue
            if k < n and text[k] == "{":
                length = self._identifier_at(text, k + 1)
                if length and k + 1 + length < n and text[k + 1 + length] == "}":
                    name = text[k + 1:k + 1 + length]
                    end = k + 2 + length
                    value = handle(name)
                    out.append(text[j:end] if value is None else value)
                    i = end
                    continue
            else:
                length = self._identifier_at(text, k)
                if length:
                    name = text[k:k + length]
                    value = handle(name)
                    out.append(text[j:k + length] if value is None else value)
                    i = k + length
                    continue
            if strict:
                line, col = _line_col(text, k)
                raise ValueError("Invalid placeholder in string: line " + str(line) + ", col "
                                 + str(col))
            out.append(delim)
            i = k
        return "".join(out)

    def substitute(self, mapping=None, /, **kws):
        if mapping is None:
            mapping = kws
        elif kws:
            merged = dict(mapping)
            merged.update(kws)
            mapping = merged

        def handle(name):
            return str(mapping[name])
        return self._scan(handle, True)

    def safe_substitute(self, mapping=None, /, **kws):
        if mapping is None:
            mapping = kws
        elif kws:
            merged = dict(mapping)
            merged.update(kws)
            mapping = merged

        def handle(name):
            try:
                return str(mapping[name])
            except KeyError:
                return None
        return self._scan(handle, False)

    def get_identifiers(self):
        found = []

        def handle(name):
            if name not in found:
                found.append(name)
            return ""
        self._scan(handle, False)
        return found

    def is_valid(self):
        try:
            self._scan(lambda name: "", True)
        except ValueError:
            return False
        return True


def _parse_format(text):
    # Yields (literal, field name, spec, conversion) as str.format reads the text.
    n = len(text)
    i = 0
    literal = []
    while i < n:
        c = text[i]
        if c == "{":
            if i + 1 < n and text[i + 1] == "{":
                literal.append("{")
                yield ("".join(literal), None, None, None)
                literal = []
                i += 2
                continue
            if i + 1 == n:
                raise ValueError("Single '{' encountered in format string")
            depth = 1
            j = i + 1
            while j < n and depth:
                if text[j] == "{":
                    depth += 1
                elif text[j] == "}":
                    depth -= 1
                j += 1
            if depth:
                raise ValueError("expected '}' before end of string")
            field = text[i + 1:j - 1]
            conversion = None
            spec = ""
            # The name ends at the first ! or : outside brackets.
            k = 0
            in_bracket = False
            while k < len(field):
                ch = field[k]
                if ch == "[":
                    in_bracket = True
                elif ch == "]":
                    in_bracket = False
                elif not in_bracket and ch in "!:":
                    break
                k += 1
            name = field[:k]
            rest = field[k:]
            if rest.startswith("!"):
                if len(rest) < 2:
                    raise ValueError("end of string while looking for conversion specifier")
                conversion = rest[1]
                rest = rest[2:]
                if rest and not rest.startswith(":"):
                    raise ValueError("expected ':' after conversion specifier")
            if rest.startswith(":"):
                spec = rest[1:]
            yield ("".join(literal), name, spec, conversion)
            literal = []
            i = j
        elif c == "}":
            if i + 1 < n and text[i + 1] == "}":
                literal.append("}")
                yield ("".join(literal), None, None, None)
                literal = []
                i += 2
                continue
            raise ValueError("Single '}' encountered in format string")
        else:
            literal.append(c)
            i += 1
    if literal:
        yield ("".join(literal), None, None, None)


def _split_field_name(name):
    # "a.b[0]" -> ("a", [(True, "b"), (False, 0)])
    i = 0
    n = len(name)
    while i < n and name[i] not in ".[":
        i += 1
    first = name[:i]
    rest = []
    while i < n:
        if name[i] == ".":
            j = i + 1
            while j < n and name[j] not in ".[":
                j += 1
            attr = name[i + 1:j]
            if not attr:
                raise ValueError("Empty attribute in format string")
            rest.append((True, attr))
            i = j
        elif name[i] == "[":
            j = name.find("]", i)
            if j < 0:
                raise ValueError("Missing ']' in format string")
            key = name[i + 1:j]
            if key.isdigit():
                key = int(key)
            rest.append((False, key))
            i = j + 1
        else:
            raise ValueError("Only '.' or '[' may follow ']' in format field specifier")
    if first.isdigit():
        first = int(first)
    return first, rest


class Formatter:
    def format(self, format_string, /, *args, **kwargs):
        return self.vformat(format_string, args, kwargs)

    def vformat(self, format_string, args, kwargs):
        used_args = set()
        result, _ = self._vformat(format_string, args, kwargs, used_args, 2)
        self.check_unused_args(used_args, args, kwargs)
        return result

    def _vformat(self, format_string, args, kwargs, used_args, recursion_depth, auto_arg_index=0):
        if recursion_depth < 0:
            raise ValueError("Max string recursion exceeded")
        result = []
        for literal_text, field_name, format_spec, conversion in self.parse(format_string):
            if literal_text:
                result.append(literal_text)
            if field_name is not None:
                if field_name == "":
                    if auto_arg_index is False:
                        raise ValueError("cannot switch from manual field specification to "
                                         "automatic field numbering")
                    field_name = str(auto_arg_index)
                    auto_arg_index += 1
                elif field_name.isdigit():
                    if auto_arg_index:
                        raise ValueError("cannot switch from manual field specification to "
                                         "automatic field numbering")
                    auto_arg_index = False
                obj, arg_used = self.get_field(field_name, args, kwargs)
                used_args.add(arg_used)
                obj = self.convert_field(obj, conversion)
                format_spec, auto_arg_index = self._vformat(format_spec, args, kwargs, used_args,
                                                            recursion_depth - 1, auto_arg_index)
                result.append(self.format_field(obj, format_spec))
        return "".join(result), auto_arg_index

    def get_value(self, key, args, kwargs):
        if isinstance(key, int):
            return args[key]
        return kwargs[key]

    def check_unused_args(self, used_args, args, kwargs):
        pass

    def format_field(self, value, format_spec):
        return format(value, format_spec)

    def convert_field(self, value, conversion):
        if conversion is None:
            return value
        if conversion == "s":
            return str(value)
        if conversion == "r":
            return repr(value)
        if conversion == "a":
            return ascii(value)
        raise ValueError("Unknown conversion specifier " + str(conversion))

    def parse(self, format_string):
        return _parse_format(format_string)

    def get_field(self, field_name, args, kwargs):
        first, rest = _split_field_name(field_name)
        obj = self.get_value(first, args, kwargs)
        for is_attr, i in rest:
            if is_attr:
                obj = getattr(obj, i)
            else:
                obj = obj[i]
        return obj, first
