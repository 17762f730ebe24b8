class Device:
    def __init__(self, name):
        self.name = name

    def describe(self):
        return "device " + self.name

    def kind(self):
        return "generic"


class Pump(Device):
    def __init__(self, name, rate):
        super().__init__(name)
        self.rate = rate

    def kind(self):
        return "pump"

    def describe(self):
        return super().describe() + " rate " + str(self.rate)


for d in [Device("D1"), Pump("P1", 12)]:
    print(d.describe(), d.kind(), isinstance(d, Pump), isinstance(d, Device))
print(issubclass(Pump, Device), issubclass(Device, Pump))
