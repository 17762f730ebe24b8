# Seeds are integers or integral floats only; getstate() is a tagged draw and setstate re-seeds.
import random


def attempt(label, f):
    try:
        print(label, "->", f())
    except Exception as e:
        print(label, "->", type(e).__name__)


for seed in ["abc", b"abc", 1.5]:
    attempt("seed(%r)" % (seed,), lambda: random.seed(seed))
random.seed(42)
state = random.getstate()
print(type(state).__name__, len(state), state[0] == "vorara")
if state[0] == "vorara":
    random.setstate(state)
    print(random.random() == random.Random(state[1]).random())
