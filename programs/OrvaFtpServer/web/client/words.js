// The web client's texts, English and Japanese: its pages (client.js,
// share.js) show the one the browser asks for (its languages) or the user
// chose, through the helpers below (in the page's state.language).
"use strict";
const WORDS = {
  en: {
    title: "Orva Files", logout: "Log out", loginTitle: "Log in", user: "User name", password: "Password",
    code: "Verification code or recovery code (when your account asks for one)",
    logIn: "Log in", upload: "Upload", newFolder: "New folder", refresh: "Refresh", name: "Name", size: "Size",
    modified: "Modified", empty: "This folder is empty.", cancel: "Cancel", ok: "OK", home: "Home",
    download: "Download", zip: "Zip", rename: "Rename", move: "Move", remove: "Delete", dropHere: "Drop files here to upload",
    loginFailed: "The user name or password is not right.", newName: "New name for {0}",
    moveTo: "Move {0} to the folder (for example /docs)", folderName: "Name of the new folder",
    confirmDelete: "Delete {0}?", uploading: "Uploading", uploaded: "Uploaded", resume: "Resume",
    cut: "Cut off at {0}", failed: "Failed: {0}",
    e400: "That name cannot be used.", e401: "Please log in again.", e403: "Not allowed here.",
    e404: "It is not there.", e405: "Not possible for this kind of item.", e409: "The folder is not there, or it is in the way.",
    e412: "Something of that name is already there.", e423: "It is locked.", e507: "The quota is full.",
    e0: "The connection was cut.", eOther: "The server could not do it ({0}).",
    filesView: "Files", sharesView: "Share links", accountView: "Account", share: "Share",
    sharesExplained: "Links to your files and folders that anyone who has them can use.",
    sharedPath: "Shared", shareKind: "Kind", expires: "Expires", uses: "Uses", link: "Link", revoke: "Revoke",
    noShares: "You have no share links.", never: "never", kindRead: "People can download",
    kindDrop: "People can send files in (drop box)", read: "Download", drop: "Drop box",
    expiresDays: "Expires after days (empty: never)", sharePasswordField: "Password (empty: none)",
    limitField: "Most uses (empty: no limit)", addressesField: "Only from addresses (e.g. 192.0.2.0/24; empty: any)",
    makeLink: "Make the link", close: "Close", shareOf: "Share {0}", linkMade: "The link is made: copy it and send it.",
    badAddresses: "The addresses are not right (e.g. 192.0.2.0/24, 2001:db8::/32).", withPassword: "password",
    changePassword: "Change the password", oldPassword: "Current password", newPassword: "New password",
    repeatPassword: "New password again", passwordChanged: "The password is changed. Your other sessions have ended.",
    passwordsDiffer: "The new passwords are not the same.", oldPasswordWrong: "The current password is not right.",
    passwordDirectory: "Your password is the one of the directory your account comes from: change it there, not here.",
    keysDirectory: "Your SSH keys are kept in the directory your account comes from, not here.",
    sshKeys: "SSH public keys", noKeys: "No keys.", addKey: "Add a key (one line of authorized_keys)", add: "Add",
    sharedTitle: "Shared with you", sharePassword: "This link asks for a password", open: "Open",
    downloadAll: "Download all (zip)", dropExplained: "Files you send go into this folder. Its contents are not shown.",
    send: "Send files", shareGone: "This link does not work (any more).", shareUsedUp: "This link has been used up.",
    shareExpired: "This link has expired.",
    shareRefused: "This link cannot be used from here.", wrongPassword: "The password is not right.",
    nameTaken: "a file of that name is there already",
    secondFactor: "Second factor (authenticator app)",
    factorOn: "On: your logins ask for a code from your authenticator app after the password.",
    factorOff: "Off: your password alone logs you in.",
    factorDirectory: "Your second factor is set in the directory your account comes from, not here.",
    factorEnrol: "Set up an authenticator app",
    factorScan: "Scan this QR code with your authenticator app, or type the key into it; then type the code it shows.",
    factorKey: "Key", factorListed: "The app lists it as", factorCode: "Code from the app", factorConfirm: "Confirm",
    factorRemove: "Remove the second factor", factorCodeWrong: "The code is not right. Type the one the app shows now.",
    factorStartAgain: "The setup has ended. Start it again.",
    factorEnrolled: "The second factor is on. Your other sessions have ended; logins now ask for a code after the password.",
    factorRemoved: "The second factor is removed. Your other sessions have ended.",
    factorCodeOrRecovery: "Code from the app, or a recovery code",
    recoveryLeft: "Recovery codes left: {0}",
    recoveryShown: "Your recovery codes. Each logs you in once in place of a code from the app, if you lose it. " +
                   "Keep them somewhere safe: they are shown only now.",
    recoveryCopy: "Copy", recoveryDownload: "Download as text", recoveryDone: "I have kept them",
    recoveryCopied: "The codes are copied.", recoveryNew: "Make new recovery codes",
    recoveryNewExplained: "New recovery codes replace the ones left.",
    recoveryMade: "New recovery codes are made; the old ones no longer work.",
    recoveryFileTitle: "Recovery codes for {0} (each works once)",
    choose: "Choose {0}", zipChosen: "Download {0} chosen as a zip", actions: "Actions",
    edit: "Edit", editing: "Edit {0}", editorText: "Text of the file", save: "Save", saved: "Saved.",
    editStale: "The file was changed by someone else since you opened it: your text was not saved. " +
               "Copy it, close, and open the file again.",
    editTooLarge: "Only text files up to 1 MB are edited here.",
    editNotText: "This file is not UTF-8 text: it is not edited here.",
  },
  ja: {
    title: "Orva ファイル", logout: "ログアウト", loginTitle: "ログイン", user: "ユーザー名", password: "パスワード",
    code: "確認コードまたはリカバリーコード (アカウントで求められる場合)",
    logIn: "ログイン", upload: "アップロード", newFolder: "新しいフォルダー", refresh: "更新", name: "名前", size: "サイズ",
    modified: "更新日時", empty: "このフォルダーは空です。", cancel: "キャンセル", ok: "OK", home: "ホーム",
    download: "ダウンロード", zip: "ZIP", rename: "名前の変更", move: "移動", remove: "削除",
    dropHere: "ここにファイルをドロップしてアップロード",
    loginFailed: "ユーザー名またはパスワードが正しくありません。", newName: "{0} の新しい名前",
    moveTo: "{0} の移動先フォルダー（例: /docs）", folderName: "新しいフォルダーの名前",
    confirmDelete: "{0} を削除しますか？", uploading: "アップロード中", uploaded: "アップロード完了", resume: "再開",
    cut: "{0} で中断しました", failed: "失敗: {0}",
    e400: "その名前は使えません。", e401: "もう一度ログインしてください。", e403: "ここでは許可されていません。",
    e404: "見つかりません。", e405: "この種類の項目にはできません。", e409: "フォルダーがないか、同じ名前のものがあります。",
    e412: "同じ名前のものがすでにあります。", e423: "ロックされています。", e507: "容量の上限に達しました。",
    e0: "接続が切れました。", eOther: "サーバーで処理できませんでした（{0}）。",
    filesView: "ファイル", sharesView: "共有リンク", accountView: "アカウント", share: "共有",
    sharesExplained: "リンクを知っている人が使える、ファイルやフォルダーへのリンクです。",
    sharedPath: "共有対象", shareKind: "種類", expires: "有効期限", uses: "利用回数", link: "リンク", revoke: "取り消す",
    noShares: "共有リンクはありません。", never: "なし", kindRead: "ダウンロードできる",
    kindDrop: "ファイルを送ってもらう（受け取り専用）", read: "ダウンロード", drop: "受け取り",
    expiresDays: "有効日数（空欄: 無期限）", sharePasswordField: "パスワード（空欄: なし）",
    limitField: "利用回数の上限（空欄: 無制限）", addressesField: "利用できるアドレス（例: 192.0.2.0/24、空欄: すべて）",
    makeLink: "リンクを作成", close: "閉じる", shareOf: "{0} を共有", linkMade: "リンクを作成しました。コピーして送ってください。",
    badAddresses: "アドレスが正しくありません（例: 192.0.2.0/24、2001:db8::/32）。", withPassword: "パスワード",
    changePassword: "パスワードの変更", oldPassword: "現在のパスワード", newPassword: "新しいパスワード",
    repeatPassword: "新しいパスワード（確認）", passwordChanged: "パスワードを変更しました。ほかのセッションは終了しました。",
    passwordsDiffer: "新しいパスワードが一致しません。", oldPasswordWrong: "現在のパスワードが正しくありません。",
    passwordDirectory: "パスワードは、アカウントの属するディレクトリで変更します（ここでは変更できません）。",
    keysDirectory: "SSH公開鍵は、アカウントの属するディレクトリで設定されます（ここでは変更できません）。",
    sshKeys: "SSH公開鍵", noKeys: "鍵はありません。", addKey: "鍵の追加（authorized_keys の1行）", add: "追加",
    sharedTitle: "共有されたファイル", sharePassword: "このリンクにはパスワードが必要です", open: "開く",
    downloadAll: "すべてダウンロード（ZIP）", dropExplained: "送ったファイルはこのフォルダーに入ります。中身は表示されません。",
    send: "ファイルを送る", shareGone: "このリンクは使えません。", shareUsedUp: "このリンクは利用回数の上限に達しました。",
    shareExpired: "このリンクは有効期限が切れています。",
    shareRefused: "このリンクはここからは使えません。", wrongPassword: "パスワードが正しくありません。",
    nameTaken: "同じ名前のファイルがすでにあります",
    secondFactor: "二要素認証（認証アプリ）",
    factorOn: "有効：ログインのとき、パスワードの後に認証アプリの確認コードを求めます。",
    factorOff: "無効：パスワードだけでログインします。",
    factorDirectory: "二要素認証は、アカウントの属するディレクトリで設定されます（ここでは設定できません）。",
    factorEnrol: "認証アプリを設定",
    factorScan: "この QR コードを認証アプリで読み取るか、鍵をアプリに入力してから、アプリに表示される確認コードを入力してください。",
    factorKey: "鍵", factorListed: "アプリでの表示名", factorCode: "アプリの確認コード", factorConfirm: "確認",
    factorRemove: "二要素認証を解除", factorCodeWrong: "確認コードが正しくありません。アプリに今表示されているコードを入力してください。",
    factorStartAgain: "設定が終了しました。もう一度始めてください。",
    factorEnrolled: "二要素認証を有効にしました。ほかのセッションは終了しました。今後のログインではパスワードの後に確認コードを求めます。",
    factorRemoved: "二要素認証を解除しました。ほかのセッションは終了しました。",
    factorCodeOrRecovery: "アプリの確認コードまたはリカバリーコード",
    recoveryLeft: "残りのリカバリーコード：{0} 個",
    recoveryShown: "リカバリーコードです。認証アプリをなくしたとき、確認コードの代わりにそれぞれ 1 回だけログインに使えます。" +
                   "安全な場所に保管してください。表示されるのは今だけです。",
    recoveryCopy: "コピー", recoveryDownload: "テキストでダウンロード", recoveryDone: "保管しました",
    recoveryCopied: "コードをコピーしました。", recoveryNew: "リカバリーコードを作り直す",
    recoveryNewExplained: "新しいリカバリーコードは、残っているコードに代わります。",
    recoveryMade: "新しいリカバリーコードを作りました。以前のコードは使えません。",
    recoveryFileTitle: "{0} のリカバリーコード（それぞれ 1 回だけ使えます）",
    choose: "{0} を選択", zipChosen: "選択した {0} 項目を ZIP でダウンロード", actions: "操作",
    edit: "編集", editing: "{0} を編集", editorText: "ファイルのテキスト", save: "保存", saved: "保存しました。",
    editStale: "開いた後にほかの人がファイルを変更したため、保存しませんでした。" +
               "テキストをコピーしてから閉じ、ファイルを開き直してください。",
    editTooLarge: "ここで編集できるのは 1 MB までのテキストファイルです。",
    editNotText: "このファイルは UTF-8 のテキストではないため、ここでは編集できません。",
  },
};

function chooseLanguage() {
  const chosen = localStorage.getItem("orva-language");
  if (chosen === "en" || chosen === "ja") return chosen;
  const asked = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "en"];
  for (const language of asked) {
    if (language.toLowerCase().startsWith("ja")) return "ja";
    if (language.toLowerCase().startsWith("en")) return "en";
  }
  return "en";
}

function word(key, ...values) {
  const text = (WORDS[state.language] || WORDS.en)[key] || WORDS.en[key] || key;
  return text.replace(/\{(\d)\}/g, (_, index) => values[Number(index)]);
}

function sizeText(bytes) {
  const units = ["B", "KB", "MB", "GB", "TB"];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return (unit === 0 ? String(value) : value.toFixed(value < 10 ? 1 : 0)) + " " + units[unit];
}

function timeText(seconds) {
  return new Date(seconds * 1000).toLocaleString(state.language === "ja" ? "ja-JP" : "en-GB",
                                                 { dateStyle: "medium", timeStyle: "short" });
}
