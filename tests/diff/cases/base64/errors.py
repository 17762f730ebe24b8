# Every decoding failure, and the argument kinds the functions refuse.
import base64


def attempt(f, *args, **kwargs):
    try:
        print(f(*args, **kwargs))
    except Exception as e:
        print(type(e).__name__, isinstance(e, ValueError), e)


for data in (b"YQ", b"YQ=", b"Y", b"Y W J j Z", b"YWJjZ", b"YWJjZA", b"abc=d"):
    attempt(base64.b64decode, data)
for data in (b"YW Jj\n", b"YQ==YWJj", b"=YWJj", b"YQ=a=", b"YQ===", b"YW*j", b"YQ==\n", b"YQ", b"Y"):
    attempt(base64.b64decode, data, validate=True)
for data in (b"01ab", b"ABC", b"ABG", b"0", b"zz"):
    attempt(base64.b16decode, data)
attempt(base64.b16decode, b"abc", casefold=True)
attempt(base64.b64encode, "abc")
attempt(base64.b64encode, b"a", altchars=b"abc")
attempt(base64.b64decode, b"YQ==", altchars=b"-")
attempt(base64.b64decode, "\u00e9")
attempt(base64.b64decode, 5)
attempt(base64.b64decode, None)
attempt(base64.b16encode, "01")
attempt(base64.urlsafe_b64encode, 3)
try:
    base64.b64decode(b"YQ")
except ValueError:
    print("caught as ValueError")
