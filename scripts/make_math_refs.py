#!/usr/bin/python3
"""Writes the exact references of the render's elementary functions for their test
(tests/engine/renderMathRefs.h declares the layout):

    make_math_refs.py OUT_CPP

Each row is an argument and the double nearest its exact result (ties to even, through the subnormals,
inf beyond the largest double), worked out in decimal arithmetic as scripts/make_math_tables.py works
out the tables, never by a library's pow, exp2 or log:
- log x as Decimal.ln, exp2 x and x^y as exp(x ln 2) and exp(y ln x) at P digits with a bound on their
  error; the double is taken once both ends of that interval round to the same one, else P is doubled
  (a result that stays undecided fails the script);
- 2^n and x^n for an integer n (small, or any n with x a power of two) as exact fractions, where the
  result may be a tie between two doubles.
The arguments come in named ranges: those the render calls each function with (pitch, detune and
transpose factors, the unison's spread powers, envelope curves, modulation depths and ranges, the
resonance and Fractalize exponents, the logarithms of pitches and ratios), wide ones out to overflow
and through the subnormals, and edges picked by hand. A fixed seed draws the same arguments every run.
"""
import math
import random
import sys
from decimal import Decimal, localcontext
from fractions import Fraction

from make_math_tables import write_if_changed

POW, EXP2, LOG = 0, 1, 2
KIND_NAMES = {POW: "renderMathPow", EXP2: "renderMathExp2", LOG: "renderMathLog"}
START_DIGITS = 40
MOST_DIGITS = 1280


def nearest(v):
    """The double nearest the Decimal or Fraction v, inf beyond the largest (float of a decimal string
    and the quotient of two integers are both correctly rounded)."""
    if isinstance(v, Fraction):
        try:
            return v.numerator / v.denominator
        except OverflowError:
            return math.inf if v > 0 else -math.inf
    return float(str(v))


def decided(approx, digits, slack):
    """The double nearest a value known to lie within approx * (1 +- 10^(slack - digits)), or None."""
    with localcontext() as c:
        c.prec = digits + 20
        e = abs(approx) * Decimal(10) ** (slack - digits)
        lo, hi = nearest(approx - e), nearest(approx + e)
    return lo if lo == hi else None


def ziv(compute, what):
    """compute(digits) -> (value, slack): the value within 10^(slack - digits) of the exact one,
    relative. The double it rounds to, at growing precision until the interval decides it."""
    digits = START_DIGITS
    while digits <= MOST_DIGITS:
        value, slack = compute(digits)
        d = decided(value, digits, slack)
        if d is not None:
            return d
        digits *= 2
    raise SystemExit(f"make_math_refs.py: {what} stays undecided at {MOST_DIGITS} digits")


def exp_of(t_of, digits):
    """e^t for t = t_of(digits + 10) (t within 10^-(digits + 8) |t| of the exact one): (value, slack)."""
    with localcontext() as c:
        c.prec = digits + 10
        t = t_of(digits + 10)
        c.prec = digits
        # ln and exp round once to the context (half an ulp); t's own error, |t| 10^-(digits+8), moves
        # e^t by that much relative. |t| stays below 10^4 here.
        return t.exp(), 5


def is_power_of_two(x):
    m, _ = math.frexp(x)
    return m == 0.5


def ref_exp2(x):
    if x == int(x) and abs(x) < 2000:
        return nearest(Fraction(2) ** int(x))

    def compute(digits):
        def t_of(p):
            with localcontext() as c:
                c.prec = p
                return Decimal(x) * Decimal(2).ln()
        return exp_of(t_of, digits)
    return ziv(compute, f"exp2({x.hex()})")


def ref_log(x):
    if x == 1.0:
        return 0.0

    def compute(digits):
        with localcontext() as c:
            c.prec = digits
            return Decimal(x).ln(), 2
    return ziv(compute, f"log({x.hex()})")


def ref_pow(x, y):
    sign = 1.0
    if x < 0:  # only an integer y is drawn with a negative x
        assert y == int(y)
        sign = -1.0 if int(y) % 2 else 1.0
        x = -x
    if y == int(y) and (abs(y) <= 64 or is_power_of_two(x)):
        n = int(y)
        if is_power_of_two(x):
            r = Fraction(2) ** (n * (math.frexp(x)[1] - 1))
        else:
            r = Fraction(x) ** n
        return sign * nearest(r)
    if x == 1.0:
        return sign

    def compute(digits):
        def t_of(p):
            with localcontext() as c:
                c.prec = p
                return Decimal(y) * Decimal(x).ln()
        return exp_of(t_of, digits)
    return sign * ziv(compute, f"pow({x.hex()}, {y.hex()})")


def log_uniform(rng, lo_exp, hi_exp):
    """A double 2^u, u uniform in [lo_exp, hi_exp)."""
    return 2.0 ** rng.uniform(lo_exp, hi_exp)


def ranges():
    """[(name, kind, [(x, y)])]: the render's ranges, the wide ones, the edges."""
    rng = random.Random(20261216)
    n = 2500
    out = []

    def add(name, kind, args):
        out.append((name, kind, list(args)))

    # pow(2, e): pitch indexes (e = 0.025 index, 0..12), transposition and detune (semitones / 12),
    # Fractalize's detune; among them every whole semitone from -10 to +10 octaves as the render divides it.
    add("pow(2, e): pitch, transposition, detune; e in [-12, 12]", POW,
        [(2.0, rng.uniform(-12.0, 12.0)) for _ in range(n)] + [(2.0, k / 12.0) for k in range(-120, 121)] +
        [(2.0, 0.025 * i) for i in range(0, 481)])
    # exp2: the LFO's pitch factor (exponent within [-30, 30]) and the pitch bend (semitones / 12).
    add("exp2(x): LFO pitch, pitch bend; x in [-30, 30]", EXP2,
        [(rng.uniform(-30.0, 30.0), 0.0) for _ in range(n)] + [(k / 12.0, 0.0) for k in range(-48, 49)])
    # The unison's spread: t^j and (1/t)^j, t = 2^(transposition / 12) in [1, 16], j = 1..4.
    spread = []
    for _ in range(n):
        t = 2.0 ** (rng.uniform(0.0, 48.0) / 12.0)
        j = float(rng.randint(1, 4))
        spread.append((t if rng.random() < 0.5 else 1.0 / t, j))
    add("pow(t, j): unison spread; t in [1/16, 16], j in 1..4", POW, spread)
    # Envelope curves: x in (0, 1] to a slope of breakpoint slope (to 1e6) times the slot's percent
    # (0.01 to 16); from 2^-12 to 2^24 here, through the subnormals and to 0.
    add("pow(x, s): envelope curves; x in (0, 1], s in [2^-12, 2^24]", POW,
        [(1.0 - rng.random(), log_uniform(rng, -12, 24)) for _ in range(n)])
    # Modulation: the LFO's pitch-scale base (1/256 to 256) to a wave sample in [-1, 1], its ranges
    # (0 to 1) to 1 - t (t in [-1, 3]), the controller map's filter depth to 1 - a fraction.
    add("pow(b, y): modulation depths and ranges; b in [2^-30, 2^8], y in [-2, 2]", POW,
        [(log_uniform(rng, -30, 8), rng.uniform(-2.0, 2.0)) for _ in range(n)])
    # The band pass's resonance gain Q^0.65 (Q in [1, 1e6]) and Fractalize's pull x^0.2 (x in [0, 1]).
    add("pow(q, 0.65), pow(x, 0.2): resonance and Fractalize; q in [1, 1e6], x in [2^-40, 1]", POW,
        [(rng.uniform(1.0, 1e6) if i % 2 else log_uniform(rng, 0, math.log2(1e6)), 0.65) for i in range(n // 2)] +
        [(log_uniform(rng, -40, 0), 0.2) for _ in range(n // 2)])
    # Logarithms: of pitches (0.2 hz and 0.05 hz) and of the filter's ratios (float, 1 to 1e20 and below 1).
    add("log(x): pitches and ratios; x in [2^-30, 2^70]", LOG, [(log_uniform(rng, -30, 70), 0.0) for _ in range(n)])
    add("log(1 + d): near 1; |d| in [2^-52, 2^-4]", LOG,
        [(1.0 + (1 if rng.random() < 0.5 else -1) * log_uniform(rng, -52, -4), 0.0) for _ in range(n)])
    # Beyond the render: x from the least subnormal to the largest double to powers that reach overflow
    # and underflow (|y log2 x| up to 1100), a negative x to an integer power; pow near 1 to huge
    # powers; exp2 out to both ends; log of any positive double.
    wide = []
    for i in range(n):
        x = math.ldexp(1.0 + rng.random(), rng.randint(-1074, 1023))
        if x == 0.0:
            x = 5e-324
        y = rng.uniform(-1100.0, 1100.0) / (math.log2(x) if x != 1.0 else 1.0)
        if i % 8 == 0:
            wide.append((-x, float(round(y))))
        else:
            wide.append((x, y))
    add("pow(x, y) wide: x any double, |y log2 x| to 1100", POW, wide)
    add("pow(1 + d, y): near 1 to huge powers; |d| to 2^-20, |y| to 1e9", POW,
        [(1.0 + rng.uniform(-2.0 ** -20, 2.0 ** -20), rng.uniform(-1e9, 1e9)) for _ in range(n)])
    add("exp2(x) wide: x in [-1080, 1030]", EXP2, [(rng.uniform(-1080.0, 1030.0), 0.0) for _ in range(n)])
    logs = []
    for _ in range(n):
        logs.append((_from_bits(rng.randrange(1, 0x7FF0000000000000)), 0.0))
    add("log(x) wide: any positive double, subnormals too", LOG, logs)
    # Edges: the ends of the double range, the subnormals, the overflow threshold, ties.
    tiny, big = 5e-324, sys.float_info.max
    offset = float.fromhex("0x1.6bp-1")  # the logarithm's reduction starts its intervals here
    below1024 = math.nextafter(1024.0, 0.0)
    add("edges: exp2 at the ends of the range", EXP2, [(x, 0.0) for x in (
        below1024, 1023.0, 1022.5, -1022.0, math.nextafter(-1022.0, -2000.0), -1022.5, -1073.5, -1074.0,
        -1074.5, math.nextafter(-1075.0, 0.0), -1075.0, math.nextafter(-1075.0, -2000.0), -1076.0, 2.0 ** -60,
        -(2.0 ** -60), 5e-324, 0.5, -0.5, 1.0 / 128, 1.0 / 256, 1e-300)])
    add("edges: log at the ends of the range and near 1", LOG, [(x, 0.0) for x in (
        tiny, 2 * tiny, 3 * tiny, 2.0 ** -1022, math.nextafter(2.0 ** -1022, 0.0), big, 2.0, 0.5, 2.0 ** 1023,
        math.nextafter(1.0, 2.0), math.nextafter(1.0, 0.0), 1.0 + 2.0 ** -30, 1.0 - 2.0 ** -30, 10.0, 0.1,
        math.e, 1.0 / offset, offset, 2 * offset, math.nextafter(2 * offset, 0.0))])
    add("edges: pow at overflow, underflow and ties", POW, [
        (2.0, below1024), (2.0, -1074.0), (2.0, -1075.0), (-2.0, -1075.0), (0.5, 1074.0), (0.5, 1075.0),
        (2.0 ** -5, 215.0), (tiny, 0.5), (tiny, 1.0), (big, 1.0), (big, 0.5), (big, -1.0), (10.0, 308.25),
        (10.0, 308.2547155599167), (10.0, -323.5), (10.0, -307.9), (3.0, 2.0), (4.0, 0.5), (2.0, 0.5),
        (math.nextafter(1.0, 2.0), 2.0 ** 60), (math.nextafter(1.0, 0.0), 2.0 ** 62), (1.0 + 2.0 ** -30, 1e12),
        (0.999, 700000.0), (1.5, -1800.0), (-1.5, 3.0), (-3.0, 5.0), (-10.0, -300.0), (7.0, 0.2),
        (1e6, 0.65), (2.0 ** -40, 0.2), (0.5, 2.0 ** 24), (0.99999, 2.0 ** 24)])
    return out


def _from_bits(bits):
    import struct
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def reference(kind, x, y):
    if kind == POW:
        return ref_pow(x, y)
    if kind == EXP2:
        return ref_exp2(x)
    return ref_log(x)


def main():
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    def h(v):  # a C++ literal of the double v
        return float.hex(v) if math.isfinite(v) else ("-" if v < 0 else "") + "renderMathInf"
    rows, spans = [], []
    for name, kind, args in ranges():
        first = len(rows)
        for x, y in args:
            rows.append(f"    {{{h(x)}, {h(y)}, {h(reference(kind, x, y))}}},")
        spans.append(f'    {{"{name}", {KIND_NAMES[kind]}, {first}, {len(rows) - first}}},')
    out = ["// The exact references of the render's elementary functions (tests/engine/renderMathRefs.h),",
           "// written by scripts/make_math_refs.py when the tests are built. Do not edit: change the script.",
           '#include "engine/renderMathRefs.h"', "",
           f"const int renderMathRefCount = {len(rows)};",
           "const RenderMathRef renderMathRefs[] = {"] + rows + ["};",
           f"const int renderMathRangeCount = {len(spans)};",
           "const RenderMathRange renderMathRanges[] = {"] + spans + ["};"]
    text = "\n".join(out) + "\n"
    write_if_changed(sys.argv[1], text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
