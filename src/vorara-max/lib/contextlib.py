# Context-manager helpers: contextmanager, suppress, closing, nullcontext, ExitStack,
# redirect_stdout and the abstract base classes.
import sys
from abc import ABC, abstractmethod

__all__ = ["asynccontextmanager", "contextmanager", "closing", "nullcontext",
           "AbstractContextManager", "AbstractAsyncContextManager", "AsyncExitStack",
           "ContextDecorator", "ExitStack", "redirect_stdout", "redirect_stderr", "suppress",
           "aclosing", "chdir"]


class AbstractContextManager(ABC):
    __slots__ = ()

    def __enter__(self):
        return self

    @abstractmethod
    def __exit__(self, exc_type, exc_value, traceback):
        return None


class AbstractAsyncContextManager(ABC):
    __slots__ = ()

    async def __aenter__(self):
        return self

    @abstractmethod
    async def __aexit__(self, exc_type, exc_value, traceback):
        return None


class ContextDecorator:
    def _recreate_cm(self):
        return self

    def __call__(self, func):
        def inner(*args, **kwds):
            with self._recreate_cm():
                return func(*args, **kwds)
        _copy_name(func, inner)
        return inner


def _copy_name(source, target):
    for name in ("__module__", "__name__", "__qualname__", "__doc__"):
        try:
            setattr(target, name, getattr(source, name))
        except Exception:
            pass


class _GeneratorContextManager(ContextDecorator):
    def __init__(self, func, args, kwds):
        self.gen = func(*args, **kwds)
        self.func = func
        self.args = args
        self.kwds = kwds

    def _recreate_cm(self):
        return type(self)(self.func, self.args, self.kwds)

    def __enter__(self):
        del self.args, self.kwds, self.func
        try:
            return next(self.gen)
        except StopIteration:
            raise RuntimeError("generator didn't yield") from None

    def __exit__(self, typ, value, traceback):
        if typ is None:
            try:
                next(self.gen)
            except StopIteration:
                return False
            else:
                raise RuntimeError("generator didn't stop")
        if value is None:
            value = typ()
        try:
            self.gen.throw(value)
        except StopIteration as exc:
            return exc is not value
        except RuntimeError as exc:
            if exc is value:
                return False
            if isinstance(value, StopIteration) and exc.__cause__ is value:
                return False
            raise
        except BaseException as exc:
            if exc is not value:
                raise
            return False
        raise RuntimeError("generator didn't stop after throw()")


def contextmanager(func):
    def helper(*args, **kwds):
        return _GeneratorContextManager(func, args, kwds)
    _copy_name(func, helper)
    return helper


class _AsyncGeneratorContextManager:
    def __init__(self, func, args, kwds):
        self.gen = func(*args, **kwds)

    async def __aenter__(self):
        try:
            return await self.gen.__anext__()
        except StopAsyncIteration:
            raise RuntimeError("generator didn't yield") from None

    async def __aexit__(self, typ, value, traceback):
        if typ is None:
            try:
                await self.gen.__anext__()
            except StopAsyncIteration:
                return False
            else:
                raise RuntimeError("generator didn't stop")
        if value is None:
            value = typ()
        try:
            await self.gen.athrow(value)
        except StopAsyncIteration as exc:
            return exc is not value
        except BaseException as exc:
            if exc is not value:
                raise
            return False
        raise RuntimeError("generator didn't stop after athrow()")


def asynccontextmanager(func):
    def helper(*args, **kwds):
        return _AsyncGeneratorContextManager(func, args, kwds)
    _copy_name(func, helper)
    return helper


class closing(AbstractContextManager):
    def __init__(self, thing):
        self.thing = thing

    def __enter__(self):
        return self.thing

    def __exit__(self, *exc_info):
        self.thing.close()


class aclosing(AbstractAsyncContextManager):
    def __init__(self, thing):
        self.thing = thing

    async def __aenter__(self):
        return self.thing

    async def __aexit__(self, *exc_info):
        await self.thing.aclose()


class nullcontext(AbstractContextManager, AbstractAsyncContextManager):
    def __init__(self, enter_result=None):
        self.enter_result = enter_result

    def __enter__(self):
        return self.enter_result

    def __exit__(self, *excinfo):
        pass

    async def __aenter__(self):
        return self.enter_result

    async def __aexit__(self, *excinfo):
        pass


class suppress(AbstractContextManager):
    def __init__(self, *exceptions):
        self._exceptions = exceptions

    def __enter__(self):
        pass

    def __exit__(self, exctype, excinst, exctb):
        if exctype is None:
            return False
        if issubclass(exctype, self._exceptions):
            return True
        if isinstance(excinst, BaseExceptionGroup):
            match, rest = excinst.split(self._exceptions)
            if rest is None:
                return True
            raise rest
        return False


class redirect_stdout(AbstractContextManager):
    # print() without a file writes through the target while the block runs.
    def __init__(self, new_target):
        self._new_target = new_target
        self._old_targets = []

    def __enter__(self):
        self._old_targets.append(sys._set_stdout(self._new_target))
        return self._new_target

    def __exit__(self, exctype, excinst, exctb):
        sys._set_stdout(self._old_targets.pop())


class redirect_stderr(AbstractContextManager):
    def __init__(self, new_target):
        self._new_target = new_target
        self._old_targets = []

    def __enter__(self):
        self._old_targets.append(getattr(sys, "stderr", None))
        try:
            sys.stderr = self._new_target
        except (AttributeError, TypeError):
            pass
        return self._new_target

    def __exit__(self, exctype, excinst, exctb):
        old = self._old_targets.pop()
        try:
            sys.stderr = old
        except (AttributeError, TypeError):
            pass


class chdir(AbstractContextManager):
    def __init__(self, path):
        self.path = path
        self._old_cwd = []

    def __enter__(self):
        import os
        self._old_cwd.append(os.getcwd())
        os.chdir(self.path)

    def __exit__(self, *excinfo):
        import os
        os.chdir(self._old_cwd.pop())


def _class_name(kind):
    module = getattr(kind, "__module__", None)
    if module is None:
        # A class with a namespace of its own is a script's; the others are built in.
        try:
            vars(kind)
            module = "__main__"
        except TypeError:
            module = "builtins"
    return module + "." + getattr(kind, "__qualname__", kind.__name__)


class _ExitCallback:
    def __init__(self, callback, args, kwds):
        self.callback = callback
        self.args = args
        self.kwds = kwds

    def __call__(self, exc_type, exc, tb):
        self.callback(*self.args, **self.kwds)
        return False


class _ExitMethod:
    def __init__(self, cm, method):
        self.cm = cm
        self.method = method

    def __call__(self, exc_type, exc, tb):
        return self.method(self.cm, exc_type, exc, tb)


def _set_context(new_exc, old_exc):
    # Chains the exception raised by an exit callback to the one it replaced.
    if old_exc is None or new_exc is old_exc:
        return
    seen = new_exc
    while True:
        ctx = getattr(seen, "__context__", None)
        if ctx is None or ctx is old_exc:
            return
        if ctx is new_exc:
            break
        seen = ctx
    try:
        new_exc.__context__ = old_exc
    except Exception:
        pass


class ExitStack(AbstractContextManager):
    def __init__(self):
        self._exit_callbacks = []

    def pop_all(self):
        new_stack = type(self)()
        new_stack._exit_callbacks = self._exit_callbacks
        self._exit_callbacks = []
        return new_stack

    def push(self, exit):
        kind = type(exit)
        exit_method = getattr(kind, "__exit__", None)
        if exit_method is None:
            self._exit_callbacks.append(exit)
        else:
            self._exit_callbacks.append(_ExitMethod(exit, exit_method))
        return exit

    def enter_context(self, cm):
        kind = type(cm)
        enter = getattr(kind, "__enter__", None)
        exit_method = getattr(kind, "__exit__", None)
        if enter is None or exit_method is None:
            raise TypeError("'" + _class_name(kind)
                            + "' object does not support the context manager protocol")
        result = enter(cm)
        self._exit_callbacks.append(_ExitMethod(cm, exit_method))
        return result

    def callback(self, callback, /, *args, **kwds):
        self._exit_callbacks.append(_ExitCallback(callback, args, kwds))
        return callback

    def close(self):
        self.__exit__(None, None, None)

    def __enter__(self):
        return self

    def __exit__(self, *exc_details):
        received_exc = exc_details[0] is not None
        pending = exc_details[1] if received_exc else None
        suppressed = False
        pending_raise = False
        while self._exit_callbacks:
            cb = self._exit_callbacks.pop()
            if pending is None:
                details = (None, None, None)
            else:
                details = (type(pending), pending, getattr(pending, "__traceback__", None))
            try:
                if cb(*details):
                    suppressed = True
                    pending_raise = False
                    pending = None
            except BaseException as new_exc:
                _set_context(new_exc, pending)
                pending_raise = True
                pending = new_exc
        if pending_raise:
            raise pending
        return received_exc and suppressed


class AsyncExitStack(ExitStack):
    async def enter_async_context(self, cm):
        kind = type(cm)
        enter = getattr(kind, "__aenter__", None)
        exit_method = getattr(kind, "__aexit__", None)
        if enter is None or exit_method is None:
            raise TypeError("'" + _class_name(kind)
                            + "' object does not support the asynchronous context manager protocol")
        result = await enter(cm)
        self._exit_callbacks.append(("async", cm, exit_method))
        return result

    def push_async_callback(self, callback, /, *args, **kwds):
        self._exit_callbacks.append(("async-cb", callback, (args, kwds)))
        return callback

    async def aclose(self):
        await self.__aexit__(None, None, None)

    async def __aenter__(self):
        return self

    async def __aexit__(self, *exc_details):
        received_exc = exc_details[0] is not None
        pending = exc_details[1] if received_exc else None
        suppressed = False
        pending_raise = False
        while self._exit_callbacks:
            cb = self._exit_callbacks.pop()
            if pending is None:
                details = (None, None, None)
            else:
                details = (type(pending), pending, getattr(pending, "__traceback__", None))
            try:
                if isinstance(cb, tuple) and cb[0] == "async":
                    result = await cb[2](cb[1], *details)
                elif isinstance(cb, tuple):
                    args, kwds = cb[2]
                    await cb[1](*args, **kwds)
                    result = False
                else:
                    result = cb(*details)
                if result:
                    suppressed = True
                    pending_raise = False
                    pending = None
            except BaseException as new_exc:
                _set_context(new_exc, pending)
                pending_raise = True
                pending = new_exc
        if pending_raise:
            raise pending
        return received_exc and suppressed
