# CPython stand-in for VoraRa's `vorara` module: the typed integers the benchmark programs
# annotate with are plain ints here.
i32 = int
i64 = int
f64 = float
