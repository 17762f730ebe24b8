# A module whose body does nothing runs and exits 0.
pass
