print(float("1e"))
