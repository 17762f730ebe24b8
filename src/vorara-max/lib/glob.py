# Path name expansion with shell wildcards, over os.listdir and fnmatch. Hidden names (a
# leading dot) match only a pattern that starts with a dot; "**" with recursive=True spans
# directories.
import os
import fnmatch

__all__ = ["glob", "iglob", "escape"]

_MAGIC = "*?["


def has_magic(s):
    if isinstance(s, (bytes, bytearray)):
        s = s.decode("latin-1")
    for c in _MAGIC:
        if c in s:
            return True
    return False


def _split(path):
    # (head, tail) at the last separator; the root keeps its separator.
    i = max(path.rfind("/"), path.rfind("\\"))
    if i < 0:
        return "", path
    head = path[:i]
    if head == "" or (len(head) == 2 and head[1] == ":"):
        head = path[:i + 1]
    return head, path[i + 1:]


def _join(head, name):
    if not head:
        return name
    if head.endswith("/") or head.endswith("\\"):
        return head + name
    return head + "/" + name


def _listdir(dirname, dironly):
    try:
        names = os.listdir(dirname or ".")
    except OSError:
        return []
    if dironly:
        return [n for n in names if os.path.isdir(_join(dirname, n))]
    return names


def _hidden(name):
    return name[:1] == "."


def _glob_in_dir(dirname, pattern, dironly, include_hidden):
    names = _listdir(dirname, dironly)
    if not include_hidden and not _hidden(pattern):
        names = [n for n in names if not _hidden(n)]
    return [n for n in names if fnmatch.fnmatchcase(n, pattern)]


def _lexists(path):
    return os.path.exists(path)


def _glob_literal(dirname, basename, dironly):
    if not basename:
        if os.path.isdir(dirname):
            return [basename]
        return []
    path = _join(dirname, basename)
    if (os.path.isdir(path) if dironly else _lexists(path)):
        return [basename]
    return []


def _rlistdir(dirname, dironly, include_hidden):
    out = []
    for name in _listdir(dirname, False):
        if not include_hidden and _hidden(name):
            continue
        path = _join(dirname, name) if dirname else name
        is_dir = os.path.isdir(path)
        if is_dir or not dironly:
            out.append(name)
        if is_dir:
            for sub in _rlistdir(path, dironly, include_hidden):
                out.append(_join(name, sub))
    return out


def _glob_recursive(dirname, pattern, dironly, include_hidden):
    out = [""] if not dirname or os.path.isdir(dirname) else []
    out.extend(_rlistdir(dirname, dironly, include_hidden))
    return out


def _iglob(pathname, recursive, dironly, include_hidden):
    dirname, basename = _split(pathname)
    if not has_magic(pathname):
        if basename:
            if _lexists(pathname):
                yield pathname
        elif os.path.isdir(dirname):
            yield pathname
        return
    if not dirname:
        if recursive and basename == "**":
            for name in _glob_recursive(dirname, basename, dironly, include_hidden):
                yield name
        else:
            for name in _glob_in_dir(dirname, basename, dironly, include_hidden):
                yield name
        return
    if dirname != pathname and has_magic(dirname):
        dirs = list(_iglob(dirname, recursive, True, include_hidden))
    else:
        dirs = [dirname]
    for d in dirs:
        if has_magic(basename):
            if recursive and basename == "**":
                names = _glob_recursive(d, basename, dironly, include_hidden)
            else:
                names = _glob_in_dir(d, basename, dironly, include_hidden)
        else:
            names = _glob_literal(d, basename, dironly)
        for name in names:
            yield _join(d, name) if name else (d + "/" if not d.endswith("/") else d)


def iglob(pathname, *, root_dir=None, dir_fd=None, recursive=False, include_hidden=False):
    if isinstance(pathname, (bytes, bytearray)):
        for p in iglob(pathname.decode("latin-1"), root_dir=root_dir, recursive=recursive,
                       include_hidden=include_hidden):
            yield p.encode("latin-1")
        return
    pathname = os.fspath(pathname) if hasattr(os, "fspath") else str(pathname)
    if root_dir is not None:
        root = str(root_dir)
        for p in _iglob(_join(root, pathname), recursive, False, include_hidden):
            prefix = root if root.endswith("/") else root + "/"
            yield p[len(prefix):] if p.startswith(prefix) else p
        return
    results = _iglob(pathname, recursive, False, include_hidden)
    if recursive and pathname[:2] == "**" and pathname[2:3] in ("", "/"):
        for p in results:
            if p != "":
                yield p
        return
    for p in results:
        yield p


def glob(pathname, *, root_dir=None, dir_fd=None, recursive=False, include_hidden=False):
    return list(iglob(pathname, root_dir=root_dir, dir_fd=dir_fd, recursive=recursive,
                      include_hidden=include_hidden))


def escape(pathname):
    drive = ""
    if len(pathname) >= 2 and pathname[1] == ":":
        drive = pathname[:2]
        pathname = pathname[2:]
    out = ""
    for c in pathname:
        if c in _MAGIC:
            out += "[" + c + "]"
        else:
            out += c
    return drive + out
