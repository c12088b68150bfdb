"""The game as a person meets it: its own X server (Xvfb), the real program
started in a copy of the sample, keys pressed and let go through xdotool,
and the screen read back as pixels, the way a player sees it."""
import ctypes
import ctypes.util
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib


class _Funcs(ctypes.Structure):
    _fields_ = [(n, ctypes.c_void_p) for n in
                ("create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image", "add_pixel")]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f", _Funcs)]


_ZPIXMAP = 2
_DESTROY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_Image))


class Frame:
    """A picture of the window: width x height pixels, (r, g, b) each 0-255."""

    def __init__(self, width, height, stride, data):
        self.width, self.height, self.stride, self.data = width, height, stride, data

    def rgb(self, x, y):
        i = y * self.stride + x * 4
        d = self.data
        return d[i + 2], d[i + 1], d[i]

    def count(self, x0, y0, x1, y1, test, step=2):
        """How many pixels of the box (fractions of the window) pass test."""
        n = 0
        for y in range(int(y0 * self.height), int(y1 * self.height), step):
            for x in range(int(x0 * self.width), int(x1 * self.width), step):
                if test(*self.rgb(x, y)):
                    n += 1
        return n

    def save_png(self, path):
        """The picture as a PNG file, to look at when a run goes wrong."""
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            row = self.data[y * self.stride:y * self.stride + self.width * 4]
            for x in range(0, len(row), 4):
                raw += bytes((row[x + 2], row[x + 1], row[x]))

        def chunk(kind, body):
            c = kind + body
            return struct.pack(">I", len(body)) + c + struct.pack(">I", zlib.crc32(c) & 0xffffffff)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


class Game:
    """drelmain on a private X server; stop() ends both."""

    def __init__(self, drelmain, sample, keep=False, size="1024x768x24"):
        self.keep = keep   # the copy (its log and save) stays after stop()
        self.dir = tempfile.mkdtemp(prefix="keyplay")
        shutil.copytree(os.path.abspath(sample), self.dir, dirs_exist_ok=True)
        r, w = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp"],
                                       pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            c = os.read(r, 1)
            if not c:
                break
            number += c
        os.close(r)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("DREL_HEADLESS", None)
        self.log = open(os.path.join(self.dir, "game.log"), "wb")
        try:
            self.game = subprocess.Popen([os.path.abspath(drelmain)], cwd=self.dir, env=self.env, stdout=self.log,
                                         stderr=self.log)
        except OSError:
            self.server.terminate()
            self.server.wait()
            raise
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetImage.restype = ctypes.POINTER(_Image)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(self.display.encode())
        self.window = None
        self.held = set()
        self._sizes = {}
        end = time.time() + 90   # a busy machine takes its time
        while time.time() < end and self.game.poll() is None:
            out = self.xdo("search", "--onlyvisible", "--pid", str(self.game.pid))
            if out:
                self.window = int(out.split()[0])
                break
            time.sleep(0.2)
        if self.window:
            self.xdo("windowfocus", str(self.window))

    def answer_boxes(self):
        """A message box of the game's (drawn on the screen, outside its
        window) answered as a player answers it: a click on its button at
        the middle of its foot. True when there was one."""
        root = self.grab(int(self.xdo("search", "--maxdepth", "0", "--name", "").split()[0]))
        if root is None:
            return False
        xs, ys = [], []
        for y in range(0, root.height, 4):
            for x in range(0, root.width, 4):
                r, g, b = root.rgb(x, y)
                if 48 <= r <= 64 and abs(r - g) < 4 and abs(g - b) < 4:
                    xs.append(x)
                    ys.append(y)
        if len(xs) < 400:
            return False
        x, y = (min(xs) + max(xs)) // 2, max(ys) - 27
        self.xdo("mousemove", str(x), str(y))
        self.xdo("click", "1")
        time.sleep(0.3)
        self.xdo("windowfocus", str(self.window))
        return True

    def xdo(self, *args):
        p = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        return p.stdout.strip()

    def alive(self):
        return self.game.poll() is None

    def down(self, key):
        if key not in self.held:
            self.held.add(key)
            self.xdo("keydown", key)

    def up(self, key):
        if key in self.held:
            self.held.discard(key)
            self.xdo("keyup", key)

    def tap(self, key, seconds=0.1):
        self.down(key)
        time.sleep(seconds)
        self.up(key)

    def release_all(self):
        for k in list(self.held):
            self.up(k)

    def size(self, window):
        if window not in self._sizes:
            w, h = 640, 480
            for line in self.xdo("getwindowgeometry", str(window)).splitlines():
                if "Geometry:" in line:
                    w, h = (int(v) for v in line.split()[-1].split("x"))
            self._sizes[window] = (w, h)
        return self._sizes[window]

    def frame(self):
        """The window's picture now, or None when it cannot be read."""
        return self.grab(self.window) if self.window else None

    def grab(self, window):
        w, h = self.size(window)
        img = self.x11.XGetImage(self.dpy, window, 0, 0, w, h, ctypes.c_ulong(-1).value, _ZPIXMAP)
        if not img:
            return None
        im = img.contents
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        f = Frame(im.width, im.height, im.bytes_per_line, data)
        _DESTROY(im.f.destroy_image)(img)
        return f

    def stop(self):
        self.release_all()
        if self.game.poll() is None:
            self.game.terminate()
            try:
                self.game.wait(10)
            except subprocess.TimeoutExpired:
                self.game.kill()
                self.game.wait()
        self.server.terminate()
        self.server.wait()
        self.log.close()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
