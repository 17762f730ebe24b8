# An error inside an imported module reaches the importer as that very error.
try:
    from pkg47 import broken
except ImportError as e:
    print(type(e).__name__, e)
try:
    import pkg47.failing
except Exception as e:
    print(type(e).__name__, e)
try:
    import pkg47.nothing_here
except ImportError as e:
    print(type(e).__name__, e)
from pkg47 import broken
