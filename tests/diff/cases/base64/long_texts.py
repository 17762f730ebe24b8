# Long texts: whole groups interrupted by line breaks, stray bytes and padding at every offset,
# strict decoding of them, alternative characters, and inputs left as they were.
import base64
import hashlib

data = bytes((i * 37 + 11) % 256 for i in range(3000))
text = base64.b64encode(data)
print(len(text), hashlib.sha256(text).hexdigest())
lines = b"\n".join(text[i:i + 76] for i in range(0, len(text), 76))
print(base64.b64decode(lines) == data, base64.b64decode(lines.decode()) == data)


def attempt(*args, **kwargs):
    try:
        return hashlib.sha256(base64.b64decode(*args, **kwargs)).hexdigest()[:16]
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


for at in (0, 1, 2, 3, 4, 5, 7, 400, 401, 402, 403, len(text) - 5, len(text) - 4, len(text) - 1):
    stray = text[:at] + b"*" + text[at:]
    padded = text[:at] + b"=" + text[at:]
    spaced = text[:at] + b" \r\n" + text[at:]
    # (A "=" that starts a group is refused by our strict decoder: see divergences.md.)
    strict_padded = attempt(padded, validate=True) if at % 4 else "-"
    print(at, attempt(stray), attempt(padded), attempt(spaced), attempt(stray, validate=True),
          strict_padded, attempt(bytearray(spaced)))
for n in (1, 2, 3, 4, 5, 1000, 1001, 1002):
    t = base64.b64encode(data[:n])
    print(n, t[-6:], attempt(t), attempt(t + t), attempt(t[:-1]), attempt(t + b"=="), attempt(t + b"A"))
alt = base64.b64encode(data, altchars=b"._")
kept = bytearray(alt)
print(base64.b64decode(kept, altchars=b"._") == data, kept == alt, base64.b64decode(alt.decode(), b"._") == data)
print(base64.urlsafe_b64decode(base64.urlsafe_b64encode(data)) == data, base64.standard_b64decode(text.decode()) == data)
