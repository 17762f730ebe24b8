# errno carries the Windows numbers: the socket errors at their Winsock values, with the WSA names.
import errno
names = ["ECONNREFUSED", "EWOULDBLOCK", "ETIMEDOUT", "EADDRINUSE", "EDEADLK", "ENOTSUP", "WSAECONNRESET"]
print([getattr(errno, n, None) for n in names])
print(errno.errorcode.get(10061), errno.errorcode.get(111), errno.EAGAIN == errno.EWOULDBLOCK)
