"""On a desktop with a window manager and no system tray, 「タスクトレイに
入れる」 says that there is no tray, and the window stays on the screen
(program_tray.without_tray)."""

import program_tray
import serverdesktop as sd
from serverdesktop import harness

if __name__ == "__main__":
    sd.run_with_tree(program_tray.without_tray, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initTaskIn": "FALSE", "initStart": "FALSE", "confirmClose": "FALSE"}, program_tray.prepare,
                     desktop_kind="wm")
