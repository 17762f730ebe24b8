# collections: deque from the native _collections module.
from _collections import deque
