# The main file runs as "__main__"; an imported module and a submodule keep their own names.
import sys
import pkg47.named as named

print(__name__)
print(named.NAME, named.module_name())
print(sys.argv[0], sys.argv[1:])


def main():
    print("main ran", globals()["__name__"])


if __name__ == "__main__":
    main()
