print("%(a" % {})
