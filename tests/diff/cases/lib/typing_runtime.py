# typing at run time: the reprs, origins and arguments of aliases and special forms, TypeVar,
# Generic classes, runtime-checkable protocols, NamedTuple, TypedDict, NewType and cast.
from typing import (Any, Annotated, Callable, ClassVar, Dict, Final, Generic, Iterable, List,
                    Literal, NamedTuple, NewType, Optional, Protocol, Sequence, Tuple, Type,
                    TypedDict, TypeVar, Union, cast, get_args, get_origin, get_type_hints,
                    runtime_checkable)
import typing

T = TypeVar("T")
K = TypeVar("K", str, bytes)
Co = TypeVar("Co", covariant=True)
forms = [Any, List[int], Dict[str, List[int]], Optional[int], Union[int, str], Union[int, str, None],
         Union[int], Optional[Union[int, str]], Callable[[int, str], bool], Callable[..., int],
         Tuple[int, ...], Tuple[()], Literal[1, "a"], Annotated[int, "unit"], ClassVar[int],
         Final[str], Type[int], Iterable[T], Sequence[T], List, T, K, Co]
for f in forms:
    print(repr(f))
print(get_origin(List[int]), get_args(Dict[str, int]), get_origin(Union[int, str]) is Union,
      get_args(Optional[int])[0], get_args(Callable[[int], str]), get_origin(Literal[1]) is Literal,
      get_args(Literal["x", 2]), get_origin(int), get_args(int), get_origin(Annotated[int, 1]) is Annotated)
print(Union[int, str] == Union[str, int], List[int] == List[int], List[int] == List[str],
      Union[int, Union[str, int]] == Union[int, str], K.__constraints__, T.__name__)
print(isinstance([], List), isinstance({}, typing.Mapping), isinstance(3, typing.Hashable),
      isinstance("s", typing.Sequence), isinstance(5, typing.Iterable))
try:
    List()
except TypeError as e:
    print("TypeError", e)
try:
    Union[()]
except TypeError as e:
    print("TypeError", e)


class Box(Generic[T]):
    def __init__(self, item: T):
        self.item = item

    def get(self) -> T:
        return self.item


b = Box[int](3)
print(b.get(), isinstance(b, Box), Box.__parameters__, repr(Box[int]), get_origin(Box[int]) is Box,
      get_args(Box[str]))


@runtime_checkable
class Closer(Protocol):
    def close(self):
        ...


class Door:
    def close(self):
        return "shut"


print(isinstance(Door(), Closer), isinstance(5, Closer))


class Plain(Protocol):
    def run(self):
        ...


try:
    isinstance(Door(), Plain)
except TypeError as e:
    print("TypeError", e)


class Reading(NamedTuple):
    sensor: str
    value: float = 0.0

    def scaled(self, k):
        return self.value * k


r = Reading("t1", 2.5)
print(r, r.scaled(2), Reading("t2"), Reading._fields, Reading._field_defaults, r._asdict(),
      isinstance(r, tuple))
Pair = NamedTuple("Pair", [("a", int), ("b", int)])
print(Pair(1, 2), Pair._fields)


class Movie(TypedDict):
    title: str
    year: int


m = Movie(title="Blade Runner", year=1982)
print(m, type(m) is dict, sorted(Movie.__required_keys__), Movie.__total__)
Opt = TypedDict("Opt", {"a": int}, total=False)
print(Opt(a=1), sorted(Opt.__optional_keys__))

UserId = NewType("UserId", int)
print(UserId(7), repr(UserId), UserId.__supertype__, cast(List[int], "x"))


class Conf:
    name: str
    size: int = 3


print(get_type_hints(Conf))


class Settings:
    port: Optional[int]
    names: List[str]
    table: dict[str, list[int]]
    mode: Literal["a", "b"]
    handler: Callable[[int], None]


print(get_type_hints(Settings))
