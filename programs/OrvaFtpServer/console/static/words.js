// The console's words in English and Japanese; the browser's language
// chooses (Japanese for "ja", English otherwise).
"use strict";
const WORDS = {
  en: {
    title: "ORVA FTP Server", dashboard: "Dashboard", accounts: "Accounts", rules: "Failure rules", bans: "Bans",
    settings: "Settings", sessions: "Sessions", log: "Log", logout: "Log out", login: "Log in",
    name: "Name", password: "Password", code: "Code (authenticator app)", state: "State", version: "Version",
    mode: "Mode", uptime: "Up for", listeners: "Listeners", store: "Store", node: "Node",
    sessionsNow: "Sessions now", chartSessions: "Sessions, last hour", chartBytes: "Bytes moved, last hour",
    recentBans: "Bans in force", recentRefusals: "Recent refusals (security log)", none: "None.",
    status: "Status", home: "Home", quota: "Quota (bytes)", usage: "Usage", add: "Add", remove: "Remove",
    enable: "Enable", disable: "Disable", addAccount: "Add an account", makeDir: "Make the folder",
    folderRule: "Folder rule (path below the home)", allow: "Allowed there", downloadLimit: "Download limit (KiB/s)",
    uploadLimit: "Upload limit (KiB/s)", maxSessions: "Sessions at once (0: any)", kind: "Kind", reply: "Reply code",
    user: "Account", address: "Address", method: "Command", enabled: "On", addRule: "Add a rule",
    addBan: "Ban an address", seconds: "Seconds (empty: the defender's)", lift: "Lift", until: "Until",
    causes: "Causes", key: "Setting", value: "Value", default: "Default", range: "Range", effect: "Takes effect",
    save: "Save", saved: "Saved.", end: "End", since: "Since", listener: "Listener", command: "Command",
    transfer: "Transfer", search: "Search", file: "File", level: "Level", anyLevel: "any", securityLog: "security log",
    serverLog: "log", time: "Time", text: "Text", done: "Done.", confirmRemove: "Remove %s?", at_once: "at once",
    next_session: "next session", next_transfer: "next transfer", next_start: "next start", noChange: "Nothing changed."
  },
  ja: {
    title: "ORVA FTP サーバ", dashboard: "ダッシュボード", accounts: "アカウント", rules: "障害ルール", bans: "禁止",
    settings: "設定", sessions: "セッション", log: "ログ", logout: "ログアウト", login: "ログイン",
    name: "名前", password: "パスワード", code: "確認コード（認証アプリ）", state: "状態", version: "バージョン",
    mode: "モード", uptime: "稼働時間", listeners: "待受", store: "保存先", node: "ノード",
    sessionsNow: "現在のセッション", chartSessions: "セッション数（直近1時間）", chartBytes: "転送バイト数（直近1時間）",
    recentBans: "有効な禁止", recentRefusals: "最近の拒否（セキュリティログ）", none: "ありません。",
    status: "状態", home: "ホーム", quota: "容量制限（バイト）", usage: "使用量", add: "追加", remove: "削除",
    enable: "有効にする", disable: "無効にする", addAccount: "アカウントの追加", makeDir: "フォルダを作成する",
    folderRule: "フォルダルール（ホーム以下のパス）", allow: "許可する操作", downloadLimit: "ダウンロード制限（KiB/s）",
    uploadLimit: "アップロード制限（KiB/s）", maxSessions: "同時セッション数（0：無制限）", kind: "種類", reply: "応答コード",
    user: "アカウント", address: "アドレス", method: "コマンド", enabled: "有効", addRule: "ルールの追加",
    addBan: "アドレスの禁止", seconds: "秒数（空欄：防御の既定）", lift: "解除", until: "期限", causes: "理由",
    key: "設定", value: "値", default: "既定値", range: "範囲", effect: "反映", save: "保存", saved: "保存しました。",
    end: "切断", since: "開始", listener: "待受", command: "コマンド", transfer: "転送", search: "検索", file: "ファイル",
    level: "レベル", anyLevel: "すべて", securityLog: "セキュリティログ", serverLog: "ログ", time: "時刻", text: "内容",
    done: "完了しました。", confirmRemove: "%s を削除しますか？", at_once: "即時", next_session: "次のセッション",
    next_transfer: "次の転送", next_start: "次回起動時", noChange: "変更はありません。"
  }
};
