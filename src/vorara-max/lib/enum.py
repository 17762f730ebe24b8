# Enumerations: Enum, IntEnum, Flag, IntFlag, auto and unique. Members are made when the class
# statement ends, by the metaclass; calling the class looks a member up by value.
from _collections import _attr_hash, _identity_compare


class auto:
    _counter = 0

    def __init__(self):
        auto._counter += 1
        self._order = auto._counter
        self.value = None


def _is_member_name(name, value):
    if name.startswith("_"):
        return False
    if isinstance(value, auto):
        return True
    # Descriptors such as property read back from a class namespace as plain objects.
    if type(value) is object:
        return False
    if type(value).__name__ in ("property", "classmethod", "staticmethod", "cached_property"):
        return False
    return not callable(value) and not hasattr(value, "__get__")


class EnumMeta(type):
    def __init__(cls, name, bases, ns):
        cls._member_map_ = {}
        cls._member_names_ = []
        cls._value2member_map_ = {}
        if ns.get("_vp_enum_base", False):
            return
        flag = False
        for base in cls.__mro__:
            if base.__name__ == "Flag" and getattr(base, "__module__", "enum") == "enum":
                flag = True
        last = None
        for key in list(ns.keys()):
            value = ns[key]
            if not _is_member_name(key, value):
                continue
            if isinstance(value, auto):
                if flag:
                    value = 1 if last is None else _next_bit(last)
                else:
                    value = 1 if last is None else last + 1
            if isinstance(value, int) and not isinstance(value, bool):
                last = value
            if value in cls._value2member_map_:
                member = cls._value2member_map_[value]
            else:
                member = object.__new__(cls)
                member._name_ = key
                member._value_ = value
                cls._member_names_.append(key)
                cls._value2member_map_[value] = member
            setattr(cls, key, member)
            cls._member_map_[key] = member

    def __call__(cls, value, names=None, *, module=None, qualname=None, type=None, start=1,
                 boundary=None):
        if names is not None:
            return _create_enum(cls, value, names, module, qualname, type, start)
        if isinstance(value, cls):
            return value
        if value in cls._value2member_map_:
            return cls._value2member_map_[value]
        missing = cls._missing_(value)
        if missing is not None:
            return missing
        raise ValueError(repr(value) + " is not a valid " + cls.__qualname__)

    def __iter__(cls):
        return iter([cls._member_map_[n] for n in cls._member_names_])

    def __reversed__(cls):
        return iter([cls._member_map_[n] for n in reversed(cls._member_names_)])

    def __len__(cls):
        return len(cls._member_names_)

    def __contains__(cls, member):
        if isinstance(member, cls):
            return True
        return member in cls._value2member_map_

    def __getitem__(cls, name):
        return cls._member_map_[name]

    @property
    def __members__(cls):
        return dict(cls._member_map_)

    def __repr__(cls):
        return "<enum '" + cls.__name__ + "'>"


EnumType = EnumMeta


def _is_flag_class(cls):
    for base in cls.__mro__:
        if base.__name__ == "Flag" and getattr(base, "__module__", "enum") == "enum":
            return True
    return False


# Enum("Name", names): a new enumeration class deriving from `base`. The names are a text of
# names (split at commas and white space) or a sequence of them, valued from `start` on (bits
# for flags), or pairs of name and value, or a mapping.
def _create_enum(base, class_name, names, module, qualname, mixin, start):
    if base._member_names_:
        raise TypeError("<enum '" + class_name + "'> cannot extend " + repr(base))
    if isinstance(names, str):
        names = names.replace(",", " ").split()
    if isinstance(names, dict):
        pairs = list(names.items())
    else:
        pairs = list(names)
        if pairs and isinstance(pairs[0], str):
            flag = _is_flag_class(base)
            valued = []
            last = None
            for name in pairs:
                if last is None:
                    last = start
                elif flag:
                    last = _next_bit(last)
                else:
                    last = last + 1
                valued.append((name, last))
            pairs = valued
    ns = {}
    for name, value in pairs:
        ns[name] = value
    if module is not None:
        ns["__module__"] = module
    if qualname is not None:
        ns["__qualname__"] = qualname
    bases = (base,) if mixin is None else (mixin, base)
    return EnumMeta(class_name, bases, ns)


class _EnumValue:
    def __init__(self, value):
        self.value = value


def _next_bit(last):
    bit = 1
    while bit <= last:
        bit = bit << 1
    return bit


class Enum(metaclass=EnumMeta):
    _vp_enum_base = True

    def __init__(self, *args):
        pass

    @classmethod
    def _missing_(cls, value):
        return None

    @property
    def name(self):
        return self._name_

    @property
    def value(self):
        return self._value_

    def __repr__(self):
        return "<" + type(self).__name__ + "." + self._name_ + ": " + repr(self._value_) + ">"

    def __str__(self):
        return type(self).__name__ + "." + self._name_

    def __format__(self, spec):
        return format(str(self), spec)

    def __hash__(self):
        return hash(self._name_)

    def __eq__(self, other):
        return self is other

    def __ne__(self, other):
        return self is not other

    # A member is one object per value: == and != of members are answered without these frames.
    _identity_compare(__eq__, "==", True)
    _identity_compare(__ne__, "!=", True)

    def __reduce_ex__(self, proto):
        return (type(self), (self._value_,))


class IntEnum(Enum):
    _vp_enum_base = True

    def __str__(self):
        return str(self._value_)

    def __format__(self, spec):
        return format(self._value_, spec)

    def __int__(self):
        return self._value_

    def __index__(self):
        return self._value_

    def __hash__(self):
        return hash(self._value_)

    # A member's hash as a key is its int's, read without this frame.
    _attr_hash(__hash__, "_value_")

    def __eq__(self, other):
        # Members of int enumerations compare as their ints, also across enumerations; members
        # of other enumerations equal none of them.
        if isinstance(other, Enum):
            return isinstance(other, (IntEnum, IntFlag)) and self._value_ == other._value_
        return self._value_ == other

    def __ne__(self, other):
        return not self.__eq__(other)

    # Two members of one class are equal when they are one member.
    _identity_compare(__eq__, "==", False)
    _identity_compare(__ne__, "!=", False)

    def __lt__(self, other):
        return self._value_ < int(other)

    def __le__(self, other):
        return self._value_ <= int(other)

    def __gt__(self, other):
        return self._value_ > int(other)

    def __ge__(self, other):
        return self._value_ >= int(other)

    def __add__(self, other):
        return self._value_ + other

    def __radd__(self, other):
        return other + self._value_

    def __sub__(self, other):
        return self._value_ - other

    def __mul__(self, other):
        return self._value_ * other

    def __rsub__(self, other):
        return other - self._value_

    def __rmul__(self, other):
        return other * self._value_

    def __truediv__(self, other):
        return self._value_ / other

    def __rtruediv__(self, other):
        return other / self._value_

    def __floordiv__(self, other):
        return self._value_ // other

    def __rfloordiv__(self, other):
        return other // self._value_

    def __mod__(self, other):
        return self._value_ % other

    def __rmod__(self, other):
        return other % self._value_

    def __pow__(self, other):
        return self._value_ ** other

    def __rpow__(self, other):
        return other ** self._value_

    def __or__(self, other):
        return self._value_ | other

    def __ror__(self, other):
        return other | self._value_

    def __and__(self, other):
        return self._value_ & other

    def __rand__(self, other):
        return other & self._value_

    def __xor__(self, other):
        return self._value_ ^ other

    def __rxor__(self, other):
        return other ^ self._value_

    def __lshift__(self, other):
        return self._value_ << other

    def __rlshift__(self, other):
        return other << self._value_

    def __rshift__(self, other):
        return self._value_ >> other

    def __rrshift__(self, other):
        return other >> self._value_

    def __neg__(self):
        return -self._value_

    def __invert__(self):
        return ~self._value_

    def __abs__(self):
        return abs(self._value_)

    def __bool__(self):
        return bool(self._value_)


class StrEnum(Enum):
    _vp_enum_base = True

    def __str__(self):
        return self._value_

    def __format__(self, spec):
        return format(self._value_, spec)

    def __hash__(self):
        return hash(self._value_)

    def __eq__(self, other):
        # Members of str enumerations compare as their texts, also across enumerations.
        if isinstance(other, Enum):
            return isinstance(other, StrEnum) and self._value_ == other._value_
        return self._value_ == other

    def __ne__(self, other):
        return not self.__eq__(other)

    _identity_compare(__eq__, "==", False)
    _identity_compare(__ne__, "!=", False)


class Flag(Enum):
    _vp_enum_base = True

    @classmethod
    def _missing_(cls, value):
        if not isinstance(value, int) or value < 0:
            return None
        known = 0
        for m in cls:
            known = known | m._value_
        if value & ~known:
            return None
        member = object.__new__(cls)
        names = [m._name_ for m in cls if m._value_ and (m._value_ & value) == m._value_]
        member._name_ = "|".join(names) if names else None
        member._value_ = value
        cls._value2member_map_[value] = member
        return member

    def __repr__(self):
        return "<" + type(self).__name__ + "." + str(self._name_) + ": " + repr(self._value_) + ">"

    def __str__(self):
        return type(self).__name__ + "." + str(self._name_)

    def __hash__(self):
        return hash(self._value_)

    def __contains__(self, other):
        return (other._value_ & self._value_) == other._value_

    def __iter__(self):
        return iter([m for m in type(self) if m._value_ and (m._value_ & self._value_) == m._value_])

    def __len__(self):
        return len(list(self.__iter__()))

    def __bool__(self):
        return bool(self._value_)

    def __or__(self, other):
        return type(self)(self._value_ | other._value_)

    def __and__(self, other):
        return type(self)(self._value_ & other._value_)

    def __xor__(self, other):
        return type(self)(self._value_ ^ other._value_)

    def __invert__(self):
        known = 0
        for m in type(self):
            known = known | m._value_
        return type(self)(known & ~self._value_)


class IntFlag(Flag):
    _vp_enum_base = True

    def __int__(self):
        return self._value_

    def __index__(self):
        return self._value_

    def __eq__(self, other):
        if isinstance(other, Enum):
            return isinstance(other, (IntEnum, IntFlag)) and self._value_ == other._value_
        return self._value_ == other

    def __ne__(self, other):
        return not self.__eq__(other)

    def __str__(self):
        return str(self._value_)


def unique(enumeration):
    duplicates = []
    for name, member in enumeration.__members__.items():
        if name != member._name_:
            duplicates.append(name + " -> " + member._name_)
    if duplicates:
        raise ValueError("duplicate values found in " + repr(enumeration) + ": " + ", ".join(duplicates))
    return enumeration
