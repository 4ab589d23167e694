#!/usr/bin/python3
"""Writes the tables of the render's elementary functions (source/engine/renderMath.cpp).

    make_math_tables.py OUT_CPP

The values are worked out in decimal arithmetic at 60 digits and rounded to doubles once (a pair of
doubles, hi + lo, where a value needs more than one), so every build compiles the same constants; they
are written as hexadecimal literals. The layout is declared in source/engine/renderMathTables.h, whose
constants (the offset and sizes) this script repeats and checks:

- the logarithm's first reduction: the significand z of x (in [0x1.6bp-1, 0x1.6bp0)) falls in one of
  128 intervals, numbered by 7 bits of its high word above LOG_OFFSET; each has invc, close to the
  inverse of the interval's middle with 20 significant bits (1 exactly for the interval holding 1), and
  -ln(invc) as hi + lo, hi a multiple of 2^-43; z * invc - 1 then lies within the bound the output states;
- the second reduction: the rest r1 picks c = j / 8192 (|j| up to numLog2Half), and the
  table holds -ln(1 - c) as hi + lo, hi a multiple of 2^-43;
- the exponential's: 2^(j / 128) for j in 0..127 as hi + lo.
"""
import sys
from decimal import Decimal, getcontext

getcontext().prec = 60

LOG_BITS = 7
LOG_OFFSET_HIGH = 0x3FE6B000  # the high word of the lowest significand: 1.0 lies mid-interval
LOG2_STEP_BITS = 13
EXP_BITS = 7


def double_of_bits(bits):
    import struct
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def dec(x):
    return Decimal(x)  # exact: a double's value


def pair(v):
    """v as hi + lo: hi the nearest double, lo the nearest double to what is left."""
    hi = float(v)
    lo = float(v - dec(hi))
    return hi, lo


def grid_pair(v):
    """v as hi + lo with hi a multiple of 2^-43 (so that k ln 2's head and the logarithm tables' heads add
    up exactly while below 2^10), lo the nearest double to what is left."""
    hi = float((v * (1 << 43)).to_integral_value()) / (1 << 43)
    return hi, float(v - dec(hi))


def round_bits(v, bits):
    """The double nearest v with at most bits significant bits."""
    import math
    m, e = math.frexp(float(v))
    scale = 2 ** bits
    # exact decimal rounding of v * 2^(bits - e)
    q = (v * Decimal(2) ** (bits - e)).to_integral_value()
    return float(q) / scale * 2.0 ** e


def ln(v):
    return v.ln()


def log_tables():
    n = 1 << LOG_BITS
    width = 1 << (20 - LOG_BITS)  # high-word units per interval
    first, second = [], []
    r1max = Decimal(0)
    one_high = 0x3FF00000
    for i in range(n):
        # The interval's high words: from LOG_OFFSET_HIGH + i * width, its exponent field brought back
        # to the one of [LOG_OFFSET, 2 * LOG_OFFSET) as the code does (z = x with k taken out).
        lo_high = LOG_OFFSET_HIGH + i * width
        hi_high = lo_high + width
        zlo = dec(double_of_bits(lo_high << 32))
        zhi = dec(double_of_bits(hi_high << 32))
        if lo_high <= one_high < hi_high:
            invc = 1.0
        else:
            invc = round_bits(2 / (zlo + zhi), 20)
        d = dec(invc)
        for z in (zlo, zhi):
            r1max = max(r1max, abs(z * d - 1))
        hi, lo = grid_pair(-ln(d)) if invc != 1.0 else (0.0, 0.0)
        first.append((invc, hi, lo))
    half = int(r1max * (1 << LOG2_STEP_BITS) + 2)
    for j in range(-half, half + 1):
        c = Decimal(j) / (1 << LOG2_STEP_BITS)
        second.append(grid_pair(-ln(1 - c)) if j else (0.0, 0.0))
    return first, second, half, r1max


def ln2_parts():
    """ln 2 cut for exact products: hi of 42 bits (k * hi exact for |k| < 2^11) and lo; hi of 26 bits
    (a product with 27 bits exact) and lo; ln 2 / 128 as 35 + 35 bits (n * part exact for |n| < 2^18)
    and the rest; 128 / ln 2."""
    l2 = Decimal(2).ln()
    hi42 = round_bits(l2, 42)
    hi26 = round_bits(l2, 26)
    e = l2 / 128
    c1 = round_bits(e, 35)
    c2 = round_bits(e - dec(c1), 35)
    c3 = float(e - dec(c1) - dec(c2))
    return [("numLn2Hi", hi42), ("numLn2Lo", float(l2 - dec(hi42))), ("numLn2Hi26", hi26),
            ("numLn2Lo26", float(l2 - dec(hi26))), ("numLn2By128Hi", c1), ("numLn2By128Mid", c2),
            ("numLn2By128Lo", c3), ("num128ByLn2", float(128 / l2))]


def exp_table():
    n = 1 << EXP_BITS
    return [pair(Decimal(2) ** (Decimal(j) / n)) for j in range(n)]



def write_if_changed(path, text):
    """Writes text to path unless the file holds it already (so that what depends on it is not rebuilt)."""
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)

def main():
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    first, second, half, r1max = log_tables()
    expt = exp_table()
    h = float.hex
    out = []
    out.append("// The tables of the render's elementary functions (engine/renderMathTables.h), written by")
    out.append("//   scripts/make_math_tables.py OUT_CPP")
    out.append("// when the sound core is built. Do not edit: change the script.")
    out.append('#include "engine/renderMathTables.h"')
    out.append("")
    # The header's layout held to what was written: a table shorter than its declared size would
    # otherwise be filled up with zeros without a word.
    out.append(f"static_assert(numLogOffsetHigh == 0x{LOG_OFFSET_HIGH:X}u, \"the offset the tables were made for\");")
    out.append(f"static_assert(numLogBits == {LOG_BITS} && numLogSize == {len(first)}, \"the first table's size\");")
    out.append(f"static_assert(numLog2StepBits == {LOG2_STEP_BITS} && numLog2Half == {half} && "
               f"2 * numLog2Half + 1 == {len(second)}, \"the second table's size\");")
    out.append(f"static_assert(numExpBits == {EXP_BITS} && numExpSize == {len(expt)}, \"the exponential's table's size\");")
    out.append(f"// z * invc - 1 lies within {float(r1max):.6g} of 0.")
    for name, value in ln2_parts():
        out.append(f"const double {name} = {h(value)};")
    out.append("const NumLogEntry numLogTable[numLogSize] = {")
    for invc, hi, lo in first:
        out.append(f"    {{{h(invc)}, {h(hi)}, {h(lo)}}},")
    out.append("};")
    out.append("const NumPair numLog2Table[2 * numLog2Half + 1] = {")
    for hi, lo in second:
        out.append(f"    {{{h(hi)}, {h(lo)}}},")
    out.append("};")
    out.append("const NumPair numExpTable[numExpSize] = {")
    for hi, lo in expt:
        out.append(f"    {{{h(hi)}, {h(lo)}}},")
    out.append("};")
    text = "\n".join(out) + "\n"
    write_if_changed(sys.argv[1], text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
