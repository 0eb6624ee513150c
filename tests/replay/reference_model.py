# A second, deliberately plain model of the line web in Python, written apart
# from the C++ effect. It runs nani-replay over a trace, replays the same
# trace itself and compares the last frame and the state; the golden values
# in replay_test.cpp were recorded only after both agreed. Exit status 0 when
# both are the same, 1 when either differs, 2 when nani-replay failed. Slow
# (seconds of CPU at 1024x768), so ctest runs it under the label "model",
# outside --quick.
#
#   python3 tests/replay/reference_model.py NANI_REPLAY TRACE [WxH]
import math, os, struct, subprocess, sys, tempfile
FMAX_ROUND = 2.0**128 - 2.0**103
def f32(x):
    if x != x: return x
    if abs(x) >= FMAX_ROUND: return math.copysign(math.inf, x)
    return struct.unpack('<f', struct.pack('<f', x))[0]
def trunc32(v):
    if v != v or math.isinf(v) or abs(v) >= 2.0**63: return 0
    n = math.trunc(v) & 0xFFFFFFFF
    return n - (1 << 32) if n >= 1 << 31 else n
def wrap32(n):
    n &= 0xFFFFFFFF
    return n - (1 << 32) if n >= 1 << 31 else n
def cdiv(a, b):  # C integer division
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q
state = 1
def draw():
    global state
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF
def u(): return draw() * 2.0**-15

class Web:
    def init(self, w, h):
        self.width = self.fadeRowLength = w
        self.height = self.fadeRows = h
        self.shaded = 0; self.intensity = 0.0; self.fadeThreshold = 0.5; self.jitterBudget = 0
        self.segmentCount = 1000
        self.seg = [None] * 1000
        for i in range(999, -1, -1):
            a = f32(u() * w); b = f32(u() * h); c = f32(u() * w); d = f32(u() * h)
            self.seg[i] = [a, b, c, d]
    def line(self, x0, y0, x1, y1, colour, px):
        W, H = self.width, self.height
        if x0 < 0 or x0 > W - 1 or y0 < 0 or y0 > H - 1: return
        if x1 < 0 or x1 > W - 1 or y1 < 0 or y1 > H - 1: return
        dx, dy = x1 - x0, y1 - y0
        sx = 1 if dx >= 0 else -1
        sr = W if dy >= 0 else -W
        x, r, rend = x0, y0 * W, y1 * W
        A, B = 2 * abs(dx), 2 * abs(dy)
        if px[r + x] == colour: return
        px[r + x] = colour
        if A > B:
            e = B - A // 2
            while x != x1:
                if e >= 0: r += sr; e -= A
                x += sx; e += B
                if px[r + x] == colour: return
                px[r + x] = colour
        else:
            e = A - B // 2
            while r != rend:
                if e >= 0: x += sx; e -= B
                r += sr; e += A
                if px[r + x] == colour: return
                px[r + x] = colour
    def drift(self, s):
        dx = abs(trunc32(s[0] - s[2])) ; dy = abs(trunc32(s[1] - s[3]))
        dx = wrap32(dx); dy = wrap32(dy)  # abs(INT_MIN) stays INT_MIN
        hx, hy = cdiv(dx, 2), cdiv(dy, 2)
        s[0] = f32(s[0] + (u() * dx - hx))
        s[1] = f32(s[1] + (u() * dy - hy))
        s[2] = f32(s[2] - (u() * dx - hx))
        s[3] = f32(s[3] - (u() * dy - hy))
        return dx, dy
    def render(self, px, s12, s500, mode):
        self.intensity = f32(s500 * 3.0 + s12 * 2.0)
        for i in range(self.segmentCount - 1, -1, -1):
            s = self.seg[i]
            colour = 0x22DD
            if mode == 0:
                if self.shaded:
                    d = 1 - trunc32(u() * -255.0)
                    colour = cdiv(8925, d)
                if self.jitterBudget > 0:
                    J = self.jitterBudget
                    t = trunc32(u() * J - cdiv(J, 2))
                    s[0] = f32(s[0] + t); s[1] = f32(s[1] - t); s[2] = f32(s[2] - t); s[3] = f32(s[3] + t)
                    self.jitterBudget = J - 1
            self.line(trunc32(s[0]), trunc32(s[1]), trunc32(s[2]), trunc32(s[3]), colour, px)
            if mode in (0, 1, 2):
                dx, dy = self.drift(s)
                if mode >= 1 and dx < 1:
                    s[0] = f32(u() * self.width); s[2] = f32(u() * self.width)
                if mode == 2 and dy < 1:
                    s[1] = f32(u() * self.height); s[3] = f32(u() * self.height)
            else:
                s[0] = f32(u() * self.width); s[1] = f32(u() * self.height)
                s[2] = f32(u() * self.width); s[3] = f32(u() * self.height)
        factor = 120.0 if mode == 0 else 100.0
        k = trunc32(self.intensity * factor)
        if not (u() * k > self.fadeThreshold): return
        W = self.width
        for r in range(self.fadeRows, 0, -1):
            p = r * W
            for _ in range(self.fadeRowLength):
                p -= 1
                px[p] >>= 1
        if mode == 0:
            self.fadeThreshold += 0.02
            self.shaded = 1
            self.jitterBudget = trunc32(u() * 16.0)
        else:
            self.fadeThreshold += 0.01

def compare(trace, raw, stxt, W, H):
    web = Web(); web.init(W, H)
    px = [0] * (W * H)
    for line in open(trace):
        t = line.split()
        if not t or t[0].startswith('#'): continue
        mode = int(t[0])
        s12 = f32(float.fromhex(t[1]) if 'x' in t[1].lower() else float(t[1]))
        s500 = f32(float.fromhex(t[2]) if 'x' in t[2].lower() else float(t[2]))
        web.render(px, s12, s500, mode)
    got = open(raw, 'rb').read()
    want = struct.pack('<%dI' % len(px), *px)
    same = got == want
    print('frame', 'SAME' if same else 'DIFFERENT', len(got), len(want))
    fields = {}
    segs = []
    for line in open(stxt):
        t = line.split()
        if t[0] == 'segment': segs.append([float.fromhex(v) for v in t[2:]])
        else: fields[t[0]] = t[1]
    ok = True
    for name in ('width', 'height', 'fadeRows', 'fadeRowLength', 'segmentCount', 'shaded', 'jitterBudget'):
        if int(fields[name]) != getattr(web, name): ok = False; print('differs', name)
    for name in ('intensity', 'fadeThreshold'):
        a, b = float.fromhex(fields[name]), getattr(web, name)
        if not (a == b or (a != a and b != b)): ok = False; print('differs', name, a, b)
    if int(fields['random']) != state: ok = False; print('differs random')
    for i, (a, b) in enumerate(zip(segs, web.seg)):
        if a != b: ok = False; print('differs segment', i, a, b)
    ok = ok and len(segs) == 1000
    print('state', 'SAME' if ok else 'DIFFERENT')
    return same and ok

def main():
    if len(sys.argv) not in (3, 4):
        sys.exit('usage: reference_model.py NANI_REPLAY TRACE [WxH]')
    replay, trace = sys.argv[1:3]
    size = sys.argv[3] if len(sys.argv) > 3 else '1024x768'
    W, H = (int(v) for v in size.split('x'))
    with tempfile.TemporaryDirectory() as work:
        raw, stxt = os.path.join(work, 'f.raw'), os.path.join(work, 's.txt')
        run = subprocess.run([replay, '--size', size, trace, '--frame', raw, '--state', stxt])
        if run.returncode != 0:
            print('nani-replay failed with status', run.returncode)
            sys.exit(2)
        sys.exit(0 if compare(trace, raw, stxt, W, H) else 1)

main()
