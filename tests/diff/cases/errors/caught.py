try:
    raise KeyError("k")
except KeyError:
    print("caught")
finally:
    print("finally")
