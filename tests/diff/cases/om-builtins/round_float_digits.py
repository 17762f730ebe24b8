print(round(1.5, 1.0))
