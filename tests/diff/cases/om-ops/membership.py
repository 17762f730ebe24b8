# Membership on builtin containers, slices with negative and zero steps.
print(2 in [1, 2, 3], 4 not in (1, 2), "ell" in "hello", "" in "abc", 3 in {3: 0})
print(2 in range(0, 10, 2), 3 in range(0, 10, 2), -1 in range(-5, 0), 1 in {1.0})
s = [0, 1, 2, 3, 4]
print(s[::-1], s[1:4], s[-2:], s[:-2], s[::2], s[4:0:-2], s[10:], s[-10:2])
print("hello"[::-1], "hello"[1:-1], (1, 2, 3)[::-1], s[3:1])
try:
    print(s[::0])
except ValueError as e:
    print("ValueError", e)
try:
    print(s[7])
except IndexError as e:
    print("IndexError", e)
