# A dotted import imports the package and then each submodule, binds the package's name, and
# each submodule is an attribute of the level above it.
import pkg47.named

print(pkg47.__name__, pkg47.named.NAME, pkg47.named.module_name())
print(hasattr(pkg47, "named"), "named" in globals())
