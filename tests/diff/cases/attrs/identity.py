# A value read twice through a module, a class or an instance is one object.
import math
import os
import sys
import ident47.mod as m


def f():
    pass


g = f
print(f is g, m.a is m.b, m.a == m.b, m.a is m.a)
print(m.K is m.K, m.K.meth is m.K.meth, m.K.x is m.K.x, m.items is m.items)
k = m.K()
print(k.meth == k.meth, k.meth is not k.meth, k.x is k.x, k.meth != m.K().meth)
print(k.meth in {k.meth}, {k.meth: 1}[k.meth], hash(k.meth) == hash(k.meth), k.meth in [k.meth])
m.a.note = "kept"
print(m.b.note, m.call_through())
print(math.sqrt is math.sqrt, os.path is os.path, os.environ is os.environ, sys.argv is sys.argv)
import os.path as p2
print(p2 is os.path)
