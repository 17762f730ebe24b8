# Abstract base classes: ABCMeta keeps each class's abstract method names and its registered
# virtual subclasses; a class whose abstract methods are not all overridden cannot be made.

# Functions whose attributes cannot be set are remembered here by identity instead.
_marked = []
_marked_ids = set()


def _mark(obj):
    try:
        obj.__isabstractmethod__ = True
    except (AttributeError, TypeError):
        _marked.append(obj)
        _marked_ids.add(id(obj))
    return obj


def _is_abstract(value):
    if id(value) in _marked_ids:
        return True
    try:
        if getattr(value, "__isabstractmethod__", False) is True:
            return True
    except Exception:
        return False
    kind = type(value).__name__
    if kind == "property":
        for part in (getattr(value, "fget", None), getattr(value, "fset", None)):
            if part is not None and _is_abstract(part):
                return True
    elif kind in ("classmethod", "staticmethod"):
        inner = getattr(value, "__func__", None)
        if inner is not None and _is_abstract(inner):
            return True
    return False


def abstractmethod(funcobj):
    return _mark(funcobj)


# classmethod, staticmethod and property are built-in callables here, not classes to derive
# from, so the deprecated abstract forms wrap them.
def abstractclassmethod(callable):
    return classmethod(_mark(callable))


def abstractstaticmethod(callable):
    return staticmethod(_mark(callable))


def abstractproperty(fget, fset=None):
    _mark(fget)
    if fset is None:
        return property(fget)
    return property(fget, fset)


def _own_namespace(cls):
    try:
        return vars(cls)
    except TypeError:
        return {}


def _compute_abstracts(cls, namespace):
    abstracts = set()
    for name, value in namespace.items():
        if _is_abstract(value):
            abstracts.add(name)
    for base in cls.__mro__[1:]:
        for name in getattr(base, "__abstractmethods__", ()):
            if name in abstracts or name in namespace:
                continue
            value = getattr(cls, name, None)
            if _is_abstract(value):
                abstracts.add(name)
    return frozenset(abstracts)


def _class_attr(cls, name):
    # The attribute from the class's own order only, never from its metaclass.
    for base in _mro(cls):
        space = _own_namespace(base)
        if name in space:
            return getattr(cls, name)
    return None


def _abstract_error(cls):
    names = sorted(cls.__abstractmethods__)
    word = "method " if len(names) == 1 else "methods "
    return TypeError("Can't instantiate abstract class " + cls.__name__ + " with abstract " + word
                     + ", ".join(names))


class ABCMeta(type):
    def __init__(cls, name, bases, namespace, **kwargs):
        cls.__abstractmethods__ = _compute_abstracts(cls, namespace)
        cls._abc_registry = []
        cls._abc_children = []
        cls._abc_names = []
        for base in cls.__mro__[1:]:
            children = _own_namespace(base).get("_abc_children")
            if children is not None:
                children.append(cls)

    def __call__(cls, *args, **kwargs):
        if cls.__abstractmethods__:
            raise _abstract_error(cls)
        new = _class_attr(cls, "__new__")
        if new is None or new is object.__new__:
            obj = object.__new__(cls)
        else:
            obj = new(cls, *args, **kwargs)
        if isinstance(obj, cls):
            init = _class_attr(type(obj), "__init__")
            if init is not None:
                init(obj, *args, **kwargs)
            elif (args or kwargs) and (new is None or new is object.__new__):
                raise TypeError(cls.__name__ + "() takes no arguments")
        return obj

    def register(cls, subclass):
        if not isinstance(subclass, type) and not hasattr(subclass, "__mro__"):
            raise TypeError("Can only register classes")
        if issubclass(subclass, cls):
            return subclass
        if _reaches(cls, subclass):
            raise RuntimeError("Refusing to create an inheritance cycle")
        cls._abc_registry.append(subclass)
        return subclass

    def __instancecheck__(cls, instance):
        kind = type(instance)
        if _subclass_of(kind, cls):
            return True
        if _name_known(__typename__(instance), cls):
            return True
        declared = getattr(instance, "__class__", kind)
        return declared is not kind and _subclass_of(declared, cls)

    def __subclasscheck__(cls, subclass):
        if not isinstance(subclass, type) and not hasattr(subclass, "__mro__"):
            raise TypeError("issubclass() arg 1 must be a class")
        return _subclass_of(subclass, cls)

    def _dump_registry(cls, file=None):
        print("Class: " + cls.__module__ + "." + cls.__qualname__, file=file)

    def _abc_registry_clear(cls):
        cls._abc_registry.clear()

    def _abc_caches_clear(cls):
        pass


def _name_known(name, cls):
    # Values of the kinds without a class (views, iterators, functions) by their type names.
    space = _own_namespace(cls)
    if name in space.get("_abc_names", ()):
        return True
    for registered in space.get("_abc_registry", ()):
        if _own_namespace(registered).get("_abc_names") is not None and _name_known(name, registered):
            return True
    for child in space.get("_abc_children", ()):
        if _name_known(name, child):
            return True
    return False


def _reaches(cls, other):
    # True when other is cls or reaches it through registrations or inheritance.
    return _subclass_of(cls, other)


def _mro(cls):
    try:
        return cls.__mro__
    except AttributeError:
        return (cls,)


def _subclass_of(subclass, cls):
    if subclass is cls or cls in _mro(subclass):
        return True
    if cls is object:
        return True
    hook = getattr(cls, "__subclasshook__", None)
    if hook is not None:
        answer = hook(subclass)
        if answer is not NotImplemented:
            return bool(answer)
    for registered in _own_namespace(cls).get("_abc_registry", ()):
        if _subclass_of(subclass, registered):
            return True
    for child in _own_namespace(cls).get("_abc_children", ()):
        if _subclass_of(subclass, child):
            return True
    return False


class ABC(metaclass=ABCMeta):
    __slots__ = ()

    @classmethod
    def __subclasshook__(cls, subclass):
        return NotImplemented


def get_cache_token():
    return 0


def update_abstractmethods(cls):
    if not hasattr(cls, "__abstractmethods__"):
        return cls
    cls.__abstractmethods__ = _compute_abstracts(cls, _own_namespace(cls))
    return cls
