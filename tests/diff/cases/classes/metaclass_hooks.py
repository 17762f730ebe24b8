# Reads of class attributes go through the metaclass as type's own lookup does: a property or
# other data descriptor of the metaclass answers before the class's entry of the same name, the
# class's entries before the metaclass's methods and plain values, the metaclass's __getattr__
# answers what nothing holds, and its __getattribute__ sees every read. Reads repeat at one site
# and go through subclasses, getattr and hasattr, and calls of what the hooks give.
class Ro:
    def __get__(self, obj, owner):
        return "ro of " + obj.__name__

    def __set__(self, obj, value):
        raise AttributeError("read-only")


class Soft:
    def __get__(self, obj, owner):
        return "soft of " + obj.__name__ + " via " + owner.__name__


class Meta(type):
    @property
    def label(cls):
        return "meta label of " + cls.__name__

    ro = Ro()
    soft = Soft()
    tag = "meta tag"

    def __getattr__(cls, name):
        if name.startswith("dyn_"):
            return lambda *args: (name, cls.__name__) + args
        raise AttributeError(f"{cls.__name__} has no {name}")


class C(metaclass=Meta):
    label = "class label"
    ro = "class ro"
    soft = "class soft"
    tag = "class tag"


class D(C):
    pass


class E(metaclass=Meta):
    pass


print(C.label, "|", D.label, "|", C.ro, "|", C.soft, "|", C.tag)
print(E.soft, "|", E.tag, "|", E.ro)
print(C.dyn_x(), D.dyn_y(1, 2), getattr(E, "dyn_z")())
print(hasattr(C, "missing"), getattr(D, "missing", "default"), hasattr(C, "dyn_q"))
try:
    C.missing
except AttributeError as e:
    print("AttributeError:", e)
print([C.label for _ in range(40)][-1], [D.dyn_loop()[0] for _ in range(40)][-1])


class Watch(type):
    def __getattribute__(cls, name):
        if name == "secret":
            return "seen by __getattribute__"
        if name == "secret_call":
            return lambda: "call seen by __getattribute__"
        if name == "gone":
            raise AttributeError(name)
        return super().__getattribute__(name)

    def __getattr__(cls, name):
        return "fallback for " + name

    def hello(cls):
        return "hello " + cls.__name__

    @property
    def run(cls):
        return lambda: "run of the metaclass for " + cls.__name__


class W(metaclass=Watch):
    secret = "stored"
    x = 3

    def method(self):
        return "method"

    def secret_call():
        return "class's own"

    def run():
        return "class's own run"


print(W.secret, W.x, W.gone, W.other, W.hello(), W.__name__)
print(W().method(), W.method(W()), [W.secret for _ in range(40)][-1])
print([W.run() for _ in range(3)], [W.secret_call() for _ in range(3)][-1])


class Strict(type):
    def __getattribute__(cls, name):
        if name.startswith("hidden"):
            raise AttributeError("no " + name)
        return type.__getattribute__(cls, name)


class S(metaclass=Strict):
    hidden_value = 1
    shown = 2


print(S.shown, hasattr(S, "hidden_value"), getattr(S, "hidden_value", "refused"))
try:
    S.hidden_value
except AttributeError as e:
    print("AttributeError:", e)
