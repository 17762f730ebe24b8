# An exception a method raises and nothing catches: finally blocks on the way out run, and
# the report's last line is the type and what the class's own __str__ gives.
class Fault(Exception):
    def __init__(self, where):
        super().__init__(where)
        self.where = where

    def __str__(self):
        return "fault at " + self.where


class Pump:
    def __init__(self, name):
        self.name = name

    def start(self, depth):
        try:
            if depth == 0:
                raise Fault(self.name)
            return self.start(depth - 1)
        finally:
            print("unwind", depth)


try:
    Pump("P1").start(1)
except Fault as e:
    print("caught", e, e.where)
Pump("泵2").start(2)
