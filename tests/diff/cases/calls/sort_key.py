def key(x):
    if x == 3:
        raise ValueError("three")
    return -x


try:
    sorted([1, 2, 3], key=key)
except ValueError as e:
    print("caught", e)
print(sorted([1, 2, 3], key=lambda x: -x))
