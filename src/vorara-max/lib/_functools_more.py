# The descriptor and dispatch helpers of functools: partialmethod, cached_property,
# singledispatch and singledispatchmethod.

_NAMES = ("__module__", "__name__", "__qualname__", "__doc__")


def _copy_names(wrapper, wrapped):
    for name in _NAMES:
        try:
            setattr(wrapper, name, getattr(wrapped, name))
        except Exception:
            pass
    try:
        wrapper.__wrapped__ = wrapped
    except Exception:
        pass


class partialmethod:
    def __init__(self, func, /, *args, **keywords):
        if not callable(func) and not hasattr(func, "__get__"):
            raise TypeError(repr(func) + " is not callable or a descriptor")
        if isinstance(func, partialmethod):
            self.func = func.func
            self.args = func.args + args
            merged = dict(func.keywords)
            merged.update(keywords)
            self.keywords = merged
        else:
            self.func = func
            self.args = args
            self.keywords = keywords

    def __repr__(self):
        parts = [repr(self.func)]
        for a in self.args:
            parts.append(repr(a))
        for k, v in self.keywords.items():
            parts.append(k + "=" + repr(v))
        return "functools.partialmethod(" + ", ".join(parts) + ")"

    def __get__(self, obj, cls=None):
        func = self.func
        args = self.args
        keywords = self.keywords
        getter = getattr(type(func), "__get__", None)
        if getter is not None and type(func).__name__ in ("classmethod", "staticmethod"):
            bound = func.__get__(obj, cls)

            def call_bound(*more, **kw):
                merged = dict(keywords)
                merged.update(kw)
                return bound(*(args + more), **merged)
            return call_bound
        if obj is None:
            def call_unbound(self_, *more, **kw):
                merged = dict(keywords)
                merged.update(kw)
                return func(self_, *(args + more), **merged)
            return call_unbound

        def call(*more, **kw):
            merged = dict(keywords)
            merged.update(kw)
            return func(obj, *(args + more), **merged)
        return call


class cached_property:
    def __init__(self, func):
        self.func = func
        self.attrname = None
        self.__doc__ = getattr(func, "__doc__", None)

    def __set_name__(self, owner, name):
        self.attrname = name

    def __get__(self, instance, owner=None):
        if instance is None:
            return self
        name = self.attrname
        if name is None:
            name = self.func.__name__
        value = self.func(instance)
        setattr(instance, name, value)
        return value


class _SingleDispatch:
    def __init__(self, func):
        self._default = func
        self.registry = {object: func}
        _copy_names(self, func)

    def dispatch(self, cls):
        if cls in self.registry:
            return self.registry[cls]
        for base in getattr(cls, "__mro__", ()):
            if base in self.registry:
                return self.registry[base]
        # Builtin types carry no MRO here: the registered classes are tried in order.
        for kind in self.registry:
            if kind is not object and issubclass(cls, kind):
                return self.registry[kind]
        return self._default

    def register(self, cls, func=None):
        if func is None:
            if isinstance(cls, type) or hasattr(cls, "__mro__"):
                def decorate(f):
                    self.registry[cls] = f
                    return f
                return decorate
            annotations = getattr(cls, "__annotations__", {})
            for name, kind in annotations.items():
                if name != "return":
                    self.registry[kind] = cls
                    return cls
            raise TypeError("Invalid first argument to `register()`: " + repr(cls))
        self.registry[cls] = func
        return func

    def __call__(self, *args, **kwargs):
        if not args:
            raise TypeError("singledispatch function requires at least 1 positional argument")
        return self.dispatch(type(args[0]))(*args, **kwargs)


def singledispatch(func):
    return _SingleDispatch(func)


class singledispatchmethod:
    def __init__(self, func):
        if not callable(func) and not hasattr(func, "__get__"):
            raise TypeError(repr(func) + " is not callable or a descriptor")
        self.dispatcher = singledispatch(func)
        self.func = func

    def register(self, cls, method=None):
        return self.dispatcher.register(cls, func=method)

    def __get__(self, obj, cls=None):
        dispatcher = self.dispatcher
        func = self.func

        def _method(*args, **kwargs):
            if not args:
                raise TypeError("singledispatchmethod method requires at least 1 positional argument")
            method = dispatcher.dispatch(type(args[0]))
            if hasattr(method, "__get__"):
                return method.__get__(obj, cls)(*args, **kwargs)
            return method(obj, *args, **kwargs)
        _copy_names(_method, func)
        try:
            _method.register = self.register
        except Exception:
            pass
        return _method
