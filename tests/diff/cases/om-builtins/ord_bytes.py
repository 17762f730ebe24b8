# ord() reads a character of a text: a bytes or bytearray, of one byte or more, is refused.
data = b"\x00A\xff"
print([data[i] for i in range(len(data))])
for bad in (data[1:2], bytearray(b"z"), b"", b"ab", bytearray(b"xyz")):
    try:
        print(ord(bad))
    except TypeError as e:
        print("TypeError:", e)
print(ord("A"), ord("é"))
