# A return annotation of None, on methods, module functions, nested functions, lambdas' hosts
# and coroutines: the functions are values like any other and return None or what they return.
import asyncio
from typing import List, Optional


class A:
    def __init__(self, v) -> None:
        self.v = v
        items: List[int] = []
        self.items = items

    def add(self, x: int) -> None:
        self.items.append(x)

    @property
    def size(self) -> int:
        return len(self.items)

    @staticmethod
    def make() -> "A":
        return A(0)


def log(msg: str) -> None:
    print("log:", msg)


def early(flag) -> None:
    if flag:
        return
    print("not early")


def outer() -> None:
    def inner(a: int, *rest) -> None:
        print("inner", a, rest)
    inner(1, 2)
    return None


async def work(n) -> None:
    await asyncio.sleep(0)
    print("work", n)


async def main() -> Optional[int]:
    await work(1)
    return 5


a = A(3)
a.add(4)
print(a.v, a.items, a.size, A.make().v, a.add(1), a.size)
f = log
print(f("x"), early(True), early(False), outer())
print(list(map(log, ["p", "q"])))
print(asyncio.run(main()))
