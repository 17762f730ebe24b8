# Temporary files and directories. The runtime has no file descriptors, so mkstemp returns 0
# as its descriptor together with the new file's path; the file objects are the builtin
# open()'s. Names are drawn from the operating system's random bytes, so they neither use
# nor disturb random's seeded generator.
import os
import zlib as _native

TMP_MAX = 10000
template = "tmp"
tempdir = None
_CHARACTERS = "abcdefghijklmnopqrstuvwxyz0123456789_"


def _random_name():
    data = _native._os_bytes(8)
    return "".join(_CHARACTERS[b % len(_CHARACTERS)] for b in data)


def _candidate_dirs():
    dirs = []
    for name in ("TMPDIR", "TEMP", "TMP"):
        value = os.getenv(name)
        if value:
            dirs.append(value)
    dirs.extend(["/tmp", "/var/tmp", "/usr/tmp"])
    try:
        dirs.append(os.getcwd())
    except OSError:
        dirs.append(".")
    return dirs


def gettempdir():
    global tempdir
    if tempdir is None:
        for d in _candidate_dirs():
            if os.path.isdir(d):
                tempdir = d
                break
        else:
            raise FileNotFoundError("No usable temporary directory found")
    return tempdir


def gettempdirb():
    return gettempdir().encode("utf-8")


def gettempprefix():
    return template


def gettempprefixb():
    return template.encode("utf-8")


def _parts(suffix, prefix, dir):
    if suffix is None:
        suffix = ""
    if prefix is None:
        prefix = template
    if dir is None:
        dir = gettempdir()
    return suffix, prefix, dir


def mkstemp(suffix=None, prefix=None, dir=None, text=False):
    suffix, prefix, dir = _parts(suffix, prefix, dir)
    for _ in range(TMP_MAX):
        path = os.path.join(dir, prefix + _random_name() + suffix)
        try:
            f = open(path, "x" if text else "xb")
        except FileExistsError:
            continue
        f.close()
        return (0, os.path.abspath(path))
    raise FileExistsError("No usable temporary file name found")


def mkdtemp(suffix=None, prefix=None, dir=None):
    suffix, prefix, dir = _parts(suffix, prefix, dir)
    for _ in range(TMP_MAX):
        path = os.path.join(dir, prefix + _random_name() + suffix)
        try:
            os.mkdir(path)
        except FileExistsError:
            continue
        return os.path.abspath(path)
    raise FileExistsError("No usable temporary directory name found")


def mktemp(suffix="", prefix=template, dir=None):
    if dir is None:
        dir = gettempdir()
    for _ in range(TMP_MAX):
        path = os.path.join(dir, prefix + _random_name() + suffix)
        if not os.path.exists(path):
            return path
    raise FileExistsError("No usable temporary filename found")


def _open(path, mode, encoding, newline):
    # The builtin open() has no read-write modes yet: "w+b" opens for writing only.
    try:
        if "b" in mode:
            return open(path, mode)
        return open(path, mode, encoding=encoding or "utf-8", newline=newline)
    except ValueError:
        if "+" not in mode:
            raise
    return _open(path, mode.replace("+", ""), encoding, newline)


class _TemporaryFileWrapper:
    def __init__(self, file, name, delete=True):
        self.file = file
        self.name = name
        self.delete = delete
        self._closed = False

    def __getattr__(self, name):
        return getattr(self.__dict__["file"], name)

    def close(self):
        if self._closed:
            return
        self._closed = True
        try:
            self.file.close()
        finally:
            if self.delete:
                try:
                    os.remove(self.name)
                except OSError:
                    pass

    def __enter__(self):
        return self

    def __exit__(self, exc, value, tb):
        self.close()
        return False

    def __iter__(self):
        return iter(self.file)

    def write(self, data):
        return self.file.write(data)

    def read(self, *args):
        return self.file.read(*args)

    def seek(self, *args):
        return self.file.seek(*args)

    def tell(self):
        return self.file.tell()

    def flush(self):
        return self.file.flush()

    @property
    def closed(self):
        return self._closed


def NamedTemporaryFile(mode="w+b", buffering=-1, encoding=None, newline=None, suffix=None,
                       prefix=None, dir=None, delete=True, *, errors=None):
    fd, path = mkstemp(suffix, prefix, dir, "b" not in mode)
    try:
        f = _open(path, mode, encoding, newline)
    except BaseException:
        os.remove(path)
        raise
    return _TemporaryFileWrapper(f, path, delete)


def TemporaryFile(mode="w+b", buffering=-1, encoding=None, newline=None, suffix=None,
                  prefix=None, dir=None, *, errors=None):
    return NamedTemporaryFile(mode, buffering, encoding, newline, suffix, prefix, dir, True)


class SpooledTemporaryFile(_TemporaryFileWrapper):
    def __init__(self, max_size=0, mode="w+b", buffering=-1, encoding=None, newline=None,
                 suffix=None, prefix=None, dir=None, *, errors=None):
        wrapper = NamedTemporaryFile(mode, buffering, encoding, newline, suffix, prefix, dir)
        _TemporaryFileWrapper.__init__(self, wrapper.file, wrapper.name, True)

    def rollover(self):
        return None


class TemporaryDirectory:
    def __init__(self, suffix=None, prefix=None, dir=None, ignore_cleanup_errors=False):
        self.name = mkdtemp(suffix, prefix, dir)
        self._ignore_cleanup_errors = ignore_cleanup_errors
        self._done = False

    def __repr__(self):
        return "<TemporaryDirectory " + repr(self.name) + ">"

    def __enter__(self):
        return self.name

    def __exit__(self, exc, value, tb):
        self.cleanup()
        return False

    def cleanup(self):
        if self._done:
            return
        self._done = True
        import shutil
        shutil.rmtree(self.name, ignore_errors=self._ignore_cleanup_errors)
