# Runtime protocol checks repeated many times, so that kept answers are what answer them: the
# same class and instance checked again, a class registered with the protocol between checks,
# instances whose method is set to None, a protocol with a data member and one not runtime
# checkable (which refuse every time), and bad arguments.
from typing import Protocol, runtime_checkable


@runtime_checkable
class Closer(Protocol):
    def close(self):
        ...


@runtime_checkable
class Sized2(Protocol):
    size: int


class Plain(Protocol):
    def run(self):
        ...


class File:
    def close(self):
        pass


class Nothing:
    pass


class Later:
    pass


counts = [0, 0, 0, 0]
for i in range(200):
    f = File()
    if i % 50 == 0:
        f.close = None
    counts[0] += isinstance(f, Closer)
    counts[1] += issubclass(File, Closer)
    counts[2] += isinstance(Nothing(), Closer) + issubclass(Nothing, Closer)
    counts[3] += issubclass(Later, Closer)
    if i == 99:
        Closer.register(Later)
print(counts)
for _ in range(3):
    for call in (lambda: issubclass(File, Sized2), lambda: isinstance(File(), Plain), lambda: issubclass(File, Plain),
                 lambda: issubclass(3, Closer), lambda: issubclass(File(), Closer)):
        try:
            print(call())
        except TypeError as e:
            print("TypeError", e)
s = Nothing()
s.size = 3
print(isinstance(s, Sized2), isinstance(Nothing(), Sized2), isinstance(3, Closer), isinstance(Later(), Closer))
