class Meter:
    def __init__(self):
        return 1


Meter()
