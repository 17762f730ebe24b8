# Companion of the built-in os module: the Windows constants, stat results and the functions
# written on the built-in ones (stat, walk, scandir, unlink, removedirs, fspath, access, …).
import os as _os

linesep = "\r\n"
pathsep = ";"
devnull = "nul"
curdir = "."
pardir = ".."
extsep = "."
altsep = "/"
defpath = ".;C:\\bin"

F_OK = 0
X_OK = 1
W_OK = 2
R_OK = 4
SEEK_SET = 0
SEEK_CUR = 1
SEEK_END = 2
O_RDONLY = 0
O_WRONLY = 1
O_RDWR = 2
O_APPEND = 8
O_CREAT = 256
O_TRUNC = 512
O_EXCL = 1024
O_BINARY = 32768
O_TEXT = 16384

error = OSError

_S_IFDIR = 0o040000
_S_IFREG = 0o100000

_FIELDS = ("st_mode", "st_ino", "st_dev", "st_nlink", "st_uid", "st_gid", "st_size",
           "st_atime", "st_mtime", "st_ctime")


class stat_result(tuple):
    # The first ten fields read by position as well; the float times and their nanosecond
    # forms by name.
    n_sequence_fields = 10
    n_fields = 16
    n_unnamed_fields = 3

    def __new__(cls, values, extra=None):
        values = tuple(values)
        if len(values) < 10:
            raise TypeError("os.stat_result() takes an at least 10-sequence (" + str(len(values))
                            + "-sequence given)")
        result = tuple.__new__(cls, values[:10])
        result._times = values[7:10]
        if extra is not None:
            result._times = extra
        return result

    @property
    def st_mode(self):
        return self[0]

    @property
    def st_ino(self):
        return self[1]

    @property
    def st_dev(self):
        return self[2]

    @property
    def st_nlink(self):
        return self[3]

    @property
    def st_uid(self):
        return self[4]

    @property
    def st_gid(self):
        return self[5]

    @property
    def st_size(self):
        return self[6]

    @property
    def st_atime(self):
        return self._times[0]

    @property
    def st_mtime(self):
        return self._times[1]

    @property
    def st_ctime(self):
        return self._times[2]

    @property
    def st_atime_ns(self):
        return int(self._times[0] * 1000000000)

    @property
    def st_mtime_ns(self):
        return int(self._times[1] * 1000000000)

    @property
    def st_ctime_ns(self):
        return int(self._times[2] * 1000000000)

    @property
    def st_file_attributes(self):
        return 16 if self[0] & _S_IFDIR else 32

    def __repr__(self):
        parts = []
        for i in range(10):
            parts.append(_FIELDS[i] + "=" + repr(self[i] if i < 7 else int(self._times[i - 7])))
        return "os.stat_result(" + ", ".join(parts) + ")"


def fspath(path):
    if isinstance(path, (str, bytes)):
        return path
    method = getattr(type(path), "__fspath__", None)
    if method is None:
        raise TypeError("expected str, bytes or os.PathLike object, not " + type(path).__name__)
    result = method(path)
    if not isinstance(result, (str, bytes)):
        raise TypeError("expected " + type(path).__name__ + ".__fspath__() to return str or bytes, not "
                        + type(result).__name__)
    return result


def stat(path, *, dir_fd=None, follow_symlinks=True):
    path = fspath(path)
    size, mtime, atime, ctime, is_dir, is_file, readonly = _os._stat(path)
    if is_dir:
        mode = _S_IFDIR | 0o777
    else:
        mode = _S_IFREG | (0o444 if readonly else 0o666)
    times = (atime, mtime, ctime)
    return stat_result((mode, 0, 0, 1, 0, 0, size, int(atime), int(mtime), int(ctime)), times)


lstat = stat


def access(path, mode, *, dir_fd=None, effective_ids=False, follow_symlinks=True):
    path = fspath(path)
    try:
        info = _os._stat(path)
    except OSError:
        return False
    if mode & W_OK and info[6] and not info[4]:
        return False
    return True


def unlink(path, *, dir_fd=None):
    _os.remove(fspath(path))


def removedirs(name):
    _os.rmdir(name)
    head, tail = _split(name)
    if not tail:
        head, tail = _split(head)
    while head and tail:
        try:
            _os.rmdir(head)
        except OSError:
            break
        head, tail = _split(head)


def renames(old, new):
    head, tail = _split(new)
    if head and tail and not _os.path.exists(head):
        _os.makedirs(head)
    _os.rename(old, new)
    head, tail = _split(old)
    if head and tail:
        try:
            removedirs(head)
        except OSError:
            pass


def _split(p):
    i = max(p.rfind("/"), p.rfind("\\"))
    head = p[:i + 1]
    tail = p[i + 1:]
    stripped = head.rstrip("/\\")
    if stripped and not stripped.endswith(":"):
        head = stripped
    return head, tail


class DirEntry:
    def __init__(self, directory, name):
        self.name = name
        self.path = _os.path.join(directory, name)
        self._info = None

    def _stat(self):
        if self._info is None:
            self._info = _os._stat(self.path)
        return self._info

    def is_dir(self, *, follow_symlinks=True):
        try:
            return self._stat()[4]
        except OSError:
            return False

    def is_file(self, *, follow_symlinks=True):
        try:
            return self._stat()[5]
        except OSError:
            return False

    def is_symlink(self):
        return False

    def stat(self, *, follow_symlinks=True):
        return stat(self.path)

    def inode(self):
        return 0

    def __fspath__(self):
        return self.path

    def __repr__(self):
        return "<DirEntry " + repr(self.name) + ">"


class _ScandirIterator:
    def __init__(self, entries):
        self._entries = entries
        self._index = 0

    def __iter__(self):
        return self

    def __next__(self):
        if self._index >= len(self._entries):
            raise StopIteration
        entry = self._entries[self._index]
        self._index += 1
        return entry

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._index = len(self._entries)


def scandir(path="."):
    path = fspath(path)
    return _ScandirIterator([DirEntry(path, name) for name in _os.listdir(path)])


def walk(top, topdown=True, onerror=None, followlinks=False):
    # Directories are listed in the sorted order listdir gives; a caller that changes dirs
    # in place while walking top-down chooses which of them are visited.
    top = fspath(top)
    try:
        names = _os.listdir(top)
    except OSError as err:
        if onerror is not None:
            onerror(err)
        return
    dirs = []
    nondirs = []
    for name in names:
        if _os.path.isdir(_os.path.join(top, name)):
            dirs.append(name)
        else:
            nondirs.append(name)
    if topdown:
        yield top, dirs, nondirs
        for name in dirs:
            for entry in walk(_os.path.join(top, name), topdown, onerror, followlinks):
                yield entry
    else:
        for name in dirs:
            for entry in walk(_os.path.join(top, name), topdown, onerror, followlinks):
                yield entry
        yield top, dirs, nondirs


def fsencode(filename):
    filename = fspath(filename)
    if isinstance(filename, str):
        return filename.encode("utf-8", "surrogateescape")
    return filename


def fsdecode(filename):
    filename = fspath(filename)
    if isinstance(filename, bytes):
        return filename.decode("utf-8", "surrogateescape")
    return filename


def getcwdb():
    return _os.getcwd().encode("utf-8")
