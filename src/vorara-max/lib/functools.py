# Higher-order functions: reduce, partial, wraps, lru_cache, cached_property, total_ordering,
# cmp_to_key and singledispatch.

WRAPPER_ASSIGNMENTS = ("__module__", "__name__", "__qualname__", "__doc__")
WRAPPER_UPDATES = ("__dict__",)

from _collections import _lru_call

_missing = object()


def reduce(function, iterable, *initial):
    it = iter(iterable)
    if len(initial) > 1:
        raise TypeError("reduce expected at most 3 arguments, got " + str(2 + len(initial)))
    if initial:
        value = initial[0]
    else:
        value = next(it, _missing)
        if value is _missing:
            raise TypeError("reduce() of empty iterable with no initial value")
    for element in it:
        value = function(value, element)
    return value


class partial:
    def __init__(self, func, *args, **keywords):
        if not callable(func) and not hasattr(func, "__call__"):
            raise TypeError("the first argument must be callable")
        if isinstance(func, partial):
            args = func.args + args
            merged = dict(func.keywords)
            merged.update(keywords)
            keywords = merged
            func = func.func
        self.func = func
        self.args = args
        self.keywords = keywords

    def __call__(self, *args, **keywords):
        merged = dict(self.keywords)
        merged.update(keywords)
        return self.func(*(self.args + args), **merged)

    def __repr__(self):
        parts = [repr(self.func)]
        for a in self.args:
            parts.append(repr(a))
        for k, v in self.keywords.items():
            parts.append(k + "=" + repr(v))
        return "functools.partial(" + ", ".join(parts) + ")"


def update_wrapper(wrapper, wrapped, assigned=WRAPPER_ASSIGNMENTS, updated=WRAPPER_UPDATES):
    for name in assigned:
        value = getattr(wrapped, name, _missing)
        if value is not _missing:
            try:
                setattr(wrapper, name, value)
            except (AttributeError, TypeError):
                pass
    try:
        wrapper.__wrapped__ = wrapped
    except (AttributeError, TypeError):
        pass
    return wrapper


def wraps(wrapped, assigned=WRAPPER_ASSIGNMENTS, updated=WRAPPER_UPDATES):
    def decorate(wrapper):
        return update_wrapper(wrapper, wrapped, assigned, updated)
    return decorate


class _CacheInfo:
    def __init__(self, hits, misses, maxsize, currsize):
        self.hits = hits
        self.misses = misses
        self.maxsize = maxsize
        self.currsize = currsize

    def __iter__(self):
        return iter((self.hits, self.misses, self.maxsize, self.currsize))

    def __eq__(self, other):
        return tuple(self) == tuple(other)

    def __repr__(self):
        return ("CacheInfo(hits=" + str(self.hits) + ", misses=" + str(self.misses) + ", maxsize="
                + repr(self.maxsize) + ", currsize=" + str(self.currsize) + ")")


class _LruWrapper:
    def __init__(self, func, maxsize, typed):
        self.__wrapped__ = func
        self._func = func
        self._maxsize = maxsize
        self._typed = typed
        # The dict's own order is the order of use: a hit moves its entry to the end, and the
        # first entry is the least recently used.
        self._cache = {}
        self._hits = 0
        self._misses = 0
        update_wrapper(self, func)

    def _key(self, args, kwargs):
        key = args
        if kwargs:
            key = key + (_missing,) + tuple(sorted(kwargs.items()))
        if self._typed:
            key = key + tuple([type(a) for a in args])
        return key

    def __call__(self, *args, **kwargs):
        key = self._key(args, kwargs) if kwargs or self._typed else args
        cache = self._cache
        # One look-up answers a hit: a key is built from the arguments at every look-up.
        result = cache.get(key, _missing)
        if result is not _missing:
            self._hits += 1
            if self._maxsize is not None:
                del cache[key]
                cache[key] = result
            return result
        self._misses += 1
        result = self._func(*args, **kwargs)
        maxsize = self._maxsize
        if maxsize is None or maxsize > 0:
            # Read again: the call may have cleared the cache.
            cache = self._cache
            cache[key] = result
            if maxsize is not None and len(cache) > maxsize:
                del cache[next(iter(cache))]
        return result

    def __get__(self, instance, owner=None):
        if instance is None:
            return self
        return partial(self, instance)

    def cache_info(self):
        return _CacheInfo(self._hits, self._misses, self._maxsize, len(self._cache))

    def cache_clear(self):
        self._cache = {}
        self._hits = 0
        self._misses = 0


# A call whose positional arguments are a key of the cache is answered without running
# __call__, as this one would answer it: the hit counted, the entry moved to the end when
# the cache is bounded.
_lru_call(_LruWrapper.__call__)


def lru_cache(maxsize=128, typed=False):
    if callable(maxsize) and not isinstance(maxsize, bool):
        return _LruWrapper(maxsize, 128, False)
    if maxsize is not None:
        if not isinstance(maxsize, int):
            raise TypeError("Expected first argument to be an integer, a callable, or None")
        if maxsize < 0:
            maxsize = 0

    def decorating_function(user_function):
        return _LruWrapper(user_function, maxsize, typed)
    return decorating_function


def cache(user_function):
    return _LruWrapper(user_function, None, False)


def total_ordering(cls):
    def lt_from_le(self, other):
        r = self.__le__(other)
        if r is NotImplemented:
            return r
        return r and self != other

    def defined(name):
        return name in vars(cls) and vars(cls)[name] is not getattr(object, name, None)

    if defined("__lt__"):
        def gt(self, other):
            r = self.__lt__(other)
            if r is NotImplemented:
                return r
            return not r and self != other

        def le(self, other):
            r = self.__lt__(other)
            if r is NotImplemented:
                return r
            return r or self == other

        def ge(self, other):
            r = self.__lt__(other)
            if r is NotImplemented:
                return r
            return not r
        fill = {"__gt__": gt, "__le__": le, "__ge__": ge}
    elif defined("__gt__"):
        def lt(self, other):
            r = self.__gt__(other)
            if r is NotImplemented:
                return r
            return not r and self != other

        def ge(self, other):
            r = self.__gt__(other)
            if r is NotImplemented:
                return r
            return r or self == other

        def le(self, other):
            r = self.__gt__(other)
            if r is NotImplemented:
                return r
            return not r
        fill = {"__lt__": lt, "__ge__": ge, "__le__": le}
    elif defined("__le__"):
        def ge(self, other):
            r = self.__le__(other)
            if r is NotImplemented:
                return r
            return not r or self == other

        def gt(self, other):
            r = self.__le__(other)
            if r is NotImplemented:
                return r
            return not r
        fill = {"__lt__": lt_from_le, "__ge__": ge, "__gt__": gt}
    elif defined("__ge__"):
        def le(self, other):
            r = self.__ge__(other)
            if r is NotImplemented:
                return r
            return not r or self == other

        def lt(self, other):
            r = self.__ge__(other)
            if r is NotImplemented:
                return r
            return not r

        def gt(self, other):
            r = self.__ge__(other)
            if r is NotImplemented:
                return r
            return r and self != other
        fill = {"__le__": le, "__lt__": lt, "__gt__": gt}
    else:
        raise ValueError("must define at least one ordering operation: < > <= >=")
    for name, method in fill.items():
        if not defined(name):
            setattr(cls, name, method)
    return cls


def cmp_to_key(mycmp):
    class K:
        def __init__(self, obj):
            self.obj = obj

        def __lt__(self, other):
            return mycmp(self.obj, other.obj) < 0

        def __gt__(self, other):
            return mycmp(self.obj, other.obj) > 0

        def __eq__(self, other):
            return mycmp(self.obj, other.obj) == 0

        def __le__(self, other):
            return mycmp(self.obj, other.obj) <= 0

        def __ge__(self, other):
            return mycmp(self.obj, other.obj) >= 0
    return K


from _functools_more import partialmethod, cached_property, singledispatch, singledispatchmethod
