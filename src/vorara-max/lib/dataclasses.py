# Data classes: the decorator that writes __init__, __repr__, __eq__, ordering and frozen
# assignment from a class's annotations, and field, fields, asdict, astuple, replace.


class _MissingType:
    def __repr__(self):
        return "MISSING"


MISSING = _MissingType()


class FrozenInstanceError(AttributeError):
    pass


class Field:
    def __init__(self, default, default_factory, init, repr, hash, compare, kw_only):
        self.name = None
        self.type = None
        self.default = default
        self.default_factory = default_factory
        self.init = init
        self.repr = repr
        self.hash = hash
        self.compare = compare
        self.kw_only = kw_only

    def __repr__(self):
        return ("Field(name=" + repr(self.name) + ",type=" + repr(self.type) + ",default=" + repr(self.default)
                + ",default_factory=" + repr(self.default_factory) + ",init=" + repr(self.init)
                + ",repr=" + repr(self.repr) + ",hash=" + repr(self.hash) + ",compare=" + repr(self.compare) + ")")


def field(*, default=MISSING, default_factory=MISSING, init=True, repr=True, hash=None, compare=True,
          kw_only=MISSING):
    if default is not MISSING and default_factory is not MISSING:
        raise ValueError("cannot specify both default and default_factory")
    return Field(default, default_factory, init, repr, hash, compare, kw_only)


def _namespace(cls):
    try:
        return vars(cls)
    except TypeError:
        return {}


def _class_fields(cls, kw_only_default):
    result = {}
    for base in reversed(cls.__mro__[1:]):
        own = _namespace(base).get("__dataclass_fields__")
        if own is not None:
            for f in own.values():
                result[f.name] = f
    annotations = _namespace(cls).get("__annotations__", {})
    for name, kind in annotations.items():
        value = _namespace(cls).get(name, MISSING)
        if isinstance(value, Field):
            f = value
            if f.default is MISSING:
                if name in _namespace(cls):
                    delattr(cls, name)
            else:
                setattr(cls, name, f.default)
        else:
            f = field(default=value)
            if isinstance(value, (list, dict, set)):
                raise ValueError("mutable default " + repr(type(value)) + " for field " + name
                                 + " is not allowed: use default_factory")
        f.name = name
        f.type = kind
        if f.kw_only is MISSING:
            f.kw_only = kw_only_default
        result[name] = f
    return result


from _collections import _field_compare, _field_init, _fill_fields

# Looked up once: the generated __init__ stores every field through it.
_object_setattr = object.__setattr__


def _values(obj, fs):
    return tuple([getattr(obj, f.name) for f in fs])


def _order_methods(names):
    # __lt__, __le__, __gt__ and __ge__ as tuples of the fields compare: the first pair that
    # differs decides. The first two fields are read outside the loop, as they decide most
    # calls; a class without compared fields gets methods that only check the other's type.
    if not names:
        def __lt__(self, other):
            if type(other) is not type(self):
                return NotImplemented
            return False

        def __le__(self, other):
            if type(other) is not type(self):
                return NotImplemented
            return True

        def __gt__(self, other):
            if type(other) is not type(self):
                return NotImplemented
            return False

        def __ge__(self, other):
            if type(other) is not type(self):
                return NotImplemented
            return True
        return __lt__, __le__, __gt__, __ge__

    first = names[0]
    second = names[1] if len(names) > 1 else None
    rest = names[2:]

    def __lt__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        a = getattr(self, first)
        b = getattr(other, first)
        if not (a is b or a == b):
            return a < b
        if second is None:
            return False
        a = getattr(self, second)
        b = getattr(other, second)
        if not (a is b or a == b):
            return a < b
        for n in rest:
            a = getattr(self, n)
            b = getattr(other, n)
            if not (a is b or a == b):
                return a < b
        return False

    def __le__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        a = getattr(self, first)
        b = getattr(other, first)
        if not (a is b or a == b):
            return a < b
        if second is None:
            return True
        a = getattr(self, second)
        b = getattr(other, second)
        if not (a is b or a == b):
            return a < b
        for n in rest:
            a = getattr(self, n)
            b = getattr(other, n)
            if not (a is b or a == b):
                return a < b
        return True

    def __gt__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        a = getattr(self, first)
        b = getattr(other, first)
        if not (a is b or a == b):
            return a > b
        if second is None:
            return False
        a = getattr(self, second)
        b = getattr(other, second)
        if not (a is b or a == b):
            return a > b
        for n in rest:
            a = getattr(self, n)
            b = getattr(other, n)
            if not (a is b or a == b):
                return a > b
        return False

    def __ge__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        a = getattr(self, first)
        b = getattr(other, first)
        if not (a is b or a == b):
            return a > b
        if second is None:
            return True
        a = getattr(self, second)
        b = getattr(other, second)
        if not (a is b or a == b):
            return a > b
        for n in rest:
            a = getattr(self, n)
            b = getattr(other, n)
            if not (a is b or a == b):
                return a > b
        return True
    return __lt__, __le__, __gt__, __ge__


def _make_init(fields_list, frozen, has_post_init, qualname, plain_store):
    init_fields = [f for f in fields_list if f.init]
    positional = [f for f in init_fields if not f.kw_only]
    seen_default = False
    for f in positional:
        has_default = f.default is not MISSING or f.default_factory is not MISSING
        if seen_default and not has_default:
            raise TypeError("non-default argument '" + f.name + "' follows default argument")
        if has_default:
            seen_default = True

    # Every field set from the positional arguments or its default: one pass, no dict.
    # A class of its own __setattr__ (not frozen) has its fields assigned through it, as
    # `self.name = value` would; the others store them as object.__setattr__ does.
    simple = plain_store and len(positional) == len(fields_list)
    store = _object_setattr if plain_store else setattr
    plan = [(f.name, f.default, f.default_factory) for f in fields_list]
    field_names = tuple([f.name for f in fields_list])
    count = len(plan)

    # Keywords, missing arguments and errors: a function of its own, so that the positional
    # path's frame has only its own few locals and cells. The errors read as a function's
    # binding errors, self counted among the positional arguments.
    call = qualname + ".__init__()"

    def by_names(self, args, kwargs):
        if len(args) > len(positional):
            most = len(positional) + 1
            least = 1 + len([f for f in positional
                             if f.default is MISSING and f.default_factory is MISSING])
            takes = str(most) if least == most else "from " + str(least) + " to " + str(most)
            raise TypeError(call + " takes " + takes + " positional argument"
                            + ("" if most == 1 and least == most else "s") + " but "
                            + str(len(args) + 1) + " were given")
        values = {}
        for i in range(len(args)):
            values[positional[i].name] = args[i]
        names = [f.name for f in init_fields]
        for k, v in kwargs.items():
            if k not in names:
                raise TypeError(call + " got an unexpected keyword argument '" + k + "'")
            if k in values:
                raise TypeError(call + " got multiple values for argument '" + k + "'")
            values[k] = v
        missing = []
        for f in fields_list:
            if f.init and f.name in values:
                value = values[f.name]
            elif f.default is not MISSING:
                value = f.default
            elif f.default_factory is not MISSING:
                value = f.default_factory()
            elif f.init:
                missing.append(f.name)
                continue
            else:
                continue
            store(self, f.name, value)
        if missing:
            if len(missing) == 1:
                raise TypeError(call + " missing 1 required positional argument: '" + missing[0] + "'")
            quoted = ["'" + n + "'" for n in missing]
            raise TypeError(call + " missing " + str(len(missing)) + " required positional arguments: "
                            + ", ".join(quoted[:-1]) + " and " + quoted[-1])
        if has_post_init:
            self.__post_init__()

    def __init__(self, *args, **kwargs):
        if simple and len(args) <= count:
            if _fill_fields(self, args, plan, MISSING, kwargs):
                if has_post_init:
                    self.__post_init__()
                return
        if simple and not kwargs and len(args) <= count:
            k = 0
            for value in args:
                _object_setattr(self, field_names[k], value)
                k += 1
            while k < count:
                name, default, factory = plan[k]
                if default is not MISSING:
                    value = default
                elif factory is not MISSING:
                    value = factory()
                else:
                    break
                _object_setattr(self, name, value)
                k += 1
            if k == count:
                if has_post_init:
                    self.__post_init__()
                return
        by_names(self, args, kwargs)
    # A call of the class with positional arguments fills the instance as _fill_fields does,
    # without this frame, when nothing runs after the stores.
    if simple and not has_post_init:
        _field_init(__init__, plan, MISSING)
    return __init__


def _own_setattr(cls):
    # Whether a class in the order below object defines __setattr__.
    for c in getattr(cls, "__mro__", (cls,)):
        if c is not object and "__setattr__" in _namespace(c):
            return True
    return False


def _process_class(cls, init, repr_, eq, order, unsafe_hash, frozen, kw_only):
    all_fields = _class_fields(cls, kw_only)
    cls.__dataclass_fields__ = all_fields
    fields_list = list(all_fields.values())
    compared = [f for f in fields_list if f.compare]
    shown = [f for f in fields_list if f.repr]

    if init:
        # As the class stands when it is decorated: a __post_init__ added later is not called.
        cls.__init__ = _make_init(fields_list, frozen, hasattr(cls, "__post_init__"),
                                  getattr(cls, "__qualname__", cls.__name__),
                                  frozen or not _own_setattr(cls))

    if repr_ and "__repr__" not in _namespace(cls):
        def __repr__(self):
            parts = [f.name + "=" + repr(getattr(self, f.name)) for f in shown]
            return getattr(type(self), "__qualname__", type(self).__name__) + "(" + ", ".join(parts) + ")"
        cls.__repr__ = __repr__

    if eq and "__eq__" not in _namespace(cls):
        eq_names = tuple([f.name for f in compared])
        # The first two fields are read outside the loop, as they decide most calls.
        eq_first = eq_names[0] if eq_names else None
        eq_second = eq_names[1] if len(eq_names) > 1 else None
        eq_rest = eq_names[2:]

        def __eq__(self, other):
            if type(other) is not type(self):
                return NotImplemented
            if eq_first is None:
                return True
            a = getattr(self, eq_first)
            b = getattr(other, eq_first)
            if not (a is b or a == b):
                return False
            if eq_second is None:
                return True
            a = getattr(self, eq_second)
            b = getattr(other, eq_second)
            if not (a is b or a == b):
                return False
            for n in eq_rest:
                a = getattr(self, n)
                b = getattr(other, n)
                if not (a is b or a == b):
                    return False
            return True
        _field_compare(__eq__, eq_names, "==")
        cls.__eq__ = __eq__

    if order:
        if not eq:
            raise ValueError("eq must be true if order is true")
        # Tuple order, field by field: the first pair that differs decides.
        order_names = tuple([f.name for f in compared])
        __lt__, __le__, __gt__, __ge__ = _order_methods(order_names)
        _field_compare(__lt__, order_names, "<")
        _field_compare(__le__, order_names, "<=")
        _field_compare(__gt__, order_names, ">")
        _field_compare(__ge__, order_names, ">=")
        for name, method in (("__lt__", __lt__), ("__le__", __le__), ("__gt__", __gt__), ("__ge__", __ge__)):
            if name in _namespace(cls):
                raise TypeError("Cannot overwrite attribute " + name + " in class " + cls.__name__
                                + ". Consider using functools.total_ordering")
            setattr(cls, name, method)

    if frozen:
        def __setattr__(self, name, value):
            if name in all_fields:
                raise FrozenInstanceError("cannot assign to field '" + name + "'")
            object.__setattr__(self, name, value)

        def __delattr__(self, name):
            if name in all_fields:
                raise FrozenInstanceError("cannot delete field '" + name + "'")
            object.__delattr__(self, name)
        cls.__setattr__ = __setattr__
        cls.__delattr__ = __delattr__

    hashed = [f for f in fields_list if (f.compare if f.hash is None else f.hash)]
    if unsafe_hash or (eq and frozen):
        def __hash__(self):
            return hash(_values(self, hashed))
        cls.__hash__ = __hash__
    elif eq and "__hash__" not in _namespace(cls):
        cls.__hash__ = None

    cls.__match_args__ = tuple([f.name for f in fields_list if f.init and not f.kw_only])
    return cls


def dataclass(cls=None, *, init=True, repr=True, eq=True, order=False, unsafe_hash=False, frozen=False,
              match_args=True, kw_only=False, slots=False):
    def wrap(c):
        return _process_class(c, init, repr, eq, order, unsafe_hash, frozen, kw_only)
    if cls is None:
        return wrap
    return wrap(cls)


def _is_class(obj):
    return isinstance(obj, type) or hasattr(obj, "__mro__")


def is_dataclass(obj):
    cls = obj if _is_class(obj) else type(obj)
    return hasattr(cls, "__dataclass_fields__")


def fields(class_or_instance):
    if not is_dataclass(class_or_instance):
        raise TypeError("must be called with a dataclass type or instance")
    return tuple(class_or_instance.__dataclass_fields__.values())


def _as_value(value, dict_factory, as_tuple):
    # Values of these exact builtin types are no data classes and hold nothing to copy.
    t = type(value)
    if t is str or t is int or t is float or t is bool or value is None:
        return value
    # Nor are exact lists, tuples and dicts data classes: their items are copied at once.
    if t is list:
        return [_as_value(v, dict_factory, as_tuple) for v in value]
    if t is tuple:
        return tuple([_as_value(v, dict_factory, as_tuple) for v in value])
    if t is not dict and is_dataclass(value) and not _is_class(value):
        return _as_fields(value, dict_factory, as_tuple)
    if isinstance(value, list):
        return [_as_value(v, dict_factory, as_tuple) for v in value]
    if isinstance(value, tuple):
        return tuple([_as_value(v, dict_factory, as_tuple) for v in value])
    if isinstance(value, dict):
        result = {}
        for k, v in value.items():
            result[_as_value(k, dict_factory, as_tuple)] = _as_value(v, dict_factory, as_tuple)
        return result
    return value


def _as_fields(value, dict_factory, as_tuple):
    # A data class instance (checked by the caller): what fields() gives, without its check.
    fs = tuple(value.__dataclass_fields__.values())
    if as_tuple:
        return tuple([_as_value(getattr(value, f.name), dict_factory, True) for f in fs])
    return dict_factory([(f.name, _as_value(getattr(value, f.name), dict_factory, False)) for f in fs])


def asdict(obj, *, dict_factory=dict):
    if not is_dataclass(obj) or _is_class(obj):
        raise TypeError("asdict() should be called on dataclass instances")
    return _as_fields(obj, dict_factory, False)


def astuple(obj):
    if not is_dataclass(obj) or _is_class(obj):
        raise TypeError("astuple() should be called on dataclass instances")
    return _as_fields(obj, dict, True)


def replace(obj, **changes):
    if not is_dataclass(obj) or _is_class(obj):
        raise TypeError("replace() should be called on dataclass instances")
    for f in fields(obj):
        if f.init and f.name not in changes:
            changes[f.name] = getattr(obj, f.name)
    return type(obj)(**changes)
