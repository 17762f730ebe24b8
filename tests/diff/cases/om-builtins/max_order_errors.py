# max compares the best item so far with the next one by <, as min does, so an item that
# cannot be ordered is reported under '<' with the best item first.
for items in ([1, "a"], [(1, 2), (1, "a")], [None, 0]):
    for f in (min, max):
        try:
            print(f.__name__, f(items))
        except TypeError as e:
            print(f.__name__, "TypeError", e)
print(max([3, 1, 2]), max("b", "c", "a"), max([(1, "b"), (1, "c")]))
