# Names a library module lacks are missing, however often asked, while its submodules are
# found once imported.
import collections
import collections.abc
import json
import sys

misses = 0
for i in range(200):
    if getattr(json, "no_such_name_%d" % (i % 3), None) is None:
        misses += 1
    if not hasattr(collections, "nothing_here"):
        misses += 1
print(misses)
print(collections.abc.Mapping.__name__, hasattr(collections, "abc"))
try:
    json.not_a_submodule
except AttributeError as e:
    print("AttributeError", e)
import os.path
print(getattr(os, "path") is os.path, callable(os.path.join))
