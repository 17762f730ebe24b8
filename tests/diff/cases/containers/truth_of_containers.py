# The truth of dicts and lists where builtins take it (all, any, bool), beside subclasses
# that decide it themselves (through bool), and the first deciding item's place in an iterator.


class D(dict):
    def __len__(self):
        return 0


class L(list):
    def __bool__(self):
        return False


items = [{}, {"a": 1}, [], [0], D(x=1), L([1]), (), "", "x"]
print([bool(x) for x in items])
print(all([{"a": 1}, [1], {0: 0}]), all([{"a": 1}, {}]), any([{}, [], {None: 0}]), any([[], [[]]]))

d = {"k": 1}
d.pop("k")
print(all([d]), any([d, [None]]))
it = iter([{}, {"b": 2}, [], [3]])
print(any(it), next(it))
it = iter([[1], {"c": 3}, {}, [4]])
print(all(it), next(it))
