# Builtins written in VoraRa: exception groups and the helpers except* compiles to, frozenset, complex.


def _eg_check_args(message, exceptions):
    if not isinstance(message, str):
        raise TypeError("argument 1 must be str, not " + type(message).__name__)
    if isinstance(exceptions, (set, dict)) or not hasattr(exceptions, "__len__"):
        raise TypeError("second argument (exceptions) must be a sequence")
    items = tuple(exceptions)
    if len(items) == 0:
        raise ValueError("second argument (exceptions) must be a non-empty sequence")
    for item in items:
        if not isinstance(item, BaseException):
            raise ValueError("Item " + str(items.index(item)) + " of second argument (exceptions) is not an exception")
    return items


def _eg_is_class(value):
    # Script classes are told by their MRO: they are not instances of type here.
    return isinstance(value, type) or hasattr(value, "__mro__")


def _eg_matcher(condition):
    if _eg_is_class(condition) and issubclass(condition, BaseException):
        return lambda e: isinstance(e, condition)
    if isinstance(condition, tuple):
        for c in condition:
            if not (_eg_is_class(c) and issubclass(c, BaseException)):
                raise TypeError("expected a function, exception type or tuple of exception types")
        return lambda e: isinstance(e, condition)
    if callable(condition):
        return condition
    raise TypeError("expected a function, exception type or tuple of exception types")


def _eg_copy_links(source, target):
    target.__cause__ = source.__cause__
    target.__context__ = source.__context__
    target.__traceback__ = source.__traceback__
    if hasattr(source, "__notes__"):
        target.__notes__ = list(source.__notes__)
    return target


class BaseExceptionGroup(BaseException):
    def __init__(self, message, exceptions):
        items = _eg_check_args(message, exceptions)
        if isinstance(self, Exception):
            for item in items:
                if not isinstance(item, Exception):
                    raise TypeError("Cannot nest BaseExceptions in an ExceptionGroup")
        super().__init__(message, list(exceptions))
        self._message = message
        self._exceptions = items

    @property
    def message(self):
        return self._message

    @property
    def exceptions(self):
        return self._exceptions

    def __str__(self):
        n = len(self._exceptions)
        return self._message + " (" + str(n) + " sub-exception" + ("" if n == 1 else "s") + ")"

    def __repr__(self):
        return type(self).__name__ + "(" + repr(self._message) + ", " + repr(list(self._exceptions)) + ")"

    def derive(self, exceptions):
        return _eg_new_group(self._message, exceptions)

    def _split_with(self, match):
        if match(self):
            return (self, None)
        matched = []
        rest = []
        for e in self._exceptions:
            if isinstance(e, BaseExceptionGroup):
                m, r = e._split_with(match)
                if m is not None:
                    matched.append(m)
                if r is not None:
                    rest.append(r)
            elif match(e):
                matched.append(e)
            else:
                rest.append(e)
        m = None
        r = None
        if matched:
            m = _eg_copy_links(self, self.derive(matched))
        if rest:
            r = _eg_copy_links(self, self.derive(rest))
        return (m, r)

    def split(self, condition):
        return self._split_with(_eg_matcher(condition))

    def subgroup(self, condition):
        return self._split_with(_eg_matcher(condition))[0]


class ExceptionGroup(BaseExceptionGroup, Exception):
    pass


def _eg_new_group(message, exceptions):
    for e in exceptions:
        if not isinstance(e, Exception):
            return BaseExceptionGroup(message, exceptions)
    return ExceptionGroup(message, exceptions)


def _eg_wrap(exception):
    if isinstance(exception, BaseExceptionGroup):
        return exception
    group = _eg_new_group("", [exception])
    group._vp_wrapped = True
    return group


def _eg_is_group_class(types):
    if isinstance(types, tuple):
        for t in types:
            if _eg_is_class(t) and issubclass(t, BaseExceptionGroup):
                return True
        return False
    return _eg_is_class(types) and issubclass(types, BaseExceptionGroup)


def _eg_split(group, types):
    if group is None:
        return (None, None)
    if _eg_is_group_class(types):
        raise TypeError("catching ExceptionGroup with except* is not allowed. Use except instead.")
    if getattr(group, "_vp_wrapped", False) and isinstance(group.exceptions[0], types):
        return (group, None)
    return group.split(types)


def _eg_reraise(rest, exception):
    if rest is None:
        return
    if not isinstance(exception, BaseExceptionGroup):
        if len(rest.exceptions) == 1 and rest.exceptions[0] is exception:
            raise exception
    if rest is exception:
        raise exception
    raise rest


# A subclass's __new__: the keywords of its constructor call are its own __init__'s.
def _frozenset_subclass_new(cls, iterable=(), **keywords):
    self = object.__new__(cls)
    self._items = set(iterable)
    return self


class frozenset:
    _hash = None

    # The items are set when the object is made, as for every immutable builtin: a subclass's
    # own __init__ finds them in place, whether it calls super().__init__() or not.
    def __new__(cls, iterable=()):
        self = object.__new__(cls)
        self._items = set(iterable)
        return self

    # Only a subclass's constructor takes keywords (binding them costs every call).
    def __init_subclass__(cls, **keywords):
        super().__init_subclass__(**keywords)
        cls.__new__ = staticmethod(_frozenset_subclass_new)

    def __contains__(self, item):
        return item in self._items

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)

    def __hash__(self):
        if self._hash is None:
            h = 0
            for item in self._items:
                h = h ^ hash(item)
            self._hash = hash((len(self._items), h))
        return self._hash

    def __eq__(self, other):
        if isinstance(other, frozenset):
            return self._items == other._items
        if isinstance(other, set):
            return self._items == other
        return NotImplemented

    def __ne__(self, other):
        result = self.__eq__(other)
        if result is NotImplemented:
            return result
        return not result

    def __repr__(self):
        if not self._items:
            return "frozenset()"
        return "frozenset(" + repr(self._items) + ")"

    # The operators take a set or a frozenset, the methods any iterable: the items of such an
    # operand, or None for any other, whose operator is then the other operand's to answer.
    def _other(self, other):
        if isinstance(other, frozenset):
            return other._items
        if isinstance(other, set):
            return set(other)
        return None

    def __or__(self, other):
        items = self._other(other)
        return NotImplemented if items is None else frozenset(self._items | items)

    def __and__(self, other):
        items = self._other(other)
        return NotImplemented if items is None else frozenset(self._items & items)

    def __sub__(self, other):
        items = self._other(other)
        return NotImplemented if items is None else frozenset(self._items - items)

    def __xor__(self, other):
        items = self._other(other)
        return NotImplemented if items is None else frozenset(self._items ^ items)

    # set | frozenset (and &, -, ^) is a set, as the set operand's own operators give.
    def __ror__(self, other):
        if isinstance(other, set):
            return other | self._items
        return NotImplemented

    def __rand__(self, other):
        if isinstance(other, set):
            return other & self._items
        return NotImplemented

    def __rsub__(self, other):
        if isinstance(other, set):
            return other - self._items
        return NotImplemented

    def __rxor__(self, other):
        if isinstance(other, set):
            return other ^ self._items
        return NotImplemented

    def __le__(self, other):
        items = self._other(other)
        return NotImplemented if items is None else self._items <= items

    def __lt__(self, other):
        items = self._other(other)
        return NotImplemented if items is None else self._items < items

    def __ge__(self, other):
        items = self._other(other)
        return NotImplemented if items is None else self._items >= items

    def __gt__(self, other):
        items = self._other(other)
        return NotImplemented if items is None else self._items > items

    def union(self, *others):
        result = set(self._items)
        for o in others:
            result = result | set(o)
        return frozenset(result)

    def intersection(self, *others):
        result = set(self._items)
        for o in others:
            result = result & set(o)
        return frozenset(result)

    def difference(self, *others):
        result = set(self._items)
        for o in others:
            result = result - set(o)
        return frozenset(result)

    def symmetric_difference(self, other):
        return frozenset(self._items ^ set(other))

    # The set methods, as ordering between sets is refused.
    def issubset(self, other):
        return self._items.issubset(other)

    def issuperset(self, other):
        return self._items.issuperset(other)

    def isdisjoint(self, other):
        for item in other:
            if item in self._items:
                return False
        return True

    def copy(self):
        return self


def _cx_num(value):
    if isinstance(value, complex):
        return value
    if isinstance(value, (int, float)):
        return complex(value, 0.0)
    return None


def _cx_part(value):
    text = repr(float(value))
    if text.endswith(".0"):
        text = text[:-2]
    return text


class complex:
    def __init__(self, real=0.0, imag=0.0):
        if isinstance(real, str):
            raise TypeError("complex() from a string is not supported")
        if isinstance(real, complex):
            r = real.real
            i = real.imag
        else:
            r = float(real)
            i = 0.0
        if isinstance(imag, complex):
            r = r - imag.imag
            i = i + imag.real
        elif isinstance(real, complex):
            i = i + float(imag)
        else:
            # Taken as given, so a negative zero keeps its sign.
            i = float(imag)
        self._re = r
        self._im = i

    @property
    def real(self):
        return self._re

    @property
    def imag(self):
        return self._im

    def conjugate(self):
        return complex(self._re, -self._im)

    def __repr__(self):
        if self._re == 0.0 and repr(self._re)[0] != "-":
            return _cx_part(self._im) + "j"
        sign = "+"
        if self._im < 0 or repr(self._im)[0] == "-":
            sign = "-"
        return "(" + _cx_part(self._re) + sign + _cx_part(abs(self._im)) + "j)"

    def __str__(self):
        return self.__repr__()

    def __hash__(self):
        if self._im == 0.0:
            return hash(self._re)
        return hash((self._re, self._im))

    def __eq__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        return self._re == o._re and self._im == o._im

    def __ne__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        return not (self._re == o._re and self._im == o._im)

    def __bool__(self):
        return self._re != 0.0 or self._im != 0.0

    def __neg__(self):
        return complex(-self._re, -self._im)

    def __pos__(self):
        return self

    def __abs__(self):
        return (self._re * self._re + self._im * self._im) ** 0.5

    def __add__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        return complex(self._re + o._re, self._im + o._im)

    def __radd__(self, other):
        return self.__add__(other)

    def __sub__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        return complex(self._re - o._re, self._im - o._im)

    def __rsub__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        return o.__sub__(self)

    def __mul__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        return complex(self._re * o._re - self._im * o._im, self._re * o._im + self._im * o._re)

    def __rmul__(self, other):
        return self.__mul__(other)

    def __truediv__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        d = o._re * o._re + o._im * o._im
        if d == 0.0:
            raise ZeroDivisionError("complex division by zero")
        return complex((self._re * o._re + self._im * o._im) / d, (self._im * o._re - self._re * o._im) / d)

    def __rtruediv__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        return o.__truediv__(self)

    def __pow__(self, other):
        o = _cx_num(other)
        if o is None:
            return NotImplemented
        if o._im == 0.0 and o._re == int(o._re) and abs(o._re) <= 100:
            n = int(o._re)
            result = complex(1.0, 0.0)
            base = self
            if n < 0:
                base = complex(1.0, 0.0) / self
                n = -n
            while n:
                if n & 1:
                    result = result * base
                base = base * base
                n = n >> 1
            return result
        raise ValueError("complex powers with a non-integral exponent are not supported")
