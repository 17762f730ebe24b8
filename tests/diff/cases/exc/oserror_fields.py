# errno, strerror, filename and filename2 come from an OSError's positional arguments.
import errno

cases = [
    (BlockingIOError, (errno.EAGAIN, "would block")),
    (OSError, (1, "a", "f")),
    (OSError, (1, "a", "f", None, "g")),
    (OSError, ("plain",)),
    (OSError, ()),
    (OSError, (1, 2, 3, 4, 5, 6)),
    (ConnectionResetError, (104, "reset")),
    (FileNotFoundError, (2, "No such file or directory", "x.txt")),
]
for cls, args in cases:
    e = cls(*args)
    print(cls.__name__, e.errno, e.strerror, e.filename, e.filename2)


class MyError(OSError):
    pass


e = MyError(5, "io")
print(e.errno, e.strerror, e.filename)
try:
    raise TimeoutError(110, "timed out")
except OSError as caught:
    print(caught.errno, caught.strerror)
try:
    ValueError(1, 2).errno
except AttributeError:
    print("no errno on ValueError")
