# Exit handlers: registered functions, run last-registered first by _run_exitfuncs().
# The runtime does not call them by itself when the program ends.

_handlers = []


def register(func, *args, **kwargs):
    # No callable() check: the runtime does not count every bound method as callable.
    _handlers.append((func, args, kwargs))
    return func


def unregister(func):
    kept = []
    for h in _handlers:
        if h[0] != func:
            kept.append(h)
    _handlers[:] = kept


def _clear():
    _handlers[:] = []


def _ncallbacks():
    return len(_handlers)


def _run_exitfuncs():
    import sys
    while _handlers:
        func, args, kwargs = _handlers.pop()
        try:
            func(*args, **kwargs)
        except SystemExit:
            pass
        except BaseException as exc:
            text = ("Exception ignored in atexit callback: " + repr(func) + "\n" +
                    type(exc).__name__ + ": " + str(exc) + "\n")
            stream = getattr(sys, "stderr", None)
            if stream is None:
                print(text, end="")
            else:
                stream.write(text)
