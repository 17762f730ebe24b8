# A counted loop runs on 32-bit slots: bounds beyond them raise OverflowError on VoraRa.
count = 0
try:
    for j in range(2147483646, 2147483650):
        count += 1
except OverflowError:
    count = -1
print(count)
