#pragma once
// Command identifiers of the settings window: one process-wide set shared by
// every page, dialog and list view. Controls of the same action carry the
// same value (a button, its popup-menu item and a double click on a list row),
// and every process of the program uses the same numbers: a second instance
// sends ID_RESTORE to the first one's window. ID_HEADER and ID_STATUS_LABEL
// have the values of IDOK and IDCANCEL, so a notifying label with one of them
// sends that command when clicked.
//
// They live beside the records because the settings tables name the field
// that shows each value: the wizards and orva-ftpd-admin, which hold the
// records but no window, read the same rows without the server's window code.
//
// Compile-time constants, so pages can switch on them; the numbering is fixed
// and gap-free (reserved numbers included); the TLS page's follow the
// original's 98.
namespace CommandId {

constexpr int ID_HEADER = 1;               // header label of pages and dialogs
constexpr int ID_STATUS_LABEL = 2;         // "状態：" / "ステータス："
constexpr int ID_STATE_VALUE = 3;          // "停止　" or "起動中"
constexpr int ID_SERVER_START = 4;         // "開始", "サーバ起動(&S)"
constexpr int ID_SERVER_STOP = 5;          // "停止", "サーバ停止(&T)"
constexpr int ID_PORT_LABEL = 6;
constexpr int ID_PORT_BOX = 7;
constexpr int ID_PORT_UPDOWN = 8;
constexpr int ID_ROOT_LABEL = 9;
constexpr int ID_ROOT_BOX = 10;
constexpr int ID_ROOT_BROWSE = 11;         // "参照"
constexpr int ID_CONTROL_TIMEOUT_LABEL = 12;
constexpr int ID_CONTROL_TIMEOUT_BOX = 13;
constexpr int ID_RESERVED_14 = 14;
constexpr int ID_RESERVED_15 = 15;
constexpr int ID_RESERVED_16 = 16;
constexpr int ID_RESERVED_17 = 17;
constexpr int ID_RESERVED_18 = 18;
constexpr int ID_CANCEL = 19;              // "キャンセル" of the dialogs
constexpr int ID_ACCOUNT_LIST = 20;
constexpr int ID_ADD = 21;                 // "追加", "追加(&A)"
constexpr int ID_CHANGE = 22;              // "変更", "変更(&M)", row double click
constexpr int ID_DELETE = 23;              // "削除", "削除(&D)" / "削除(&R)"
constexpr int ID_PASSWORD_RESET = 24;      // "パスワード初期化"
constexpr int ID_USER_LABEL = 25;          // "ユーザ名：" / "ユーザ："
constexpr int ID_USER_BOX = 26;
constexpr int ID_PASSWORD_LABEL = 27;
constexpr int ID_PASSWORD_BOX = 28;
constexpr int ID_STATUS_COMBO = 29;        // "無効", "有効"
constexpr int ID_REMARK_LABEL = 30;
constexpr int ID_REMARK_BOX = 31;
constexpr int ID_OK = 32;                  // "OK" of the dialogs
constexpr int ID_CONFIRM_LABEL = 33;       // "パスワード（確認）："
constexpr int ID_CONFIRM_BOX = 34;
constexpr int ID_USER_DIR_LABEL = 35;      // "ディレクトリ制限："
constexpr int ID_USER_DIR_BOX = 36;
constexpr int ID_LOGIN_DIR_LABEL = 37;     // "ログインディレクトリ："
constexpr int ID_LOGIN_DIR_BOX = 38;
constexpr int ID_SESSION_LIST = 39;
constexpr int ID_REFRESH = 40;             // "更新"
constexpr int ID_FORCE_DISCONNECT = 41;    // "強制切断(&F)"
constexpr int ID_TO_TRAY = 42;             // "タスクトレイに入れる"; the tray icon's id
constexpr int ID_RESTORE = 43;             // out of the tray; sent by a second instance
constexpr int ID_MINIMIZE = 44;            // "ウィンドウの最小化"
constexpr int ID_LOG_LIST = 45;
constexpr int ID_LOG_TIMER = 46;           // the log page's 500 ms timer
constexpr int ID_INIT_TASK_IN = 47;        // "起動時にタスクトレイに入れる"
constexpr int ID_INIT_START = 48;          // "起動時にサーバを起動する"
constexpr int ID_USER_NUMBER_LABEL = 49;   // "最大接続数："
constexpr int ID_USER_NUMBER_BOX = 50;
constexpr int ID_EXIT = 51;                // "終了する(&X)"
constexpr int ID_CONDITION_GROUP = 52;     // "条件："
constexpr int ID_FAILURE_LIST = 53;
constexpr int ID_NAME_LABEL = 54;          // "名前："
constexpr int ID_NAME_BOX = 55;
constexpr int ID_USER_COMBO = 56;
constexpr int ID_RESERVED_57 = 57;
constexpr int ID_RESERVED_58 = 58;
constexpr int ID_RESERVED_59 = 59;
constexpr int ID_REQUEST_GROUP = 60;       // "リクエスト："
constexpr int ID_REQUEST_TYPE_LABEL = 61;
constexpr int ID_REQUEST_TYPE_COMBO = 62;
constexpr int ID_METHOD_LABEL = 63;        // "メソッド："
constexpr int ID_METHOD_BOX = 64;
constexpr int ID_OPTION_LABEL = 65;        // "オプション："
constexpr int ID_OPTION_BOX = 66;
constexpr int ID_RESPONSE_GROUP = 67;      // "レスポンス："
constexpr int ID_RESPONSE_TYPE_LABEL = 68;
constexpr int ID_RESPONSE_TYPE_COMBO = 69;
constexpr int ID_CODE_LABEL = 70;          // "コード："
constexpr int ID_CODE_COMBO = 71;
constexpr int ID_MESSAGE_LABEL = 72;       // "メッセージ："
constexpr int ID_MESSAGE_BOX = 73;
constexpr int ID_FAILURE_SWITCH = 74;      // "障害発生を有効にする"
constexpr int ID_ENABLE = 75;              // "有効にする"
constexpr int ID_IP_ADDRESS_LABEL = 76;    // "IPアドレス："
constexpr int ID_IP_ADDRESS_BOX = 77;
constexpr int ID_CONFIRM_CLOSE = 78;       // "プログラム終了の確認を行う"
constexpr int ID_MOVE_UP = 79;             // "上へ", "上へ(&U)"
constexpr int ID_MOVE_DOWN = 80;           // "下へ", "下へ(&D)"
constexpr int ID_LOG_CLEAR = 81;           // "クリア"
constexpr int ID_PROGRAM_ICON = 82;
constexpr int ID_PROGRAM_NAME_LABEL = 83;  // "アプリケーション名："
constexpr int ID_PROGRAM_NAME_VALUE = 84;
constexpr int ID_VERSION_LABEL = 85;       // "バージョン："
constexpr int ID_VERSION_VALUE = 86;       // "1.0.1"
constexpr int ID_RESERVED_87 = 87;
constexpr int ID_RESERVED_88 = 88;
constexpr int ID_RESERVED_89 = 89;
constexpr int ID_RESERVED_90 = 90;
constexpr int ID_RESERVED_91 = 91;
constexpr int ID_RESERVED_92 = 92;
constexpr int ID_RESERVED_93 = 93;
constexpr int ID_RESERVED_94 = 94;
constexpr int ID_RESERVED_95 = 95;
constexpr int ID_HELP = 96;                // "ヘルプ"
constexpr int ID_DATA_TIMEOUT_LABEL = 97;  // "データコネクションタイムアウト(秒)："
constexpr int ID_DATA_TIMEOUT_BOX = 98;
// The TLS page, after the original's numbers.
constexpr int ID_TLS_ENABLE = 99;          // "TLSを有効にする"
constexpr int ID_TLS_REQUIRE_LOGIN = 100;  // "ログインにTLSを必須とする"
constexpr int ID_TLS_REQUIRE_DATA = 101;   // "データ転送にTLSを必須とする"
constexpr int ID_CERTIFICATE_LABEL = 102;  // "証明書ファイル："
constexpr int ID_CERTIFICATE_BOX = 103;
constexpr int ID_KEY_LABEL = 104;          // "秘密鍵ファイル："
constexpr int ID_KEY_BOX = 105;
constexpr int ID_CERTIFICATE_GROUP = 106;  // "現在の証明書："
constexpr int ID_SUBJECT_LABEL = 107;      // "サブジェクト："
constexpr int ID_SUBJECT_VALUE = 108;
constexpr int ID_EXPIRY_LABEL = 109;       // "有効期限："
constexpr int ID_EXPIRY_VALUE = 110;
constexpr int ID_FINGERPRINT_LABEL = 111;  // "SHA-256："
constexpr int ID_FINGERPRINT_VALUE = 112;
constexpr int ID_TLS_REQUIRE_REUSE = 113;     // "データ接続にセッションの再利用を必須とする"
constexpr int ID_TLS_ALLOW_TRUNCATION = 114;  // "close_notifyのないアップロードを許可する"
constexpr int ID_CIPHER_LABEL = 115;          // "TLS 1.2の暗号："
constexpr int ID_CIPHER_BOX = 116;
constexpr int ID_KEY_TYPE_LABEL = 117;        // "作成する鍵："
constexpr int ID_KEY_TYPE_P256 = 118;         // "P-256"
constexpr int ID_KEY_TYPE_RSA = 119;          // "RSA 3072"

// The Log page's settings (cnf/log.xml).
constexpr int ID_LOG_SIZE_LABEL = 120;       // "ファイルサイズ(KB)："
constexpr int ID_LOG_SIZE_BOX = 121;
constexpr int ID_LOG_FILES_LABEL = 122;      // "旧ファイル数："
constexpr int ID_LOG_FILES_BOX = 123;
// 124 and 125 were a setting the defender took over.

// The network page (cnf/network.xml).
constexpr int ID_UTF8_NAMES = 126;            // "UTF-8 のファイル名を既定にする"
constexpr int ID_PASSIVE_GROUP = 127;         // "パッシブモード："
constexpr int ID_PASSIVE_RANGE_LABEL = 128;   // "パッシブポート範囲："
constexpr int ID_PASSIVE_FIRST_BOX = 129;
constexpr int ID_PASSIVE_RANGE_MARK = 130;    // "～"
constexpr int ID_PASSIVE_LAST_BOX = 131;
constexpr int ID_PASSIVE_ADDRESS_LABEL = 132; // "パッシブ応答のアドレス："
constexpr int ID_PASSIVE_ADDRESS_BOX = 133;
constexpr int ID_PASSIVE_ADDRESS_NOTE = 134;  // "（空欄：接続先のアドレス）"
constexpr int ID_LIMIT_GROUP = 135;           // "速度制限 (KiB/秒、0 は無制限)："
constexpr int ID_DOWNLOAD_LIMIT_LABEL = 136;  // "ダウンロード："
constexpr int ID_DOWNLOAD_LIMIT_BOX = 137;
constexpr int ID_UPLOAD_LIMIT_LABEL = 138;    // "アップロード："
constexpr int ID_UPLOAD_LIMIT_BOX = 139;
constexpr int ID_SERVER_LIMIT_LABEL = 140;    // "サーバ全体："
constexpr int ID_SERVER_LIMIT_BOX = 141;
constexpr int ID_IMPLICIT_GROUP = 142;        // "暗黙の FTPS："
constexpr int ID_IMPLICIT_ENABLE = 143;       // "暗黙の FTPS を有効にする"
constexpr int ID_IMPLICIT_PORT_LABEL = 144;   // "ポート："
constexpr int ID_IMPLICIT_PORT_BOX = 145;
constexpr int ID_IMPLICIT_NOTE = 146;         // "（サーバの次の起動から有効）"

// The Log page's settings of the security log and the record bound.
constexpr int ID_LOG_SECURITY_SIZE_LABEL = 147;   // "セキュリティログ(KB)："
constexpr int ID_LOG_SECURITY_SIZE_BOX = 148;
constexpr int ID_LOG_SECURITY_FILES_LABEL = 149;  // "旧ファイル数："
constexpr int ID_LOG_SECURITY_FILES_BOX = 150;
constexpr int ID_LOG_RECORDS_LABEL = 151;         // "記録/秒："
constexpr int ID_LOG_RECORDS_BOX = 152;

// The account dialog's tabs and its 「制限」 tab.
constexpr int ID_ACCOUNT_TAB = 153;
constexpr int ID_OPERATIONS_GROUP = 154;      // "許可する操作："
constexpr int ID_OPERATION_FIRST = 155;       // one check box per operation, in SessionPolicy's order
constexpr int ID_OPERATION_LAST = 163;
constexpr int ID_FOLDER_RULES_LABEL = 164;    // "フォルダ規則："
constexpr int ID_FOLDER_RULES_BOX = 165;       // the list of folder rules
constexpr int ID_ACCOUNT_DOWNLOAD_LABEL = 166;  // "ダウンロード(KiB/秒)："
constexpr int ID_ACCOUNT_DOWNLOAD_BOX = 167;
constexpr int ID_ACCOUNT_UPLOAD_LABEL = 168;    // "アップロード(KiB/秒)："
constexpr int ID_ACCOUNT_UPLOAD_BOX = 169;
constexpr int ID_MAX_SESSIONS_LABEL = 170;    // "同時セッション数："
constexpr int ID_MAX_SESSIONS_BOX = 171;
constexpr int ID_ALLOW_FROM_LABEL = 172;      // "接続元アドレス："
constexpr int ID_ALLOW_FROM_BOX = 173;
constexpr int ID_QUOTA_BYTES_LABEL = 174;     // "容量制限(MB)："
constexpr int ID_QUOTA_BYTES_BOX = 175;
constexpr int ID_QUOTA_FILES_LABEL = 176;     // "ファイル数制限："
constexpr int ID_QUOTA_FILES_BOX = 177;
constexpr int ID_EXPIRES_LABEL = 178;         // "有効期限："
constexpr int ID_EXPIRES_BOX = 179;
constexpr int ID_REQUIRE_TLS = 180;           // "TLS 接続を必須にする"

// The Log page's settings of the verified passwords logins keep.
constexpr int ID_LOG_VERIFIED_LABEL = 181;          // "パスワード記憶数："
constexpr int ID_LOG_VERIFIED_BOX = 182;
constexpr int ID_LOG_VERIFIED_SECONDS_LABEL = 183;  // "記憶秒数："
constexpr int ID_LOG_VERIFIED_SECONDS_BOX = 184;

// The defender page (cnf/defender.xml and the ban list).
constexpr int ID_DEFENDER_ENABLE = 185;              // "不正アクセスを検知して遮断する"
constexpr int ID_DEFENDER_WINDOW_LABEL = 186;        // "集計時間(秒)："
constexpr int ID_DEFENDER_WINDOW_BOX = 187;
constexpr int ID_DEFENDER_THRESHOLD_LABEL = 188;     // "しきい値："
constexpr int ID_DEFENDER_THRESHOLD_BOX = 189;
constexpr int ID_DEFENDER_WEIGHT_LABEL = 190;        // "点数  ログイン失敗："
constexpr int ID_DEFENDER_WEIGHT_LOGIN_BOX = 191;
constexpr int ID_DEFENDER_NO_LOGIN_LABEL = 192;      // "未ログイン切断："
constexpr int ID_DEFENDER_WEIGHT_NO_LOGIN_BOX = 193;
constexpr int ID_DEFENDER_LINES_LABEL = 194;         // "コマンド数超過："
constexpr int ID_DEFENDER_WEIGHT_LINES_BOX = 195;
constexpr int ID_DEFENDER_RULE_LABEL = 196;          // "ルール："
constexpr int ID_DEFENDER_WEIGHT_RULE_BOX = 197;
constexpr int ID_DEFENDER_TLS_LABEL = 198;           // "TLS失敗："
constexpr int ID_DEFENDER_WEIGHT_TLS_BOX = 199;
constexpr int ID_DEFENDER_KEY_PROBE_LABEL = 315;     // "鍵の試行："
constexpr int ID_DEFENDER_WEIGHT_KEY_PROBE_BOX = 316;
constexpr int ID_DEFENDER_BAN_TIMES_LABEL = 200;     // "遮断時間(秒)："
constexpr int ID_DEFENDER_BAN_TIMES_BOX = 201;
constexpr int ID_DEFENDER_MEMORY_LABEL = 202;        // "再犯の記憶(秒)："
constexpr int ID_DEFENDER_MEMORY_BOX = 203;
constexpr int ID_DEFENDER_IPV6_LABEL = 204;          // "IPv6 プレフィックス："
constexpr int ID_DEFENDER_IPV6_BOX = 205;
constexpr int ID_DEFENDER_ALLOW_LABEL = 206;         // "許可リスト："
constexpr int ID_DEFENDER_ALLOW_BOX = 207;
constexpr int ID_DEFENDER_PER_ADDRESS_LABEL = 208;   // "アドレスごとの接続数："
constexpr int ID_DEFENDER_PER_ADDRESS_BOX = 209;
constexpr int ID_DEFENDER_ACCOUNT_LABEL = 210;       // "アカウント保護  失敗回数："
constexpr int ID_DEFENDER_ACCOUNT_BOX = 211;
constexpr int ID_DEFENDER_ACCOUNT_WINDOW_LABEL = 212;  // "集計(秒)："
constexpr int ID_DEFENDER_ACCOUNT_WINDOW_BOX = 213;
constexpr int ID_DEFENDER_ACCOUNT_LOCK_LABEL = 214;  // "停止(秒)："
constexpr int ID_DEFENDER_ACCOUNT_LOCK_BOX = 215;
constexpr int ID_BAN_LIST = 216;
constexpr int ID_BAN_ADDRESS_BOX = 217;
constexpr int ID_BAN_ADD = 218;                      // "遮断"
constexpr int ID_BAN_REMOVE = 219;                   // "解除"
constexpr int ID_BAN_LABEL = 220;                    // "遮断中のアドレス："

// The Log page's level: a label and a radio button a level, in the order
// of log.xml's choices (221-230 are the Log page's).
constexpr int ID_LOG_LEVEL_LABEL = 221;  // "ログレベル："
constexpr int ID_LOG_LEVEL_TRACE = 222;
constexpr int ID_LOG_LEVEL_FATAL = 227;

// The account dialog's folder rules (its 「制限」 tab) and the folder-rule
// dialog; the rule dialog's ticks are ID_OPERATION_FIRST to _LAST.
constexpr int ID_FOLDER_RULE_ADD = 228;     // "追加"
constexpr int ID_FOLDER_RULE_CHANGE = 229;  // "変更"
constexpr int ID_FOLDER_RULE_DELETE = 230;  // "削除"
constexpr int ID_RULE_FOLDER_LABEL = 231;   // "フォルダ："
constexpr int ID_RULE_FOLDER_BOX = 232;
constexpr int ID_RULE_BROWSE = 233;         // "参照..."
constexpr int ID_RULE_TEXT_LABEL = 234;     // "規則："
constexpr int ID_RULE_TEXT_BOX = 235;
constexpr int ID_RULE_NOTE = 236;

// The SFTP page (cnf/sftp.xml); its methods are radio buttons in the order
// of the row's choices.
constexpr int ID_SFTP_PORT_LABEL = 237;       // "SFTP ポート："
constexpr int ID_SFTP_PORT_BOX = 238;
constexpr int ID_SFTP_PORT_NOTE = 239;        // "（0：SFTP を使用しない）"
constexpr int ID_SFTP_ADDRESS_LABEL = 240;    // "待ち受けアドレス："
constexpr int ID_SFTP_ADDRESS_BOX = 241;
constexpr int ID_SFTP_ADDRESS_NOTE = 242;     // "（空欄：FTP と同じアドレス）"
constexpr int ID_SFTP_HOST_KEYS_LABEL = 243;  // "ホスト鍵ファイル："
constexpr int ID_SFTP_HOST_KEYS_BOX = 244;
constexpr int ID_SFTP_RSA_HOST_KEY = 245;     // "RSA 3072 のホスト鍵も使用する"
constexpr int ID_SFTP_METHODS_LABEL = 246;    // "認証方式："
constexpr int ID_SFTP_METHOD_BOTH = 247;
constexpr int ID_SFTP_METHOD_PASSWORD = 248;
constexpr int ID_SFTP_METHOD_KEY = 249;
constexpr int ID_SFTP_CIPHERS_LABEL = 250;    // "暗号："
constexpr int ID_SFTP_CIPHERS_BOX = 251;
constexpr int ID_SFTP_CIPHERS_NOTE = 252;     // "（空欄：libssh の安全な既定値）"
constexpr int ID_SFTP_NOTE = 253;             // "（SFTP の設定はサーバの次の起動から有効になります）"

// The account dialog's 「SFTP」 tab: its public keys and methods (radio
// buttons in the order of the account row's choices).
constexpr int ID_SSH_KEYS_LABEL = 254;        // "公開鍵："
constexpr int ID_SSH_KEY_LIST = 255;
constexpr int ID_SSH_KEY_LABEL = 256;         // "追加する公開鍵："
constexpr int ID_SSH_KEY_BOX = 257;
constexpr int ID_SSH_KEY_ADD = 258;           // "追加"
constexpr int ID_SSH_KEY_REMOVE = 259;        // "削除"
constexpr int ID_SSH_KEY_NOTE = 260;          // "（公開鍵ファイルのパス、または公開鍵の行）"
constexpr int ID_SSH_METHODS_LABEL = 261;     // "認証方式："
constexpr int ID_SSH_METHOD_BOTH = 262;
constexpr int ID_SSH_METHOD_PASSWORD = 263;
constexpr int ID_SSH_METHOD_KEY = 264;
// Its two-step choice (sshSteps): a list of the account row's choices.
constexpr int ID_SSH_STEPS_LABEL = 317;       // "SFTP の二段階認証："
constexpr int ID_SSH_STEPS_BOX = 318;

// The timer by which a page of the settings window looks whether the
// records it shows changed (RecordWatch.h).
constexpr int ID_RECORDS_TIMER = 265;

// The account dialog's 「アクセス」 tab: its groups (the known ones offered
// in a list beside them), the protocols it may log in over and where its
// files are.
constexpr int ID_GROUPS_LABEL = 266;          // "グループ："
constexpr int ID_GROUPS_BOX = 267;
constexpr int ID_GROUPS_NOTE = 268;           // "（カンマ区切り、先のグループが優先）"
constexpr int ID_GROUPS_KNOWN = 269;
constexpr int ID_GROUPS_OFFER = 270;          // "追加"
constexpr int ID_PROTOCOLS_LABEL = 271;       // "許可するプロトコル："
constexpr int ID_PROTOCOL_FIRST = 272;        // FTP, FTPS, SFTP, Web: 272 to 275
constexpr int ID_STORAGE_LABEL = 276;         // "ストレージ："
constexpr int ID_STORAGE_BOX = 277;
constexpr int ID_STORAGE_NOTE = 278;          // "（local、または object:ストア名/プレフィックス）"
// The storages mounted in its tree, a mount a line (AccountMounts.h).
constexpr int ID_MOUNTS_LABEL = 319;          // "マウント："
constexpr int ID_MOUNTS_BOX = 320;
constexpr int ID_MOUNTS_NOTE = 321;           // "（1行に1つ：パス=local:フォルダ または object:ストア名/プレフィックス…）"

// The Users page's 「グループ...」 button and the groups' dialogs.
constexpr int ID_GROUPS_BUTTON = 279;         // "グループ..."
constexpr int ID_GROUP_LIST = 280;
constexpr int ID_GROUP_ADD = 281;             // "追加..."
constexpr int ID_GROUP_CHANGE = 282;          // "変更..."
constexpr int ID_GROUP_DELETE = 283;          // "削除"
constexpr int ID_GROUP_NAME_LABEL = 284;      // "グループ名："
constexpr int ID_GROUP_NAME_BOX = 285;
constexpr int ID_GROUP_HOME_LABEL = 286;      // "ホーム（%u：ユーザ名）："
constexpr int ID_GROUP_HOME_BOX = 287;

// The Users page's 「ディレクトリ...」 and the directory's dialog: a caption
// and a control for each row of ldap.xml's table, in its order (the two
// switches' captions unused).
constexpr int ID_DIRECTORY_BUTTON = 288;      // "ディレクトリ..."
constexpr int ID_LDAP_LABEL_FIRST = 289;      // 289 to 301, each its control less 13
constexpr int ID_LDAP_SERVERS = 302;
constexpr int ID_LDAP_BASE = 303;
constexpr int ID_LDAP_USER_FILTER = 304;
constexpr int ID_LDAP_BIND_DN = 305;
constexpr int ID_LDAP_BIND_PASSWORD_FILE = 306;
constexpr int ID_LDAP_CA_FILE = 307;
constexpr int ID_LDAP_STARTTLS = 308;
constexpr int ID_LDAP_ALLOW_PLAIN = 309;
constexpr int ID_LDAP_TIMEOUT = 310;
constexpr int ID_LDAP_KEY_ATTRIBUTE = 311;
constexpr int ID_LDAP_GROUP_ATTRIBUTE = 312;
constexpr int ID_LDAP_DEFAULT_ACCOUNT = 313;
constexpr int ID_LDAP_HOME = 314;

// The highest identifier: the numbers from 1 up to it are all given.
constexpr int ID_COUNT = 321;

// The item "キャンセル" closing every popup menu: none of the identifiers.
constexpr int ID_MENU_CANCEL = -1;

// The message the tray icon sends to the settings window (WM_USER + 1).
constexpr unsigned int trayCallbackMessage = 1025;

}  // namespace CommandId
