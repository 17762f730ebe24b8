# Defining functions runs nothing of their bodies.
def never_called():
    pass


def also_never():
    pass
