# Sums the integers below a bound in a plain for loop over range.
def main():
    total = 0
    for i in range(15000000):
        total += i
    print(total)


main()
