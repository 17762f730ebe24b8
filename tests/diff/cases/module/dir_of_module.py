# dir() of a module lists every global that holds a value: variables, imported modules,
# classes, and top-level functions with and without defaults.
import pkg47.kinds as kinds
from pkg47 import kinds as same

print([n for n in dir(kinds) if not n.startswith("__")])
print(kinds.f(), kinds._hidden(), kinds.C().m(), kinds.g(), same is kinds)
print(all(hasattr(kinds, n) for n in dir(kinds)))
