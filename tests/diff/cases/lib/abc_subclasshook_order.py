# ABCMeta asks __subclasshook__ before the class order and the registry: its answer holds for
# real subclasses; isinstance of their instances follows the class order.
import abc


class Base(abc.ABC):
    @classmethod
    def __subclasshook__(cls, C):
        if cls is Base:
            if getattr(C, "refuse", False):
                return False
            if hasattr(C, "quack"):
                return True
        return NotImplemented


class Duck:
    def quack(self):
        pass


class Sub(Base):
    pass


class Odd(Base):
    refuse = True


class Other:
    pass


for klass in [Duck, Sub, Odd, Other]:
    print(klass.__name__, issubclass(klass, Base), isinstance(klass(), Base))


class Reg(abc.ABC):
    pass


Reg.register(int)


class SubReg(Reg):
    pass


print(isinstance(3, Reg), isinstance(3, SubReg), isinstance(SubReg(), Reg), issubclass(SubReg, Reg))
print(isinstance(Sub(), Sub), issubclass(Base, Base))
