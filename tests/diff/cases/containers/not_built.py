# Names CPython has and VoraRa leaves out (tests/diff/divergences.md says why).
import base64
import random
import struct
import sys

print(hasattr(dict, "fromkeys"), hasattr(struct, "Struct"), hasattr(base64, "b32encode"),
      hasattr(base64, "b32decode"), hasattr(random.Random(1), "randbytes"), hasattr(sys, "modules"))
print(hasattr(random, "randbytes"), {1: 2}.popitem(), {1}.issubset({1, 2}))
try:
    print({1} <= {1, 2}, {1} < {1}, {1, 2} >= {2}, {1, 2} > {1, 2})
except TypeError as e:
    print("TypeError", e)
