# Base64 in both alphabets over random bytes, alternative characters, and Base16.
import base64
import random

random.seed(2024)
for n in list(range(0, 12)) + [57, 100, 255]:
    data = bytes([random.getrandbits(8) for i in range(n)])
    std = base64.b64encode(data)
    url = base64.urlsafe_b64encode(data)
    assert base64.b64decode(std) == data and base64.urlsafe_b64decode(url) == data
    assert base64.b64decode(std, validate=True) == data and base64.standard_b64decode(std) == data
    assert base64.b64decode(base64.b64encode(data, altchars=b"*!"), altchars=b"*!") == data
    assert base64.b16decode(base64.b16encode(data)) == data
    print(n, std, url, base64.standard_b64encode(bytearray(data)) == std, base64.b16encode(data))
print(base64.b64encode(b"abc"), base64.b64encode(b"ab"), base64.b64encode(b"a"), base64.b64encode(b""))
print(base64.b64encode(b"\xfb\xff"), base64.b64encode(b"\xfb\xff", altchars=b"-_"), base64.urlsafe_b64encode(b"\xfb\xff"))
print(base64.b64decode(b"YWJj"), base64.b64decode("YWJj"), base64.b64decode(bytearray(b"YW Jj\n")), base64.b64decode(b"YQ=="))
print(base64.b64decode(b"YQ==YWJj"), base64.b64decode(b"=YWJj"), base64.b64decode(b"YQ=a="), base64.b64decode(b"Y W J j"))
print(base64.b64decode(b"-_8=", altchars=b"-_"), base64.urlsafe_b64decode(b"-_8="), base64.urlsafe_b64decode(b"+/8="))
print(base64.urlsafe_b64decode(b""), base64.standard_b64decode(b"YW Jj"), base64.b64decode(b"Y@W#J$j"))
print(base64.b16encode(b"\x01\xab"), base64.b16decode(b"01AB"), base64.b16decode(b"01ab", casefold=True), base64.b16decode(""))
print(type(base64.b64encode(bytearray(b"x"))).__name__, type(base64.b64decode(bytearray(b"eA=="))).__name__)
