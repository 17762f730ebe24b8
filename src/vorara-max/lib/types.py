# Names for the run-time types. Each is the type of a sample object; the ones a test of the
# sample cannot tell apart (functions and lambdas, say) share one class.


class _ByName(type):
    # Values of these kinds have no class of their own; isinstance tells them by type name.
    def __instancecheck__(cls, instance):
        return __typename__(instance) in cls._names

    def __subclasscheck__(cls, subclass):
        return subclass is cls

    def __repr__(cls):
        return "<class '" + cls.__name__ + "'>"


def _named(title, *names):
    return _ByName(title, (), {"_names": names})


FunctionType = _named("function", "function")
LambdaType = FunctionType
GeneratorType = _named("generator", "generator")
CoroutineType = _named("coroutine", "coroutine")
AsyncGeneratorType = _named("async_generator", "async_generator")
MethodType = _named("method", "method")
BuiltinFunctionType = _named("builtin_function_or_method", "builtin_function_or_method")
BuiltinMethodType = BuiltinFunctionType
ModuleType = _named("module", "module")
NoneType = _named("NoneType", "NoneType")
EllipsisType = _named("ellipsis", "ellipsis")
NotImplementedType = _named("NotImplementedType", "NotImplementedType")
CellType = _named("cell", "cell")
TracebackType = _named("traceback", "traceback")
FrameType = _named("frame", "frame")
CodeType = _named("code", "code")


class mappingproxy:
    # A read-only view of a mapping.
    def __init__(self, mapping):
        if not hasattr(mapping, "keys") or not hasattr(mapping, "__getitem__"):
            raise TypeError("mappingproxy() argument must be a mapping, not "
                            + type(mapping).__name__)
        self._mapping = mapping

    def __getitem__(self, key):
        return self._mapping[key]

    def __contains__(self, key):
        return key in self._mapping

    def __iter__(self):
        return iter(self._mapping)

    def __len__(self):
        return len(self._mapping)

    def __eq__(self, other):
        return self._mapping == other

    def __repr__(self):
        return "mappingproxy(" + repr(self._mapping) + ")"

    def __str__(self):
        return str(self._mapping)

    def __or__(self, other):
        return dict(self._mapping) | other

    def get(self, key, default=None):
        return self._mapping.get(key, default)

    def keys(self):
        return self._mapping.keys()

    def values(self):
        return self._mapping.values()

    def items(self):
        return self._mapping.items()

    def copy(self):
        return self._mapping.copy()


MappingProxyType = mappingproxy
del mappingproxy


class SimpleNamespace:
    def __init__(self, mapping_or_iterable=(), /, **kwargs):
        for key, value in dict(mapping_or_iterable).items():
            setattr(self, key, value)
        for key, value in kwargs.items():
            setattr(self, key, value)

    def __repr__(self):
        parts = [k + "=" + repr(v) for k, v in vars(self).items()]
        return ("namespace" if type(self) is SimpleNamespace else type(self).__name__) + "(" + ", ".join(parts) + ")"

    def __eq__(self, other):
        if not isinstance(other, SimpleNamespace):
            return NotImplemented
        return vars(self) == vars(other)

    __hash__ = None


def new_class(name, bases=(), kwds=None, exec_body=None):
    meta, ns, kwds = prepare_class(name, bases, kwds)
    if exec_body is not None:
        exec_body(ns)
    return meta(name, resolve_bases(bases), ns, **kwds)


def prepare_class(name, bases=(), kwds=None):
    if kwds is None:
        kwds = {}
    else:
        kwds = dict(kwds)
    if "metaclass" in kwds:
        meta = kwds.pop("metaclass")
    elif bases:
        meta = type(bases[0])
    else:
        meta = type
    prepare = getattr(meta, "__prepare__", None)
    if prepare is not None:
        ns = prepare(name, bases, **kwds)
    else:
        ns = {}
    return meta, ns, kwds


def resolve_bases(bases):
    return tuple(bases)


def coroutine(func):
    return func


DynamicClassAttribute = property


class GenericAlias:
    def __init__(self, origin, args):
        if not isinstance(args, tuple):
            args = (args,)
        self.__origin__ = origin
        self.__args__ = args
        self.__parameters__ = ()

    def __call__(self, *args, **kwargs):
        return self.__origin__(*args, **kwargs)

    def __eq__(self, other):
        if not isinstance(other, GenericAlias):
            return NotImplemented
        return self.__origin__ == other.__origin__ and self.__args__ == other.__args__

    def __hash__(self):
        return hash((self.__origin__, self.__args__))

    def __repr__(self):
        return _type_repr(self.__origin__) + "[" + ", ".join([_type_repr(a) for a in self.__args__]) + "]"


def _type_repr(obj):
    if isinstance(obj, type) or hasattr(obj, "__mro__"):
        module = getattr(obj, "__module__", None)
        if module is None:
            # A class with a namespace of its own is a script's; the others are built in.
            try:
                vars(obj)
                module = "__main__"
            except TypeError:
                module = "builtins"
        name = getattr(obj, "__qualname__", obj.__name__)
        if module == "builtins":
            return name
        return module + "." + name
    if obj is Ellipsis:
        return "..."
    return repr(obj)


class UnionType:
    def __init__(self, args):
        self.__args__ = tuple(args)

    def __repr__(self):
        return " | ".join([_type_repr(a) for a in self.__args__])

    def __eq__(self, other):
        if not isinstance(other, UnionType):
            return NotImplemented
        return set(self.__args__) == set(other.__args__)

    def __hash__(self):
        return hash(frozenset(self.__args__))


