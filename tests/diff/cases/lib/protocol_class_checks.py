# issubclass with a runtime-checkable protocol is structural for classes defining every method;
# a protocol with data members, or one not runtime checkable, refuses class checks.
from typing import Protocol, runtime_checkable


@runtime_checkable
class Closer(Protocol):
    def close(self):
        ...


@runtime_checkable
class ReadCloser(Closer, Protocol):
    def read(self):
        ...


class File:
    def close(self):
        pass

    def read(self):
        return ""


class OnlyClose:
    def close(self):
        pass


class Disabled(File):
    read = None


class Nothing:
    pass


class Explicit(Closer):
    pass


for kind in [File, OnlyClose, Disabled, Nothing, Explicit]:
    print(kind.__name__, issubclass(kind, Closer), issubclass(kind, ReadCloser),
          isinstance(kind(), Closer), isinstance(kind(), ReadCloser))


@runtime_checkable
class Sized2(Protocol):
    size: int


class Plain(Protocol):
    def go(self):
        ...


for proto in [Sized2, Plain]:
    try:
        issubclass(File, proto)
    except TypeError as e:
        print(proto.__name__, "TypeError", e)
try:
    issubclass(File(), Closer)
except TypeError as e:
    print("TypeError", e)
