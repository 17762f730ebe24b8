# bytes and bytearray offer no partition, rpartition or translate, and bytes no maketrans:
# each is an AttributeError naming the type. find() and slicing do the same work.
def attempt(label, call):
    try:
        print(label, call())
    except AttributeError as e:
        print(label, "AttributeError", e)


for data in (b"key=value=x", bytearray(b"key=value=x")):
    attempt("partition", lambda: data.partition(b"="))
    attempt("rpartition", lambda: data.rpartition(b"="))
    attempt("translate", lambda: data.translate(None, b"="))
    at = data.find(b"=")
    print("by find", data[:at], data[at + 1:])
attempt("maketrans", lambda: len(bytes.maketrans(b"ab", b"xy")))
