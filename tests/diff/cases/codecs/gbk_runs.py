# GBK encode and decode of texts that mix ASCII runs of every length up to 17 with Chinese
# characters, a two-byte character and characters GBK lacks: the bytes, and each error's
# message and the error handlers' output where the refused character follows a run.
middles = ["温", "度", "é", "ü", "\u00b7"]
for run in range(0, 18):
    for cjk in middles:
        text = ("a" * run + cjk) * 3 + "b" * run
        data = text.encode("gbk")
        assert data.decode("gbk") == text
        print(run, len(data), data[:12].hex(), data[-12:].hex())
        for bad in ["\U0001F600", "\u0100", "\ud7ff"]:
            t = "x" * run + cjk + "y" * run + bad + "z" * run
            try:
                t.encode("gbk")
            except UnicodeEncodeError as e:
                print("enc", run, str(e))
            for handler in ["replace", "ignore", "backslashreplace", "xmlcharrefreplace"]:
                print(handler, t.encode("gbk", handler).hex())
for run in range(0, 18):
    ok = "a".encode() * run + "温".encode("gbk") + b"b" * run
    for bad in [b"\x81\x20", b"\x81\x7f", b"\xa1\x30", b"\x81"]:
        data = ok + bad + ok
        for where in [data, data + bad]:
            try:
                where.decode("gbk")
            except UnicodeDecodeError as e:
                print("dec", run, str(e))
            print(where.decode("gbk", "replace"), where.decode("gbk", "ignore"),
                  where.decode("gbk", "backslashreplace"))
