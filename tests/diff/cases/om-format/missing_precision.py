print("%.f" % 1.5 if False else "%." % 1.5)
