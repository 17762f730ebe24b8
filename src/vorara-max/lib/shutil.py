# High-level file operations: copying files and trees, removing trees, moving, which() and
# the terminal size, over the builtin open() and os functions.
import os
import fnmatch

COPY_BUFSIZE = 65536


class Error(OSError):
    pass


class SameFileError(Error):
    pass


class SpecialFileError(OSError):
    pass


class ExecError(OSError):
    pass


class ReadError(OSError):
    pass


class RegistryError(Exception):
    pass


def _join(a, b):
    return os.path.join(a, b)


def copyfileobj(fsrc, fdst, length=0):
    if not length:
        length = COPY_BUFSIZE
    while True:
        buf = fsrc.read(length)
        if not buf:
            break
        fdst.write(buf)


def _samefile(src, dst):
    try:
        return os.path.abspath(src) == os.path.abspath(dst)
    except Exception:
        return False


def copyfile(src, dst, *, follow_symlinks=True):
    src = str(src)
    dst = str(dst)
    if _samefile(src, dst):
        raise SameFileError(repr(src) + " and " + repr(dst) + " are the same file")
    with open(src, "rb") as fsrc:
        with open(dst, "wb") as fdst:
            copyfileobj(fsrc, fdst)
    return dst


def copymode(src, dst, *, follow_symlinks=True):
    return None


def copystat(src, dst, *, follow_symlinks=True):
    return None


def copy(src, dst, *, follow_symlinks=True):
    src = str(src)
    dst = str(dst)
    if os.path.isdir(dst):
        dst = _join(dst, os.path.basename(src))
    copyfile(src, dst)
    return dst


def copy2(src, dst, *, follow_symlinks=True):
    return copy(src, dst)


def ignore_patterns(*patterns):
    def _ignore(path, names):
        ignored = []
        for pattern in patterns:
            ignored.extend(fnmatch.filter(names, pattern))
        return set(ignored)
    return _ignore


def copytree(src, dst, symlinks=False, ignore=None, copy_function=copy2,
             ignore_dangling_symlinks=False, dirs_exist_ok=False):
    src = str(src)
    dst = str(dst)
    names = sorted(os.listdir(src))
    ignored = ignore(src, names) if ignore is not None else set()
    if os.path.isdir(dst):
        if not dirs_exist_ok:
            raise FileExistsError("[Errno 17] File exists: " + repr(dst))
    else:
        os.makedirs(dst)
    errors = []
    for name in names:
        if name in ignored:
            continue
        s = _join(src, name)
        d = _join(dst, name)
        try:
            if os.path.isdir(s):
                copytree(s, d, symlinks, ignore, copy_function, ignore_dangling_symlinks,
                         dirs_exist_ok)
            else:
                copy_function(s, d)
        except Error as err:
            errors.extend(err.args[0])
        except OSError as why:
            errors.append((s, d, str(why)))
    if errors:
        raise Error(errors)
    return dst


def _rmtree(path, onerror):
    try:
        names = os.listdir(path)
    except OSError as e:
        onerror(os.listdir, path, e)
        return
    for name in names:
        full = _join(path, name)
        if os.path.isdir(full):
            _rmtree(full, onerror)
        else:
            try:
                os.remove(full)
            except OSError as e:
                onerror(os.remove, full, e)
    try:
        os.rmdir(path)
    except OSError as e:
        onerror(os.rmdir, path, e)


def rmtree(path, ignore_errors=False, onerror=None, *, dir_fd=None):
    path = str(path)
    if ignore_errors:
        def onerror(*args):
            pass
    elif onerror is None:
        def onerror(func, p, exc):
            raise exc
    if not os.path.isdir(path):
        try:
            raise NotADirectoryError("[Errno 20] Not a directory: " + repr(path))
        except OSError as e:
            if not os.path.exists(path):
                e = FileNotFoundError("[Errno 2] No such file or directory: " + repr(path))
            onerror(os.listdir, path, e)
            return
    _rmtree(path, onerror)



def move(src, dst, copy_function=copy2):
    src = str(src)
    dst = str(dst)
    real_dst = dst
    if os.path.isdir(dst):
        if _samefile(src, dst):
            os.rename(src, dst)
            return dst
        real_dst = _join(dst, os.path.basename(src.rstrip("/\\")))
        if os.path.exists(real_dst):
            raise Error("Destination path '" + real_dst + "' already exists")
    try:
        os.rename(src, real_dst)
    except OSError:
        if os.path.isdir(src):
            copytree(src, real_dst, copy_function=copy_function)
            rmtree(src)
        else:
            copy_function(src, real_dst)
            os.remove(src)
    return real_dst


def which(cmd, mode=1, path=None):
    if os.path.dirname(cmd):
        if os.path.isfile(cmd):
            return cmd
        return None
    if path is None:
        path = os.getenv("PATH") or ""
    if not path:
        return None
    for directory in path.split(":"):
        if not directory:
            continue
        candidate = _join(directory, cmd)
        if os.path.isfile(candidate):
            return candidate
    return None


class _TerminalSize:
    def __init__(self, columns, lines):
        self.columns = columns
        self.lines = lines

    def __iter__(self):
        return iter((self.columns, self.lines))

    def __getitem__(self, i):
        return (self.columns, self.lines)[i]

    def __eq__(self, other):
        return tuple(self) == tuple(other)

    def __repr__(self):
        return "os.terminal_size(columns=" + str(self.columns) + ", lines=" + \
            str(self.lines) + ")"


def get_terminal_size(fallback=(80, 24)):
    try:
        columns = int(os.getenv("COLUMNS") or 0)
    except ValueError:
        columns = 0
    try:
        lines = int(os.getenv("LINES") or 0)
    except ValueError:
        lines = 0
    if columns <= 0:
        columns = fallback[0]
    if lines <= 0:
        lines = fallback[1]
    return _TerminalSize(columns, lines)


def disk_usage(path):
    raise OSError("disk_usage is not available in this runtime")


def chown(path, user=None, group=None):
    raise OSError("chown is not available in this runtime")
