# Parsing log timestamps: 10^5 datetime.strptime and 10^5 datetime.fromisoformat calls.
from datetime import datetime


def main():
    total = 0
    for i in range(100000):
        text = "2024-06-%02d 13:%02d:%02d" % (i % 28 + 1, i % 60, (i * 7) % 60)
        d = datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
        total += d.second + d.day
    for i in range(100000):
        text = "2024-06-%02dT13:%02d:%02d.%06d+08:00" % (i % 28 + 1, i % 60, (i * 7) % 60, i)
        d = datetime.fromisoformat(text)
        total += d.microsecond % 1000 + d.minute
    print(total)


main()
