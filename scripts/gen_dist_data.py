#!/usr/bin/env python3
"""Writes the distribution's generated data files under dist/.

  dist/appProg/res/zeb1.ico .. zeb3.ico   program, tray-running, tray-stopped icons
  dist/appData/cnf/LogMessage.xml         the log message catalogue (Shift_JIS, CR LF)
  dist/appData/hlp/ZebMainFrame.htm       the help page (Shift_JIS, CR LF)

and a .gitkeep in every folder of the two trees that holds nothing else.
The scrambled log-level file is made by scripts/gen_log_level (it needs the
password store of the built library). Run from anywhere; rewrites the files.
With --check it rewrites nothing and says which files are out of step.
"""
import os
import struct
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DIST = os.path.join(ROOT, "dist")

FOLDERS = [
    "appProg/bin", "appProg/cnf", "appProg/res",
    "appData/cnf", "appData/dat", "appData/log", "appData/hlp", "appData/txt",
    "appData/ftproot",
]

# Level numbers: 0 TRACE, 1 DEBUG, 2 INFO, 3 WARN, 4 ERROR, 5 FATAL. An
# ordinary run (level INFO) logs every command, reply and action; refusals and
# time-outs are warnings, failures of the program errors.
TRACE, DEBUG, INFO, WARN, ERROR = 0, 1, 2, 3, 4
MESSAGES = [
    (1000001, TRACE, "処理を開始します。"),
    (1000002, TRACE, "処理を終了します。"),
    (1000004, INFO, "コマンド受信 [%IPADDRESS%:%PORT%] ユーザ=[%USER%] %METHOD% %CONTENTS%"),
    (1000005, INFO, "応答送信 [%IPADDRESS%:%PORT%] ユーザ=[%USER%] %CODE% %MESSAGE%"),
    # The web console's own page views: debug, neither requests nor refusals.
    (1000061, DEBUG, "コンソールが自身のページの要求に応答しました。 メソッド=[%METHOD%] パス=[%PATH%] 要求元=[%CALLER%] 結果=[%CODE%]"),
    (2000001, INFO, "設定画面を表示します。"),
    (2000002, INFO, "設定画面を閉じました。"),
    (2000003, INFO, "既に起動しているため、プログラムを終了します。"),
    (2000004, INFO, "接続を受け付けました。 [%IPADDRESS%:%PORT%]"),
    (2000005, INFO, "ログインしました。 ユーザ=[%USER%] ディレクトリ=[%DIR%]"),
    (2000006, INFO, "ログアウトしました。 ユーザ=[%USER%]"),
    (2000007, INFO, "未対応のコマンドを受信しました。 ユーザ=[%USER%] メソッド=[%METHOD%] "
                    "オプション=[%OPTION%] [%IPADDRESS%:%PORT%]"),
    (2000008, INFO, "アクティブモードに設定しました。 ユーザ=[%USER%] 接続先=[%IPADDRESS%:%PORT%]"),
    (2000009, INFO, "パッシブモードに設定しました。 ユーザ=[%USER%]"),
    (2000010, INFO, "転送タイプを設定しました。 ユーザ=[%USER%] タイプ=[%TYPE%]"),
    (2000011, INFO, "ディレクトリを作成しました。 ユーザ=[%USER%] パス=[%PATH%]"),
    (2000012, INFO, "削除しました。 ユーザ=[%USER%] パス=[%PATH%]"),
    # Uploads and downloads by name: the failure-rule kinds call a download
    # "ファイル受信" (the client's view), so neither word appears here.
    (2000013, INFO, "ファイルのアップロードが完了しました。 ユーザ=[%USER%] パス=[%PATH%]"),
    (2000014, INFO, "ファイルのダウンロードが完了しました。 ユーザ=[%USER%] パス=[%PATH%]"),
    (2000015, INFO, "ディレクトリを削除しました。 ユーザ=[%USER%] パス=[%PATH%]"),
    (2000016, INFO, "ファイル名を変更しました。 ユーザ=[%USER%] 変更前=[%SRC%] 変更後=[%TGT%]"),
    (2000017, INFO, "ファイルに追記しました。 ユーザ=[%USER%] パス=[%PATH%]"),
    (2000018, INFO, "サーバを起動しました。 ポート=[%PORT%] ノード=[%NODE%]"),
    (2000019, INFO, "サーバを停止しました。"),
    (2000020, INFO, "障害発生ルールで応答しました。 ID=[%ID%] 名前=[%NAME%] コード=[%CODE%] "
                    "ユーザ=[%USER%] [%IPADDRESS%:%PORT%]"),
    (2000021, INFO, "障害発生ルールで応答しませんでした。 ID=[%ID%] 名前=[%NAME%] "
                    "ユーザ=[%USER%] [%IPADDRESS%:%PORT%]"),
    (2000022, INFO, "ログインディレクトリに移動しました。 ユーザ=[%USER%] パス=[%PATH%]"),
    (2000023, INFO, "セッションを強制切断しました。 ユーザ=[%USER%] スレッドID=[%PID%] "
                    "[%IPADDRESS%:%PORT%]"),
    (2000024, INFO, "転送を途中から再開します。 メソッド=[%METHOD%] ユーザ=[%USER%] パス=[%PATH%] "
                    "開始位置=[%OFFSET%]バイト"),
    (2000025, INFO, "以後のデータコネクションをEPSVに限定しました。 ユーザ=[%USER%]"),
    # TLS (explicit FTPS). The private key is never named or shown.
    (2000030, INFO, "TLS証明書を作成しました。 証明書=[%FILE%] SHA-256=[%FINGERPRINT%]"),
    (2000031, INFO, "TLSを使用します。 証明書=[%FILE%] サブジェクト=[%SUBJECT%] 有効期限=[%EXPIRY%] "
                    "SHA-256=[%FINGERPRINT%]"),
    (2000032, INFO, "TLS通信を開始しました。 ユーザ=[%USER%] プロトコル=[%PROTOCOL%] 暗号=[%CIPHER%] "
                    "[%IPADDRESS%:%PORT%]"),
    (2000033, INFO, "保護バッファサイズを設定しました。 ユーザ=[%USER%] サイズ=[%SIZE%]"),
    (2000034, INFO, "データ保護レベルを設定しました。 ユーザ=[%USER%] レベル=[%LEVEL%]"),
    # A reload read the certificate and key again (a renewed certificate):
    # sessions that begin afterwards use it, open ones keep theirs.
    (2000035, INFO, "TLSの証明書を読み込み直しました。新しいセッションから使用します。 証明書=[%FILE%] "
                    "サブジェクト=[%SUBJECT%] 有効期限=[%EXPIRY%] SHA-256=[%FINGERPRINT%]"),
    # The service mode (OrvaFtpServer --service) and its reload at SIGHUP.
    (2000040, INFO, "データファイルを再読み込みしました。 アカウント数=[%ACCOUNTS%] 障害発生ルール数=[%RULES%]"),
    (2000041, INFO, "サービスとして動作します。 データディレクトリ=[%DIR%]"),
    # The implicit FTPS port (network.xml) at the server's start.
    (2000050, INFO, "FTPS(暗黙のTLS)のポートで待ち受けます。 ポート=[%PORT%]"),
    # A session ended from outside: its account removed, disabled, given
    # another home or limits its session is outside (expired, address, TLS),
    # or the admin API's request.
    (2000060, INFO, "セッションを終了しました。 ユーザ=[%USER%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    # The admin API: where it listens and every request with who asked.
    (2000061, INFO, "管理APIの要求に応答しました。 メソッド=[%METHOD%] パス=[%PATH%] 要求元=[%CALLER%] "
                    "結果=[%CODE%]"),
    (2000062, INFO, "管理APIで待ち受けます。 場所=[%PLACE%]"),
    # The defender: a ban's end (by its time or an administrator).
    (2000080, INFO, "アドレスの遮断を解除しました。 アドレス=[%ADDRESS%] 理由=[%REASON%]"),
    # The PostgreSQL store: read, back after an outage, a session of another
    # server asked to end.
    (2000090, INFO, "ストアからアカウントと障害時ルールを読み込みました。 ストア=[%STORE%] アカウント数=[%ACCOUNTS%] 障害時ルール数=[%RULES%]"),
    (2000091, INFO, "ストアに再び接続しました。 ストア=[%STORE%] 接続できなかった時間(秒)=[%SECONDS%]"),
    (2000092, INFO, "他のサーバのセッションの終了をストアを通じて依頼しました。 サーバ=[%NODE%] 対象=[%TARGET%] 理由=[%REASON%]"),
    # The store's schema fits this server's program again (migrated, or the
    # program upgraded): new sessions are served.
    (2000093, INFO, "ストアのスキーマの版でこのサーバが動作できるようになったため、新しいセッションを受け付けます。 ストア=[%STORE%] 版=[%VERSION%]"),
    # The server took the store's schema to its own version when it
    # connected (the expand, which older nodes run beside).
    (2000094, INFO, "ストアのスキーマをこのサーバの版まで拡張しました。 元の版=[%FROM%] 新しい版=[%TO%]"),
    # One record a finished or failed transfer, for tools that read the log:
    # the direction (RETR: sent, STOR and APPE: received), the result, the
    # bytes moved and the seconds it took, with the client's address.
    (2000100, INFO, "転送を終了しました。 方向=[%DIRECTION%] 結果=[%RESULT%] ユーザ=[%USER%] パス=[%PATH%] "
                    "バイト=[%BYTES%] 秒=[%SECONDS%] [%IPADDRESS%:%PORT%]"),
    # A home folder the login made, where the settings ask for it.
    (2000101, INFO, "ホームディレクトリを作成しました。 ユーザ=[%USER%] ディレクトリ=[%DIR%]"),
    # A service's drain before its stop.
    (2000110, INFO, "停止の指示を受けました。新しいセッションを受け付けず、作業中のセッションの終了を待ちます。 待つ時間(秒)=[%SECONDS%] 作業中のセッション数=[%SESSIONS%]"),
    (2000111, INFO, "作業中のセッションがすべて終了したため、停止します。 経過時間(秒)=[%SECONDS%]"),
    # An account's home counted again, the server's kept count corrected.
    (2000120, INFO, "アカウントの使用量を数え直しました。 ユーザ=[%USER%] 使用量=[%BYTES% バイト, %FILES% ファイル] 以前=[%BEFORE%]"),
    # A change made through the admin API (or the web console), with who asked.
    (2000130, INFO, "管理APIで変更しました。 内容=[%CHANGE%] 要求元=[%CALLER%]"),
    # A change applied in the settings window, with the desktop's user.
    (2000131, INFO, "設定画面で変更しました。 内容=[%CHANGE%] 要求元=[%CALLER%]"),
    # SFTP beside FTP: its listener and host keys at the start, each
    # connection's key exchange and each login (naming the key it used).
    (2000140, INFO, "SFTPのポートで待ち受けます。 ポート=[%PORT%] ホスト鍵=[%KEYS%]"),
    (2000141, INFO, "SFTPのホスト鍵を作成しました。 ファイル=[%FILE%] 種類=[%TYPE%] 指紋=[%FINGERPRINT%]"),
    (2000142, INFO, "SFTPの接続を受け付けました。 クライアント=[%CLIENT%] 暗号=[%CIPHER%] [%IPADDRESS%:%PORT%]"),
    (2000143, INFO, "SFTPで認証しました。 ユーザ=[%USER%] 方式=[%METHOD%] 鍵=[%KEY%] [%IPADDRESS%:%PORT%]"),
    # HTTPS (WebDAV) is served on its port, below its path.
    (2000150, INFO, "HTTPSのポートで待ち受けます。WebDAVは %PREFIX%/ の下です。 ポート=[%PORT%]"),
    (2000650, INFO, "フックのコマンドが出力しました。 フック=[%HOOK%] 事象=[%EVENT%] 出力=[%OUTPUT%]"),
    # A share link's use opens a session as its account, on its shared
    # path; made and revoked shares name who asked.
    (2000720, INFO, "共有リンクでセッションを開始しました。 共有=[%SHARE%] ユーザ=[%USER%] パス=[%PATH%] [%IPADDRESS%:%PORT%]"),
    (2000721, INFO, "共有リンクを作成しました。 共有=[%SHARE%] ユーザ=[%USER%] パス=[%PATH%] 種類=[%KIND%] 要求元=[%CALLER%]"),
    (2000722, INFO, "共有リンクを取り消しました。 共有=[%SHARE%] ユーザ=[%USER%] 要求元=[%CALLER%]"),
    # A directory user logged in: the directory's groups the user is in.
    (2000760, INFO, "ディレクトリのユーザとしてログインを受け付けました。 ユーザ=[%USER%] グループ=[%GROUPS%] [%IPADDRESS%:%PORT%]"),
    # The directory's re-check found a live directory user in other groups:
    # its sessions take their policy at their next request.
    (2000762, INFO, "ディレクトリのユーザのグループが変わりました。 ユーザ=[%USER%] グループ=[%GROUPS%]"),
    # The external identity source changed an account for one login.
    (2000763, INFO, "外部の認証元がこのログインのアカウントを変更しました。 ユーザ=[%USER%] 変更=[%FIELDS%] [%IPADDRESS%:%PORT%]"),
    (2000770, INFO, "このノードが残したマルチパートアップロードを中止しました。 ストア=[%STORE%] 場所=[%LOCATION%] アップロード=[%UPLOAD%]"),
    (2000790, INFO, "サイトの証明書をストアから読み込みました。 名前=[%NAME%] フィンガープリント=[%FINGERPRINT%] 期限=[%NOT_AFTER%] 更新したノード=[%RENEWED_BY%]"),
    (3000001, WARN, "最大接続数を超えたため接続を拒否しました。 [%IPADDRESS%:%PORT%] "
                    "最大接続数=[%USER_NUMBER%]"),
    # Every failure and refusal of a session names the client's address and
    # port on its one line, so that a log watcher can act on it.
    (3000002, WARN, "ログインを拒否しました。 ユーザ=[%USER%] [%IPADDRESS%:%PORT%]"),
    (3000003, WARN, "ログインディレクトリに移動できません。 ユーザ=[%USER%] パス=[%PATH%] "
                    "[%IPADDRESS%:%PORT%]"),
    (3000004, WARN, "データコネクションがタイムアウトしました。 メソッド=[%METHOD%] ユーザ=[%USER%] "
                    "ファイル=[%FILE%] タイムアウト=[%TIMEOUT%]ミリ秒 [%IPADDRESS%:%PORT%]"),
    (3000005, WARN, "制御コネクションがタイムアウトしました。 ユーザ=[%USER%] "
                    "タイムアウト=[%TIMEOUT%]ミリ秒 [%IPADDRESS%:%PORT%]"),
    (3000006, WARN, "ファイル転送が完了しませんでした。 メソッド=[%METHOD%] ユーザ=[%USER%] "
                    "ファイル=[%FILE%] 転送済み=[%BYTES%]バイト [%IPADDRESS%:%PORT%]"),
    # An upload whose local file refused a write: the reason, and the
    # system's error number for the administrator who looks further.
    (3000007, WARN, "ファイルに書き込めないため転送を中止しました。 メソッド=[%METHOD%] ユーザ=[%USER%] "
                    "ファイル=[%FILE%] 転送済み=[%BYTES%]バイト 理由=[%REASON%] エラー=[%ERROR%] "
                    "[%IPADDRESS%:%PORT%]"),
    (3000012, WARN, "TLSのハンドシェイクに失敗しました。 メソッド=[%METHOD%] ユーザ=[%USER%] "
                    "理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    (3000013, WARN, "TLSを使用していないため拒否しました。 メソッド=[%METHOD%] ユーザ=[%USER%] "
                    "コード=[%CODE%] [%IPADDRESS%:%PORT%]"),
    # The data folder held the distribution's published password key: every
    # stored password was encoded anew under a key of the folder's own.
    (3000014, WARN, "公開されている配布物のパスワード鍵を、このインストール専用の新しい鍵に置き換えました。 "
                    "鍵ファイル=[%FILE%] パスワード=[%COUNT%]件"),
    # A client that never logs in cannot fill the log: past the bound its
    # session ends, recorded once.
    (3000015, WARN, "ログイン前のコマンド数が上限を超えたため切断しました。 上限=[%LIMIT%] "
                    "[%IPADDRESS%:%PORT%]"),
    # A new entry's name that cannot be stored: refused with 553 before
    # anything is made, and the cause said.
    (3000016, WARN, "名前を保存できないため拒否しました。 メソッド=[%METHOD%] ユーザ=[%USER%] "
                    "ファイル=[%FILE%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    # No client can flush the log: past the bound of records a second, an
    # account's sessions (or all sessions before their login) leave records
    # out, and say how many once a second. Security records have a bound of
    # their own.
    (3000017, WARN, "記録の上限を超えたため、ログへの記録を省略しました。 対象=[%SCOPE%] "
                    "省略=[%COUNT%]件 開始=[%SINCE%]"),
    (3000018, WARN, "記録の上限を超えたため、セキュリティログへの記録を省略しました。 対象=[%SCOPE%] "
                    "省略=[%COUNT%]件 開始=[%SINCE%]"),
    # A write-back or re-key cut short (a kill) left its temporary file; the
    # next start removes it.
    (3000019, WARN, "前回の書き込みが残した一時ファイルを削除しました。 ファイル=[%FILE%]"),
    # A reload found a certificate and key that do not load (or TLS
    # settings that cannot be used): TLS goes on as it runs.
    (3000035, WARN, "TLSの証明書、秘密鍵または設定を使用できないため、使用中の証明書と設定で動作を続けます。 "
                    "証明書=[%FILE%] 理由=[%REASON%]"),
    (3000036, WARN, "TLSの証明書の有効期限が近づいています。証明書を更新してください。 証明書=[%FILE%] "
                    "サブジェクト=[%SUBJECT%] 有効期限=[%EXPIRY%] 残り日数=[%DAYS%] SHA-256=[%FINGERPRINT%]"),
    (3000040, WARN, "データファイルを読み込めないため、再読み込みしませんでした。現在の設定で動作を続けます。 "
                    "ファイル=[%FILE%] 理由=[%REASON%]"),
    (3000041, WARN, "ポートとTLSの設定の変更は、サーバの次の起動から有効になります。 ポート=[%PORT%] "
                    "使用中のポート=[%RUNNING_PORT%]"),
    (3000042, WARN, "設定ファイルの値が範囲外のため、既定値を使用します。 ファイル=[%FILE%] 設定=[%SETTING%] "
                    "値=[%VALUE%]"),
    (3000070, WARN, "管理APIで待ち受けできません。 場所=[%PLACE%] 理由=[%REASON%]"),
    (3000071, WARN, "管理APIの要求を拒否しました。 メソッド=[%METHOD%] パス=[%PATH%] 要求元=[%CALLER%] "
                    "結果=[%CODE%] 理由=[%REASON%]"),
    # The implicit FTPS port was asked for but is not served; the main port
    # serves on.
    (3000050, WARN, "FTPS(暗黙のTLS)のポートを開きませんでした。通常のポートだけで動作します。 "
                    "ポート=[%PORT%] 理由=[%REASON%]"),
    (3000060, WARN, "PROXYプロトコルのヘッダを受け付けずに接続を閉じました。 接続=[%CONNECTION%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    (3000061, WARN, "アカウントの権限により操作を拒否しました。 ユーザ=[%USER%] 操作=[%OPERATION%] コマンド=[%COMMAND%] パス=[%PATH%] [%IPADDRESS%:%PORT%]"),
    (3000062, WARN, "容量制限に達したためアップロードを止めました。 ユーザ=[%USER%] コマンド=[%COMMAND%] ファイル=[%FILE%] 保存=[%BYTES%]バイト 制限=[%QUOTA%] [%IPADDRESS%:%PORT%]"),
    (3000063, WARN, "許可されていないアドレスからのログインを拒否しました。 ユーザ=[%USER%] [%IPADDRESS%:%PORT%]"),
    (3000064, WARN, "有効期限が過ぎたアカウントのログインを拒否しました。 ユーザ=[%USER%] 有効期限=[%EXPIRES%] [%IPADDRESS%:%PORT%]"),
    (3000065, WARN, "TLS が必須のアカウントの暗号化されていないログインを拒否しました。 ユーザ=[%USER%] [%IPADDRESS%:%PORT%]"),
    (3000066, WARN, "アカウントの同時セッション数の上限を超えたため切断しました。 ユーザ=[%USER%] 上限=[%LIMIT%] [%IPADDRESS%:%PORT%]"),
    # An account's protocols: a right password over one it may not use.
    (3000780, WARN, "アカウントに許可されていないプロトコルのログインを拒否しました。 ユーザ=[%USER%] プロトコル=[%PROTOCOL%] [%IPADDRESS%:%PORT%]"),
    # A login by one of the account's recovery codes in place of its second
    # factor's code: its holder lost the app, or somebody holds the codes.
    # The code itself is never written.
    (3000781, WARN, "リカバリーコードでログインしました。 ユーザ=[%USER%] 残りのリカバリーコード=[%LEFT%] [%IPADDRESS%:%PORT%]"),
    # The defender: a ban begun, a session over the per-address limit, an
    # account locked by its failures.
    (3000080, WARN, "アドレスを遮断しました。 アドレス=[%ADDRESS%] 点数=[%SCORE%] 原因=[%CAUSES%] 期限=[%UNTIL%] 回数=[%REPEAT%]"),
    (3000081, WARN, "同じアドレスからの接続数が上限を超えたため接続を拒否しました。 [%IPADDRESS%:%PORT%] 上限=[%LIMIT%]"),
    (3000082, WARN, "ログインの失敗が続いたため、アカウントへのログインを停止しました。 ユーザ=[%USER%] 失敗=[%COUNT%]回 期限=[%UNTIL%] [%IPADDRESS%:%PORT%]"),
    (3000090, WARN, "ストアに接続できません。最後に読み込んだアカウントでログインを受け付け、再接続を試みます。 ストア=[%STORE%] 理由=[%REASON%]"),
    (3000091, WARN, "ストアに接続できない時間がキャッシュの有効期間を超えたため、ログインを受け付けません。 有効期間(秒)=[%SECONDS%]"),
    # The store's schema is one this server's program does not run on: no
    # new session until it is migrated or the program upgraded.
    (3000092, WARN, "ストアのスキーマの版でこのサーバは動作できないため、新しいセッションを受け付けません。 ストア=[%STORE%] 理由=[%REASON%]"),
    # The expand of the server's version failed (a role without the right,
    # for one): it runs on the store as it is, where it fits.
    (3000093, WARN, "ストアのスキーマをこのサーバの版まで拡張できませんでした。 元の版=[%FROM%] 新しい版=[%TO%] 理由=[%REASON%]"),
    # An upload whose room in the account's quota could not be asked of the
    # site's store: refused (or stopped) as the store away, not the quota.
    (3000094, WARN, "ストアに接続できないため、容量制限の確認ができずアップロードを止めました。 ユーザ=[%USER%] コマンド=[%COMMAND%] ファイル=[%FILE%] 保存=[%BYTES%]バイト [%IPADDRESS%:%PORT%]"),
    # The password was right but the home folder is not there: said as such,
    # not as a wrong password.
    (3000100, WARN, "ホームディレクトリが存在しないため、ログインを拒否しました。 ユーザ=[%USER%] "
                    "ディレクトリ=[%DIR%] [%IPADDRESS%:%PORT%]"),
    # A data file changed on disk since the server read it (a hand edit) is
    # kept; the server's own version is written beside it under a dated name.
    (3000102, WARN, "データファイルが読み込み後に変更されていたため残し、サーバの内容を別のファイルに書きました。 "
                    "ファイル=[%FILE%] 書き込み=[%WRITTEN%]"),
    (3000110, WARN, "待つ時間が過ぎたため、残るセッションを切断して停止します。 待つ時間(秒)=[%SECONDS%] 残るセッション数=[%SESSIONS%]"),
    (3000111, WARN, "再び停止の指示を受けたため、セッションの終了を待たずに停止します。 残るセッション数=[%SESSIONS%]"),
    # SFTP not served (FTP serves on), a request other than SFTP, a client
    # that failed its authentications too often, a failed key exchange.
    (3000140, WARN, "SFTPのポートを開きませんでした。FTPだけで動作します。 ポート=[%PORT%] 理由=[%REASON%]"),
    (3000141, WARN, "SFTP以外の要求を拒否しました。 ユーザ=[%USER%] 要求=[%REQUEST%] [%IPADDRESS%:%PORT%]"),
    (3000142, WARN, "SFTPの認証の失敗が続いたため切断しました。 ユーザ=[%USER%] [%IPADDRESS%:%PORT%]"),
    (3000143, WARN, "SFTPの鍵交換ができませんでした。 クライアント=[%CLIENT%] [%IPADDRESS%:%PORT%]"),
    # HTTPS could not be served: FTP and SFTP go on without it.
    (3000150, WARN, "HTTPSのポートを開きませんでした。FTPとSFTPだけで動作します。 ポート=[%PORT%] 理由=[%REASON%]"),
    (3000650, WARN, "フックが失敗しました。 フック=[%HOOK%] 事象=[%EVENT%] パス=[%PATH%] 理由=[%REASON%]"),
    (3000651, WARN, "フックの待ち行列が満杯のため、フックを実行しませんでした。 事象=[%EVENT%] パス=[%PATH%] フック数=[%HOOKS%]"),
    (3000652, WARN, "フックを読み込めませんでした。 理由=[%REASON%]"),
    # An account's object store did not answer at its login: refused for
    # now (FTP 421), never as a wrong password, nothing scored.
    (3000740, WARN, "オブジェクトストレージに接続できないため、ログインを一時的に拒否しました。 ユーザ=[%USER%] "
                    "ストレージ=[%STORAGE%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    # An account names an object store the stores file does not hold.
    (3000741, WARN, "アカウントのストレージが正しくないため、ログインを拒否しました。 ユーザ=[%USER%] "
                    "ストレージ=[%STORAGE%] 理由=[%REASON%]"),
    (3000653, WARN, "事前フックにより拒否しました。 ユーザ=[%USER%] コマンド=[%COMMAND%] パス=[%PATH%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    (3000654, WARN, "フックの待ち行列が上限を超えました。配送は保持されます。 事象=[%EVENT%] パス=[%PATH%] 待ち=[%QUEUED%] 上限=[%BOUND%] 件数=[%HOOKS%]"),
    (3000655, WARN, "フックの配送をあきらめました。 フック=[%HOOK%] 事象=[%EVENT%] ID=[%ID%] パス=[%PATH%] 試行=[%ATTEMPTS%] 理由=[%REASON%]"),
    # A share link refused: gone, expired, at its limit, from an address
    # it does not allow, a wrong password, or its account refused it.
    (3000720, WARN, "共有リンクの利用を拒否しました。 共有=[%SHARE%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    # The web client's single sign-on refused: an answer of the provider's
    # that does not hold (a forged or spent state, another browser's), the
    # provider away, or the login of the account it names refused.
    (3000721, WARN, "Webクライアントのシングルサインオンを拒否しました。 ユーザ=[%USER%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    # The directory of accounts: no server answered (each one's reason), a
    # directory user whose default account is not there, servers used in
    # the clear (said at the start).
    (3000760, WARN, "ディレクトリが応答しないため、ログインを一時的に拒否しました。 ユーザ=[%USER%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    (3000761, WARN, "ディレクトリのユーザの既定アカウントがないため、ログインを拒否しました。 ユーザ=[%USER%] 既定アカウント=[%ACCOUNT%] [%IPADDRESS%:%PORT%]"),
    (3000762, WARN, "ディレクトリのサーバに暗号化せずに接続します。パスワードが読まれるおそれがあります。 サーバ=[%SERVERS%]"),
    # The external identity source refused an account's login (its deny,
    # or the account disabled for it): scored as a wrong password.
    (3000763, WARN, "外部の認証元がログインを拒否しました。 ユーザ=[%USER%] 理由=[%REASON%] [%IPADDRESS%:%PORT%]"),
    (3000770, WARN, "このノードが残したマルチパートアップロードを中止できませんでした。 ストア=[%STORE%] 場所=[%LOCATION%] アップロード=[%UPLOAD%] 理由=[%REASON%]"),
    (3000771, WARN, "マルチパートアップロードの台帳を書けません。 ファイル=[%FILE%] 理由=[%REASON%]"),
    (3000790, WARN, "サイトの証明書をストアから読み込めません。 名前=[%NAME%] フィンガープリント=[%FINGERPRINT%] 理由=[%REASON%]"),
    (4000002, ERROR, "予期しない例外が発生しました。"),
    (4000003, ERROR, "サーバを起動できませんでした。 ポート=[%PORT%]"),
    (4000004, ERROR, "読み込めなかったデータファイルは書き戻しません。 ファイル=[%FILE%]"),
    # A rule of failure.xml that would answer with a code outside the reply
    # table: no reply line goes out without its three-digit code.
    (4000005, ERROR, "応答コードが正しくないため障害発生ルールを適用しません。 ID=[%ID%] 名前=[%NAME%] "
                     "コード=[%CODE%]"),
    (4000006, ERROR, "TLSを使用できないため、サーバを起動しませんでした。 証明書=[%FILE%] 理由=[%REASON%]"),
    (4000007, ERROR, "公開されている配布物のパスワード鍵を置き換えられませんでした。 鍵ファイル=[%FILE%] "
                     "理由=[%REASON%]"),
    # The start-up stopped (the fatal box's text on one line).
    (4000008, ERROR, "サーバの起動を中止しました。 理由=[%REASON%]"),
    # The ban list could not be written: the ban holds until the program ends.
    (4000080, ERROR, "遮断リストを保存できません。遮断は次の起動まで有効です。 アドレス=[%ADDRESS%]"),
    # A rule of failure.xml whose address condition is no address.
    (4000100, ERROR, "アドレスが正しくないため障害発生ルールを適用しません。 ID=[%ID%] 名前=[%NAME%] "
                     "アドレス=[%ADDRESS%]"),
]

HELP_PAGE = """<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html lang="ja">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">
<title>ORVA FTPサーバ ヘルプ</title>
</head>
<body>
<h1>ORVA FTPサーバ</h1>
<p>ORVA FTPサーバは、登録したアカウントだけが利用できるFTPサーバです。
タスクトレイに常駐し、設定画面から起動・停止や各種の設定を行います。</p>

<h2>設定画面</h2>
<dl>
<dt>コントロール</dt>
<dd>サーバの開始・停止、タスクトレイへの格納を行います。</dd>
<dt>設定</dt>
<dd>ポート番号、ルートディレクトリ、タイムアウト(秒)、最大接続数を設定します。
サーバの起動中は変更できません。</dd>
<dt>ユーザ</dt>
<dd>アカウントの追加・変更・削除とパスワードの初期化を行います。
ディレクトリ制限にはルートディレクトリからの相対パスを指定します。
${user} はユーザ名に置き換えられます。
一覧の行は Enter かダブルクリックで変更、Delete で削除します。</dd>
<dt>ユーザ － 制限</dt>
<dd>アカウントに許可する操作をチェックボックスで選びます。
フォルダ規則は、ホームの中のフォルダ(参照で選べます)と、そこで許可する操作の組です。
規則のあるフォルダとその下では、そこを含む一番長い規則で許可した操作だけができます。
規則は「/フォルダ=操作,操作」の形でも入力できます。
操作の名前には、一覧、ダウンロード、アップロード、上書き、追記・再開、削除、名前変更、フォルダ作成、
フォルダ削除、なし、または list、download、upload、overwrite、append、delete、rename、mkdir、rmdir、none
が使えます(例: /inbox=アップロード,一覧)。区切りは「,」「、」のどちらでもかまいません。
orva-ftpd-admin の --allow、--deny、--folder-rule も同じ名前を受け付けます。</dd>
<dt>セッション</dt>
<dd>接続中のセッションを表示し、右クリックのメニューから強制切断できます。</dd>
<dt>障害発生</dt>
<dd>条件に一致したリクエストに、指定したコードとメッセージで応答する(または応答しない)ルールを設定します。</dd>
<dt>ログ</dt>
<dd>ログファイルの内容を表示します。</dd>
</dl>

<h2>ファイル</h2>
<ul>
<li>cnf\\config.xml : サーバの設定</li>
<li>dat\\account.xml : アカウント</li>
<li>dat\\failure.xml : 障害発生ルール</li>
<li>log\\OrvaFtpServer.log : ログファイル</li>
<li>log\\OrvaFtpSecurity.log : セキュリティログ(ログイン、拒否、障害発生ルール、管理操作の記録)</li>
</ul>
<p>設定はプログラムの終了時に保存されます。</p>
</body>
</html>
"""


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def xml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def catalogue():
    lines = ['<?xml version="1.0" encoding="Shift_JIS"?>', "<doc>", "  <log>"]
    for code, level, contents in MESSAGES:
        lines.append('    <message code="%d">' % code)
        lines.append("      <logging>%d</logging>" % level)
        lines.append("      <contents>%s</contents>" % xml_escape(contents))
        lines.append("      <restore></restore>")
        lines.append("      <action>NONE</action>")
        lines.append("    </message>")
    lines += ["  </log>", "</doc>", ""]
    return crlf("\n".join(lines)).encode("cp932")


def icon_image(size, fill, mark):
    """One 32-bit BMP image of an icon: a filled square with a lighter frame
    and a centred mark, plus its (all opaque) AND mask."""
    rows = []
    for y in range(size - 1, -1, -1):  # BMP rows run bottom-up
        row = b""
        for x in range(size):
            edge = x in (0, size - 1) or y in (0, size - 1)
            centre = abs(x - size // 2) < size // 4 and abs(y - size // 2) < size // 4
            r, g, b = (255, 255, 255) if edge else (mark if centre else fill)
            row += bytes((b, g, r, 255))
        rows.append(row)
    pixels = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def icon_file(fill, mark):
    images = [icon_image(16, fill, mark), icon_image(32, fill, mark)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def generated():
    return [
        ("appProg/res/zeb1.ico", icon_file((32, 64, 160), (255, 200, 0))),   # program
        ("appProg/res/zeb2.ico", icon_file((0, 140, 60), (255, 255, 255))),  # running
        ("appProg/res/zeb3.ico", icon_file((170, 30, 30), (255, 255, 255))),  # stopped
        ("appData/cnf/LogMessage.xml", catalogue()),
        ("appData/hlp/ZebMainFrame.htm", crlf(HELP_PAGE).encode("cp932")),
    ]


def write(relative, data):
    path = os.path.join(DIST, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def check():
    """Exit status 1 when a file under dist/ differs from what this script
    makes: a record added to the catalogue by hand would otherwise be lost
    the next time someone runs it."""
    stale = []
    for relative, data in generated():
        with open(os.path.join(DIST, relative), "rb") as f:
            if f.read() != data:
                stale.append(relative)
    for relative in stale:
        print("gen_dist_data: dist/%s differs from what the script makes" % relative)
    return 1 if stale else 0


def main():
    if sys.argv[1:] == ["--check"]:
        sys.exit(check())
    for relative, data in generated():
        write(relative, data)
    for folder in FOLDERS:
        path = os.path.join(DIST, folder)
        os.makedirs(path, exist_ok=True)
        others = [n for n in os.listdir(path) if n != ".gitkeep"]
        keep = os.path.join(path, ".gitkeep")
        if others:
            if os.path.exists(keep):
                os.remove(keep)
        elif not os.path.exists(keep):
            open(keep, "wb").close()


if __name__ == "__main__":
    main()
