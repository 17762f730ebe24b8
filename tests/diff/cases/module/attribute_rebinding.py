# One attribute read of a module, repeated at the same place, sees each rebinding at once: a
# global the module changes, one stored from outside, a function defined again, a library
# module's constant and function, two modules read in turn, and a deleted global.
import logging
import pkg_rebind
import pkg_attrs


def read_level():
    return pkg_rebind.LEVEL


seen = []
for i in range(6):
    seen.append(read_level())
    if i % 2 == 1:
        pkg_rebind.bump()
pkg_rebind.LEVEL = 40
seen.append(read_level())
print(seen)

shapes = []
for i in range(4):
    f = pkg_rebind.shape
    shapes.append(f())
    if i == 1:
        pkg_rebind.redefine()
print(shapes)

levels = []
for i in range(3):
    levels.append((logging.INFO, logging.getLevelName(logging.WARNING), logging.getLevelName is logging.getLevelName))
print(levels)

mixed = []
for mod in [pkg_rebind, pkg_attrs, pkg_rebind, pkg_attrs]:
    mixed.append(type(mod.__name__).__name__)
    try:
        mixed.append(mod.LIMIT)
    except AttributeError:
        mixed.append("no LIMIT")
print(mixed)

pkg_rebind.drop()
for i in range(2):
    try:
        print(read_level())
    except AttributeError as e:
        print("AttributeError", "LEVEL" in str(e))
