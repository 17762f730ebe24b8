# Shell-style wildcards: *, ?, [seq] and [!seq]. fnmatch() ignores case (names are compared
# as Windows compares them); fnmatchcase() does not. Matching walks the pattern directly;
# translate() gives the equivalent regular expression text.

__all__ = ["filter", "fnmatch", "fnmatchcase", "translate"]

_cache = {}


def _parse(pat):
    # Pattern items: ("lit", ch), ("any",), ("star",), ("set", negated, [(lo, hi)...]) or
    # ("never",) for an empty set.
    items = []
    i = 0
    n = len(pat)
    while i < n:
        c = pat[i]
        i += 1
        if c == "*":
            if not items or items[-1][0] != "star":
                items.append(("star",))
        elif c == "?":
            items.append(("any",))
        elif c == "[":
            j = i
            if j < n and pat[j] == "!":
                j += 1
            if j < n and pat[j] == "]":
                j += 1
            while j < n and pat[j] != "]":
                j += 1
            if j >= n:
                items.append(("lit", "["))
                continue
            body = pat[i:j]
            i = j + 1
            negated = False
            if body.startswith("!"):
                negated = True
                body = body[1:]
            ranges = []
            k = 0
            while k < len(body):
                lo = body[k]
                if k + 2 < len(body) and body[k + 1] == "-":
                    hi = body[k + 2]
                    if lo <= hi:
                        ranges.append((lo, hi))
                    k += 3
                else:
                    ranges.append((lo, lo))
                    k += 1
            if not ranges and not negated:
                items.append(("never",))
            else:
                items.append(("set", negated, ranges))
        else:
            items.append(("lit", c))
    return items


def _item_matches(item, ch):
    kind = item[0]
    if kind == "lit":
        return item[1] == ch
    if kind == "any":
        return True
    if kind == "never":
        return False
    inside = False
    for lo, hi in item[2]:
        if lo <= ch <= hi:
            inside = True
            break
    return inside != item[1]


def _match(items, name):
    # Greedy wildcard matching with one remembered star: linear in practice, no recursion.
    p = 0
    s = 0
    star_p = -1
    star_s = 0
    np = len(items)
    ns = len(name)
    while s < ns:
        if p < np and items[p][0] == "star":
            star_p = p
            star_s = s
            p += 1
        elif p < np and _item_matches(items[p], name[s]):
            p += 1
            s += 1
        elif star_p >= 0:
            p = star_p + 1
            star_s += 1
            s = star_s
        else:
            return False
    while p < np and items[p][0] == "star":
        p += 1
    return p == np


def _compiled(pat):
    items = _cache.get(pat)
    if items is None:
        if len(_cache) >= 256:
            _cache.clear()
        items = _parse(pat)
        _cache[pat] = items
    return items


def _text(value, what):
    if isinstance(value, (bytes, bytearray)):
        return value.decode("latin-1")
    if isinstance(value, str):
        return value
    raise TypeError("expected str, bytes or os.PathLike object, not " + type(value).__name__)


def fnmatch(name, pat):
    both_bytes = isinstance(name, (bytes, bytearray)) and isinstance(pat, (bytes, bytearray))
    if isinstance(name, str) != isinstance(pat, str) and not both_bytes:
        raise TypeError("cannot use a " + ("string" if isinstance(pat, str) else "bytes-like") +
                        " pattern on a " + ("bytes-like" if isinstance(pat, str) else "string") +
                        " object")
    return fnmatchcase(_text(name, "name").lower(), _text(pat, "pat").lower())


def fnmatchcase(name, pat):
    return _match(_compiled(_text(pat, "pat")), _text(name, "name"))


def filter(names, pat):
    lowered = _text(pat, "pat").lower()
    items = _compiled(lowered)
    return [n for n in names if _match(items, _text(n, "name").lower())]


_SPECIAL = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f"


def _escape(ch):
    if ch in _SPECIAL:
        return "\\" + ch
    return ch


def _item_regex(item):
    kind = item[0]
    if kind == "lit":
        return _escape(item[1])
    if kind == "any":
        return "."
    if kind == "never":
        return "(?!)"
    negated = item[1]
    if negated and not item[2]:
        return "."
    body = ""
    for lo, hi in item[2]:
        part = lo.replace("\\", "\\\\").replace("-", "\\-")
        if hi != lo:
            part += "-" + hi.replace("\\", "\\\\").replace("-", "\\-")
        body += part
    for special in "&~|":
        body = body.replace(special, "\\" + special)
    if negated:
        body = "^" + body
    elif body[0] in "^[":
        body = "\\" + body
    return "[" + body + "]"


def translate(pat):
    items = _parse(pat)
    out = ""
    i = 0
    n = len(items)
    while i < n and items[i][0] != "star":
        out += _item_regex(items[i])
        i += 1
    while i < n:
        i += 1
        if i == n:
            out += ".*"
            break
        fixed = ""
        while i < n and items[i][0] != "star":
            fixed += _item_regex(items[i])
            i += 1
        if i == n:
            out += ".*" + fixed
        else:
            out += "(?>.*?" + fixed + ")"
    return "(?s:" + out + ")\\Z"
