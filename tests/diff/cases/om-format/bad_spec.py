print(format(1, "Q"))
