# String templating: string.Template, str.format fields and a hand-written {{ }} renderer.
from string import Template
import re

rows = [{"tag": "PT-%03d" % i, "val": i * 1.2345, "unit": "bar" if i % 2 else "kPa", "ok": i % 5 != 0}
        for i in range(400)]
t = Template("$tag=${val}$unit ($status)")
out = [t.substitute(tag=r["tag"], val="%.2f" % r["val"], unit=r["unit"], status="ok" if r["ok"] else "ALARM")
       for r in rows]
print(out[:2], out[-1])
print(Template("$a and $b").safe_substitute(a=1), Template("cost: $$5 ${x}y").substitute(x="z"))
try:
    Template("$missing").substitute({})
except KeyError as e:
    print("KeyError", e)
fmt = "{tag:<8}|{val:>10.3f}|{unit:^5}|{ok!s:>6}|{val:+08.2f}|{idx:#06x}|{idx:,}"
lines = [fmt.format(idx=i * 1000, **r) for i, r in enumerate(rows)]
print(lines[3]); print(lines[-1])
print("{0}{1}{0}".format("ab", "cd"), "{:*^11}".format("mid"), "{:.3%}".format(0.12345), "{:e}".format(12345.678))
print(f"{rows[7]['tag']!r:>12} {len(rows):05d} {3.14159:.2f} {'x'*3}")

PAT = re.compile(r"\{\{\s*(\w+)(?:\|(\w+))?\s*\}\}")
FILTERS = {"upper": str.upper, "len": lambda s: str(len(s)), None: lambda s: s}
def render(tpl, ctx):
    return PAT.sub(lambda m: FILTERS[m.group(2)](str(ctx.get(m.group(1), ""))), tpl)
page = "<h1>{{ title|upper }}</h1>{{ body }} ({{ body|len }} chars) {{ nope }}"
acc = 0
for i in range(3000):
    acc += len(render(page, {"title": "站点%d" % i, "body": "x" * (i % 50)}))
print(acc, render(page, {"title": "泵站", "body": "正常"}))
print("%-6s|%6.2f|%03d|%x|%r" % ("ab", 3.14159, 7, 255, "q"), "%(a)s-%(b)d" % {"a": "k", "b": 4})
