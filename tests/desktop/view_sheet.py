"""The GTK view against a property sheet of the toolkit's controls, driven
with real X input: what a person types and clicks must reach the window
procedures as the Win32 messages a control sends, and the windows must show
the core's state, in Japanese."""

import os

import desktop


def main(server):
    options = desktop.sample_options()
    icon = "C:" + os.path.join(os.path.abspath(options.dist), "appProg", "res", "zeb1.ico").replace("/", "\\")
    app = desktop.Program(server, [options.sample, "--sheet", icon])
    try:
        run(server, app, options.out)
    finally:
        app.stop()


def red(p):
    return p[0] > 200 and p[1] < 80 and p[2] < 80


def blue(p):
    return p[2] > 200 and p[0] < 80


def row_red(p):
    return p[0] > 200 and p[2] < 80


def area(image, entry):
    return image.crop(entry["x"], entry["y"], entry["w"], entry["h"])


def shows(image, colour, entry):
    """Whether the entry's area on the screen has a pixel of the colour."""
    return any(colour(p) for p in area(image, entry).colours())


def run(server, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text="表示テストのプロパティ")
    app.wait_line("active 0")
    # Its rows grown to the desktop's 34-pixel entries and buttons (a
    # moment after it is shown).
    sheet = app.wait_entry(kind="window", hwnd=sheet["hwnd"], w=540, h=397)
    name = app.wait_entry(kind="window", cls="EDIT", text="")
    state = app.wait_entry(kind="window", cls="STATIC", text="停止　")
    caption = app.wait_entry(kind="window", cls="STATIC", text="状態：")

    # The first page as a person sees it: the sheet at its size, Japanese
    # labels in a Japanese font, the state label in red.
    # The page is painted a moment after the view reports its windows: the
    # screenshot is the one that shows the labels and the red state, or the
    # failure at the deadline.
    start = app.wait_entry(kind="window", cls="BUTTON", text="開始")
    labels = (caption, state, start)
    screen, _ = app.painted(state, also=lambda image: shows(image, red, state) and all(
        desktop.shows_text(area(image, label)) for label in labels))
    desktop.check_screen(screen, "sheet-general", out, sheet)
    for label in labels:
        desktop.check_japanese(screen, label, "general page")

    # Typing goes through WM_CHAR and the procedure chain before the box
    # shows it; a Japanese character arrives as its two Shift_JIS bytes.
    desktop.click_into(server, app, name)
    desktop.type_into(server, app, name, "ab日")
    app.wait_line("change 101 ab日")
    said = app.said()
    assert said.index("char 97") < said.index("change 101 a"), said
    assert "char 147" in said and "char 250" in said, said  # 日 = 0x93 0xFA
    app.wait_entry(kind="window", hwnd=name["hwnd"], text="ab日")

    # The number box refuses a letter (the toolkit swallows its WM_CHAR).
    port = app.wait_entry(kind="window", cls="EDIT", text="21")
    desktop.click_into(server, app, port)
    server.key("End", "BackSpace", "BackSpace")
    server.type_text("80x21")
    app.wait_line("change 102 8021")
    assert not any(line.startswith("change 102 80x") for line in app.said())
    app.wait_entry(kind="window", hwnd=port["hwnd"], text="8021")

    # With the keyboard fallen back to the root window, one click into a
    # box still gives it the keyboard (no window manager does it here).
    server.keyboard_to_root()
    app.wait_entry(kind="window", hwnd=port["hwnd"], flags="-")
    server.click_at(name)
    app.wait_entry(kind="window", hwnd=name["hwnd"], flags="f")

    # The spinner sends its scroll messages; the page writes the position.
    up = app.wait_entry(kind="arrow", text="", index="up")
    server.click_at(up)
    app.wait_line("scroll 22")

    # A click is BN_CLICKED; check boxes and radio buttons show the core's state.
    box = app.wait_entry(kind="window", cls="BUTTON", text="起動時にタスクトレイに入れる")
    server.click_at(box)
    app.wait_line("check 105 1")
    app.wait_entry(kind="window", hwnd=box["hwnd"], flags="cf")
    manual = app.wait_entry(kind="window", cls="BUTTON", text="手動")
    automatic = app.wait_entry(kind="window", cls="BUTTON", text="自動")
    server.click_at(manual)
    app.wait_line("check 107 1")
    server.click_at(automatic)
    app.wait_line("check 106 1")
    app.wait_entry(kind="window", hwnd=manual["hwnd"], flags="-")

    # A combo box's list drops down right below it, the chosen item marked;
    # a choice is CBN_SELCHANGE.
    city = app.wait_entry(kind="window", cls="COMBOBOX", text="東京")
    server.click_at(city)
    dropped = app.wait_entry(kind="dialog", owner="dropdown")
    first = app.wait_entry(kind="item", owner="dropdown", text="東京", flags="s")
    osaka = app.wait_entry(kind="item", owner="dropdown", text="大阪")
    assert dropped["x"] == city["x"] and abs(dropped["y"] - (city["y"] + city["h"])) <= 2, (city, dropped)
    assert dropped["y"] <= first["y"] < osaka["y"] < dropped["y"] + dropped["h"], (dropped, first, osaka)
    server.click_at(osaka)
    app.wait_line("select 1")
    app.wait_entry(kind="window", hwnd=city["hwnd"], text="大阪")
    app.wait_gone(kind="dialog", owner="dropdown")

    # A message box answered by a click.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="開始"))
    app.wait_entry(kind="dialog", owner="messagebox", text="表示テスト　－確認－")
    question = app.wait_entry(kind="text", owner="messagebox", text="サーバを開始しますか？")
    yes = app.wait_entry(kind="button", owner="messagebox", text="はい(_Y)")
    box_area = app.wait_entry(kind="dialog", owner="messagebox")
    screen, question = app.painted(question, also=lambda image: desktop.shows_text(area(image, yes)))
    desktop.check_screen(screen, "message-box", out, box_area)
    desktop.check_japanese(screen, dict(question, missing=0), "message box")
    server.click_at(yes)
    app.wait_line("answer 6")
    app.wait_gone(kind="dialog", owner="messagebox")
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="起動中")

    # Apply became available with the changes and sends PSN_APPLY.
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="-")
    server.click_at(apply)
    app.wait_line("apply")

    # Another tab shows the other page.
    tab = app.wait_entry(kind="tab", text="一覧")
    server.click_at(tab)
    app.wait_line("active 1")
    listing = app.wait_entry(kind="window", cls="SysListView32")
    rows = [app.wait_entry(kind="row", hwnd=listing["hwnd"], index=str(i)) for i in range(3)]
    # The rows' custom-draw colours: blue text in the first row, red in the
    # second, waited for as painted (the list draws after it reports rows).
    coloured = [dict(row, x=row["x"] + 200, w=120) for row in rows[:2]]
    try:
        screen, _ = app.painted(listing, also=lambda image: shows(image, blue, coloured[0])
                                and shows(image, row_red, coloured[1]))
    except AssertionError as error:
        raise AssertionError("the custom-draw colours are not shown: %s" % error)
    desktop.check_screen(screen, "sheet-list", out, sheet)

    # A row selected by a click, opened by a double click; a right click
    # opens the popup menu, whose choice comes back.
    server.click_at(rows[1])
    app.wait_line("list click 1")
    before = len(app.said())
    server.click_at(rows[2], repeat=2)
    app.wait_line("list dblclk 2", after=before)
    server.click_at(rows[0], button=3)
    app.wait_line("list rclick 0")
    delete = app.wait_entry(kind="menuitem", text="削除(_R)")
    screen, _ = app.painted(delete)
    desktop.check_screen(screen, "popup-menu", out, app.wait_entry(kind="dialog", owner="menu"))
    server.click_at(delete)
    app.wait_line("command 302")

    # OK applies and closes: the sheet's modal loop ends with its result.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK"))
    app.wait_line("exit 1")
    app.expect_exit(0)


if __name__ == "__main__":
    desktop.run_test(main)
