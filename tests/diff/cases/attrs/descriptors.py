class Data:
    def __get__(self, inst, owner):
        return "data-get"

    def __set__(self, inst, value):
        print("set", value)


class NonData:
    def __get__(self, inst, owner):
        return "nondata-get"


class C:
    d = Data()
    n = NonData()


c = C()
c.d = 5
print(c.d, c.n, C.d)
c.n = "own"
print(c.n)
