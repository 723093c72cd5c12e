"""The GTK view against a wizard: the Back, Next, Finish and Cancel buttons
drive the same sheet as headless, and each page's own paint (the banner
bitmap stretched across its top) is drawn."""

import os
import shutil
import struct

import desktop

BANNER = (396, 112)
BANDS = [(220, 30, 30), (30, 180, 30), (30, 30, 220)]  # left, middle, right thirds


def write_banner(path):
    """A 24-bit bottom-up BMP of three vertical colour bands."""
    width, height = BANNER
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for _ in range(height):
        row = bytearray()
        for x in range(width):
            r, g, b = BANDS[min(x * 3 // width, 2)]
            row += bytes((b, g, r))
        rows += row + bytes(stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


def main(server):
    options = desktop.sample_options()
    # The program's resources sit in the res folder beside its bin folder.
    tree = desktop.tempfile.mkdtemp(prefix="orva-wizard-")
    try:
        os.makedirs(os.path.join(tree, "bin"))
        os.makedirs(os.path.join(tree, "res"))
        program = os.path.join(tree, "bin", "OrvaViewSample")
        shutil.copy(options.sample, program)
        write_banner(os.path.join(tree, "res", "IDI_SAMPLE_BANNER.bmp"))
        app = desktop.Program(server, [program, "--wizard"], cwd=os.path.join(tree, "bin"))
        try:
            run(server, app, options.out)
        finally:
            app.stop()
    finally:
        shutil.rmtree(tree, ignore_errors=True)


def run(server, app, out):
    # A wizard's caption is its page's own title.
    sheet = app.wait_entry(kind="window", cls="#32770", text="表示テスト　－はじめに－")
    app.wait_line("active 0")
    page = app.wait_entry(kind="window", cls="#32770", text="")
    nxt = app.wait_entry(kind="window", cls="BUTTON", text="次へ(N) >")
    app.wait_entry(kind="window", cls="BUTTON", text="< 戻る(B)", flags="d")
    title = app.wait_entry(kind="window", cls="STATIC", text="はじめに")

    # The banner: the bitmap's three bands stretched over 610 x 65 pixels at
    # the page's top left (the page cuts it at its own width).
    places = ((100, BANDS[0]), (300, BANDS[1]), (page["w"] - 30, BANDS[2]))

    def banner_at(image, x):
        return image.pixel(page["x"] + x, page["y"] + 30)

    def banner_shown(image):
        return all(all(abs(a - b) < 40 for a, b in zip(banner_at(image, x), colour)) for x, colour in places)

    # The page is painted a moment after the view reports it: the picture
    # is the one with the title and the banner drawn, or none by the deadline.
    try:
        screen, title = app.painted(title, also=banner_shown)
    except AssertionError as error:
        image = server.screenshot()
        raise AssertionError("banner %r, not %r: %s" % ([banner_at(image, x) for x, _ in places],
                                                        [c for _, c in places], error))
    desktop.check_screen(screen, "wizard-first", out, sheet)
    desktop.check_japanese(screen, title, "wizard page")

    # Next goes through PSN_WIZNEXT to the next page, whose Finish shows.
    server.click_at(nxt)
    app.wait_line("wizard next")
    app.wait_line("active 1")
    app.wait_entry(kind="window", hwnd=sheet["hwnd"], text="表示テスト　－完了－")
    finish = app.wait_entry(kind="window", cls="BUTTON", text="完了")
    back = app.wait_entry(kind="window", cls="BUTTON", text="< 戻る(B)", flags="-")
    screen, _ = app.painted(finish)
    desktop.check_screen(screen, "wizard-last", out, sheet)
    before = len(app.said())
    server.click_at(back)
    app.wait_line("wizard back", after=before)
    app.wait_line("active 0", after=before)
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="次へ(N) >"))
    app.wait_line("active 1", after=before)
    server.click_at(app.wait_entry(kind="window", hwnd=finish["hwnd"]))
    app.wait_line("wizard finish")
    app.wait_line("exit 1")
    app.expect_exit(0)


if __name__ == "__main__":
    desktop.run_test(main)
