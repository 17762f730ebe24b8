# __init_subclass__ hooks that pass the call on with super(), as registries and plugin bases
# do: the chain ends in object's own hook, which does nothing; class keywords reach the hook
# that takes them, and a hook further down sees the classes in definition order.


class Registry:
    seen = []

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        Registry.seen.append(cls.__name__)


class Tagged(Registry):
    def __init_subclass__(cls, tag="none", **kwargs):
        super().__init_subclass__(**kwargs)
        cls.tag = tag


class Plain(Registry):
    pass


class Red(Tagged, tag="red"):
    pass


class Default(Tagged):
    pass


class Mixin:
    def __init_subclass__(cls):
        super().__init_subclass__()
        cls.mixed = True


class Both(Mixin, Plain):
    pass


print(Registry.seen)
print(Red.tag, Default.tag, Both.mixed, hasattr(Plain, "tag"))


# Class methods that pass a call on with super() walk the receiving class's order.
class Root:
    @classmethod
    def parts(cls):
        return ["Root"]


class Left(Root):
    @classmethod
    def parts(cls):
        return ["Left"] + super().parts()


class Right(Root):
    @classmethod
    def parts(cls):
        return ["Right"] + super().parts()


class Diamond(Left, Right):
    @classmethod
    def parts(cls):
        return ["Diamond"] + super().parts()


print(Diamond.parts(), Left.parts(), Diamond().parts())
