class T:
    def __init__(self):
        self._v = 1

    @property
    def v(self):
        return self._v

    @v.setter
    def v(self, value):
        self._v = value * 10

    @property
    def ro(self):
        return "ro"


t = T()
t.v = 2
print(t.v, t.ro)
try:
    t.ro = 1
except AttributeError:
    print("AttributeError")
