# Decimal reads the decimal digits of every script (category Nd) as digits, in the
# coefficient, the fraction and the exponent; other numeric characters (superscripts,
# fractions, circled and Roman numerals) are a conversion syntax error.
from decimal import Decimal, InvalidOperation

texts = [
    "١٢.٥",          # Arabic-Indic
    "۱۲۳",           # Extended Arabic-Indic
    "-४२",           # Devanagari
    "１２３．５",     # full-width digits, full-width point (no point: refused)
    "１２３.５",      # full-width digits
    "๓.๑๔e๒",        # Thai, exponent too
    "𝟗𝟗",            # mathematical bold digits
    " \t٧\n",        # surrounding white space
    "1_٠٠٠",         # underscore between digits
    "²",
    "1²",
    "½",
    "①",
    "Ⅻ",
    "١٢a",
    "",
]
for t in texts:
    try:
        print(repr(t), repr(Decimal(t)))
    except InvalidOperation as e:
        print(repr(t), "InvalidOperation", e)
