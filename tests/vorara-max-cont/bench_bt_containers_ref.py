# CPython's side of bench_bt-containers-ops: the same workloads as the C++ cases; prints one line
# "name ns" per case.
import time


def run(name, fn, *args):
    start = time.perf_counter_ns()
    fn(*args)
    print(name, time.perf_counter_ns() - start)


def positions(n, length):
    out, x = [], 1
    for _ in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        out.append(x % length)
    return out


def index_str(s, idx):
    for i in idx:
        s[i]


def dict_set_get(keys):
    d = {}
    for k in keys:
        d[k] = k
    for k in keys:
        d[k]


def dict_del(d, keys):
    for k in keys:
        del d[k]


def enumerate_loop(xs):
    for i, x in enumerate(xs):
        pass


def zip_loop(xs, ys):
    for x, y in zip(xs, ys):
        pass


class Item:
    __slots__ = ("key",)

    def __init__(self, key):
        self.key = key

    def __lt__(self, other):
        return self.key < other.key


text1 = "温度a压力" * ((1 << 20) // 13)
text10 = text1 * 10
idx1 = positions(10**6, len(text1))
idx10 = positions(10**6, len(text10))
run("str_index_1mb", index_str, text1, idx1)
run("str_index_10mb", index_str, text10, idx10)
int_keys = positions(10**6, 1 << 40)
str_keys = ["k%d" % k for k in int_keys]
run("dict_int", dict_set_get, int_keys)
run("dict_str", dict_set_get, str_keys)
small = {k: k for k in range(10**5)}
run("dict_del", dict_del, small, list(range(10**5)))
ints = positions(10**6, 1 << 30)
run("sorted_ints", sorted, ints)
run("sorted_ints_key", lambda: sorted(ints, key=int))
items = [Item(k) for k in positions(10**4, 1 << 30)]
run("sorted_lt", sorted, items)
run("enumerate", enumerate_loop, ints)
run("zip", zip_loop, ints, int_keys)
