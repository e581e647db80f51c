#!/usr/bin/env python3
"""Writes the player's conformance movies into conformance/ (SWF version 5 and 6).

Each movie exercises one area (shapes, bitmaps, masks, clips, buttons, texts, scripts, a photo
transition) on a 240 x 240 stage. The frames to compare are listed in conformance/frames.txt.
Regenerate the reference PNGs afterwards with make_references.sh.

usage: make_movies.py   (needs ImageMagick's `convert` for the JPEG data)
"""
import math
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'conformance')
W = H = 240
T = 20  # twips per pixel


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.cur = 0
        self.n = 0

    def ub(self, v, n):
        for i in range(n - 1, -1, -1):
            self.cur = (self.cur << 1) | ((v >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.cur)
                self.cur = self.n = 0

    def sb(self, v, n):
        self.ub(v & ((1 << n) - 1), n)

    def flush(self):
        if self.n:
            self.ub(0, 8 - self.n)

    def raw(self, b):
        self.flush()
        self.out += b

    def u8(self, v): self.raw(struct.pack('<B', v))
    def u16(self, v): self.raw(struct.pack('<H', v))
    def u32(self, v): self.raw(struct.pack('<I', v))
    def s16(self, v): self.raw(struct.pack('<h', v))
    def string(self, s): self.raw(s.encode('utf-8') + b'\0')

    def bytes(self):
        self.flush()
        return bytes(self.out)


def nbits(*vals):
    n = 1
    for v in vals:
        while not (-(1 << (n - 1)) <= v < (1 << (n - 1))):
            n += 1
    return n


def rect(b, x0, x1, y0, y1):
    n = nbits(x0, x1, y0, y1)
    b.ub(n, 5)
    for v in (x0, x1, y0, y1):
        b.sb(v, n)
    b.flush()


def matrix(b, sx=1.0, sy=1.0, r0=0.0, r1=0.0, tx=0, ty=0):
    fx = lambda v: int(round(v * 65536))
    has_scale = sx != 1 or sy != 1
    b.ub(has_scale, 1)
    if has_scale:
        n = nbits(fx(sx), fx(sy)); b.ub(n, 5); b.sb(fx(sx), n); b.sb(fx(sy), n)
    has_rot = r0 != 0 or r1 != 0
    b.ub(has_rot, 1)
    if has_rot:
        n = nbits(fx(r0), fx(r1)); b.ub(n, 5); b.sb(fx(r0), n); b.sb(fx(r1), n)
    tx, ty = int(round(tx)), int(round(ty))
    n = nbits(tx, ty) if (tx or ty) else 0
    b.ub(n, 5); b.sb(tx, n); b.sb(ty, n)
    b.flush()


def rotscale(deg, s, tx, ty):
    a = math.radians(deg)
    return dict(sx=s * math.cos(a), sy=s * math.cos(a), r0=s * math.sin(a), r1=-s * math.sin(a), tx=tx, ty=ty)


def cxform_alpha(b, mult=(256, 256, 256, 256), add=(0, 0, 0, 0)):
    n = nbits(*mult, *add)
    b.ub(1, 1); b.ub(1, 1); b.ub(n, 4)
    for v in mult + add:
        b.sb(v, n)
    b.flush()


def tag(code, body):
    if len(body) < 0x3F and code not in (6, 21, 35, 20, 36):
        return struct.pack('<H', (code << 6) | len(body)) + body
    return struct.pack('<HI', (code << 6) | 0x3F, len(body)) + body


class Shape:
    """Shape records with a pen; styles are 1-based indexes."""

    def __init__(self, fill_bits=2, line_bits=2):
        self.b = Bits()
        self.fb, self.lb = fill_bits, line_bits
        self.b.ub(fill_bits, 4); self.b.ub(line_bits, 4)
        self.x = self.y = 0

    def style(self, f0=None, f1=None, line=None, move=None):
        flags = (move is not None) | ((f0 is not None) << 1) | ((f1 is not None) << 2) | ((line is not None) << 3)
        self.b.ub(0, 1); self.b.ub(flags, 5)
        if move is not None:
            n = nbits(*move); self.b.ub(n, 5); self.b.sb(move[0], n); self.b.sb(move[1], n)
            self.x, self.y = move
        if f0 is not None: self.b.ub(f0, self.fb)
        if f1 is not None: self.b.ub(f1, self.fb)
        if line is not None: self.b.ub(line, self.lb)

    def line(self, x, y):
        dx, dy = x - self.x, y - self.y
        n = max(2, nbits(dx, dy))
        self.b.ub(1, 1); self.b.ub(1, 1); self.b.ub(n - 2, 4); self.b.ub(1, 1); self.b.sb(dx, n); self.b.sb(dy, n)
        self.x, self.y = x, y

    def curve(self, cx, cy, x, y):
        v = (cx - self.x, cy - self.y, x - cx, y - cy)
        n = max(2, nbits(*v))
        self.b.ub(1, 1); self.b.ub(0, 1); self.b.ub(n - 2, 4)
        for d in v:
            self.b.sb(d, n)
        self.x, self.y = x, y

    def rect(self, x0, y0, x1, y1):
        self.style(move=(x0, y0))
        for p in ((x1, y0), (x1, y1), (x0, y1), (x0, y0)):
            self.line(*p)

    def circle(self, cx, cy, r):
        k = math.tan(math.pi / 8) * r
        self.style(move=(cx + r, cy))
        pts = []
        for i in range(8):
            a0, a1 = i * math.pi / 4, (i + 1) * math.pi / 4
            am = (a0 + a1) / 2
            rc = r / math.cos(math.pi / 8)
            pts.append((cx + rc * math.cos(am), cy + rc * math.sin(am), cx + r * math.cos(a1), cy + r * math.sin(a1)))
        for c in pts:
            self.curve(*[int(round(v)) for v in c])

    def end(self):
        self.b.ub(0, 6)
        return self.b.bytes()


def solid(c):
    return bytes([0x00]) + bytes(c)


def gradient(kind, m, stops):
    b = Bits(); b.u8(kind); matrix(b, **m); b.u8(len(stops))
    for ratio, c in stops:
        b.u8(ratio); b.raw(bytes(c))
    return b.bytes()


def bitmap_fill(kind, bid, m):
    b = Bits(); b.u8(kind); b.u16(bid); matrix(b, **m)
    return b.bytes()


def define_shape3(sid, bounds, fills, lines, records, code=32):
    b = Bits(); b.u16(sid); rect(b, *bounds)
    b.u8(len(fills))
    for f in fills:
        b.raw(f)
    b.u8(len(lines))
    for width, c in lines:
        b.u16(width); b.raw(bytes(c))
    b.raw(records)
    return tag(code, b.bytes())


def place(depth, cid=None, m=None, name=None, clip=None, cx=None, move=False):
    b = Bits()
    flags = (1 if move else 0) | (2 if cid is not None else 0) | (4 if m is not None else 0) | \
        (8 if cx is not None else 0) | (0x20 if name else 0) | (0x40 if clip else 0)
    b.u8(flags); b.u16(depth)
    if cid is not None: b.u16(cid)
    if m is not None: matrix(b, **m)
    if cx is not None: cxform_alpha(b, *cx)
    if name: b.string(name)
    if clip: b.u16(clip)
    return tag(26, b.bytes())


def remove(depth): return tag(28, struct.pack('<H', depth))
def show(): return tag(1, b'')
def label(s): return tag(43, s.encode() + b'\0')


def sprite(sid, frames, tags):
    return tag(39, struct.pack('<HH', sid, frames) + b''.join(tags) + tag(0, b''))


# ---- actions (assembled by hand: push, get/set variable, members, calls)
def a_push(*vals):
    p = b''
    for v in vals:
        if isinstance(v, str):
            p += b'\0' + v.encode() + b'\0'
        elif isinstance(v, bool):
            p += bytes([5, int(v)])
        elif isinstance(v, int):
            p += bytes([7]) + struct.pack('<i', v)
        elif isinstance(v, float):
            d = struct.pack('<d', v)
            p += bytes([6]) + d[4:] + d[:4]
    return bytes([0x96]) + struct.pack('<H', len(p)) + p


def a_set(path, value): return a_push(path, value) + b'\x1d'
def a_stop(): return b'\x07'
def a_call_method(obj, method, *args):
    return a_push(*reversed(args)) + a_push(len(args), obj) + b'\x1c' + a_push(method) + b'\x52\x17'
def actions(*parts): return tag(12, b''.join(parts) + b'\0')


def jpeg_bytes(w, h, pattern, quality=85):
    """A JPEG of a smooth synthetic picture, made by ImageMagick from a PPM."""
    pix = bytearray()
    for y in range(h):
        for x in range(w):
            pix += bytes(pattern(x, y))
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, 'in.ppm'), os.path.join(d, 'out.jpg')
        with open(src, 'wb') as f:
            f.write(b'P6 %d %d 255\n' % (w, h) + bytes(pix))
        subprocess.run(['convert', src, '-quality', str(quality), '-strip', dst], check=True)
        return open(dst, 'rb').read()


def lossless(bid, w, h, pixel, alpha=False):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            r, g, b, a = pixel(x, y)
            if alpha:
                data += bytes([a, r * a // 255, g * a // 255, b * a // 255])
            else:
                data += bytes([255, r, g, b])
    body = struct.pack('<HBHH', bid, 5, w, h) + zlib.compress(bytes(data))
    return tag(36 if alpha else 20, body)


def movie(name, tags, version=5, frames=None, bg=(255, 255, 255)):
    b = Bits(); rect(b, 0, W * T, 0, H * T); b.u16(25 << 8)
    count = sum(1 for t in tags if (struct.unpack('<H', t[:2])[0] >> 6) == 1)
    b.u16(count)
    body = b.bytes() + tag(9, bytes(bg)) + b''.join(tags) + tag(0, b'')
    data = b'FWS' + bytes([version]) + struct.pack('<I', 8 + len(body)) + body
    with open(os.path.join(OUT, name + '.swf'), 'wb') as f:
        f.write(data)
    return name, frames or [0]


def full_rect_shape(sid, fill):
    s = Shape(1, 0); s.style(f1=1); s.rect(0, 0, W * T, H * T)
    return define_shape3(sid, (0, W * T, 0, H * T), [fill], [], s.end())


def shapes_movie():
    tags = []
    # two regions sharing edges: fill 1 left of the middle curve, fill 2 right of it
    s = Shape(2, 2)
    s.style(f0=0, f1=1, line=1, move=(400, 400))
    s.line(2000, 400)
    s.style(f0=2, f1=1)
    s.curve(2800, 2000, 2000, 3600)
    s.style(f0=0, f1=1)
    s.line(400, 3600); s.line(400, 400)
    s.style(f0=0, f1=2, move=(2000, 400))
    s.line(4400, 400); s.line(4400, 3600); s.line(2000, 3600)
    tags.append(define_shape3(1, (0, 4800, 0, 4000), [solid((230, 40, 40, 255)), solid((40, 90, 220, 200))],
                              [(60, (0, 0, 0, 255)), (0, (0, 128, 0, 255))], s.end()))
    tags.append(place(1, 1))
    # gradients: linear and radial, with a hairline outline
    g = Shape(1, 1); g.style(f1=1, line=1); g.rect(0, 0, 1600, 1600)
    tags.append(define_shape3(2, (0, 1600, 0, 1600),
                              [gradient(0x10, dict(sx=1600 / 32768, sy=1600 / 32768, tx=800, ty=800),
                                        [(0, (255, 255, 0, 255)), (255, (0, 100, 255, 255))])],
                              [(0, (0, 0, 0, 255))], g.end()))
    r = Shape(1, 0); r.style(f1=1); r.circle(800, 800, 780)
    tags.append(define_shape3(3, (0, 1600, 0, 1600),
                              [gradient(0x12, dict(sx=1600 / 32768, sy=1600 / 32768, tx=800, ty=800),
                                        [(0, (255, 255, 255, 255)), (128, (255, 120, 0, 255)), (255, (120, 0, 60, 255))])],
                              [], r.end()))
    tags.append(place(2, 2, dict(tx=400, ty=3000)))
    tags.append(place(3, 3, dict(tx=2600, ty=3000)))
    tags.append(place(4, 2, rotscale(30, 0.6, 2400, 200)))
    tags.append(show())
    return movie('shapes', tags)


def photo(x, y, w, h, hue):
    u, v = x / w, y / h
    r = int(127 + 120 * math.sin(6.28 * u + hue))
    g = int(127 + 120 * math.sin(6.28 * v * 1.5 + hue * 2))
    b = int(127 + 120 * math.cos(6.28 * (u + v) + hue))
    return (max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b)))


def bitmap_shape(sid, bid, bw, bh, scale, clipped=True, tx=0, ty=0):
    w, h = int(bw * T * scale), int(bh * T * scale)
    s = Shape(1, 0); s.style(f1=1); s.rect(0, 0, w, h)
    return define_shape3(sid, (0, w, 0, h),
                         [bitmap_fill(0x41 if clipped else 0x40, bid, dict(sx=T * scale, sy=T * scale))], [], s.end())


def bitmaps_movie():
    tags = []
    jp = jpeg_bytes(160, 120, lambda x, y: photo(x, y, 160, 120, 0.3))
    tags.append(tag(21, struct.pack('<H', 10) + jp))
    tags.append(lossless(11, 32, 32, lambda x, y: ((x * 8) % 256, (y * 8) % 256, 128, 255 if (x + y) % 16 < 12 else 80), True))
    tags.append(bitmap_shape(1, 10, 160, 120, 0.75))       # 120 x 90 px, scaled down
    tags.append(bitmap_shape(2, 11, 32, 32, 2.5))          # 80 x 80 px, scaled up, alpha
    # tiled bitmap fill over a wider rectangle
    s = Shape(1, 0); s.style(f1=1); s.rect(0, 0, 200 * T, 50 * T)
    tags.append(define_shape3(3, (0, 200 * T, 0, 50 * T), [bitmap_fill(0x40, 11, dict(sx=T, sy=T))], [], s.end()))
    tags.append(place(1, 1, dict(tx=10 * T, ty=10 * T)))
    tags.append(place(2, 2, dict(tx=140 * T, ty=20 * T)))
    tags.append(place(3, 3, dict(tx=20 * T, ty=120 * T)))
    tags.append(place(4, 1, rotscale(20, 0.6, 150 * T, 150 * T),
                      cx=((256, 200, 160, 180), (30, 0, 0, 0))))
    tags.append(show())
    return movie('bitmaps', tags)


def masks_movie():
    tags = []
    tags.append(full_rect_shape(1, solid((20, 160, 60, 255))))
    stripes = Shape(1, 0)
    stripes.style(f1=1)
    for i in range(0, 12):
        stripes.rect(i * 20 * T, 0, i * 20 * T + 10 * T, H * T)
    tags.append(define_shape3(2, (0, W * T, 0, H * T), [solid((200, 30, 30, 255))], [], stripes.end()))
    c = Shape(1, 0); c.style(f1=1); c.circle(0, 0, 80 * T)
    tags.append(define_shape3(3, (-80 * T, 80 * T, -80 * T, 80 * T), [solid((0, 0, 0, 255))], [], c.end()))
    # a mask inside a sprite, masking a sprite's content: the transition clip's pattern
    inner = [place(1, 3, dict(tx=60 * T, ty=60 * T), clip=3), place(2, 2), place(3, 1, dict(sx=0.3, sy=0.3, tx=40 * T, ty=40 * T)), show()]
    tags.append(sprite(4, 1, inner))
    tags.append(place(1, 3, dict(tx=120 * T, ty=120 * T), clip=2))  # masks depth 2 only
    tags.append(place(2, 1))
    tags.append(place(3, 2, cx=((256, 256, 256, 128), (0, 0, 0, 0))))
    tags.append(place(4, 4, dict(tx=100 * T, ty=100 * T)))
    tags.append(show())
    # the mask moves in frame 2
    tags.append(place(1, m=dict(tx=60 * T, ty=150 * T), move=True))
    tags.append(show())
    return movie('masks', tags, frames=[0, 1])


def clips_movie():
    tags = []
    sq = Shape(1, 0); sq.style(f1=1); sq.rect(-20 * T, -20 * T, 20 * T, 20 * T)
    tags.append(define_shape3(1, (-20 * T, 20 * T, -20 * T, 20 * T), [solid((250, 140, 0, 255))], [], sq.end()))
    # a clip that moves its child each frame and stops on its third frame
    inner = [place(1, 1, dict(tx=0, ty=0)), show(),
             place(1, m=dict(tx=30 * T, ty=0), move=True), show(),
             place(1, m=rotscale(45, 1.5, 60 * T, 20 * T), move=True), actions(a_stop()), show()]
    tags.append(sprite(2, 3, inner))
    # nested: a clip holding two instances of the first, one half transparent and tinted
    nest = [place(1, 2, dict(tx=0, ty=0)), place(2, 2, dict(tx=0, ty=60 * T), cx=((128, 256, 256, 160), (0, 60, 0, 0))),
            actions(a_stop()), show()]
    tags.append(sprite(3, 1, nest))
    # Clips are compared once they have stopped: the reference player keeps clips running for a
    # moment before it takes its picture, while export shows them as the seek reached them.
    tags.append(place(1, 2, dict(tx=40 * T, ty=40 * T), name='a'))
    tags.append(place(2, 3, dict(sx=0.8, sy=0.8, tx=100 * T, ty=100 * T), name='b'))
    tags.append(show())
    tags.append(place(3, 2, dict(tx=40 * T, ty=200 * T), name='late'))
    tags.append(show())
    tags.append(show())
    tags.append(show())
    tags.append(remove(1))
    tags.append(show())
    return movie('clips', tags, frames=[3, 4])


def buttons_movie():
    tags = []
    up = Shape(1, 1); up.style(f1=1, line=1); up.rect(0, 0, 80 * T, 30 * T)
    tags.append(define_shape3(1, (0, 80 * T, 0, 30 * T), [solid((60, 60, 200, 255))], [(40, (255, 255, 255, 255))], up.end()))
    ov = Shape(1, 0); ov.style(f1=1); ov.rect(0, 0, 80 * T, 30 * T)
    tags.append(define_shape3(2, (0, 80 * T, 0, 30 * T), [solid((200, 60, 60, 255))], [], ov.end()))
    b = Bits(); b.u16(3); b.u8(0)
    recs = Bits()
    for states, cid in ((0x01 | 0x08, 1), (0x02 | 0x04, 2)):
        recs.u8(states); recs.u16(cid); recs.u16(1); matrix(recs); cxform_alpha(recs)
    recs.u8(0)
    act = a_call_method('_root', 'gotoAndStop', 2) + b'\0'
    b.u16(2 + len(recs.bytes())); b.raw(recs.bytes())
    b.u16(0); b.u16(0x0008); b.raw(act)
    tags.append(tag(34, b.bytes()))
    tags.append(place(1, 3, dict(tx=20 * T, ty=20 * T), name='btn'))
    tags.append(place(2, 3, rotscale(-15, 1.4, 60 * T, 120 * T), cx=((256, 256, 256, 256), (0, 80, 0, 0))))
    tags.append(show())
    return movie('buttons', tags)


def glyph_records(rects, curve=False):
    """Glyph shape: rectangles in a 1024-unit em square (y up is negative), fill 1 on the right."""
    s = Shape(1, 0)
    for i, (x0, y0, x1, y1) in enumerate(rects):
        s.style(f1=1, move=(x0, y0)) if i == 0 else s.style(move=(x0, y0))
        s.line(x1, y0); s.line(x1, y1); s.line(x0, y1); s.line(x0, y0)
    if curve:
        s.style(move=(200, -1000)); s.curve(512, -1300, 824, -1000); s.line(200, -1000)
    return s.end()


def texts_movie():
    # a small block font: H, I, L, O (O with a hole drawn the other way round), T
    glyphs = {
        'H': [(100, -800, 250, 0), (650, -800, 800, 0), (250, -470, 650, -330)],
        'I': [(350, -800, 550, 0)],
        'L': [(100, -800, 250, 0), (250, -150, 750, 0)],
        'T': [(100, -800, 800, -650), (375, -650, 525, 0)],
    }
    codes = sorted(glyphs)
    shapes = [glyph_records(glyphs[c]) for c in codes]
    o = Shape(1, 0)
    o.style(f1=1, move=(100, -800)); o.line(800, -800); o.line(800, 0); o.line(100, 0); o.line(100, -800)
    o.style(f1=0, f0=1, move=(250, -650)); o.line(650, -650); o.line(650, -150); o.line(250, -150); o.line(250, -650)
    shapes.append(o.end()); codes.append('O')
    b = Bits(); b.u16(1); b.u8(0x00); b.u8(0); name = b'Blocky'; b.u8(len(name)); b.raw(name); b.u16(len(shapes))
    table = 2 * len(shapes) + 2
    offs, pos = [], table
    for sh in shapes:
        offs.append(pos); pos += len(sh)
    for off in offs:
        b.u16(off)
    b.u16(pos)
    for sh in shapes:
        b.raw(sh)
    for c in codes:
        b.u8(ord(c))
    font = tag(48, b.bytes())

    def text(tid, word, height, color, x, y, mtx):
        t = Bits(); t.u16(tid); rect(t, 0, 240 * T, -40 * T, 20 * T); matrix(t, **mtx)
        t.u8(4); t.u8(13)
        t.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01); t.u16(1); t.raw(bytes(color)); t.s16(x); t.s16(y); t.u16(height)
        t.u8(len(word))
        adv = int(height * 0.95)
        for ch in word:
            t.ub(codes.index(ch), 4); t.sb(adv, 13)
        t.flush()
        t.u8(0)
        return tag(33, t.bytes())
    tags = [font, text(2, 'HOLT', 30 * T, (20, 20, 120, 255), 10 * T, 60 * T, {}),
            text(3, 'LIT', 60 * T, (200, 0, 0, 180), 20 * T, 150 * T, {}),
            text(4, 'HI', 24 * T, (0, 120, 0, 255), 0, 0, rotscale(-20, 1, 120 * T, 220 * T)),
            place(1, 2), place(2, 3), place(3, 4), show()]
    return movie('texts', tags)


def scripts_movie():
    tags = []
    sq = Shape(1, 0); sq.style(f1=1); sq.rect(0, 0, 40 * T, 40 * T)
    tags.append(define_shape3(1, (0, 40 * T, 0, 40 * T), [solid((0, 150, 200, 255))], [], sq.end()))
    # sprite scripts set properties of themselves and of their siblings through paths
    body = [place(1, 1), actions(
        a_set('_x', 30), a_set('_y', 40), a_set('_xscale', 150), a_set('_alpha', 60),
        a_set('_root.other._rotation', 30), a_set('_root.other._yscale', 50),
        a_push('_parent.hidden', '_visible', False) + b'\x4f' if False else b'',
        a_set('_root.hidden._visible', False),
        a_stop()), show()]
    tags.append(sprite(2, 1, body))
    tags.append(sprite(3, 1, [place(1, 1), actions(a_stop()), show()]))
    tags.append(place(3, 3, dict(tx=140 * T, ty=60 * T), name='other'))
    tags.append(place(4, 3, dict(tx=140 * T, ty=160 * T), name='hidden'))
    tags.append(place(5, 2, name='driver'))
    # a main-timeline script that export leaves out: it would move the square away
    tags.append(actions(a_set('_root.other._x', 0)))
    tags.append(show())
    tags.append(show())
    return movie('scripts', tags, version=6, frames=[1])


def transition_movie():
    tags = []
    j1 = jpeg_bytes(300, 300, lambda x, y: photo(x, y, 300, 300, 0.0))
    j2 = jpeg_bytes(300, 300, lambda x, y: photo(x, y, 300, 300, 2.0))
    tags.append(tag(21, struct.pack('<H', 10) + j1))
    tags.append(tag(21, struct.pack('<H', 11) + j2))
    tags.append(bitmap_shape(1, 10, 300, 300, 0.8))
    tags.append(bitmap_shape(2, 11, 300, 300, 0.8))
    tags.append(full_rect_shape(3, solid((0, 0, 0, 255))))
    # transition clips: photo over a background, clipped to the stage
    for sid, shp in ((4, 1), (5, 2)):
        tags.append(sprite(sid, 1, [place(1, 3, clip=3), place(2, 3, cx=((0, 0, 0, 256), (255, 255, 255, 0))),
                                    place(3, shp), show()]))
    mask = Shape(1, 0); mask.style(f1=1); mask.rect(0, 0, W * T, H * T)
    tags.append(define_shape3(6, (0, W * T, 0, H * T), [solid((0, 0, 0, 255))], [], mask.end()))
    tags.append(place(1, 4))
    tags.append(place(2, 6, dict(tx=-W * T), clip=3))
    tags.append(place(3, 5))
    tags.append(show())
    for i in range(1, 6):
        tags.append(place(2, m=dict(tx=-W * T + i * W * T // 5), move=True))
        tags.append(place(3, m=dict(sx=1 + 0.05 * i, sy=1 + 0.05 * i), cx=((256, 256, 256, 100 + 30 * i), (0, 0, 0, 0)), move=True))
        tags.append(show())
    return movie('transition', tags, frames=[0, 2, 5])


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = []
    for make in (shapes_movie, bitmaps_movie, masks_movie, clips_movie, buttons_movie, texts_movie, scripts_movie,
                 transition_movie):
        name, frames = make()
        lines.append('%s %s' % (name, ','.join(map(str, frames))))
    with open(os.path.join(OUT, 'frames.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
