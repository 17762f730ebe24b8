print(ord(""))
