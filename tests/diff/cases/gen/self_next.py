# A generator that resumes itself is already executing.
def selfish():
    yield next(g)


g = selfish()
try:
    next(g)
except ValueError as e:
    print(e)
print(list(g))
