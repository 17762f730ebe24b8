print(format(1.5, ".f"))
