# What the vesk3d scripts share: a call's error printed as its class and message.


def caught(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)
