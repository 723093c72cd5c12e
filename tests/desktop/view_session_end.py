"""The GTK view at the end of the session (win32/session.h): a stop signal
to the sample program, which takes the signals over, ends its open message
box with the answer No. The process lives on: its sheet, which nothing
closes, still takes a click, and a box it shows afterwards answers at once."""

import signal

import desktop


def main(server):
    options = desktop.sample_options()
    app = desktop.Program(server, [options.sample, "--sheet"])
    try:
        run(server, app)
    finally:
        app.stop()


def run(server, app):
    app.wait_entry(kind="window", cls="#32770", text="表示テストのプロパティ")
    app.wait_line("active 0")
    start = app.wait_entry(kind="window", cls="BUTTON", text="開始")

    server.click_at(start)
    app.wait_entry(kind="dialog", owner="messagebox", text="表示テスト　－確認－")
    app.process.send_signal(signal.SIGTERM)
    app.wait_line("answer 7")
    app.wait_gone(kind="dialog", owner="messagebox")
    app.wait_entry(kind="window", cls="STATIC", text="停止　")
    assert app.process.poll() is None, "the signal ended the process"

    # Nothing waits for a person any more.
    before = len(app.said())
    server.click_at(start)
    app.wait_line("answer 7", after=before)

    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK"))
    app.wait_line("exit 1")
    app.expect_exit(0)


if __name__ == "__main__":
    desktop.run_test(main)
