#!/usr/bin/env python3
"""Shows the pointer path that pointer_trace sampled: positions on the
terminal, where the pointer came back to after each sweep, and a PNG plot:
the whole screen with the path on it, and below it the pointer's offset
from where the fixed pose put it, over time.
Pure Python (zlib only): plot_path.py SAMPLES.CSV OUT.PNG"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from png_file import write_rgb_png  # noqa: E402


def load(path):
    screen, fixed, samples = (1024, 768), None, []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if line.startswith('# screen'):
                screen = (int(parts[2]), int(parts[3]))
            elif line.startswith('# fixed'):
                fixed = (int(parts[2]), int(parts[3]))
            elif line[0].isdigit():
                ms, x, y = (int(v) for v in line.split(','))
                samples.append((ms, x, y))
    return screen, fixed, samples


def print_positions(fixed, samples):
    print('Pointer positions (ms since Ctrl+Alt+1: x, y), each change over the first 100 ms:')
    row, last = [], None
    for ms, x, y in samples:
        if ms > 100:
            break
        if (x, y) != last:
            row.append('%4d: %4d,%4d' % (ms, x, y))
            last = (x, y)
        if len(row) == 5:
            print('  ' + '   '.join(row))
            row = []
    if row:
        print('  ' + '   '.join(row))
    print('then every 500 ms:')
    row, next_ms = [], 500
    for ms, x, y in samples:
        if ms >= next_ms:
            row.append('%4d: %4d,%4d' % (ms, x, y))
            next_ms += 500
    print('  ' + '   '.join(row))
    tail = [s for s in samples if s[0] >= samples[-1][0] - 1000]
    xs, ys = [s[1] for s in tail], [s[2] for s in tail]
    print('Last second: x %d..%d, y %d..%d over %d samples' % (min(xs), max(xs), min(ys), max(ys), len(tail)))
    if fixed:
        print('Back where the fixed pose put it (%d, %d) after each sweep: %s' % (
            fixed[0], fixed[1], ', '.join('%d ms' % ms for ms in returns(fixed, samples)) or 'never'))


def returns(fixed, samples):
    """The times the pointer came back to the fixed pose's place after a
    sweep took it away."""
    times, away = [], False
    for ms, x, y in samples:
        if (x, y) != fixed:
            away = True
        elif away:
            times.append(ms)
            away = False
    return times


class Canvas:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.px = [bytearray(colour * w) for _ in range(h)]

    def dot(self, x, y, colour, r=1):
        for yy in range(int(y) - r, int(y) + r + 1):
            for xx in range(int(x) - r, int(x) + r + 1):
                if 0 <= xx < self.w and 0 <= yy < self.h:
                    self.px[yy][xx * 3:xx * 3 + 3] = bytes(colour)

    def line(self, a, b, colour, r=1):
        steps = int(max(abs(b[0] - a[0]), abs(b[1] - a[1]))) + 1
        for i in range(steps + 1):
            t = i / steps
            self.dot(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, colour, r)

    def png(self, path):
        write_rgb_png(path, self.w, self.h, self.px)


def plot(screen, fixed, samples, out):
    scale = 640 / screen[0]
    margin = 10
    screen_h = int(screen[1] * scale) + 2 * margin
    strip = 200  # the offsets over time
    c = Canvas(int(screen[0] * scale) + 2 * margin, screen_h + strip + margin, (245, 245, 245))
    at = lambda x, y: (margin + x * scale, margin + y * scale)
    w, h = screen[0] - 1, screen[1] - 1
    for a, b in (((0, 0), (w, 0)), ((w, 0), (w, h)), ((w, h), (0, h)), ((0, h), (0, 0))):
        c.line(at(*a), at(*b), (160, 160, 160), 0)
    centre = at(screen[0] // 2, screen[1] // 2)
    c.line((centre[0] - 6, centre[1]), (centre[0] + 6, centre[1]), (120, 120, 120), 0)
    c.line((centre[0], centre[1] - 6), (centre[0], centre[1] + 6), (120, 120, 120), 0)
    points = [at(x, y) for _, x, y in samples]
    if fixed:
        c.line(centre, at(*fixed), (120, 120, 120), 0)
    for a, b in zip(points, points[1:]):
        c.line(a, b, (40, 80, 200), 1)
    if fixed:
        c.dot(*at(*fixed), (30, 160, 60), 4)
    if points:
        c.dot(*points[-1], (210, 40, 40), 4)
    if fixed:
        plot_offsets(c, fixed, samples, margin, screen_h, strip)
    c.png(out)


def plot_offsets(c, fixed, samples, margin, top, height):
    """x (blue) and y (orange) less the fixed pose's place, against time: a
    pointer that drifts leaves the zero line for good; one that follows the
    head comes back to it after every sweep."""
    width = c.w - 2 * margin
    offsets = [(ms, x - fixed[0], y - fixed[1]) for ms, x, y in samples]
    span = max(1, max(max(abs(dx), abs(dy)) for _, dx, dy in offsets))
    end = max(1, samples[-1][0])
    mid = top + height / 2
    at = lambda ms, v: (margin + ms * width / end, mid - v * (height / 2 - 4) / span)
    for a, b in (((0, top), (width, top)), ((width, top), (width, top + height)),
                 ((width, top + height), (0, top + height)), ((0, top + height), (0, top))):
        c.line((margin + a[0], a[1]), (margin + b[0], b[1]), (160, 160, 160), 0)
    c.line((margin, mid), (margin + width, mid), (120, 120, 120), 0)
    for index, colour in ((1, (40, 80, 200)), (2, (230, 130, 20))):
        pts = [at(o[0], o[index]) for o in offsets]
        for a, b in zip(pts, pts[1:]):
            c.line(a, b, colour, 0)


def main():
    screen, fixed, samples = load(sys.argv[1])
    if not samples:
        sys.exit('plot_path: no samples in %s' % sys.argv[1])
    print_positions(fixed, samples)
    plot(screen, fixed, samples, sys.argv[2])
    print('Plot of the path: %s (top: the screen; grey cross: start, green: after the fixed pose, blue: path, red: '
          'last sample; below: x in blue and y in orange less the fixed pose\'s place, over time)' % sys.argv[2])


if __name__ == '__main__':
    main()
