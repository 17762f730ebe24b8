# errno, keyword and stat: names, lookups and the mode helpers.
import errno
import keyword
import stat
print(errno.ENOENT, errno.EEXIST, errno.EACCES, errno.EINVAL, errno.EPIPE, errno.errorcode[errno.ENOENT], errno.errorcode[13])
print(keyword.iskeyword("for"), keyword.iskeyword("match"), keyword.issoftkeyword("match"), keyword.iskeyword("print"), len(keyword.kwlist), keyword.kwlist[:3], keyword.softkwlist)
for mode in (0o100644, 0o040755, 0o120777, 0o100755 | stat.S_ISUID, 0o041777, 0o020620, 0o010600, 0o140755):
    print(oct(mode), stat.filemode(mode), stat.S_ISDIR(mode), stat.S_ISREG(mode), stat.S_ISLNK(mode), oct(stat.S_IMODE(mode)), oct(stat.S_IFMT(mode)))
print(stat.S_IRUSR | stat.S_IWUSR, stat.S_IRWXG, stat.ST_SIZE, stat.FILE_ATTRIBUTE_HIDDEN, stat.UF_HIDDEN)
