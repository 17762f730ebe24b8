# Typing objects at run time: the special forms (Any, Union, Optional, Literal, …), the generic
# aliases of the built-in and abstract container types, TypeVar, Generic, Protocol,
# NamedTuple, TypedDict, NewType and the helpers that read them. Nothing here checks
# annotations: they are recorded and can be read back.
import collections
import collections.abc as _abc
import types as _types
from abc import ABCMeta, abstractmethod, _kept_answers, _registrations

TYPE_CHECKING = False
_NoneType = _types.NoneType


def _type_repr(obj):
    if obj is _NoneType or obj is None:
        return "NoneType"
    if obj is Ellipsis:
        return "..."
    if isinstance(obj, list):
        return "[" + ", ".join([_type_repr(a) for a in obj]) + "]"
    if isinstance(obj, (_GenericAlias, _SpecialForm, TypeVar, ParamSpec, NewType)):
        return repr(obj)
    if isinstance(obj, type) or hasattr(obj, "__mro__"):
        alias = getattr(obj, "_vp_alias_of", None)
        if alias is not None:
            return repr(obj)
        module = _module_of(obj)
        name = getattr(obj, "__qualname__", obj.__name__)
        if module == "builtins":
            return name
        return module + "." + name
    if obj is ...:
        return "..."
    return repr(obj)


def _module_of(cls):
    # Script classes here carry no __module__ of their own: a class with a namespace is the
    # script's, one without is built in.
    module = getattr(cls, "__module__", None)
    if module is not None:
        return module
    try:
        vars(cls)
    except TypeError:
        return "builtins"
    return "__main__"


def _none_to_type(arg):
    if arg is None:
        return _NoneType
    return arg


def _as_tuple(params):
    if isinstance(params, tuple):
        return params
    return (params,)


def _collect_parameters(args):
    found = []
    for a in args:
        if isinstance(a, (TypeVar, ParamSpec)):
            if a not in found:
                found.append(a)
        elif isinstance(a, list):
            for p in _collect_parameters(a):
                if p not in found:
                    found.append(p)
        else:
            for p in getattr(a, "__parameters__", ()):
                if p not in found:
                    found.append(p)
    return tuple(found)


class _GenericAlias:
    # Name[args]: `name` is the typing name shown ("List"), `origin` the run-time class.
    def __init__(self, origin, args, name=None, special=None):
        self.__origin__ = origin
        self.__args__ = args
        self._name = name
        self._special = special
        self.__parameters__ = _collect_parameters(args)

    def __repr__(self):
        if self._name is not None:
            head = "typing." + self._name
        else:
            head = _type_repr(self.__origin__)
        if self._name in ("Tuple",) and self.__args__ == ():
            return head + "[()]"
        if self._name == "Literal":
            return head + "[" + ", ".join([repr(a) for a in self.__args__]) + "]"
        if self._name == "Annotated":
            return (head + "[" + _type_repr(self.__args__[0]) + ", "
                    + ", ".join([repr(a) for a in self.__args__[1:]]) + "]")
        if self._name == "Union":
            args = self.__args__
            if len(args) == 2 and _NoneType in args:
                other = args[0] if args[1] is _NoneType else args[1]
                return "typing.Optional[" + _type_repr(other) + "]"
        return head + "[" + ", ".join([_type_repr(a) for a in self.__args__]) + "]"

    def __eq__(self, other):
        if not isinstance(other, _GenericAlias):
            return NotImplemented
        if self._name == "Union" and other._name == "Union":
            return set(self.__args__) == set(other.__args__)
        return self.__origin__ == other.__origin__ and self.__args__ == other.__args__

    def __hash__(self):
        if self._name == "Union":
            return hash(frozenset(self.__args__))
        return hash((self._name, tuple([_hashable(a) for a in self.__args__])))

    def __getitem__(self, params):
        params = _as_tuple(params)
        if len(params) != len(self.__parameters__):
            raise TypeError("Too " + ("many" if len(params) > len(self.__parameters__) else "few")
                            + " arguments for " + repr(self))
        mapping = {}
        for var, value in zip(self.__parameters__, params):
            mapping[var] = value
        return _GenericAlias(self.__origin__, tuple([_substitute(a, mapping) for a in self.__args__]),
                             self._name, self._special)

    def __call__(self, *args, **kwargs):
        if self._special is not None and self._name is not None:
            raise TypeError("Type " + self._name + " cannot be instantiated; use "
                            + self.__origin__.__name__ + "() instead")
        return self.__origin__(*args, **kwargs)

    def __or__(self, other):
        return Union[self, other]

    def __ror__(self, other):
        return Union[other, self]

    def copy_with(self, params):
        return _GenericAlias(self.__origin__, params, self._name, self._special)


def _hashable(a):
    if isinstance(a, list):
        return tuple(a)
    return a


def _substitute(arg, mapping):
    if isinstance(arg, (TypeVar, ParamSpec)) and arg in mapping:
        return mapping[arg]
    if isinstance(arg, list):
        return [_substitute(a, mapping) for a in arg]
    if isinstance(arg, _GenericAlias) and arg.__parameters__:
        return arg[tuple([mapping.get(p, p) for p in arg.__parameters__])]
    return arg


class _SpecialForm:
    def __init__(self, name, getitem=None, doc=""):
        self._name = name
        self._getitem = getitem
        self.__doc__ = doc

    def __repr__(self):
        return "typing." + self._name

    def __getitem__(self, parameters):
        if self._getitem is None:
            raise TypeError(repr(self) + " is not subscriptable")
        return self._getitem(self, parameters)

    def __call__(self, *args, **kwds):
        raise TypeError("Cannot instantiate " + repr(self))

    def __or__(self, other):
        return Union[self, other]

    def __ror__(self, other):
        return Union[other, self]

    def __reduce__(self):
        return self._name


def _union_item(self, parameters):
    if parameters == ():
        raise TypeError("Cannot take a Union of no types.")
    params = []
    for p in _as_tuple(parameters):
        p = _none_to_type(p)
        if isinstance(p, _GenericAlias) and p._name == "Union":
            for inner in p.__args__:
                if inner not in params:
                    params.append(inner)
        elif p not in params:
            params.append(p)
    if len(params) == 1:
        return params[0]
    return _GenericAlias(Union, tuple(params), "Union", True)


def _optional_item(self, parameters):
    return Union[parameters, _NoneType]


def _wrap_one(name):
    def item(self, parameters):
        if isinstance(parameters, tuple):
            if len(parameters) != 1:
                raise TypeError(repr(self) + " accepts only single type.")
            parameters = parameters[0]
        return _GenericAlias(self, (_none_to_type(parameters),), name, True)
    return item


def _literal_item(self, parameters):
    params = []
    for p in _as_tuple(parameters):
        if isinstance(p, _GenericAlias) and p._name == "Literal":
            params.extend(p.__args__)
        else:
            params.append(p)
    unique = []
    for p in params:
        if not any([p == q and type(p) is type(q) for q in unique]):
            unique.append(p)
    return _GenericAlias(self, tuple(unique), "Literal", True)


def _annotated_item(self, parameters):
    if not isinstance(parameters, tuple) or len(parameters) < 2:
        raise TypeError("Annotated[...] should be used with at least two arguments (a type and an "
                        "annotation).")
    return _GenericAlias(self, parameters, "Annotated", True)


def _concatenate_item(self, parameters):
    return _GenericAlias(self, _as_tuple(parameters), "Concatenate", True)


Any = _SpecialForm("Any")
NoReturn = _SpecialForm("NoReturn")
Never = _SpecialForm("Never")
Self = _SpecialForm("Self")
LiteralString = _SpecialForm("LiteralString")
TypeAlias = _SpecialForm("TypeAlias")
Union = _SpecialForm("Union", _union_item)
Optional = _SpecialForm("Optional", _optional_item)
ClassVar = _SpecialForm("ClassVar", _wrap_one("ClassVar"))
Final = _SpecialForm("Final", _wrap_one("Final"))
TypeGuard = _SpecialForm("TypeGuard", _wrap_one("TypeGuard"))
Required = _SpecialForm("Required", _wrap_one("Required"))
NotRequired = _SpecialForm("NotRequired", _wrap_one("NotRequired"))
Unpack = _SpecialForm("Unpack", _wrap_one("Unpack"))
Literal = _SpecialForm("Literal", _literal_item)
Annotated = _SpecialForm("Annotated", _annotated_item)
Concatenate = _SpecialForm("Concatenate", _concatenate_item)


class TypeVar:
    def __init__(self, name, *constraints, bound=None, covariant=False, contravariant=False):
        if covariant and contravariant:
            raise ValueError("Bivariant types are not supported.")
        if len(constraints) == 1:
            raise TypeError("A single constraint is not allowed")
        self.__name__ = name
        self.__constraints__ = tuple([_none_to_type(c) for c in constraints])
        self.__bound__ = _none_to_type(bound) if bound is not None else None
        self.__covariant__ = bool(covariant)
        self.__contravariant__ = bool(contravariant)

    def __repr__(self):
        if self.__covariant__:
            prefix = "+"
        elif self.__contravariant__:
            prefix = "-"
        else:
            prefix = "~"
        return prefix + self.__name__

    def __or__(self, other):
        return Union[self, other]

    def __ror__(self, other):
        return Union[other, self]


class ParamSpec:
    def __init__(self, name, *, bound=None, covariant=False, contravariant=False):
        self.__name__ = name
        self.__bound__ = bound
        self.__covariant__ = covariant
        self.__contravariant__ = contravariant

    def __repr__(self):
        return "~" + self.__name__

    @property
    def args(self):
        return _ParamSpecPart(self, "args")

    @property
    def kwargs(self):
        return _ParamSpecPart(self, "kwargs")


class _ParamSpecPart:
    def __init__(self, origin, part):
        self.__origin__ = origin
        self._part = part

    def __repr__(self):
        return self.__origin__.__name__ + "." + self._part


class TypeVarTuple:
    def __init__(self, name):
        self.__name__ = name

    def __repr__(self):
        return self.__name__


AnyStr = TypeVar("AnyStr", bytes, str)
Text = str


# --- the aliases of the container types ---------------------------------------------------

class _SpecialMeta(type):
    # typing.List and friends: classes, so isinstance(x, List) asks the real type; subscripting
    # one gives a generic alias.
    def __instancecheck__(cls, instance):
        return isinstance(instance, cls._vp_origin)

    def __subclasscheck__(cls, subclass):
        return issubclass(subclass, cls._vp_origin)

    def __repr__(cls):
        return "typing." + cls._vp_name

    def __call__(cls, *args, **kwargs):
        if cls._vp_forbid:
            raise TypeError("Type " + cls._vp_name + " cannot be instantiated; use "
                            + cls._vp_origin.__name__ + "() instead")
        return cls._vp_origin(*args, **kwargs)

    def __or__(cls, other):
        return Union[cls, other]

    def __ror__(cls, other):
        return Union[other, cls]


def _alias_class_getitem(cls, params):
    if cls._vp_name == "Callable":
        if not isinstance(params, tuple) or len(params) != 2:
            raise TypeError("Callable must be used as Callable[[arg, ...], result].")
        args, result = params
        if args is Ellipsis:
            return _GenericAlias(cls._vp_origin, (Ellipsis, _none_to_type(result)), "Callable", True)
        if not isinstance(args, list):
            raise TypeError("Callable[args, result]: args must be a list. Got " + _type_repr(args))
        return _GenericAlias(cls._vp_origin, ([_none_to_type(a) for a in args], _none_to_type(result)),
                             "Callable", True)
    params = tuple([_none_to_type(p) for p in _as_tuple(params)])
    if cls._vp_name == "Tuple" and params == ((),):
        params = ()
    if cls._vp_nparams >= 0 and cls._vp_name != "Tuple" and len(params) != cls._vp_nparams:
        raise TypeError("Too " + ("many" if len(params) > cls._vp_nparams else "few")
                        + " arguments for typing." + cls._vp_name + "; actual " + str(len(params))
                        + ", expected " + str(cls._vp_nparams))
    return _GenericAlias(cls._vp_origin, params, cls._vp_name, True)


def _alias(origin, name, nparams, forbid=True):
    return _SpecialMeta(name, (), {"_vp_origin": origin, "_vp_name": name, "_vp_nparams": nparams,
                                   "_vp_forbid": forbid,
                                   "__class_getitem__": classmethod(_alias_class_getitem),
                                   "__origin__": origin})


List = _alias(list, "List", 1)
Dict = _alias(dict, "Dict", 2)
Set = _alias(set, "Set", 1)
FrozenSet = _alias(frozenset, "FrozenSet", 1)
Tuple = _alias(tuple, "Tuple", -1)
Type = _alias(type, "Type", 1)
Deque = _alias(collections.deque, "Deque", 1)
DefaultDict = _alias(collections.defaultdict, "DefaultDict", 2)
OrderedDict = _alias(collections.OrderedDict, "OrderedDict", 2)
Counter = _alias(collections.Counter, "Counter", 1)
ChainMap = _alias(collections.ChainMap, "ChainMap", 2)
Callable = _alias(_abc.Callable, "Callable", -1, False)
Iterable = _alias(_abc.Iterable, "Iterable", 1, False)
Iterator = _alias(_abc.Iterator, "Iterator", 1, False)
Generator = _alias(_abc.Generator, "Generator", 3, False)
Reversible = _alias(_abc.Reversible, "Reversible", 1, False)
Container = _alias(_abc.Container, "Container", 1, False)
Collection = _alias(_abc.Collection, "Collection", 1, False)
Sequence = _alias(_abc.Sequence, "Sequence", 1, False)
MutableSequence = _alias(_abc.MutableSequence, "MutableSequence", 1, False)
Mapping = _alias(_abc.Mapping, "Mapping", 2, False)
MutableMapping = _alias(_abc.MutableMapping, "MutableMapping", 2, False)
AbstractSet = _alias(_abc.Set, "AbstractSet", 1, False)
MutableSet = _alias(_abc.MutableSet, "MutableSet", 1, False)
MappingView = _alias(_abc.MappingView, "MappingView", 1, False)
KeysView = _alias(_abc.KeysView, "KeysView", 1, False)
ItemsView = _alias(_abc.ItemsView, "ItemsView", 2, False)
ValuesView = _alias(_abc.ValuesView, "ValuesView", 1, False)
Awaitable = _alias(_abc.Awaitable, "Awaitable", 1, False)
Coroutine = _alias(_abc.Coroutine, "Coroutine", 3, False)
AsyncIterable = _alias(_abc.AsyncIterable, "AsyncIterable", 1, False)
AsyncIterator = _alias(_abc.AsyncIterator, "AsyncIterator", 1, False)
AsyncGenerator = _alias(_abc.AsyncGenerator, "AsyncGenerator", 2, False)
Hashable = _abc.Hashable
Sized = _abc.Sized
ByteString = _abc.ByteString


# --- Generic and Protocol -----------------------------------------------------------------

_PROTOCOL_SKIP = frozenset(["__abstractmethods__", "__annotations__", "__dict__", "__doc__",
                            "__init__", "__module__", "__new__", "__slots__", "__subclasshook__",
                            "__weakref__", "__class_getitem__", "__parameters__", "__qualname__",
                            "_is_protocol", "_is_runtime_protocol", "_abc_registry",
                            "_abc_children", "_abc_names", "_abc_own", "__orig_bases__", "__match_args__",
                            "_vp_alias_of", "__args__", "__origin__"])


def _namespace_of(cls):
    try:
        return vars(cls)
    except TypeError:
        return {}


class _GenericMeta(ABCMeta):
    def __repr__(cls):
        alias = _namespace_of(cls).get("_vp_alias_of")
        if alias is not None:
            origin, args = alias
            return _type_repr(origin) + "[" + ", ".join([_type_repr(a) for a in args]) + "]"
        return "<class '" + _module_of(cls) + "." + cls.__qualname__ + "'>"

    def __instancecheck__(cls, instance):
        if _namespace_of(cls).get("_is_protocol"):
            if not _namespace_of(cls).get("_is_runtime_protocol"):
                raise TypeError("Instance and class checks can only be used with @runtime_checkable "
                                "protocols")
            names = _protocol_attrs(cls)
            methods_only = True
            for name in names:
                if not callable(getattr(cls, name, None)):
                    methods_only = False
            if methods_only and issubclass(type(instance), cls):
                return True
            # A method member set to None on the instance blocks it.
            matched = True
            for name in names:
                if not hasattr(instance, name):
                    matched = False
                elif callable(getattr(cls, name, None)) and getattr(instance, name) is None:
                    matched = False
            if matched:
                return True
        return ABCMeta.__instancecheck__(cls, instance)

    def __subclasscheck__(cls, subclass):
        # A protocol's answer for a class is kept with the answers ABCMeta keeps (until the next
        # registration): the checks below run when it is worked out.
        answers = _kept_answers(cls)
        generation = _registrations[0]
        if answers is not None:
            try:
                known = answers.get(subclass)
            except TypeError:
                known = answers = None
            if known is not None:
                return known
        space = _namespace_of(cls)
        if space.get("_is_protocol") and cls is not Protocol:
            answer = _structural_subclass(cls, space, subclass)
            if not answer:
                answer = ABCMeta.__subclasscheck__(cls, subclass)
            if answers is not None and generation == _registrations[0]:
                answers[subclass] = answer
            return answer
        return ABCMeta.__subclasscheck__(cls, subclass)


def _structural_subclass(cls, space, subclass):
    # Whether a runtime protocol counts `subclass` by its members alone; the errors of a protocol
    # that cannot be checked so.
    if not space.get("_is_runtime_protocol"):
        raise TypeError("Instance and class checks can only be used with @runtime_checkable "
                        "protocols")
    names = _protocol_attrs(cls)
    for name in names:
        if not callable(getattr(cls, name, None)):
            raise TypeError("Protocols with non-method members don't support issubclass()")
    if not isinstance(subclass, type) and not hasattr(subclass, "__mro__"):
        raise TypeError("issubclass() arg 1 must be a class")
    # A class defining every member is a structural subclass; any other is asked as for any
    # ABC (its bases and the registry).
    return all([_defined_in(subclass, name) for name in names])


def _defined_in(kind, name):
    # Whether a class or one of its bases defines `name` as something other than None.
    try:
        order = kind.__mro__
    except AttributeError:
        order = (kind,)
    for base in order:
        space = _namespace_of(base)
        if name in space:
            return space[name] is not None
    return False


def _protocol_attrs(cls):
    names = []
    for base in cls.__mro__:
        if base is Protocol or base is Generic or base is object:
            continue
        space = _namespace_of(base)
        if not space.get("_is_protocol"):
            continue
        for name in list(space.keys()) + list(space.get("__annotations__", {}).keys()):
            if name in _PROTOCOL_SKIP or name.startswith("_abc_"):
                continue
            if name not in names:
                names.append(name)
    return names


_alias_cache = {}


def _generic_class_getitem(cls, params):
    params = tuple([_none_to_type(p) for p in _as_tuple(params)])
    if cls is Generic or cls is Protocol:
        for p in params:
            if not isinstance(p, (TypeVar, ParamSpec, TypeVarTuple)):
                raise TypeError("Parameters to " + cls.__name__ + "[...] must all be type variables "
                                "or parameter specification variables.")
        key = (cls, params)
        made = _alias_cache.get(key)
        if made is None:
            made = _GenericMeta(cls.__name__, (cls,), {"__parameters__": params,
                                                       "_vp_generic_base": True})
            _alias_cache[key] = made
        return made
    key = (cls, tuple([_hashable(p) for p in params]))
    made = _alias_cache.get(key)
    if made is None:
        made = _GenericMeta(cls.__name__, (cls,), {"_vp_alias_of": (cls, params),
                                                   "__origin__": cls, "__args__": params,
                                                   "__module__": _module_of(cls)})
        _alias_cache[key] = made
    return made


def _set_parameters(cls):
    # The type variables of the Generic[...] and Protocol[...] bases, in order.
    params = []
    for base in cls.__mro__[1:]:
        if _namespace_of(base).get("_vp_generic_base"):
            for p in _namespace_of(base).get("__parameters__", ()):
                if p not in params:
                    params.append(p)
    if "__parameters__" not in _namespace_of(cls):
        cls.__parameters__ = tuple(params)


class Generic(metaclass=_GenericMeta):
    __slots__ = ()
    __class_getitem__ = classmethod(_generic_class_getitem)

    def __init_subclass__(cls, *args, **kwargs):
        _set_parameters(cls)


class Protocol(Generic):
    __slots__ = ()
    _is_protocol = True
    _is_runtime_protocol = False

    def __init_subclass__(cls, *args, **kwargs):
        _set_parameters(cls)
        space = _namespace_of(cls)
        if "_is_protocol" not in space:
            is_protocol = False
            for base in cls.__mro__[1:]:
                if base is Protocol or (_namespace_of(base).get("_vp_generic_base")
                                        and issubclass(base, Protocol)):
                    is_protocol = True
            cls._is_protocol = is_protocol and _direct_protocol(cls)


def _direct_protocol(cls):
    bases = getattr(cls, "__bases__", ())
    for b in bases:
        if b is Protocol or (_namespace_of(b).get("_vp_generic_base") and issubclass(b, Protocol)):
            return True
        if _namespace_of(b).get("_is_protocol") and b is not Generic:
            continue
        if b is not object:
            return False
    return True


def runtime_checkable(cls):
    if not _namespace_of(cls).get("_is_protocol"):
        raise TypeError("@runtime_checkable can be only applied to protocol classes, got "
                        + repr(cls))
    cls._is_runtime_protocol = True
    return cls


# --- NamedTuple and TypedDict ----------------------------------------------------------------

def _make_nmtuple(name, fields, defaults, module):
    names = [n for n, t in fields]
    nt = collections.namedtuple(name, names, defaults=defaults, module=module)
    nt.__annotations__ = dict(fields)
    return nt


_NT_SKIP = frozenset(["__module__", "__qualname__", "__annotations__", "__doc__", "_root",
                      "__orig_bases__"])


class _NamedTupleMeta(type):
    def __new__(mcls, typename, bases, ns):
        if ns.get("_root"):
            return super().__new__(mcls, typename, bases, ns)
        annotations = ns.get("__annotations__", {})
        fields = list(annotations.items())
        defaults = []
        seen_default = False
        for name, _ in fields:
            if name in ns:
                defaults.append(ns[name])
                seen_default = True
            elif seen_default:
                raise TypeError("Non-default namedtuple field " + name + " cannot follow default "
                                "field" + ("s" if len(defaults) > 1 else "") + " "
                                + ", ".join([n for n, _ in fields if n in ns]))
        nt = _make_nmtuple(typename, fields, defaults, ns.get("__module__", "__main__"))
        for key, value in ns.items():
            if key in _NT_SKIP or key in annotations:
                continue
            if key in ("_make", "_asdict", "_replace", "_fields", "_field_defaults", "__new__",
                       "__init__", "__slots__", "__getnewargs__"):
                raise AttributeError("Cannot overwrite NamedTuple attribute " + key)
            setattr(nt, key, value)
        return nt

    def __call__(cls, *args, **kwargs):
        if not _namespace_of(cls).get("_root"):
            # The class statement may hand this metaclass to the named tuple it made.
            return cls.__new__(cls, *args, **kwargs)
        if not args:
            raise TypeError("NamedTuple() missing 1 required positional argument: 'typename'")
        typename = args[0]
        fields = args[1] if len(args) > 1 else list(kwargs.items())
        return _make_nmtuple(typename, list(fields), None, "__main__")


class NamedTuple(metaclass=_NamedTupleMeta):
    _root = True


class _TypedDictMeta(type):
    def __new__(mcls, name, bases, ns, total=True):
        if ns.get("_root"):
            return super().__new__(mcls, name, bases, ns)
        annotations = {}
        required = set()
        optional = set()
        for base in bases:
            annotations.update(getattr(base, "__annotations__", {}))
            required |= set(getattr(base, "__required_keys__", ()))
            optional |= set(getattr(base, "__optional_keys__", ()))
        own = ns.get("__annotations__", {})
        annotations.update(own)
        for key, kind in own.items():
            wrapped = isinstance(kind, _GenericAlias) and kind._name in ("Required", "NotRequired")
            if wrapped and kind._name == "Required":
                required.add(key)
            elif wrapped and kind._name == "NotRequired":
                optional.add(key)
            elif total:
                required.add(key)
            else:
                optional.add(key)
        space = dict(ns)
        space["__annotations__"] = annotations
        space["__required_keys__"] = frozenset(required)
        space["__optional_keys__"] = frozenset(optional)
        space["__total__"] = total
        return super().__new__(mcls, name, (_TypedDictBase,), space)

    def __call__(cls, *args, **kwargs):
        if _namespace_of(cls).get("_root"):
            typename = args[0]
            fields = args[1] if len(args) > 1 else kwargs
            total = kwargs.get("total", True) if len(args) > 1 else True
            return _TypedDictMeta(typename, (), {"__annotations__": dict(fields)}, total)
        return dict(*args, **kwargs)

    def __instancecheck__(cls, instance):
        raise TypeError("TypedDict does not support instance and class checks")


class _TypedDictBase:
    pass


class TypedDict(metaclass=_TypedDictMeta):
    _root = True


class NewType:
    def __init__(self, name, tp):
        self.__name__ = name
        self.__qualname__ = name
        self.__supertype__ = tp
        self.__module__ = "__main__"

    def __call__(self, x):
        return x

    def __repr__(self):
        return self.__module__ + "." + self.__qualname__

    def __or__(self, other):
        return Union[self, other]

    def __ror__(self, other):
        return Union[other, self]


class ForwardRef:
    def __init__(self, arg, is_argument=True, module=None, *, is_class=False):
        if not isinstance(arg, str):
            raise TypeError("Forward reference must be a string -- got " + repr(arg))
        self.__forward_arg__ = arg
        self.__forward_module__ = module

    def __eq__(self, other):
        if not isinstance(other, ForwardRef):
            return NotImplemented
        return self.__forward_arg__ == other.__forward_arg__

    def __hash__(self):
        return hash(self.__forward_arg__)

    def __repr__(self):
        return "ForwardRef(" + repr(self.__forward_arg__) + ")"


# --- helpers --------------------------------------------------------------------------------

def cast(typ, val):
    return val


def assert_type(val, typ, /):
    return val


def assert_never(arg, /):
    value = repr(arg)
    if len(value) > 100:
        value = value[:100] + "..."
    raise AssertionError("Expected code to be unreachable, but got: " + value)


def reveal_type(obj, /):
    return obj


_overloads = {}


def _overload_dummy(*args, **kwds):
    raise NotImplementedError("You should not call an overloaded function. A series of @overload-"
                              "decorated functions outside a stub module should always be followed "
                              "by an implementation that is not @overload-ed.")


def overload(func):
    key = getattr(func, "__qualname__", getattr(func, "__name__", id(func)))
    _overloads.setdefault(key, []).append(func)
    return _overload_dummy


def get_overloads(func):
    key = getattr(func, "__qualname__", getattr(func, "__name__", id(func)))
    return list(_overloads.get(key, []))


def clear_overloads():
    _overloads.clear()


def final(f):
    try:
        f.__final__ = True
    except (AttributeError, TypeError):
        pass
    return f


def no_type_check(arg):
    return arg


def no_type_check_decorator(decorator):
    return decorator


def dataclass_transform(*, eq_default=True, order_default=False, kw_only_default=False,
                        field_specifiers=(), **kwargs):
    def decorator(cls_or_fn):
        return cls_or_fn
    return decorator


def get_origin(tp):
    if isinstance(tp, _GenericAlias):
        if tp._name == "Annotated":
            return Annotated
        return tp.__origin__
    alias = _namespace_of(tp).get("_vp_alias_of") if (isinstance(tp, type) or hasattr(tp, "__mro__")) else None
    if alias is not None:
        return alias[0]
    if tp is Generic:
        return Generic
    return None


def get_args(tp):
    if isinstance(tp, _GenericAlias):
        return tp.__args__
    if isinstance(tp, type) or hasattr(tp, "__mro__"):
        alias = _namespace_of(tp).get("_vp_alias_of")
        if alias is not None:
            return alias[1]
    return ()


def get_type_hints(obj, globalns=None, localns=None, include_extras=False):
    hints = {}
    if isinstance(obj, type) or hasattr(obj, "__mro__"):
        for base in reversed(obj.__mro__):
            annotations = _namespace_of(base).get("__annotations__", {})
            for name, value in annotations.items():
                hints[name] = _strip(_resolve(value, globalns, localns), include_extras)
        return hints
    annotations = getattr(obj, "__annotations__", None)
    if annotations is None:
        return {}
    for name, value in annotations.items():
        hints[name] = _strip(_resolve(value, globalns, localns), include_extras)
    return hints


def _strip(value, include_extras):
    if value is None:
        return _NoneType
    if not include_extras and isinstance(value, _GenericAlias) and value._name == "Annotated":
        return value.__args__[0]
    return value


_BUILTIN_NAMES = {"int": int, "float": float, "str": str, "bool": bool, "bytes": bytes,
                  "bytearray": bytearray, "list": list, "dict": dict, "set": set,
                  "frozenset": frozenset, "tuple": tuple, "object": object, "type": type,
                  "complex": complex, "range": range, "slice": slice}


def _lookup_name(name, globalns, localns):
    for space in (localns, globalns):
        if space is not None and name in space:
            return space[name]
    if name in _BUILTIN_NAMES:
        return _BUILTIN_NAMES[name]
    here = globals()
    if name in here and not name.startswith("_"):
        return here[name]
    if name == "typing":
        import typing
        return typing
    raise NameError("name '" + name + "' is not defined")


class _AnnotationReader:
    # Reads the annotation texts a class body keeps: names, dotted names, subscripts, lists,
    # None, "..." and string literals (forward references).
    def __init__(self, text, globalns, localns):
        self.text = text
        self.pos = 0
        self.globalns = globalns
        self.localns = localns

    def skip(self):
        while self.pos < len(self.text) and self.text[self.pos] == " ":
            self.pos += 1

    def peek(self):
        self.skip()
        return self.text[self.pos] if self.pos < len(self.text) else ""

    def expect(self, c):
        if self.peek() != c:
            raise SyntaxError("bad annotation " + repr(self.text))
        self.pos += 1

    def read_expr(self):
        value = self.read_atom()
        while self.peek() == "|":
            self.pos += 1
            value = Union[value, self.read_atom()]
        return value

    def read_literal(self):
        c = self.peek()
        if c in ("'", '"'):
            end = self.text.index(c, self.pos + 1)
            value = self.text[self.pos + 1:end]
            self.pos = end + 1
            return value
        start = self.pos
        while self.pos < len(self.text) and self.text[self.pos] not in ",]":
            self.pos += 1
        word = self.text[start:self.pos].strip()
        constants = {"None": None, "True": True, "False": False}
        if word in constants:
            return constants[word]
        try:
            return int(word)
        except ValueError:
            return _lookup_name(word, self.globalns, self.localns)

    def read_atom(self):
        c = self.peek()
        if c == "[":
            self.pos += 1
            items = []
            while self.peek() != "]":
                items.append(self.read_expr())
                if self.peek() == ",":
                    self.pos += 1
            self.pos += 1
            value = items
        elif c in ("'", '"'):
            end = self.text.index(c, self.pos + 1)
            inner = self.text[self.pos + 1:end]
            self.pos = end + 1
            value = _resolve(inner, self.globalns, self.localns)
        elif self.text.startswith("...", self.pos):
            self.pos += 3
            value = Ellipsis
        else:
            start = self.pos
            while self.pos < len(self.text) and (self.text[self.pos].isalnum()
                                                 or self.text[self.pos] in "_."):
                self.pos += 1
            name = self.text[start:self.pos]
            if not name:
                raise SyntaxError("bad annotation " + repr(self.text))
            parts = name.split(".")
            if parts[0] == "None":
                value = None
            else:
                value = _lookup_name(parts[0], self.globalns, self.localns)
            for part in parts[1:]:
                value = getattr(value, part)
        while self.peek() == "[":
            self.pos += 1
            args = []
            while self.peek() != "]":
                args.append(self.read_literal() if value is Literal else self.read_expr())
                if self.peek() == ",":
                    self.pos += 1
            self.pos += 1
            if value in (list, dict, set, frozenset, tuple, type):
                value = _types.GenericAlias(value, tuple(args))
            elif len(args) == 1:
                value = value[args[0]]
            else:
                value = value[tuple(args)]
        return value


def _resolve(value, globalns, localns):
    if not isinstance(value, str):
        return value
    reader = _AnnotationReader(value, globalns, localns)
    result = reader.read_expr()
    if reader.peek() != "":
        raise SyntaxError("bad annotation " + repr(value))
    return result


def is_typeddict(tp):
    return isinstance(tp, _TypedDictMeta) and not _namespace_of(tp).get("_root")


class SupportsInt(Protocol):
    @abstractmethod
    def __int__(self):
        pass


class SupportsFloat(Protocol):
    @abstractmethod
    def __float__(self):
        pass


class SupportsIndex(Protocol):
    @abstractmethod
    def __index__(self):
        pass


class SupportsAbs(Protocol):
    @abstractmethod
    def __abs__(self):
        pass


class SupportsRound(Protocol):
    @abstractmethod
    def __round__(self, ndigits=0):
        pass


class SupportsBytes(Protocol):
    @abstractmethod
    def __bytes__(self):
        pass


for _cls in (SupportsInt, SupportsFloat, SupportsIndex, SupportsAbs, SupportsRound, SupportsBytes):
    _cls._is_runtime_protocol = True
del _cls


class IO(Generic[AnyStr]):
    pass


class TextIO(IO):
    pass


class BinaryIO(IO):
    pass


def _contextmanager_alias():
    import contextlib
    return (_alias(contextlib.AbstractContextManager, "ContextManager", 1, False),
            _alias(contextlib.AbstractAsyncContextManager, "AsyncContextManager", 1, False))


ContextManager, AsyncContextManager = _contextmanager_alias()
