"""The GTK view at the end of the session (win32/session.h): a stop signal
to the sample program, which takes the signals over, ends its open message
box with the answer No, or its open folder browser with no folder. The
process lives on: its sheet, which nothing closes, still takes a click,
and a question it asks afterwards is answered at once."""

import argparse
import signal

import desktop

BOX = "表示テスト　－確認－"


def main(server):
    parser = argparse.ArgumentParser()
    parser.add_argument("--sample", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    for case in (message_box, folder_browser):
        app = desktop.Program(server, [options.sample, "--sheet"])
        try:
            app.wait_entry(kind="window", cls="#32770", text="表示テストのプロパティ")
            app.wait_line("active 0")
            case(server, app)
            assert app.process.poll() is None, "the signal ended the process"
            server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK"))
            app.wait_line("exit 1")
            app.expect_exit(0)
        finally:
            app.stop()


def message_box(server, app):
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="開始"))
    app.wait_entry(kind="dialog", owner="messagebox", text=BOX)
    app.process.send_signal(signal.SIGTERM)
    app.wait_line("answer 7")
    app.wait_gone(kind="dialog", owner="messagebox")
    app.wait_entry(kind="window", cls="STATIC", text="停止　")
    # Nothing waits for a person any more.
    before = len(app.said())
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="開始"))
    app.wait_line("answer 7", after=before)


def folder_browser(server, app):
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="参照"))
    app.wait_entry(kind="dialog", owner="folderchooser")
    app.process.send_signal(signal.SIGINT)
    # No folder chosen: the sample says an empty path.
    app.wait_line("folder ")
    app.wait_gone(kind="dialog", owner="folderchooser")


if __name__ == "__main__":
    desktop.run_test(main)
