# asdict and astuple over nested values: data classes inside lists, tuples and dicts, a
# list subclass and a data class that is a list, copies that share nothing with the source,
# dict_factory, and the errors for classes and other objects.
from collections import OrderedDict
from dataclasses import dataclass, field, asdict, astuple


@dataclass
class Leaf:
    name: str
    weight: float = 1.0


@dataclass
class Tree:
    leaves: list
    index: dict = field(default_factory=dict)
    span: tuple = (0, 1)
    pair: object = None


class MyList(list):
    pass


@dataclass
class Tagged(list):
    label: str = "t"


tree = Tree([Leaf("a"), [Leaf("b", 2.5)], (Leaf("c"),)], {"k": Leaf("d"), Leaf("e").name: [1, {2: Leaf("f")}]},
            (Leaf("g"), 3), [(Leaf("h"),), 4])
print(asdict(tree))
print(astuple(tree))
copied = asdict(tree)
copied["leaves"][1].append("changed")
print(tree.leaves[1], asdict(tree)["pair"] is tree.pair, astuple(tree)[0][1] is tree.leaves[1])
tagged = Tagged("inner")
tagged.append(Leaf("q"))
mixed = Tree(MyList([Leaf("m")]), {"a": Leaf("n")}, span=(), pair=tagged)
print(asdict(mixed), astuple(mixed), asdict(tagged), astuple(tagged))
print(asdict(Leaf("z"), dict_factory=OrderedDict), asdict(tree, dict_factory=lambda kv: [k for k, _ in kv]))
for bad in (Leaf, 3, [Leaf("x")], None):
    for fn in (asdict, astuple):
        try:
            fn(bad)
        except TypeError as e:
            print("TypeError", e)
