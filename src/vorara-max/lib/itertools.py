# Iterator building blocks. Each works lazily, as a generator, except where the result must
# be known in full first (product and the combinatoric iterators read their inputs at once).
# The combinatoric iterators step natively; here they check their arguments and read the
# pools.
from _collections import _combinations, _combinations_wr, _permutations, _product

_none = object()


class count:
    def __init__(self, start=0, step=1):
        for value in (start, step):
            if not isinstance(value, (int, float, complex)) and not hasattr(value, "__add__"):
                raise TypeError("a number is required")
        self._value = start
        self._step = step

    def __iter__(self):
        return self

    def __next__(self):
        value = self._value
        self._value = value + self._step
        return value

    def __repr__(self):
        if self._step == 1 and isinstance(self._step, int):
            return "count(" + repr(self._value) + ")"
        return "count(" + repr(self._value) + ", " + repr(self._step) + ")"


class repeat:
    def __init__(self, object, times=None):
        self._object = object
        if times is not None and times < 0:
            times = 0
        self._times = times

    def __iter__(self):
        return self

    def __next__(self):
        if self._times is None:
            return self._object
        if self._times <= 0:
            raise StopIteration
        self._times -= 1
        return self._object

    def __length_hint__(self):
        if self._times is None:
            raise TypeError("len() of unsized object")
        return self._times

    def __repr__(self):
        if self._times is None:
            return "repeat(" + repr(self._object) + ")"
        return "repeat(" + repr(self._object) + ", " + str(self._times) + ")"


def cycle(iterable):
    saved = []
    for element in iterable:
        yield element
        saved.append(element)
    if not saved:
        return
    while True:
        for element in saved:
            yield element


def _add(a, b):
    return a + b


def accumulate(iterable, func=None, *, initial=None):
    it = iter(iterable)
    total = initial
    if initial is None:
        total = next(it, _none)
        if total is _none:
            return
    yield total
    if func is None:
        for element in it:
            total = total + element
            yield total
    else:
        for element in it:
            total = func(total, element)
            yield total


def _chain(iterables):
    for it in iterables:
        for element in it:
            yield element


class chain:
    def __init__(self, *iterables):
        self._it = _chain(iterables)

    def __iter__(self):
        return self

    def __next__(self):
        return next(self._it)

    @classmethod
    def from_iterable(cls, iterables):
        result = cls()
        result._it = _chain(iterables)
        return result


def compress(data, selectors):
    for d, s in zip(data, selectors):
        if s:
            yield d


def dropwhile(predicate, iterable):
    it = iter(iterable)
    for x in it:
        if not predicate(x):
            yield x
            break
    for x in it:
        yield x


def filterfalse(predicate, iterable):
    if predicate is None:
        predicate = bool
    for x in iterable:
        if not predicate(x):
            yield x


def groupby(iterable, key=None):
    # The current item and its key are shared with the groups; `ident` names the one group
    # that may still read them, and every step of the outer iterator (its last one included)
    # finishes the groups handed out before. Keys are compared target first, identity first,
    # and an item is read only when a group or the outer iterator asks for it.
    it = iter(iterable)
    currkey = currvalue = tgtkey = _none
    ident = 0

    def grouper(me, target):
        nonlocal currkey, currvalue
        # The outer iterator hands a group out with its first item read; while the group is
        # the current one, each later item is read here.
        if ident != me:
            return
        value = currvalue
        if value is _none:
            for value in it:
                break
            else:
                return
            k = value if key is None else key(value)
            currvalue = value
            currkey = k
        if not (target is currkey or target == currkey):
            return
        while True:
            currvalue = _none
            yield value
            if ident != me:
                return
            for value in it:
                break
            else:
                return
            k = value if key is None else key(value)
            currvalue = value
            currkey = k
            if not (target is k or target == k):
                return

    while True:
        ident += 1
        while currkey is _none or (tgtkey is not _none and (tgtkey is currkey or tgtkey == currkey)):
            for value in it:
                break
            else:
                return
            k = value if key is None else key(value)
            currvalue = value
            currkey = k
        tgtkey = currkey
        yield (currkey, grouper(ident, tgtkey))


def islice(iterable, *args):
    if len(args) == 1:
        start, stop, step = 0, args[0], 1
    elif len(args) == 2:
        start, stop, step = args[0], args[1], 1
    elif len(args) == 3:
        start, stop, step = args
    else:
        raise TypeError("islice expected at most 4 arguments, got " + str(len(args) + 1))
    if start is None:
        start = 0
    if step is None:
        step = 1
    if stop is not None and (not isinstance(stop, int) or stop < 0):
        raise ValueError("Stop argument for islice() must be None or an integer: 0 <= x <= "
                         "sys.maxsize.")
    if not isinstance(start, int) or start < 0:
        raise ValueError("Indices for islice() must be None or an integer: 0 <= x <= sys.maxsize.")
    if not isinstance(step, int) or step <= 0:
        raise ValueError("Step for islice() must be a positive integer or None.")
    return _islice(iter(iterable), start, stop, step)


def _islice(it, start, stop, step):
    # As the builtin steps: the items before the next one taken are read (and dropped) when it
    # is asked for, and nothing past `stop` is read.
    count = 0
    while count < start:
        if next(it, _none) is _none:
            return
        count += 1
    if step == 1:
        # The common slice: a for loop steps the iterator on the loop's own fast path.
        if stop is None:
            for element in it:
                yield element
            return
        left = stop - start
        if left <= 0:
            return
        for element in it:
            yield element
            left -= 1
            if left == 0:
                return
        return
    nexti = start
    while True:
        while count < nexti:
            if next(it, _none) is _none:
                return
            count += 1
        if stop is not None and count >= stop:
            return
        element = next(it, _none)
        if element is _none:
            return
        count += 1
        nexti += step
        if stop is not None and nexti > stop:
            nexti = stop
        yield element


def pairwise(iterable):
    it = iter(iterable)
    a = next(it, _none)
    if a is _none:
        return
    for b in it:
        yield (a, b)
        a = b


def starmap(function, iterable):
    for args in iterable:
        yield function(*args)


def takewhile(predicate, iterable):
    for x in iterable:
        if predicate(x):
            yield x
        else:
            break


class _TeeBuffer:
    def __init__(self, iterable):
        self.it = iter(iterable)
        self.values = []
        self.base = 0
        self.positions = []


def _tee_member(buf, slot):
    while True:
        pos = buf.positions[slot]
        offset = pos - buf.base
        if offset < len(buf.values):
            value = buf.values[offset]
        else:
            value = next(buf.it, _none)
            if value is _none:
                return
            buf.values.append(value)
        buf.positions[slot] = pos + 1
        low = min(buf.positions)
        if low > buf.base:
            del buf.values[:low - buf.base]
            buf.base = low
        yield value


def tee(iterable, n=2):
    if not isinstance(n, int):
        raise TypeError("integer argument expected, got " + type(n).__name__)
    if n < 0:
        raise ValueError("n must be >= 0")
    buf = _TeeBuffer(iterable)
    buf.positions = [0] * n
    return tuple([_tee_member(buf, i) for i in range(n)])


def zip_longest(*iterables, fillvalue=None):
    iterators = [iter(it) for it in iterables]
    active = len(iterators)
    if not active:
        return
    while True:
        values = []
        for i in range(len(iterators)):
            it = iterators[i]
            if it is None:
                values.append(fillvalue)
                continue
            value = next(it, _none)
            if value is _none:
                active -= 1
                if not active:
                    return
                iterators[i] = None
                value = fillvalue
            values.append(value)
        yield tuple(values)


def product(*iterables, repeat=1):
    if repeat < 0:
        raise ValueError("repeat argument cannot be negative")
    pools = [tuple(pool) for pool in iterables] * repeat
    return _product(pools)


def permutations(iterable, r=None):
    pool = tuple(iterable)
    n = len(pool)
    r = n if r is None else r
    if r < 0:
        raise ValueError("r must be non-negative")
    return _permutations(pool, r)


def combinations(iterable, r):
    if r < 0:
        raise ValueError("r must be non-negative")
    return _combinations(tuple(iterable), r)


def combinations_with_replacement(iterable, r):
    if r < 0:
        raise ValueError("r must be non-negative")
    return _combinations_wr(tuple(iterable), r)
