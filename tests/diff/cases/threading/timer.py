# A Timer cancelled before it fires never runs; one left alone runs before its join returns.
import threading

fired = []
t = threading.Timer(0.2, lambda: fired.append("early"))
t.start()
t.cancel()
t.join()
print("cancelled", fired, t.is_alive())

u = threading.Timer(0.05, fired.append, args=("late",))
u.start()
u.join()
print("fired", fired, u.is_alive())

v = threading.Timer(1, print, kwargs=[1])
v.cancel()
print("kwargs list accepted")
