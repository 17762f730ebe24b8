# Companion of the built-in os.path module: the rest of the Windows path rules (both slashes
# separate, drive letters and UNC shares) on top of the built-in join, dirname, basename, …
import os as _os

sep = "\\"
altsep = "/"
curdir = "."
pardir = ".."
extsep = "."
pathsep = ";"
defpath = ".;C:\\bin"
devnull = "nul"
supports_unicode_filenames = True

_seps = "\\/"


def _text(p):
    return _os.fspath(p)


def splitdrive(p):
    p = _text(p)
    if len(p) >= 2:
        if p[0] in _seps and p[1] in _seps and (len(p) < 3 or p[2] not in _seps):
            # UNC: \\server\share is the drive.
            index = -1
            for i in range(2, len(p)):
                if p[i] in _seps:
                    index = i
                    break
            if index == -1:
                return p, ""
            index2 = -1
            for i in range(index + 1, len(p)):
                if p[i] in _seps:
                    index2 = i
                    break
            if index2 == index + 1:
                return "", p
            if index2 == -1:
                index2 = len(p)
            return p[:index2], p[index2:]
        if p[1] == ":":
            return p[:2], p[2:]
    return "", p


def isabs(s):
    s = _text(s)
    if s.startswith("\\\\?\\"):
        return True
    drive, rest = splitdrive(s)
    return len(rest) > 0 and rest[0] in _seps


def normcase(s):
    return _text(s).replace("/", "\\").lower()


def split(p):
    p = _text(p)
    d, p = splitdrive(p)
    i = len(p)
    while i and p[i - 1] not in _seps:
        i -= 1
    head, tail = p[:i], p[i:]
    stripped = head.rstrip(_seps)
    return d + (stripped or head), tail


def normpath(path):
    path = _text(path)
    if path.startswith("\\\\.\\") or path.startswith("\\\\?\\"):
        return path
    path = path.replace("/", "\\")
    prefix, path = splitdrive(path)
    if path.startswith("\\"):
        prefix += "\\"
        path = path.lstrip("\\")
    comps = path.split("\\")
    i = 0
    while i < len(comps):
        if not comps[i] or comps[i] == ".":
            del comps[i]
        elif comps[i] == "..":
            if i > 0 and comps[i - 1] != "..":
                del comps[i - 1:i + 1]
                i -= 1
            elif i == 0 and prefix.endswith("\\"):
                del comps[i]
            else:
                i += 1
        else:
            i += 1
    if not prefix and not comps:
        comps.append(".")
    return prefix + "\\".join(comps)


def realpath(path, *, strict=False):
    return normpath(_os.path.abspath(path))


def relpath(path, start=None):
    path = _text(path)
    if not path:
        raise ValueError("no path specified")
    if start is None:
        start = curdir
    start = _text(start)
    start_abs = _os.path.abspath(normpath(start))
    path_abs = _os.path.abspath(normpath(path))
    start_drive, start_rest = splitdrive(start_abs)
    path_drive, path_rest = splitdrive(path_abs)
    if normcase(start_drive) != normcase(path_drive):
        raise ValueError("path is on mount " + repr(path_drive) + ", start on mount "
                         + repr(start_drive))
    start_list = [x for x in start_rest.split("\\") if x]
    path_list = [x for x in path_rest.split("\\") if x]
    i = 0
    for e1, e2 in zip(start_list, path_list):
        if normcase(e1) != normcase(e2):
            break
        i += 1
    rel_list = [pardir] * (len(start_list) - i) + path_list[i:]
    if not rel_list:
        return curdir
    return "\\".join(rel_list)


def commonprefix(m):
    if not m:
        return ""
    s1 = min(m)
    s2 = max(m)
    for i in range(len(s1)):
        if s1[i] != s2[i]:
            return s1[:i]
    return s1


def commonpath(paths):
    paths = [_text(p) for p in paths]
    if not paths:
        raise ValueError("commonpath() arg is an empty sequence")
    drivesplits = [splitdrive(p.replace("/", "\\").lower()) for p in paths]
    split_paths = [p.split("\\") for d, p in drivesplits]
    absolute = set([p[:1] == "\\" for d, p in drivesplits])
    if len(absolute) != 1:
        raise ValueError("Can't mix absolute and relative paths")
    if len(set([d for d, p in drivesplits])) != 1:
        raise ValueError("Paths don't have the same drive")
    drive, path = splitdrive(paths[0].replace("/", "\\"))
    common = [c for c in path.split("\\") if c and c != curdir]
    split_paths = [[c for c in s if c and c != curdir] for s in split_paths]
    s1 = min(split_paths)
    s2 = max(split_paths)
    count = len(s1)
    for i in range(len(s1)):
        if s1[i] != s2[i]:
            count = i
            break
    prefix = drive + "\\" if path[:1] == "\\" else drive
    return prefix + "\\".join(common[:count])


def _stat_times(path):
    return _os._stat(_text(path))


def getmtime(filename):
    return _stat_times(filename)[1]


def getatime(filename):
    return _stat_times(filename)[2]


def getctime(filename):
    return _stat_times(filename)[3]


def lexists(path):
    return _os.path.exists(path)


def islink(path):
    return False


def ismount(path):
    path = _text(path)
    drive, rest = splitdrive(path)
    if drive and drive[0] in _seps:
        return not rest or rest in _seps
    return rest in ("\\", "/")


def isjunction(path):
    return False


def samefile(f1, f2):
    return normcase(realpath(f1)) == normcase(realpath(f2))


def expandvars(path):
    # %NAME% and $NAME / ${NAME}; unknown names stay as written.
    path = _text(path)
    if "$" not in path and "%" not in path:
        return path
    env = _os.environ
    out = []
    i = 0
    n = len(path)
    while i < n:
        c = path[i]
        if c == "'":
            j = path.find("'", i + 1)
            if j < 0:
                out.append(path[i:])
                break
            out.append(path[i:j + 1])
            i = j + 1
        elif c == "%":
            if path[i + 1:i + 2] == "%":
                out.append("%")
                i += 2
                continue
            j = path.find("%", i + 1)
            if j < 0:
                out.append(path[i:])
                break
            name = path[i + 1:j]
            if name in env:
                out.append(env[name])
            else:
                out.append("%" + name + "%")
            i = j + 1
        elif c == "$":
            if path[i + 1:i + 2] == "$":
                out.append("$")
                i += 2
            elif path[i + 1:i + 2] == "{":
                j = path.find("}", i + 2)
                if j < 0:
                    out.append(path[i:])
                    break
                name = path[i + 2:j]
                out.append(env[name] if name in env else "${" + name + "}")
                i = j + 1
            else:
                j = i + 1
                while j < n and (path[j].isalnum() or path[j] in "_-"):
                    j += 1
                name = path[i + 1:j]
                out.append(env[name] if name in env else "$" + name)
                i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)
