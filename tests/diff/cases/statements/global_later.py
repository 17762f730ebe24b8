# A global that a function stores, read by module code before the module's own first store.
def setup():
    global config, count
    config = {"mode": "auto"}
    count = 1


def bump():
    global count
    count += 1


setup()
print(config["mode"], count)
bump()
print(count)
config = None
count = 0
print(config, count)


def never():
    global later
    later = 1


try:
    print(later)
except NameError as e:
    print("NameError", e)
later = 2
print(later)
