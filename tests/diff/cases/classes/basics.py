class Valve:
    count = 0

    def __init__(self, name, open_percent=0):
        self.name = name
        self.open_percent = open_percent
        Valve.count += 1

    def open_to(self, percent):
        self.open_percent = max(0, min(100, percent))
        return self.open_percent

    def __str__(self):
        return self.name + "@" + str(self.open_percent)


a = Valve("V1")
b = Valve("V2", 40)
print(a.open_to(120), b.open_to(-5), Valve.count)
print(str(a), str(b))
print(isinstance(a, Valve), hasattr(a, "name"), getattr(b, "missing", "none"))
