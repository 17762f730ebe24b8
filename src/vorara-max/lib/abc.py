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
    # type() of a builtin descriptor is object here: its type name tells them apart.
    kind = __typename__(value)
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


_NO_LISTS = ((), (), None)
# Bumped by every registration: the answers kept for a class (which classes count as its
# subclasses) hold until then, as the hooks' answers are kept too.
_registrations = [0]


def _abc_lists(cls):
    # The registry, children and type names ABCMeta gave this very class, read without
    # building its namespace: an inherited record belongs to a base and does not count.
    own = getattr(cls, "_abc_own", None)
    if own is not None and own[0] is cls:
        return own[1], own[2], own[3]
    return _NO_LISTS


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
        cls._abc_own = (cls, cls._abc_registry, cls._abc_children, cls._abc_names, {}, [0])
        for base in cls.__mro__[1:]:
            registry, children, names = _abc_lists(base)
            if names is not None:
                children.append(cls)

    def __call__(cls, *args, **kwargs):
        if cls.__abstractmethods__:
            raise _abstract_error(cls)
        # The class's own __new__ and __init__ run as for any class.
        return super().__call__(*args, **kwargs)

    def register(cls, subclass):
        if not isinstance(subclass, type) and not hasattr(subclass, "__mro__"):
            raise TypeError("Can only register classes")
        if issubclass(subclass, cls):
            return subclass
        if _reaches(cls, subclass):
            raise RuntimeError("Refusing to create an inheritance cycle")
        cls._abc_registry.append(subclass)
        _registrations[0] += 1
        return subclass

    def __instancecheck__(cls, instance):
        kind = type(instance)
        if _known_subclass(kind, cls):
            return True
        if _name_known(__typename__(instance), cls):
            return True
        declared = getattr(instance, "__class__", kind)
        return declared is not kind and _subclass_of(declared, cls)

    def __subclasscheck__(cls, subclass):
        if not isinstance(subclass, type) and not hasattr(subclass, "__mro__"):
            raise TypeError("issubclass() arg 1 must be a class")
        return _known_subclass(subclass, cls)

    def _dump_registry(cls, file=None):
        print("Class: " + cls.__module__ + "." + cls.__qualname__, file=file)

    def _abc_registry_clear(cls):
        cls._abc_registry.clear()

    def _abc_caches_clear(cls):
        own = getattr(cls, "_abc_own", None)
        if own is not None and own[0] is cls:
            own[4].clear()


def _name_known(name, cls):
    # Values of the kinds without a class (views, iterators, functions) by their type names.
    registry, children, names = _abc_lists(cls)
    if names is not None and name in names:
        return True
    for registered in registry:
        if _abc_lists(registered)[2] is not None and _name_known(name, registered):
            return True
    for child in children:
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


def _kept_answers(cls):
    # The answers the class keeps, emptied first when a registration came since they were
    # worked out; None for a class that keeps none.
    own = getattr(cls, "_abc_own", None)
    if own is None or own[0] is not cls:
        return None
    if own[5][0] != _registrations[0]:
        own[4].clear()
        own[5][0] = _registrations[0]
    return own[4]


def _known_subclass(subclass, cls):
    # _subclass_of, answered from the class's kept answers while no registration came since.
    answers = _kept_answers(cls)
    if answers is None:
        return _subclass_of(subclass, cls)
    try:
        known = answers.get(subclass)
    except TypeError:
        return _subclass_of(subclass, cls)
    if known is None:
        known = _subclass_of(subclass, cls)
        answers[subclass] = known
    return known


def _subclass_of(subclass, cls):
    if cls is object:
        return True
    # The hook speaks first, also for the class itself and its real subclasses.
    hook = getattr(cls, "__subclasshook__", None)
    if hook is not None:
        answer = hook(subclass)
        if answer is not NotImplemented:
            return bool(answer)
    if subclass is cls or cls in _mro(subclass):
        return True
    registry, children, names = _abc_lists(cls)
    for registered in registry:
        if _subclass_of(subclass, registered):
            return True
    for child in children:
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
