// The console's words in English and Japanese; the browser's language
// chooses (Japanese for "ja", English otherwise).
"use strict";
const WORDS = {
  en: {
    title: "ORVA FTP Server", dashboard: "Dashboard", accounts: "Accounts", rules: "Failure rules", bans: "Bans",
    settings: "Settings", sessions: "Sessions", log: "Log", logout: "Log out", login: "Log in",
    name: "Name", password: "Password", code: "Code (authenticator app), if you have one", state: "State", version: "Version",
    mode: "Mode", uptime: "Up for", listeners: "Listeners", store: "Store", node: "Node",
    sessionsNow: "Sessions now", chartSessions: "Sessions, last hour", chartBytes: "Bytes moved, last hour",
    recentBans: "Bans in force", recentRefusals: "Recent refusals (security log)", none: "None.",
    status: "Status", home: "Home", quota: "Quota (bytes)", usage: "Usage", add: "Add", remove: "Remove",
    enable: "Enable", disable: "Disable", addAccount: "Add an account", makeDir: "Make the folder (and the folder rules' folders)",
    makeRuleDirs: "Make the folder rules' folders that are missing",
    folderRule: "Folder rule (path below the home)", allow: "Allowed there", downloadLimit: "Download limit (KiB/s)",
    uploadLimit: "Upload limit (KiB/s)", maxSessions: "Sessions at once (0: any)", kind: "Kind", reply: "Reply code",
    user: "Account", address: "Address", method: "Command", enabled: "On", addRule: "Add a rule",
    addBan: "Ban an address", seconds: "Seconds (empty: the defender's)", lift: "Lift", until: "Until",
    causes: "Causes", key: "Setting", value: "Value", default: "Default", range: "Range", effect: "Takes effect",
    save: "Save", saved: "Saved.", end: "End", since: "Since", listener: "Listener", command: "Command",
    transfer: "Transfer", search: "Search", file: "File", level: "Level", anyLevel: "any", securityLog: "security log",
    serverLog: "log", time: "Time", text: "Text", done: "Done.", confirmRemove: "Remove %s?", at_once: "at once",
    next_session: "next session", next_transfer: "next transfer", next_start: "next start", noChange: "Nothing changed.",
    noAnswer: "The server did not answer; reload the page to try again:",
    change: "Change", changeAccount: "Account %s", close: "Close", loginDir: "Login folder", deny: "Operations denied",
    folderRules: "Folder rules (PATH=operations, a line each)", quotaFiles: "Quota (files)", allowFrom: "Allowed addresses",
    expires: "Expires (YYYY-MM-DD)", requireTls: "TLS required", sshMethods: "SSH login methods", sshKeys: "SSH keys",
    sshSteps: "SFTP steps (each method in turn)", sshStepsNone: "One method is enough",
    protocols: "Protocols (empty: all)", groups: "Groups (first first)",
    storage: "Storage (local, or object:STORE/PREFIX)",
    mounts: "Mounts (PATH=local:FOLDER or object:STORE/PREFIX, then ,quota-bytes=N ,quota-files=N; a line each)",
    addKey: "Add a public key", speed: "Speed limits (KiB/s)", files: "files", type: "Type",
    fingerprint: "Fingerprint", comment: "Comment", message: "Message", option: "Option", up: "↑", down: "↓",
    moveUp: "Move up", moveDown: "Move down", changeRule: "Change rule %s", cancel: "Cancel",
    siteNodes: "Nodes of the site", host: "Host", addresses: "Listening on", started: "Started", lastSeen: "Last seen",
    answering: "answering", notAnswering: "not answering",
    banGone: "Another administrator lifted the ban of %s already.",
    shareGone: "Another administrator revoked the share link %s already.", repeat: "Repeat",
    settingsConflict: "Another administrator set these settings since you opened the page."
  },
  ja: {
    title: "ORVA FTP サーバ", dashboard: "ダッシュボード", accounts: "アカウント", rules: "障害ルール", bans: "禁止",
    settings: "設定", sessions: "セッション", log: "ログ", logout: "ログアウト", login: "ログイン",
    name: "名前", password: "パスワード", code: "確認コード（認証アプリ、使う場合）", state: "状態", version: "バージョン",
    mode: "モード", uptime: "稼働時間", listeners: "待受", store: "保存先", node: "ノード",
    sessionsNow: "現在のセッション", chartSessions: "セッション数（直近1時間）", chartBytes: "転送バイト数（直近1時間）",
    recentBans: "有効な禁止", recentRefusals: "最近の拒否（セキュリティログ）", none: "ありません。",
    status: "状態", home: "ホーム", quota: "容量制限（バイト）", usage: "使用量", add: "追加", remove: "削除",
    enable: "有効にする", disable: "無効にする", addAccount: "アカウントの追加", makeDir: "フォルダを作成する（フォルダルールのフォルダも）",
    makeRuleDirs: "フォルダルールのフォルダがなければ作成する",
    folderRule: "フォルダルール（ホーム以下のパス）", allow: "許可する操作", downloadLimit: "ダウンロード制限（KiB/s）",
    uploadLimit: "アップロード制限（KiB/s）", maxSessions: "同時セッション数（0：無制限）", kind: "種類", reply: "応答コード",
    user: "アカウント", address: "アドレス", method: "コマンド", enabled: "有効", addRule: "ルールの追加",
    addBan: "アドレスの禁止", seconds: "秒数（空欄：防御の既定）", lift: "解除", until: "期限", causes: "理由",
    key: "設定", value: "値", default: "既定値", range: "範囲", effect: "反映", save: "保存", saved: "保存しました。",
    end: "切断", since: "開始", listener: "待受", command: "コマンド", transfer: "転送", search: "検索", file: "ファイル",
    level: "レベル", anyLevel: "すべて", securityLog: "セキュリティログ", serverLog: "ログ", time: "時刻", text: "内容",
    done: "完了しました。", confirmRemove: "%s を削除しますか？", at_once: "即時", next_session: "次のセッション",
    next_transfer: "次の転送", next_start: "次回起動時", noChange: "変更はありません。",
    noAnswer: "サーバーが応答しませんでした。ページを再読み込みしてやり直してください:",
    change: "変更", changeAccount: "アカウント %s", close: "閉じる", loginDir: "ログインフォルダ", deny: "禁止する操作",
    folderRules: "フォルダルール（パス=操作、1行に1つ）", quotaFiles: "容量制限（ファイル数）", allowFrom: "接続を許可するアドレス",
    expires: "有効期限（YYYY-MM-DD）", requireTls: "TLS 必須", sshMethods: "SSH のログイン方式", sshKeys: "SSH 公開鍵",
    sshSteps: "SFTP の認証ステップ（順に）", sshStepsNone: "1つの方式で足りる",
    protocols: "プロトコル（空欄: すべて）", groups: "グループ（先頭が優先）",
    storage: "ストレージ（local または object:ストア/プレフィックス）",
    mounts: "マウント（パス=local:フォルダ または object:ストア/プレフィックス、続けて ,quota-bytes=N ,quota-files=N。1行に1つ）",
    addKey: "公開鍵の追加", speed: "速度制限（KiB/s）", files: "ファイル", type: "種類",
    fingerprint: "フィンガープリント", comment: "コメント", message: "メッセージ", option: "オプション", up: "↑", down: "↓",
    moveUp: "上へ移動", moveDown: "下へ移動", changeRule: "ルール %s の変更", cancel: "取消",
    siteNodes: "サイトのノード", host: "ホスト", addresses: "待受アドレス", started: "開始", lastSeen: "最終確認",
    answering: "応答中", notAnswering: "応答なし",
    banGone: "%s の禁止は、他の管理者がすでに解除しました。",
    shareGone: "共有リンク %s は、他の管理者がすでに取り消しました。", repeat: "回数",
    settingsConflict: "ページを開いた後に、他の管理者がこれらの設定を変更しました。"
  }
};

// The settings' sections, the live pages and the theme's switch.
Object.assign(WORDS.en, {
  section_config: "Server", section_network: "Network and listeners", section_tls: "TLS and certificates",
  section_sftp: "SFTP", section_web: "HTTPS, WebDAV and the web console", section_defender: "Defender",
  section_log: "Logs", section_store: "Store", section_accounts: "Accounts", searchSettings: "Search the settings",
  needsRestart: "needs a restart", liveNote: "The list follows the server every few seconds.",
  lightTheme: "Light theme", darkTheme: "Dark theme"
});
// The server's states and modes; a state the console has no word for is shown as the server says it.
Object.assign(WORDS.ja, {
  state_running: "稼働中", state_stopped: "停止",
  mode_service: "サービス", mode_window: "設定画面", mode_headless: "ヘッドレス"
});
Object.assign(WORDS.ja, {
  section_config: "サーバ", section_network: "ネットワークと待受", section_tls: "TLS と証明書",
  section_sftp: "SFTP", section_web: "HTTPS・WebDAV・Web コンソール", section_defender: "防御",
  section_log: "ログ", section_store: "保存先", section_accounts: "アカウント", searchSettings: "設定を検索",
  needsRestart: "再起動が必要", liveNote: "一覧は数秒ごとにサーバの状態を反映します。",
  lightTheme: "ライトテーマ", darkTheme: "ダークテーマ"
});
// The object stores' sections of the settings page.
Object.assign(WORDS.en, {
  section_objectStore: "Object store", objectStoreName: "New object store's name", addObjectStore: "Add an object store"
});
Object.assign(WORDS.ja, {
  section_objectStore: "オブジェクトストア", objectStoreName: "新しいオブジェクトストアの名前",
  addObjectStore: "オブジェクトストアを追加"
});
// Single sign-on on the login page, and its settings' section.
Object.assign(WORDS.en, {
  section_oidc: "Single sign-on (OpenID Connect)", signInWith: "Sign in with %s", orPassword: "Or with a password",
  signin_refused: "The sign-in was refused: the provider's answer did not hold. Try again.",
  "signin_not-mapped": "The provider signed you in, but no console role is given to your groups and no administrator has your name.",
  signin_disabled: "The provider signed you in, but this console administrator is disabled.",
  signin_away: "The provider could not be reached, or single sign-on is not set up fully. Try again later.",
  passwordOff: "Administrators sign in through the provider."
});
Object.assign(WORDS.ja, {
  section_oidc: "シングルサインオン（OpenID Connect）", signInWith: "%s でサインイン", orPassword: "またはパスワードで",
  signin_refused: "サインインを拒否しました。プロバイダからの応答が正しくありません。もう一度お試し下さい。",
  "signin_not-mapped": "プロバイダではサインインしましたが、あなたのグループにはコンソールのロールがなく、同じ名前の管理者もいません。",
  signin_disabled: "プロバイダではサインインしましたが、このコンソール管理者は無効です。",
  signin_away: "プロバイダに接続できないか、シングルサインオンの設定が不完全です。後でもう一度お試し下さい。",
  passwordOff: "管理者はプロバイダでサインインします。"
});
