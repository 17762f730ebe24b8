# Latin-1 and ASCII decoding over all byte values, long ASCII runs, high bytes at the edges,
# and ASCII's error handlers at every kind of position.
every = bytes(range(256))
for data in [b"", b"a", b"\xff", b"\x7f\x80", every, every * 300, b"plain text " * 5000,
             b"\xe9" + b"x" * 1000 + b"\xe9", "温度 71 ℃".encode() * 50]:
    s = data.decode("latin-1")
    print(len(data), len(s), [ord(c) for c in s[:6]], [ord(c) for c in s[-3:]],
          s.encode("latin-1") == data, data.decode("iso-8859-1") == s, data.decode("l1") == s)
for data in [b"", b"ok", b"ab\x80cd", b"\xff", b"\xff\xfe", b"x" * 999 + b"\x80", b"\x80" + b"y" * 999,
             b"a\xc3\xa9b\xe4\xb8\xad"]:
    for errors in ["ignore", "replace", "backslashreplace"]:
        try:
            out = data.decode("ascii", errors)
            print(errors, len(out), [ord(c) for c in out[:12]], [ord(c) for c in out[-6:]])
        except UnicodeDecodeError as e:
            print(errors, "UnicodeDecodeError", e)
    try:
        print(len(data.decode("ascii")))
    except UnicodeDecodeError as e:
        print("strict", e)
print(len((b"x" * 100000).decode("ascii")), len(bytearray(every).decode("latin-1")))
