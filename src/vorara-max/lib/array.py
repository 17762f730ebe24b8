# Typed arrays of numbers. An array is a list whose items are checked against its type
# code on the way in; tobytes() and frombytes() pack them with struct in machine order.
import struct as _struct
from _collections import _array_item, _array_store

typecodes = "bBuhHiIlLqQfd"

_SIZES = {"b": 1, "B": 1, "u": 4, "h": 2, "H": 2, "i": 4, "I": 4, "l": 8, "L": 8, "q": 8,
          "Q": 8, "f": 4, "d": 8}
_BOUNDS = {"b": (-128, 127), "B": (0, 255), "h": (-32768, 32767), "H": (0, 65535),
           "i": (-2147483648, 2147483647), "I": (0, 4294967295),
           "l": (-9223372036854775808, 9223372036854775807), "L": (0, 18446744073709551615),
           "q": (-9223372036854775808, 9223372036854775807), "Q": (0, 18446744073709551615)}


def _check_item(typecode, value):
    if typecode in "fd":
        if not isinstance(value, (int, float)):
            raise TypeError("must be real number, not " + type(value).__name__)
        return float(value)
    if typecode == "u":
        if not isinstance(value, str) or len(value) != 1:
            raise TypeError("array item must be unicode character")
        return value
    if not isinstance(value, int):
        raise TypeError("'" + type(value).__name__ + "' object cannot be interpreted as an integer")
    lo, hi = _BOUNDS[typecode]
    if value < lo or value > hi:
        if typecode == "b":
            raise OverflowError("signed char is greater than maximum" if value > hi
                                else "signed char is less than minimum")
        if typecode == "B":
            raise OverflowError("unsigned byte integer is greater than maximum" if value > hi
                                else "unsigned byte integer is less than minimum")
        if typecode in "hilq":
            raise OverflowError("signed " + {"h": "short", "i": "integer", "l": "long",
                                             "q": "long long"}[typecode] +
                                " is " + ("greater than maximum" if value > hi
                                          else "less than minimum"))
        raise OverflowError("unsigned " + {"H": "short", "I": "int", "L": "long",
                                           "Q": "long long"}[typecode] +
                            " is " + ("greater than maximum" if value > hi
                                      else "less than minimum"))
    return int(value)


def _of_items(typecode, items):
    # A new array of items already checked for this type code (they come from an array).
    made = array(typecode)
    list.extend(made, items)
    return made


def _check_index(items, index, message):
    if isinstance(index, int) and not -len(items) <= index < len(items):
        raise IndexError(message)


class array(list):
    def __init__(self, typecode, initializer=None):
        if not isinstance(typecode, str) or len(typecode) != 1 or typecode not in typecodes:
            raise ValueError("bad typecode (must be b, B, u, h, H, i, I, l, L, q, Q, f or d)")
        list.__init__(self)
        self.typecode = typecode
        self.itemsize = _SIZES[typecode]
        if initializer is None:
            return
        if isinstance(initializer, (bytes, bytearray)):
            self.frombytes(initializer)
        elif isinstance(initializer, str):
            if typecode != "u":
                raise TypeError("cannot use a str to initialize an array with typecode '" +
                                typecode + "'")
            self.fromunicode(initializer)
        elif isinstance(initializer, array) and initializer.typecode != typecode:
            if initializer.typecode == "u":
                raise TypeError("cannot use a unicode array to initialize an array with typecode '" +
                                typecode + "'")
            list.extend(self, [_check_item(typecode, x) for x in initializer])
        else:
            self.extend(initializer)

    def _fmt(self, n):
        code = {"u": "I", "l": "q", "L": "Q"}.get(self.typecode, self.typecode)
        return "=" + str(n) + code

    def __repr__(self):
        if not len(self):
            return "array('" + self.typecode + "')"
        if self.typecode == "u":
            return "array('u', " + repr(self.tounicode()) + ")"
        return "array('" + self.typecode + "', " + repr(list(self)) + ")"

    def append(self, x):
        list.append(self, _check_item(self.typecode, x))

    def extend(self, iterable):
        if isinstance(iterable, array):
            if iterable.typecode != self.typecode:
                raise TypeError("can only extend with array of same kind")
            list.extend(self, list(iterable))
            return
        items = [_check_item(self.typecode, x) for x in iterable]
        list.extend(self, items)

    def insert(self, i, x):
        list.insert(self, i, _check_item(self.typecode, x))

    # Item access: an integer index with a plain value is served natively; the rest comes
    # back to the two methods below.
    __getitem__ = _array_item
    __setitem__ = _array_store

    def _setitem_slow(self, index, value):
        if isinstance(index, slice):
            if not isinstance(value, array):
                raise TypeError("can only assign array (not \"" + type(value).__name__ +
                                "\") to array slice")
            list.__setitem__(self, index, list(value))
        else:
            _check_index(self, index, "array assignment index out of range")
            list.__setitem__(self, index, _check_item(self.typecode, value))

    def _getitem_slow(self, index):
        if isinstance(index, slice):
            return _of_items(self.typecode, list.__getitem__(self, index))
        _check_index(self, index, "array index out of range")
        return list.__getitem__(self, index)

    def __add__(self, other):
        if not isinstance(other, array):
            raise TypeError("can only append array (not \"" + type(other).__name__ +
                            "\") to array")
        if other.typecode != self.typecode:
            raise TypeError("bad argument type for built-in operation")
        return _of_items(self.typecode, list(self) + list(other))

    def __mul__(self, n):
        return _of_items(self.typecode, list(self) * n)

    __rmul__ = __mul__

    def __eq__(self, other):
        if isinstance(other, array):
            return list(self) == list(other)
        return NotImplemented

    def __ne__(self, other):
        if isinstance(other, array):
            return list(self) != list(other)
        return NotImplemented

    def __copy__(self):
        return _of_items(self.typecode, list(self))

    def __deepcopy__(self, memo):
        return _of_items(self.typecode, list(self))

    def tolist(self):
        return list(self)

    def fromlist(self, items):
        if not isinstance(items, list):
            raise TypeError("arg must be list")
        self.extend(items)

    def tobytes(self):
        if self.typecode == "u":
            return _struct.pack(self._fmt(len(self)), *[ord(c) for c in self])
        return _struct.pack(self._fmt(len(self)), *self)

    def frombytes(self, data):
        data = bytes(data)
        if len(data) % self.itemsize:
            raise ValueError("bytes length not a multiple of item size")
        n = len(data) // self.itemsize
        values = _struct.unpack(self._fmt(n), data)
        if self.typecode == "u":
            values = [chr(v) for v in values]
        list.extend(self, values)

    def tounicode(self):
        if self.typecode != "u":
            raise ValueError("tounicode() may only be called on unicode type arrays")
        return "".join(self)

    def fromunicode(self, s):
        if self.typecode != "u":
            raise ValueError("fromunicode() may only be called on unicode type arrays")
        list.extend(self, list(s))

    def byteswap(self):
        if self.itemsize == 1:
            return
        data = self.tobytes()
        size = self.itemsize
        swapped = bytearray()
        for i in range(0, len(data), size):
            swapped += data[i:i + size][::-1]
        values = _struct.unpack(self._fmt(len(self)), bytes(swapped))
        if self.typecode == "u":
            values = [chr(v) for v in values]
        list.__setitem__(self, slice(None), list(values))

    def buffer_info(self):
        return (id(self), len(self))

    def tofile(self, f):
        f.write(self.tobytes())

    def fromfile(self, f, n):
        data = f.read(n * self.itemsize)
        if len(data) < n * self.itemsize:
            self.frombytes(data[:len(data) - len(data) % self.itemsize])
            raise EOFError("read() didn't return enough bytes")
        self.frombytes(data)


ArrayType = array
