# An independent port of the LFO's generators, shape, offset, fade and free
# phase advance. Reads the CSV the test writes and checks every step's value
# and discontinuity; exits 1 on the first difference.
import math
import sys

CYCLE = 1 << 31
QUARTER = 1 << 29
HALF = 1 << 30
SIXTHS = [357913941, 715827882, 1073741824, 1431655765, 1789569706]


def s16(x):
    x &= 0xFFFF
    return x - 0x10000 if x & 0x8000 else x


def curve(i):
    return 16384 if i == 127 else math.floor(32767 * (i / 127) ** 2) - 16384


EXP_UP = [curve(i) for i in range(128)] + [16384]
EXP_DOWN = [curve(127 - i) for i in range(128)] + [-16384]
EXP_TRI = [curve(2 * k) for k in range(64)] + [curve(127 - 2 * k) for k in range(64)] + [-16384]
SPEED = [math.floor(2048 * 2 ** (i / 16)) for i in range(65)]


class Rng:
    def __init__(self, state):
        self.state = state

    def next(self):
        self.state = (self.state * 196314165 + 907633515) & 0xFFFFFFFF
        return self.state


def interp(table, p, shift):
    i = p >> shift
    f = p & ((1 << shift) - 1)
    return table[i] + (((table[i + 1] - table[i]) * f) >> shift)


class Port:
    def __init__(self, sine, guitar):
        self.sine = sine
        self.guitar = guitar

    def qsin(self, a):
        q = self.sine
        i = a >> 21
        f = a & ((1 << 21) - 1)
        return (q[i] + (((q[i + 1] - q[i]) * f) >> 21)) >> 16

    def sine_at(self, p):
        if p < QUARTER:
            return self.qsin(p)
        if p < HALF:
            return self.qsin(HALF - p)
        if p < 3 * QUARTER:
            return -self.qsin(p - HALF)
        return -self.qsin(CYCLE - p)

    def generate(self, w, s, rng):
        p, q = s['phase'], s['prev']
        tri = lambda x: (abs((x + 3 * QUARTER) % CYCLE - HALF) - QUARTER) >> 15
        saw = lambda x: (x - HALF) >> 16
        sq = lambda x: 16384 if x < HALF else -16384
        up_to = lambda d: min(d, 32767)
        down = lambda d: max(min(d, 0), -32768)
        steps = {9: [-16384, 0, 16384, 0], 11: [16384, 5461, -5462, -16384]}
        sixths = {10: [-16384, -5462, 5461, 16384, 5461, -5462], 12: [16384, 9830, 3276, -3277, -9831, -16384]}
        if w == 0:
            return tri(p), 0
        if w in (1, 2):
            v, j = saw(p), down(saw(p) - saw(q))
            return (v, j) if w == 2 else (-v, s16(-j))
        if w == 3:
            return sq(p), up_to(sq(p) - sq(q))
        if w == 4:
            return self.sine_at(p), 0
        if w == 5:
            return interp(self.guitar, p, 23) >> 1, 0
        if w == 6:
            return interp(EXP_TRI, p, 24), 0
        if w == 7:
            v = interp(EXP_DOWN, p, 24)
            return v, max(0, min(v - interp(EXP_DOWN, q, 24), 32767))
        if w == 8:
            v = interp(EXP_UP, p, 24)
            return v, down(v - interp(EXP_UP, q, 24))
        if w in steps:
            at = lambda x: steps[w][x >> 29]
            return at(p), up_to(at(p) - at(q))
        if w in sixths:
            at = lambda x: sixths[w][sum(1 for b in SIXTHS if x >= b)]
            return at(p), up_to(at(p) - at(q))
        wrapped = s['wrapped'] == 1
        s['wrapped'] = 0
        speed = lambda: ((rng.next() >> 2) & 16383) or 1
        if w in (13, 14):
            j = 0
            if wrapped:
                x16 = s16(rng.next())
                j = up_to((x16 >> 1) - (s['level'] >> 1))
                s['level'] = x16
                if w == 14:
                    s['speed'] = speed()
            return s['level'] >> 1, j
        if w == 15:
            j = 0
            if wrapped:
                x = rng.next()
                old = 16384 if s['level'] >= 0 else -16384
                s['level'] = -32767 if x & 0x8000 else 32767
                s['speed'] = speed()
                j = up_to((16384 if s['level'] >= 0 else -16384) - old)
            return (16384 if s['level'] >= 0 else -16384), j
        if w == 16:
            h = s16(s['speed'])
            if wrapped:
                x16 = s16(rng.next())
                s['level'] = s16(s['level'] + 2 * h)
                s['speed'] = ((x16 - s['level']) >> 1) & 0xFFFF
                return s['level'] >> 1, 0
            return s16(s['level'] + (((p >> 15) * h) >> 15)) >> 1, 0
        if wrapped:
            s['segment'] = s['level']
            if w == 17:
                s['level'] = s16(rng.next()) >> 1
            else:
                s['level'] = -32767 if s['level'] > 0 else 32767
            s['speed'] = speed()
        ramp = s['segment'] + (((p >> 15) * (s['level'] - s['segment'])) >> 16)
        return (ramp, 0) if w == 17 else (s16(ramp) >> 1, 0)

    def output(self, w, s, rng, d, o):
        v, j = self.generate(w, s, rng)
        y = v + d - ((d * ((v * v) >> 14)) >> 14) + o
        jj = j - ((d * (((2 * v - j) * j) >> 14)) >> 14)
        level = s['fade'] >> 16

        def faded(x):
            product = level * x
            return -32768 if product < -(1 << 29) else min(product >> 14, 32767)

        return faded(y), faded(jj)

    def run(self, w, shape, offset, fade, seed, step, count):
        rng = Rng(seed)
        d = (shape + ((1 << 16) if shape >= 0 else (1 << 16) - 1)) >> 17
        o = (offset + ((1 << 15) if offset >= 0 else (1 << 15) - 1)) >> 16
        s = {'phase': 0, 'prev': 0, 'segment': 0, 'level': 0, 'speed': 0, 'wrapped': 1}
        s['fade'], increment = (0, max(1, HALF // fade)) if fade > 0 else (HALF, 0)
        if w == 16:
            s['level'] = s16(rng.next())
        elif w == 17:
            s['level'] = s16(rng.next()) >> 1
        elif w == 18:
            s['level'] = 32767 if (rng.next() & 0xFFFF) <= 32768 else -32767
        out = [self.output(w, s, rng, d, o)]
        for _ in range(count - 1):
            s['prev'] = s['phase']
            s['fade'] = HALF if HALF - s['fade'] <= increment else s['fade'] + increment
            if w in (14, 15, 17, 18):
                factor_index = max(1, min(s['speed'], 16383))
                i = factor_index >> 8
                r = SPEED[i] + (((factor_index & 0xFF) * (SPEED[i + 1] - SPEED[i])) >> 8)
                t = s['phase'] + r * (step >> 13)
                if t >= CYCLE:
                    s['phase'], s['wrapped'] = 0, 1
                else:
                    s['phase'] = t
            else:
                t = s['phase'] + step
                s['phase'] = t % CYCLE
                if t >= CYCLE:
                    s['wrapped'] = 1
            out.append(self.output(w, s, rng, d, o))
        return out


def main(path):
    tables = {}
    runs = {}
    for line in open(path):
        cells = line.strip().split(',')
        if cells[0] in ('sine', 'guitar'):
            tables[cells[0]] = [int(c) for c in cells[1:]]
        elif cells[0] == 'run':
            runs[int(cells[1])] = {'args': [int(c) for c in cells[2:]], 'rows': []}
        elif cells[0] == 'step':
            runs[int(cells[1])]['rows'].append((int(cells[3]), int(cells[4])))
    port = Port(tables['sine'], tables['guitar'])
    waveforms = set()
    for number, run in sorted(runs.items()):
        w, shape, offset, fade, seed, step = run['args']
        expected = port.run(w, shape, offset, fade, seed, step, len(run['rows']))
        for k, (got, want) in enumerate(zip(run['rows'], expected)):
            if got != tuple(want):
                print('run %d (waveform %d) step %d: program %s, port %s' % (number, w, k, got, want))
                return 1
        waveforms.add(w)
    return 0 if waveforms == set(range(19)) else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
