# Callables that decorators and registries hang on functions, called straight from the
# function object.
import functools


def logged(f):
    @functools.wraps(f)
    def wrapper(*args, **kwargs):
        print("调用", f.__name__, args)
        return f(*args, **kwargs)
    return wrapper


@logged
def scale(x, k=2):
    return x * k


print(scale(3), scale.__wrapped__(3), scale.__wrapped__(3, k=5), scale.__name__)


def handler():
    return "主"


handler.fallback = lambda reason="无": "备用:" + reason
handler.validate = str.upper
print(handler(), handler.fallback(), handler.fallback(reason="超时"), handler.validate("ok"))

for call in [lambda: handler.missing(), lambda: handler.__defaults__()]:
    try:
        call()
    except (AttributeError, TypeError) as e:
        print(type(e).__name__, e)
