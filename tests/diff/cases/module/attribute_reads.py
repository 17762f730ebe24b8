# Reading a script module's attributes from another module, again and again: functions with
# and without defaults, classes, constants and names stored from outside; a missing one
# raises AttributeError.
import pkg_attrs

total = 0
for i in range(200):
    total += pkg_attrs.plain(i) + pkg_attrs.with_default(i) + pkg_attrs.LIMIT
print(total, pkg_attrs.Box.size, pkg_attrs.names)
print(pkg_attrs.plain is pkg_attrs.plain, pkg_attrs.with_default(1, step=5))

pkg_attrs.LIMIT = 99
print(pkg_attrs.LIMIT, pkg_attrs.reader())
pkg_attrs.names = ("c",)
print(pkg_attrs.names)

for name in ["plain", "LIMIT", "nope", "Box", "missing_too"]:
    print(name, hasattr(pkg_attrs, name), getattr(pkg_attrs, name, "default") == "default")
try:
    pkg_attrs.nope
except AttributeError:
    print("nope: AttributeError")
