# json: dump and load through file-like objects, and JSONDecodeError caught as ValueError.
import json


class Buffer:
    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)

    def read(self):
        return "".join(self.parts)


buf = Buffer()
json.dump({"a": [1, 2.5, None, True], "名": "泵"}, buf)
print(buf.read())
print(json.load(buf))
json.dump([1, 2], buf, indent=2)
try:
    json.loads("{bad")
except json.JSONDecodeError:
    print("decode error")
print(issubclass(json.JSONDecodeError, ValueError))
