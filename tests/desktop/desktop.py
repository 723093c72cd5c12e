"""Shared helpers of the desktop tests.

An XServer is an Xvfb of the test's own, on a display number the server
picks (-displayfd), so tests run side by side and on a machine without a
display. A Program runs one of ours on it with ORVA_VIEW_LAYOUT set: the GTK
view then writes where every window, list row, tab, arrow, message-box
button and menu item is on the screen, which is where the test clicks with
real X input (xdotool), as a person clicks where they see a thing. What the
program says on standard output is collected line by line.

Screenshots are read straight from the X server through libX11 (no imaging
library needed); they are written as PNG files for a person to look at.

Every wait is bounded.
"""

import argparse
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# Bound of one wait for the program to show or say something: a GTK program
# was seen to take 18 s to its first window on a heavily loaded machine.
WAIT = 60.0


def skip(reason):
    print("skipped: " + reason, flush=True)
    sys.exit(77)


def require_tools():
    for tool in ("Xvfb", "xdotool", "xwininfo"):
        if not shutil.which(tool):
            skip(tool + " is not installed")


class XServer:
    def __init__(self, width=1280, height=1024):
        require_tools()
        read_end, write_end = os.pipe()
        # No key repeat (-r): xdotool, slowed down on a loaded machine, may
        # release a key later than the repeat delay, which would type it twice.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset", "-r"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.time() + WAIT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.time()))
            if not ready:
                self.process.kill()
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb ended at start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.width, self.height = width, height
        self.keysyms = {}  # characters bound to keycodes of their own

    def env(self, extra=None):
        env = dict(os.environ)
        env.update({"DISPLAY": self.display, "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11"})
        env.pop("ORVA_HEADLESS", None)
        env.pop("WAYLAND_DISPLAY", None)
        for name, value in (extra or {}).items():
            if value is None:
                env.pop(name, None)  # as a desktop session has it: unset
            else:
                env[name] = value
        return env

    def tool(self, *args, capture=False, quiet=False):
        result = subprocess.run(list(args), env=self.env(), timeout=WAIT, check=True,
                                stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL if quiet else None)
        return result.stdout

    # ---- real input ----
    def click(self, x, y, button=1, repeat=1):
        if repeat == 1:
            # --sync waits for the pointer to move: not when it is there already.
            here = self.tool("xdotool", "getmouselocation", capture=True).decode()
            moved = "x:%d y:%d " % (int(x), int(y)) not in here
            self.tool("xdotool", "mousemove", *(["--sync"] if moved else []), str(int(x)), str(int(y)),
                      "click", str(button))
            return
        # A double click: the move and the presses reach the X server in one
        # batch, so their times stay inside the double-click time however
        # late this process runs on a loaded machine (xdotool's pause between
        # clicks can stretch past it, and two single clicks arrive instead).
        press_in_one_batch(self.display, int(x), int(y), button, repeat)

    def click_at(self, entry, button=1, repeat=1):
        self.click(entry["x"] + entry["w"] // 2, entry["y"] + entry["h"] // 2, button, repeat)

    def type_text(self, text):
        """Types text with real key events: ASCII as xdotool types it, any
        other character by the keycode bind_character gave it."""
        ascii_run = ""
        for c in text + "\0":
            if " " <= c <= "~":
                ascii_run += c
                continue
            if ascii_run:
                self.tool("xdotool", "type", "--delay", "60", ascii_run)
                ascii_run = ""
            if c != "\0":
                self.tool("xdotool", "key", "--delay", "60", self.bind_character(c))

    def bind_character(self, c):
        """The keysym of a character the keymap lacks, bound to a spare
        keycode for the rest of this X server's life. xdotool would bind
        one for the moment of the key press and unbind it right after; a
        program that falls behind looks the keymap up only when it reaches
        the key, finds the keycode unbound again and types nothing. The
        key is typed only once the X server reports the binding. A control
        character's keysym has no name: it is bound by its number."""
        keysym = "U%04X" % ord(c) if ord(c) >= 0x20 and c != "\x7f" else "0x%x" % (0x1000000 + ord(c))
        if c in self.keysyms:
            return keysym
        if not shutil.which("xmodmap"):
            skip("xmodmap is not installed")
        keymap = self.tool("xmodmap", "-pke", capture=True).decode()
        spare = [int(k) for k in re.findall(r"^keycode\s+(\d+) =\s*$", keymap, re.M)]
        if not spare:
            raise RuntimeError("no spare keycode left for %r" % c)
        keycode = spare[-1]  # xdotool takes the lowest for its own binding
        bound = re.compile(r"^keycode\s+%d = %s\b" % (keycode, keysym), re.M)
        deadline = time.time() + WAIT
        while not bound.search(self.tool("xmodmap", "-pke", capture=True).decode()):
            if time.time() > deadline:
                raise RuntimeError("the X server did not bind keycode %d to %s" % (keycode, keysym))
            self.tool("xmodmap", "-e", "keycode %d = %s %s" % (keycode, keysym, keysym))
        self.keysyms[c] = keysym
        return keysym

    def key(self, *names):
        self.tool("xdotool", "key", "--delay", "60", *names)

    def keyboard_to_root(self):
        """Gives the keyboard to the root window, where it falls when a
        window that had it closes and no window manager picks another."""
        info = self.tool("xwininfo", "-root", capture=True).decode()
        root = re.search(r"Window id: (0x[0-9a-f]+)", info).group(1)
        self.tool("xdotool", "windowfocus", root)

    # ---- screenshots ----
    def screenshot(self):
        return Image.grab(self)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Desktop:
    """A window manager (openbox) and, when asked, a system tray (trayer)
    on the X server, as a person's desktop has them. Each is waited for
    through what it announces on the X server: the window manager its
    _NET_SUPPORTING_WM_CHECK window, the tray the owner of its selection."""

    def __init__(self, server, tray=True):
        self.server = server
        self.processes = []
        for tool in ("openbox",) + (("trayer",) if tray else ()):
            if not shutil.which(tool):
                skip(tool + " is not installed")
        home = tempfile.mkdtemp(prefix="orva-desktop-home-")
        self.home = home
        env = server.env({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        # The window manager's own settings, without the animation of a
        # window iconified or restored: while it runs the frame grows from
        # the taskbar over a fraction of a second, already mapped and in
        # normal state, and a click at the window's place meets the desktop.
        # A person cannot click that fast; a test can.
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            settings = f.read()
        os.makedirs(os.path.join(home, ".config", "openbox"))
        with open(os.path.join(home, ".config", "openbox", "rc.xml"), "w", encoding="utf-8") as f:
            f.write(settings.replace("<animateIconify>yes</animateIconify>", "<animateIconify>no</animateIconify>"))
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.root_property("_NET_SUPPORTING_WM_CHECK"),
                      "the window manager")
        if tray:
            self.processes.append(subprocess.Popen(
                ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                 "--height", "32", "--SetDockType", "true"], env=env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            self.wait_for(self.has_tray, "the system tray")

    def root_property(self, name):
        return self.server.tool("xprop", "-root", name, capture=True, quiet=True).decode()

    def has_tray(self):
        x = libx11()
        connection = x.XOpenDisplay(self.server.display.encode())
        if not connection:
            return False
        try:
            atom = x.XInternAtom(connection, b"_NET_SYSTEM_TRAY_S0", 0)
            return x.XGetSelectionOwner(connection, atom) != 0
        finally:
            x.XCloseDisplay(connection)

    def wait_for(self, ready, what, limit=WAIT):
        deadline = time.time() + limit
        while not ready():
            if time.time() > deadline:
                raise AssertionError("%s did not start" % what)
            if any(p.poll() is not None for p in self.processes):
                raise AssertionError("%s ended at start" % what)
            time.sleep(0.1)

    def window_state(self, title):
        """The X window of a top-level window by its title, and whether the
        window manager shows it: (id, map state of the client, WM_STATE)."""
        window, info = top_window(self.server, title)
        if window is None:
            return None, None, None
        state = self.server.tool("xprop", "-id", window, "WM_STATE", capture=True, quiet=True).decode()
        mapped = re.search(r"Map State: (\w+)", info).group(1)
        wm = re.search(r"window state: (\w+)", state)
        return window, mapped, wm.group(1) if wm else None

    def active_window(self):
        found = subprocess.run(["xdotool", "getactivewindow"], env=self.server.env(), timeout=WAIT,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return found.stdout.decode().strip()

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)


def top_window(server, title):
    """The X window of a top-level window by its title and what xwininfo
    says of it; (None, "") when there is none."""
    # xdotool answers 1 when no window matches (yet); GTK's own leader
    # window matches too, by the program's name: the title decides.
    found = subprocess.run(["xdotool", "search", "--name", "."], env=server.env(), timeout=WAIT,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    for window in found.stdout.decode().split():
        info = subprocess.run(["xwininfo", "-id", window], env=server.env(), timeout=WAIT,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
        if 'Window id: ' in info and '"%s"' % title in info.splitlines()[1]:
            return window, info
    return None, ""


def x_area(server, title):
    """Where the X server has the shown top-level window of that title (its
    frame included where the program draws one): a layout-like dict with
    x, y, w, h; None while there is none shown."""
    window, info = top_window(server, title)
    if window is None or "Map State: IsViewable" not in info:
        return None
    def number(label):
        return int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return dict(kind="xwindow", x=number("Absolute upper-left X"), y=number("Absolute upper-left Y"),
                w=number("Width"), h=number("Height"), text=title)


def holds(area, entry):
    """Whether the entry lies wholly inside the area (both layout-like)."""
    return area["x"] <= entry["x"] and entry["x"] + entry["w"] <= area["x"] + area["w"] and \
        area["y"] <= entry["y"] and entry["y"] + entry["h"] <= area["y"] + area["h"]


def check_buttons_inside(server, app, dialog, name):
    """Every button of a dialog (push buttons, check boxes and radio
    buttons: the windows of class BUTTON made after it) lies wholly inside
    it, as the view lays the dialog out and as the X server has the
    dialog's window. It waits until the X server's window holds the view's
    dialog: a window is given its size a moment after the view asks."""
    deadline = time.time() + WAIT
    while True:
        shown = app.current(dialog)
        if shown is None:
            raise AssertionError("%s: the dialog is gone" % name)
        window = x_area(server, shown["text"])
        if window is not None and holds(window, shown):
            break
        if time.time() > deadline:
            raise AssertionError("%s: the X window %r does not hold the dialog %r" % (name, window, shown))
        time.sleep(0.1)
    buttons = [e for e in app.layout() if e["kind"] == "window" and e["cls"] == "BUTTON"
               and int(e["hwnd"], 16) > int(dialog["hwnd"], 16)]
    assert buttons, "%s: no buttons shown" % name
    outside = [(e["text"], e["x"], e["y"], e["w"], e["h"]) for e in buttons if not holds(shown, e)]
    assert not outside, "%s: buttons reach out of the dialog at %r: %r" % (
        name, (shown["x"], shown["y"], shown["w"], shown["h"]), outside)
    return buttons


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# Xlib's own handler would end the test process on a protocol error; a
# failed GetImage answers no image, which read_root reports.
_keep_handler = _ERROR_HANDLER(lambda display, event: 0)
_xlib = None


def libx11():
    global _xlib
    if _xlib is None:
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        lib = ctypes.CDLL(name)
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetSelectionOwner.restype = ctypes.c_ulong
        lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XSetErrorHandler(_keep_handler)
        _xlib = lib
    return _xlib


_xtst = None


def press_in_one_batch(display, x, y, button, count):
    """The pointer moved to (x, y) and count clicks of the button there,
    sent to the X server together (XTest) and flushed once."""
    global _xtst
    if _xtst is None:
        lib = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        lib.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        lib.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                             ctypes.c_ulong]
        _xtst = lib
    xlib = libx11()
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open the display %s for a click" % display)
    try:
        _xtst.XTestFakeMotionEvent(connection, -1, x, y, 0)
        for _ in range(count):
            _xtst.XTestFakeButtonEvent(connection, button, 1, 0)
            _xtst.XTestFakeButtonEvent(connection, button, 0, 0)
        xlib.XSync(connection, 0)
    finally:
        xlib.XCloseDisplay(connection)


def read_root(display, width, height):
    """The root window's picture (ZPixmap, all planes) as an Image."""
    x = libx11()
    connection = x.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open the display %s for a screenshot" % display)
    try:
        image = x.XGetImage(connection, x.XDefaultRootWindow(connection), 0, 0, width, height, 0xFFFFFFFF, 2)
        if not image:
            raise RuntimeError("the X server gave no image of the screen")
        try:
            got = image.contents
            if got.bits_per_pixel != 32 or got.byte_order != 0:
                raise RuntimeError("unexpected screen format: %d bits, byte order %d"
                                   % (got.bits_per_pixel, got.byte_order))
            data = ctypes.string_at(got.data, got.bytes_per_line * got.height)
            line = got.bytes_per_line
        finally:
            x.XDestroyImage(image)
    finally:
        x.XCloseDisplay(connection)
    rows = []
    for y in range(height):
        raw = data[y * line: y * line + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
        rows.append(rgb)
    return Image(width, height, rows)


class Image:
    """An RGB image of the screen, row by row."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    @staticmethod
    def grab(server):
        """The screen as the X server holds it: one GetImage of the root
        window. (xwd does not read it so: on a screen with more than one
        visual it reads window by window and left a message box over a
        dialog black although the box was drawn.)"""
        return read_root(server.display, server.width, server.height)

    def crop(self, x, y, w, h):
        return Image(w, h, [bytearray(r[x * 3:(x + w) * 3]) for r in self.rows[y:y + h]])

    def pixel(self, x, y):
        r = self.rows[y]
        return r[x * 3], r[x * 3 + 1], r[x * 3 + 2]

    def colours(self):
        seen = set()
        for r in self.rows:
            for i in range(0, len(r), 3):
                seen.add(bytes(r[i:i + 3]))
        return seen

    def ink(self, threshold=110):
        """Pixels darker than the threshold (text on a light background)."""
        count = 0
        for r in self.rows:
            for i in range(0, len(r), 3):
                if r[i] + r[i + 1] + r[i + 2] < threshold * 3:
                    count += 1
        return count

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(r) for r in self.rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))


def glyph_cells(image, threshold=110):
    """Column ranges of a text image that hold ink, one per glyph (roughly)."""
    columns = []
    for x in range(image.width):
        dark = any(sum(image.pixel(x, y)) < threshold * 3 for y in range(image.height))
        columns.append(dark)
    cells, start = [], None
    for x, dark in enumerate(columns + [False]):
        if dark and start is None:
            start = x
        elif not dark and start is not None:
            cells.append((start, x))
            start = None
    return cells


def looks_like_box(image, cell, threshold=110):
    """A missing glyph is drawn as a hollow rectangle: ink along its four
    edges and little inside. Real glyphs of Japanese text are not."""
    x0, x1 = cell
    rows = [y for y in range(image.height) if any(sum(image.pixel(x, y)) < threshold * 3 for x in range(x0, x1))]
    if len(rows) < 6 or x1 - x0 < 4:
        return False
    y0, y1 = rows[0], rows[-1] + 1

    def dark(x, y):
        return sum(image.pixel(x, y)) < threshold * 3

    def share(points):
        points = list(points)
        return sum(1 for p in points if dark(*p)) / max(1, len(points))

    edges = [share((x, y0) for x in range(x0, x1)), share((x, y1 - 1) for x in range(x0, x1)),
             share((x0, y) for y in range(y0, y1)), share((x1 - 1, y) for y in range(y0, y1))]
    return min(edges) > 0.85


class Program:
    """One of our programs on the test's X server."""

    def __init__(self, server, args, cwd=None, env=None):
        self.server = server
        self.folder = tempfile.mkdtemp(prefix="orva-desktop-")
        self.layout_path = os.path.join(self.folder, "layout.txt")
        extra = {"ORVA_VIEW_LAYOUT": self.layout_path}
        extra.update(env or {})
        self.lines = []
        self.cond = threading.Condition()
        self.process = subprocess.Popen(args, cwd=cwd, env=server.env(extra), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.errors = []
        self.readers = [threading.Thread(target=self._read, args=(stream, into), daemon=True)
                        for stream, into in ((self.process.stdout, self.lines), (self.process.stderr, self.errors))]
        for reader in self.readers:
            reader.start()

    def _read(self, stream, into):
        for raw in iter(stream.readline, b""):
            with self.cond:
                into.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.cond.notify_all()

    def said(self):
        with self.cond:
            return list(self.lines)

    def wait_line(self, line, timeout=WAIT, after=0):
        """Waits until the program has said the line (after the first `after` lines)."""
        deadline = time.time() + timeout
        with self.cond:
            while True:
                if line in self.lines[after:]:
                    return
                left = deadline - time.time()
                if left <= 0 or self.process.poll() is not None and line not in self.lines[after:]:
                    raise AssertionError("the program did not say %r; it said %r\nstderr: %s"
                                         % (line, self.lines[after:], "\n".join(self.errors[-20:])))
                self.cond.wait(min(left, 0.2))

    def layout(self):
        entries = []
        try:
            with open(self.layout_path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            return entries
        for line in text.splitlines():
            p = line.split("\t")
            kind = p[0]
            if kind == "window":
                e = dict(kind=kind, hwnd=p[1], cls=p[2], x=int(p[3]), y=int(p[4]), w=int(p[5]), h=int(p[6]),
                         flags=p[7], missing=int(p[8]), text=p[9] if len(p) > 9 else "")
            elif kind == "row":
                e = dict(kind=kind, hwnd=p[1], index=p[2], x=int(p[3]), y=int(p[4]), w=int(p[5]), h=int(p[6]),
                         flags=p[7] if len(p) > 7 else "", text="")
            elif kind in ("tab", "arrow"):
                e = dict(kind=kind, hwnd=p[1], index=p[2], x=int(p[3]), y=int(p[4]), w=int(p[5]), h=int(p[6]),
                         text=p[7] if len(p) > 7 else "")
            elif kind in ("dialog", "button", "text", "menuitem"):
                e = dict(kind=kind, owner=p[1], x=int(p[2]), y=int(p[3]), w=int(p[4]), h=int(p[5]),
                         text=p[6] if len(p) > 6 else "")
            elif kind == "item":
                e = dict(kind=kind, owner=p[1], x=int(p[2]), y=int(p[3]), w=int(p[4]), h=int(p[5]), flags=p[6],
                         text=p[7] if len(p) > 7 else "")
            elif kind == "tray":
                e = dict(kind=kind, x=int(p[1]), y=int(p[2]), w=int(p[3]), h=int(p[4]), text=p[5] if len(p) > 5 else "")
            else:
                continue
            entries.append(e)
        return entries

    def wait_entry(self, timeout=WAIT, **wanted):
        """The first layout entry whose fields match (a field named with
        _re after it is matched as a regex, text_re for the text; inside: an
        entry whose area holds this one's top left)."""
        deadline = time.time() + timeout
        patterns = {k[:-3]: wanted.pop(k) for k in list(wanted) if k.endswith("_re")}
        inside = wanted.pop("inside", None)
        pattern = patterns.get("text")
        while True:
            for e in self.layout():
                if all(e.get(k) == v for k, v in wanted.items()) \
                        and all(re.search(p, str(e.get(k, ""))) for k, p in patterns.items()) \
                        and (inside is None or within(e, inside)):
                    return e
            if time.time() > deadline:
                raise AssertionError("nothing on the screen matches %r %r; the layout is:\n%s"
                                     % (wanted, pattern, "\n".join(map(str, self.layout()))))
            if self.process.poll() is not None:
                raise AssertionError("the program ended (%s); stderr: %s" % (self.process.returncode, "\n".join(self.errors[-20:])))
            time.sleep(0.05)

    def current(self, entry):
        """The entry as the layout has it now (a window by its handle,
        anything else by its kind, owner and text); None when it is gone."""
        keys = ("kind", "hwnd") if entry["kind"] in ("window", "row", "tab", "arrow") else ("kind", "owner", "text")
        for e in self.layout():
            if all(e.get(k) == entry.get(k) for k in keys):
                return e
        return None

    def painted(self, entry, clip=None, also=None, timeout=WAIT):
        """A screenshot once the entry's text is drawn where the layout puts
        it now (cut to the clip entry; and also(image) holds): a window is
        placed and painted a moment after the view first reports it. The
        screenshot and the entry as it then stands; a failure when the text
        is not drawn by the deadline."""
        deadline = time.time() + timeout
        while True:
            image = self.server.screenshot()
            now = self.current(entry) or entry
            if clip is not None:
                now = clipped(now, clip)
            ready = shows_text(image.crop(now["x"], now["y"], max(now["w"], 0), max(now["h"], 0)))
            if ready and (also is None or also(image)):
                return image, now
            if time.time() > deadline:
                raise AssertionError("not drawn within %s s: %r" % (timeout, now))
            time.sleep(0.2)

    def wait_gone(self, timeout=WAIT, **wanted):
        deadline = time.time() + timeout
        while any(all(e.get(k) == v for k, v in wanted.items()) for e in self.layout()):
            if time.time() > deadline:
                raise AssertionError("still on the screen: %r" % wanted)
            time.sleep(0.05)

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the program did not end")

    def expect_exit(self, code, timeout=WAIT):
        got = self.wait_exit(timeout)
        for reader in self.readers:  # they take the last lines up to the end of the pipes
            reader.join(WAIT)
        assert got == code, "the program ended with %s, not %s; stderr:\n%s" % (got, code, "\n".join(self.errors[-60:]))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


def wait_painted(server, area, also=None, timeout=WAIT):
    """A screenshot once the area (x, y, w, h) shows text and also(image)
    holds: a window is painted a moment after it is mapped. A failure when
    it is not by the deadline."""
    x, y, w, h = area
    deadline = time.time() + timeout
    while True:
        image = server.screenshot()
        if shows_text(image.crop(x, y, w, h)) and (also is None or also(image)):
            return image
        if time.time() > deadline:
            raise AssertionError("not drawn within %s s: %r" % (timeout, area))
        time.sleep(0.2)


def shows_text(area):
    """Whether the area shows text: dark ink on a lighter ground. A window
    mapped and never drawn is one colour (black on this X server), which
    is all ink and no text."""
    return area.ink() > 20 and len(area.colours()) > 1


def clipped(entry, area):
    """The entry cut to the area (a control may reach past its window)."""
    right = min(entry["x"] + entry["w"], area["x"] + area["w"])
    bottom = min(entry["y"] + entry["h"], area["y"] + area["h"])
    return dict(entry, w=right - entry["x"], h=bottom - entry["y"])


def within(entry, area):
    """Whether the entry's top left lies in the area (both layout entries)."""
    return area["x"] <= entry["x"] < area["x"] + area["w"] and area["y"] <= entry["y"] < area["y"] + area["h"]


def click_into(server, app, box, tries=4):
    """Clicks a control until it has the keyboard focus. On a machine loaded
    with many tests at once a click was seen to leave no focus anywhere (the
    X server and the program fall behind each other); a person clicks again,
    and so does the test, a few times at most."""
    for attempt in range(tries):
        server.click_at(box)
        try:
            return app.wait_entry(timeout=WAIT if attempt == tries - 1 else 5.0,
                                  kind="window", hwnd=box["hwnd"], flags="f")
        except AssertionError:
            if attempt == tries - 1:
                raise


def retype(server, app, box, text):
    """Clicks into an edit box, deletes what it holds and types text; the
    box's layout entry once it shows the text."""
    click_into(server, app, box)
    current = app.wait_entry(kind="window", hwnd=box["hwnd"])["text"]
    server.key("End", *(["BackSpace"] * max(len(current), 1)))
    app.wait_entry(kind="window", hwnd=box["hwnd"], text="")
    return type_into(server, app, box, text)


def type_into(server, app, box, text, tries=3):
    """Types text at the end of the edit box that has the keyboard; the
    box's layout entry once it shows what it held before and the text.
    A key the program never got is typed again, only once it is known to
    be lost: the keyboard is given to the root window, which the program
    hears after every key typed before (the X server keeps their order),
    and the box still lacks the end of the text after that. A key that was
    only late would show twice, and the test fails rather than pass on a
    guess."""
    wanted = app.wait_entry(kind="window", hwnd=box["hwnd"])["text"] + text
    for attempt in range(tries):
        server.type_text(text)
        try:
            return app.wait_entry(kind="window", hwnd=box["hwnd"], text=wanted)
        except AssertionError:
            if attempt == tries - 1:
                raise
        server.keyboard_to_root()
        app.wait_entry(kind="window", hwnd=box["hwnd"], flags_re="^[^f]*$")
        try:
            return app.wait_entry(kind="window", hwnd=box["hwnd"], text=wanted)
        except AssertionError:
            shown = app.wait_entry(kind="window", hwnd=box["hwnd"])["text"]
        if not wanted.startswith(shown) or len(shown) < len(wanted) - len(text):
            raise AssertionError("typed %r into the box: it shows %r, not %r" % (text, shown, wanted))
        print("note: %r of %r never reached the box; typed again" % (wanted[len(shown):], text), flush=True)
        text = wanted[len(shown):]
        click_into(server, app, box)
        server.key("End")


def check_screen(image, name, out, window=None):
    """What a person would see first: a picture, not an empty screen, with
    the window at its size. Writes it for a person to look at."""
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, name + ".png")
    shown = image.crop(window["x"], window["y"], window["w"], window["h"]) if window else image
    shown.save_png(path)
    assert len(shown.colours()) > 8, "%s is blank" % name
    return path


def check_japanese(image, entry, name):
    """The entry's Japanese text is drawn in a font that has its glyphs:
    the view found none missing, there is ink where the text is, and no
    glyph is an empty box."""
    assert entry["missing"] == 0, "%s: %d characters of %r have no glyph" % (name, entry["missing"], entry["text"])
    text = image.crop(entry["x"], entry["y"], entry["w"], entry["h"])
    assert shows_text(text), "%s: no text drawn for %r" % (name, entry["text"])
    cells = glyph_cells(text)
    assert cells, "%s: no glyphs in %r" % (name, entry["text"])
    boxes = [c for c in cells if looks_like_box(text, c)]
    assert not boxes, "%s: %r drawn as boxes at %r" % (name, entry["text"], boxes)


def sample_options():
    """The options of the sample program's tests: --sample, --dist, --out."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--sample", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--out", required=True)
    return parser.parse_args()


def run_sample(run, *args):
    """main(server) of a test of the sample program: starts it with the
    arguments and runs run(server, app, out)."""
    def main(server):
        options = sample_options()
        app = Program(server, [options.sample] + list(args))
        try:
            run(server, app, options.out)
        finally:
            app.stop()
    return main


def run_test(main, width=1280, height=1024):
    """Runs main(server) on a fresh X server of that size; failures print
    and exit 1."""
    server = XServer(width, height)
    try:
        main(server)
    except AssertionError as error:
        print("FAILED: %s" % error, flush=True)
        sys.exit(1)
    finally:
        server.stop()
    print("1 passed, 0 failed", flush=True)
