# errno, strerror, filename and filename2 come from an OSError's positional arguments.
import errno

cases = [
    (BlockingIOError, (errno.EAGAIN, "would block")),
    (OSError, (5, "a", "f")),
    (OSError, (5, "a", None)),
    (OSError, (5, "a", "f", None, "g")),
    (OSError, (5, "a", None, None, "g")),
    (OSError, ("plain",)),
    (OSError, ()),
    (OSError, (1, 2, 3, 4, 5, 6)),
    (ConnectionResetError, (104, "reset")),
    (FileNotFoundError, (2, "No such file or directory", "x.txt")),
]
for cls, args in cases:
    e = cls(*args)
    print(cls.__name__, e.errno, e.strerror, e.filename, e.filename2, e.args, str(e))


class MyError(OSError):
    pass


e = MyError(5, "io")
print(e.errno, e.strerror, e.filename, e.args, str(e))
e = MyError(5, "io", "dev")
print(e.errno, e.strerror, e.filename, e.args, str(e))
try:
    raise TimeoutError(110, "timed out")
except OSError as caught:
    print(caught.errno, caught.strerror)
try:
    ValueError(1, 2).errno
except AttributeError:
    print("no errno on ValueError")


# OSError itself makes the subclass its errno names; a subclass or another count keeps its class.
for code in ["ENOENT", "EEXIST", "EACCES", "EPERM", "EAGAIN", "EWOULDBLOCK", "EINPROGRESS", "EPIPE",
             "ECHILD", "ECONNREFUSED", "ECONNRESET", "ECONNABORTED", "EISDIR", "ENOTDIR", "EINTR",
             "ESRCH", "ETIMEDOUT", "EINVAL"]:
    number = getattr(errno, code)
    made = OSError(number, "text")
    print(code, type(made).__name__, made.errno == number, type(OSError(number, "t", "f")).__name__,
          type(OSError(number)).__name__, type(ConnectionError(number, "t")).__name__)
try:
    raise OSError(errno.EEXIST, "exists", "there")
except FileExistsError as e:
    print("caught", repr(e), e.filename)

# The library's own errors carry their errno and file name as well.
import os

try:
    open("no_such_dir_x/missing.txt")
except OSError as e:
    print(type(e).__name__, e.errno == errno.ENOENT, e.strerror, e.filename, e.args, str(e))
for action in [os.listdir, os.remove, os.rmdir]:
    try:
        action("no_such_dir_x")
    except OSError as e:
        print(type(e).__name__, e.errno == errno.ENOENT, e.filename)
raise FileNotFoundError(2, "No such file or directory", "q.txt")
