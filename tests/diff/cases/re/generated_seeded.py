# Random patterns from a seeded generator: repeats only over bodies that never match empty,
# lookarounds, anchors and classes; every match, sub and split over a few subjects.
import re
import random
random.seed(11)
atoms = ["a", "b", "c", ".", "[ab]", "[^b]", "\\w", "\\s", "\\d", "x", "\\b", "^", "$"]
def solid(d):
    # never matches empty
    r = random.random()
    if d > 3 or r < 0.4:
        return random.choice(atoms[:10])
    if r < 0.6:
        return "(" + solid(d + 1) + random.choice(["", solid(d + 1)]) + ")"
    if r < 0.8:
        return "(?:" + solid(d + 1) + "|" + solid(d + 1) + ")"
    return solid(d + 1) + solid(d + 1)
def gen(d):
    r = random.random()
    if d > 3 or r < 0.3:
        s = random.choice(atoms)
    elif r < 0.5:
        s = "(" + gen(d + 1) + ")"
    elif r < 0.6:
        s = "(?:" + gen(d + 1) + "|" + gen(d + 1) + ")"
    elif r < 0.75:
        s = gen(d + 1) + gen(d + 1)
    elif r < 0.8:
        s = "(?=" + gen(d + 1) + ")"
    elif r < 0.85:
        s = "(?!" + gen(d + 1) + ")"
    elif r < 0.9:
        s = "(?<=" + random.choice(atoms[:10]) + ")"
    else:
        s = gen(d + 1) + "|" + gen(d + 1)
    if random.random() < 0.35:
        s = "(?:" + solid(d + 1) + ")" + random.choice(["*", "+", "?", "*?", "+?", "??", "{1,2}", "{2}", "{0,2}?"])
    return s
pats = [gen(0) for _ in range(250)]
subs = ["", "ab", "abc a", "aabbcc", "cab1 x", "ba ab", "xxaxb", "a\nb\n"]
for p in pats:
    r = re.compile(p)
    print(p, [[(m.span(),) + m.groups() for m in r.finditer(s)] for s in subs],
          [r.sub("-", s) for s in subs], [r.split(s) for s in subs[:4]])
