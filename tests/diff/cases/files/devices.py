# A character device opens as a file: /dev/null reads empty in text and binary mode and takes
# writes in every writing mode; a folder is still refused.
with open("/dev/null") as f:
    print(repr(f.read()), f.readlines())
with open("/dev/null", "rb") as f:
    print(f.read())
with open("/dev/null", "w") as f:
    print(f.write("阀门 open\n"))
with open("/dev/null", "wb") as f:
    print(f.write(b"abc"))
with open("/dev/null", "a") as f:
    print(f.write("x"))
print(open("/dev/null").read() == "")
try:
    open("/tmp")
except OSError as e:
    print(e.errno)
