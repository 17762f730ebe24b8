# csv.reader over 10,000 rows of mixed quoted and plain fields, then csv.writer back to text.
import csv
import io

lines = []
for i in range(10000):
    lines.append(str(i) + ',"name ' + str(i) + '",' + str(i * 0.5) + ',"a ""quoted"" note, with comma",plain\r\n')
total = 0
rows = 0
for row in csv.reader(lines):
    rows += 1
    total += int(row[0]) + len(row[3])
out = io.StringIO()
w = csv.writer(out)
for i in range(2000):
    w.writerow([i, "x,y", 'say "hi"', None, 1.5])
print(rows, total, len(out.getvalue()))
