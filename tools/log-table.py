#!/usr/bin/python3
"""Prints the table of the vector logarithm (src/numerics/elementary.cpp).

The kernel writes x = 2^e m, m in [0x1.6bp-1, 0x1.6bp+0), by the bits of x
less Log_Offset; the next 7 bits pick one of 128 slices of m, and the slice
that holds 1 is centred on it. Slice i gets an 8-bit Log_Inverse[i] close to
1/m over the slice (1 for the slice of 1), chosen so that r = m
Log_Inverse[i] - 1 is exact in a double for every m of the slice (checked
here in exact arithmetic), and -ln Log_Inverse[i] to 107 bits as a sum of
two doubles.
"""
import math
import struct
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 60
OFFSET = 0x3fe6b00000000000
SLICE = 1 << 45


def double(bits):
    return struct.unpack('<d', struct.pack('<Q', bits))[0]


def spacing(x, significant):
    """The spacing of numbers of `significant` bits around x."""
    return Fraction(2) ** (math.frexp(x)[1] - significant)


def main():
    centre = (0x3ff0000000000000 - OFFSET) // SLICE
    assert OFFSET + centre * SLICE + SLICE // 2 == 0x3ff0000000000000
    rows, widest = [], Fraction(0)
    for i in range(128):
        lo = Fraction(double(OFFSET + i * SLICE))
        hi = Fraction(double(OFFSET + (i + 1) * SLICE - 1))
        if i == centre:
            inverse = Fraction(1)
        else:
            step = spacing(float(2 / (lo + hi)), 8)
            k = math.floor(2 / (lo + hi) / step)
            inverse = min((c * step for c in range(k - 2, k + 3)),
                          key=lambda v: max(abs(lo * v - 1), abs(hi * v - 1)))
        r = max(abs(lo * inverse - 1), abs(hi * inverse - 1))
        # m times the inverse lies on a grid of (ulp of m) x (spacing of the
        # inverse): r is exact when it spans at most 53 bits of that grid.
        grid = min(spacing(float(lo), 53), spacing(float(hi), 53)) * spacing(float(inverse), 8)
        assert r / grid <= 2 ** 53, i
        widest = max(widest, r)
        minus = -(Decimal(inverse.numerator) / Decimal(inverse.denominator)).ln()
        first = float(minus)
        rows.append((float(inverse), first, float(minus - Decimal(first))))
    print('// |r| <= 2^%.2f' % math.log2(widest))
    for name, column in (('Log_Inverse', 0), ('Log_Minus_Hi', 1), ('Log_Minus_Lo', 2)):
        print('constexpr double %s[128] = {' % name)
        for a in range(0, 128, 4):
            print('    ' + ', '.join(float.hex(rows[b][column]) if rows[b][column] else '0.0'
                                     for b in range(a, a + 4)) + ',')
        print('};')


main()
