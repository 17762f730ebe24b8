print(int("١٢") + "x")
