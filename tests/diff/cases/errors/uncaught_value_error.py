print("before")
raise ValueError("bad")
