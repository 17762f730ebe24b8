# bytes and bytearray: construction and methods.
print(bytes(), bytearray(), bytes(3), bytes(True), bytes([1, 2]), bytes(range(3)), bytearray(b"ab"))
print(bytes("é", "utf-8"), bytes("中", "gbk"), bytearray("中文", encoding="gb2312"))
for args in [(-1,), ("abc",), (b"ab", "utf-8"), ("a", 5), (1, 2, 3, 4), (1.5,), ([300],), (2 ** 64,)]:
    try:
        print(bytes(*args))
    except (TypeError, ValueError, OverflowError) as e:
        print(type(e).__name__, e)
b = b"\x01\x02\x03\x04\x05"
print(b.hex(), b.hex(":"), b.hex(":", 2), b.hex(":", -2), b.hex(b"-", 3), b"".hex())
s = b"abc"
print(s.find(98), s.find(b"c"), s.find(b"", 5), s.count(b"", 5), s.count(b""), s.rfind(b""), b"aaaa".count(b"aa"))
print(b"  x  ".strip(), b"xxaxx".strip(b"x"), b"xxaxx".lstrip(b"x"), b"xxaxx".rstrip(b"x"))
print(b"a,,b".split(b","), b" a b  c ".split(None, 1), b" a b c".rsplit(None, 1), b"a,b,c".rsplit(b",", 1))
print(b"x".join([b"a", bytearray(b"b")]), b"aaa".replace(b"a", b"b", 2), b"ab".replace(b"", b"-"))
print(b"aB1".upper(), b"aB1".lower(), b"12".isdigit(), b"".isalpha(), b"a1".isalnum(), b" \t".isspace())
print(s.startswith((b"x", b"a")), s.endswith(b"", 5), s.endswith(b"b", 0, 2), bytearray(b"a,b").split(b","))
a = bytearray(b"ab")
print(a.pop(), a)
a.insert(-10, 98)
a.insert(10, 99)
a.extend(range(100, 102))
a.append(65)
a.remove(98)
a.reverse()
c = a.copy()
a.clear()
print(a, c)
try:
    print(s.index(b'z'))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(s.find(300))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(s.find('b'))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(s.strip('a'))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(s.split(b''))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(b'\x01'.hex('--'))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(bytearray().pop())
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(bytearray(b'a').pop(5))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(bytearray(b'a').extend('x'))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(bytearray(b'a').extend(5))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(bytearray(b'a').remove(99))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(b'x'.join([b'a', 1]))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
try:
    print(s.startswith('a'))
except (TypeError, ValueError, IndexError) as e:
    print(type(e).__name__, e)
