# Global declarations and annotated assignments around module functions.
counter: int = 0
limit: float


def bump(step=1):
    global counter
    counter += step
    return counter


def measure(x):
    size: float = x * 2
    half: int
    half = 1
    return size + half


limit = 2.5
bump()
bump(step=4)
print(counter, measure(limit), measure(x=counter))
