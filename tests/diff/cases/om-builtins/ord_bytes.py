# A one-byte bytes or bytearray is read as its byte; other lengths are refused.
data = b"\x00A\xff"
print([ord(data[i:i + 1]) for i in range(len(data))])
print(ord(bytearray(b"z")))
for bad in (b"", b"ab", bytearray(b"xyz")):
    try:
        ord(bad)
    except TypeError as e:
        print("TypeError:", e)
