print(format(1234, "010,"), format(True, "5") + "|", format(2**20, "_x"))
