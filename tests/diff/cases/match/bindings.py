# Captures bind in the enclosing scope and stay bound after the match; nested matches, a
# match in a loop with break and continue, and the module level.


def last_pair(items):
    found = None
    for item in items:
        match item:
            case (a, b):
                found = (a, b)
            case "stop":
                break
            case _:
                continue
    return found


print(last_pair([(1, 2), 3, (4, 5), "stop", (6, 7)]))


def nested(v):
    match v:
        case [head, *tail]:
            match head:
                case {"name": name}:
                    return name, len(tail)
                case _:
                    return "no name", tail
    return "not a list"


print(nested([{"name": "pump"}, 1, 2]))
print(nested([5, 6]))
print(nested(7))

command = "go north"
match command.split():
    case [action]:
        print("one word", action)
    case [action, direction]:
        print("two words", action, direction)
print(action, direction)


def after_match(v):
    match v:
        case [x] | (x, _):
            pass
    return x


print(after_match([9]), after_match((8, 0)))


def closure_over_capture(v):
    match v:
        case {"f": f}:
            return lambda: f * 2
    return None


print(closure_over_capture({"f": 21})())


def guarded(v):
    match v:
        case [x] if (lambda: x > 1)():
            return "big", (lambda: x)()
        case [x]:
            return "small", x
    return None


print(guarded([5]), guarded([0]), guarded(3))
