# Allocates complete binary trees as nested tuples and counts their nodes.
def make(depth):
    if depth == 0:
        return (None, None)
    return (make(depth - 1), make(depth - 1))


def count(tree):
    left, right = tree
    if left is None:
        return 1
    return 1 + count(left) + count(right)


def main(max_depth):
    long_lived = make(max_depth)
    for depth in range(4, max_depth + 1, 2):
        iterations = 2 ** (max_depth - depth + 4)
        checks = 0
        for _ in range(iterations):
            checks += count(make(depth))
        print(iterations, depth, checks)
    print(max_depth, count(long_lived))


main(14)
