// The web client's texts, English and Japanese: client.js shows the one
// the browser asks for (its languages) or the user chose.
"use strict";
const WORDS = {
  en: {
    title: "Orva Files", logout: "Log out", loginTitle: "Log in", user: "User name", password: "Password",
    code: "Verification code (when your account asks for one)",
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
  },
  ja: {
    title: "Orva ファイル", logout: "ログアウト", loginTitle: "ログイン", user: "ユーザー名", password: "パスワード",
    code: "確認コード (アカウントで求められる場合)",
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
  },
};
