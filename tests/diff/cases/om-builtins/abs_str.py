print(abs("a"))
