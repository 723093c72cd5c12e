// The console's backup page: the installation's backup downloaded
// (/api/backup), and a backup file taken back: its dry run first, a table
// of what would be added, changed and removed, then the restore itself
// (/api/restore). Loaded after console.js, whose helpers it uses and whose
// page table it joins; its words join the console's here.
"use strict";

Object.assign(WORDS.en, {
  backup: "Backup", download: "Download the backup",
  downloadNote: "One file of every account, group, rule, hook, ban, setting, share link and administrator. Secrets in it are wrapped by this installation's password key: a restore elsewhere needs that key copied first.",
  restoreTitle: "Restore a backup", backupFile: "Backup file", dryRun: "Show what would change",
  restore: "Restore", recordKind: "Kind", record: "Record", changeKind: "Change",
  added: "added", changed: "changed", removed: "removed", restored: "Restored.", notJson: "The file is not a backup.",
  kind_settings: "settings", kind_groups: "groups", kind_accounts: "accounts", kind_rules: "failure rules",
  kind_hooks: "hooks", kind_bans: "bans", kind_shares: "share links", kind_admins: "administrators"
});
Object.assign(WORDS.ja, {
  backup: "バックアップ", download: "バックアップをダウンロード",
  downloadNote: "アカウント、グループ、ルール、フック、禁止、設定、共有リンク、管理者のすべてを 1 つのファイルにします。ファイル内の秘密情報はこのインストールのパスワード鍵で保護されています。別の環境に復元するには先にその鍵をコピーしてください。",
  restoreTitle: "バックアップの復元", backupFile: "バックアップファイル", dryRun: "変更内容を確認",
  restore: "復元", recordKind: "種類", record: "対象", changeKind: "変更",
  added: "追加", changed: "変更", removed: "削除", restored: "復元しました。", notJson: "このファイルはバックアップではありません。",
  kind_settings: "設定", kind_groups: "グループ", kind_accounts: "アカウント", kind_rules: "障害ルール",
  kind_hooks: "フック", kind_bans: "禁止", kind_shares: "共有リンク", kind_admins: "管理者"
});

async function downloadBackup(form) {
  const response = await fetch("/api/backup", {headers: {"Accept-Language": LANGUAGE}, credentials: "same-origin"});
  if (!response.ok) {
    let answer = {};
    try { answer = await response.json(); } catch (e) { answer = {}; }
    showRefusal(form, answer);
    return;
  }
  const link = el("a", {href: URL.createObjectURL(await response.blob()), download: "orva-ftpd-backup.json", hidden: true});
  document.body.append(link);
  link.click();
  link.remove();
}

function changesTable(changes) {
  return table(["recordKind", "record", "changeKind"],
    changes.map(c => [word("kind_" + c.kind), el("code", {}, c.name), word(c.change)]));
}

async function showBackup() {
  const downloadForm = el("form", {id: "backup-download", class: "card"}, el("p", {}, word("downloadNote")),
    button("download", () => downloadBackup(downloadForm), {id: "download-backup"}));
  const result = el("div", {id: "restore-changes", "aria-live": "polite"});
  // Offered only below a dry run that found something to change (a button's
  // own display would show it through the hidden attribute).
  const restoreButton = button("restore", () => send(false), {id: "restore-backup", class: "danger"});
  const offer = el("div", {id: "restore-offer"});
  const restoreForm = el("form", {id: "restore-form", class: "card"}, el("h3", {}, word("restoreTitle")),
    input("backupFile", "backup", {type: "file", accept: "application/json,.json", required: true, id: "backup-file"}),
    el("button", {type: "submit", id: "restore-dry-run"}, word("dryRun")), result, offer);
  let backup = null;

  async function send(dryRun) {
    const answer = await call("POST", "/api/restore", {backup, dryRun});
    if (!answer.ok) { offer.replaceChildren(); result.replaceChildren(); showRefusal(restoreForm, answer.body); return; }
    restoreForm.querySelectorAll(".refusal, .notice").forEach(e => e.remove());
    result.replaceChildren(changesTable(answer.body.changes || []));
    offer.replaceChildren(...(dryRun && (answer.body.changes || []).length > 0 ? [restoreButton] : []));
    if (!dryRun) notice(restoreForm, word("restored"));
  }

  restoreForm.addEventListener("submit", async event => {
    event.preventDefault();
    const file = restoreForm.querySelector("#backup-file").files[0];
    if (!file) return;
    try {
      backup = JSON.parse(await file.text());
    } catch (e) {
      showRefusal(restoreForm, {error: word("notJson"), field: "backup"});
      return;
    }
    await send(true);
  });
  page(el("section", {id: "backup"}, el("h2", {}, word("backup")), downloadForm, restoreForm));
}

PAGES.backup = showBackup;
