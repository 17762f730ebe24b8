# Weak references as the runtime can offer them: the heap has no weak links, so a reference
# keeps its object alive and stays live until it is cleared by hand. The containers behave
# as their ordinary counterparts.

__all__ = ["ref", "proxy", "getweakrefcount", "getweakrefs", "WeakKeyDictionary",
           "WeakValueDictionary", "WeakSet", "WeakMethod", "finalize", "ReferenceType",
           "ProxyType", "CallableProxyType", "ProxyTypes"]


class ReferenceType:
    def __init__(self, ob, callback=None):
        self._ob = ob
        self.__callback__ = callback

    def __call__(self):
        return self._ob

    def __eq__(self, other):
        if not isinstance(other, ReferenceType):
            return NotImplemented
        if self._ob is None or other._ob is None:
            return self is other
        return self._ob == other._ob

    def __ne__(self, other):
        result = self.__eq__(other)
        if result is NotImplemented:
            return result
        return not result

    def __hash__(self):
        return hash(self._ob)

    def __repr__(self):
        if self._ob is None:
            return "<weakref; dead>"
        return "<weakref; to '" + type(self._ob).__name__ + "'>"

    def _clear(self):
        ob = self._ob
        self._ob = None
        if ob is not None and self.__callback__ is not None:
            self.__callback__(self)


ref = ReferenceType


class WeakMethod(ReferenceType):
    def __init__(self, meth, callback=None):
        try:
            obj = meth.__self__
            func = meth.__func__
        except AttributeError:
            raise TypeError("argument should be a bound method, not " + type(meth).__name__)
        ReferenceType.__init__(self, obj, callback)
        self._meth = meth

    def __call__(self):
        if self._ob is None:
            return None
        return self._meth


class ProxyType:
    def __init__(self, ob, callback=None):
        self._proxied = ob

    def __getattr__(self, name):
        return getattr(self._proxied, name)

    def __repr__(self):
        return "<weakproxy to " + type(self._proxied).__name__ + ">"

    def __str__(self):
        return str(self._proxied)

    def __len__(self):
        return len(self._proxied)

    def __iter__(self):
        return iter(self._proxied)

    def __getitem__(self, key):
        return self._proxied[key]

    def __eq__(self, other):
        return self._proxied == other

    def __bool__(self):
        return bool(self._proxied)


class CallableProxyType(ProxyType):
    def __call__(self, *args, **kwargs):
        return self._proxied(*args, **kwargs)


ProxyTypes = (ProxyType, CallableProxyType)


def proxy(ob, callback=None):
    if callable(ob):
        return CallableProxyType(ob, callback)
    return ProxyType(ob, callback)


def getweakrefcount(ob):
    return 0


def getweakrefs(ob):
    return []


class WeakValueDictionary(dict):
    def valuerefs(self):
        return [ref(v) for v in self.values()]

    def itervaluerefs(self):
        return iter(self.valuerefs())

    def copy(self):
        return WeakValueDictionary(self)


class WeakKeyDictionary(dict):
    def keyrefs(self):
        return [ref(k) for k in self.keys()]

    def copy(self):
        return WeakKeyDictionary(self)


class WeakSet(set):
    def copy(self):
        return WeakSet(self)


class finalize:
    _registry = []
    _exit_registered = False

    def __init__(self, obj, func, *args, **kwargs):
        self._obj = obj
        self._func = func
        self._args = args
        self._kwargs = kwargs
        self._alive = True
        self.atexit = True
        finalize._registry.append(self)

    def __call__(self, _=None):
        if not self._alive:
            return None
        self._alive = False
        if self in finalize._registry:
            finalize._registry.remove(self)
        return self._func(*self._args, **(self._kwargs or {}))

    def detach(self):
        if not self._alive:
            return None
        self._alive = False
        if self in finalize._registry:
            finalize._registry.remove(self)
        return (self._obj, self._func, self._args, self._kwargs)

    def peek(self):
        if not self._alive:
            return None
        return (self._obj, self._func, self._args, self._kwargs)

    @property
    def alive(self):
        return self._alive

    def __repr__(self):
        return "<finalize object; for '" + type(self._obj).__name__ + "'>"
