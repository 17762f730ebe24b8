# b64encode and b64decode of 1 MB, fifty times.
import base64

data = bytes(range(256)) * 4096
n = 0
for i in range(50):
    text = base64.b64encode(data)
    back = base64.b64decode(text)
    n += len(text) + len(back)
print(n, back == data)
