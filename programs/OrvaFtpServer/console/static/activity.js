// An account's own recent activity on its page: its logins, logouts and
// ended sessions and its transfers, from the server log's records of that
// account (every protocol writes them alike, the account named in
// ユーザ=[NAME]); an administrator's reading of the account is no activity
// of it and is not listed. Each row is told in the page's language from the
// record's values, sizes and times in human units with the exact value on
// hover. Loaded after console.js and units.js.
"use strict";

Object.assign(WORDS.en, {
  recentActivity: "Recent sessions and transfers", what: "What", detail: "Detail",
  act_login: "Logged in", act_logout: "Logged out", act_ended: "Session ended", act_upload: "Upload",
  act_download: "Download", act_failed: "(not completed)", activityNote: "From the newest records of the server log."
});
Object.assign(WORDS.ja, {
  recentActivity: "最近のセッションと転送", what: "内容", detail: "詳細",
  act_login: "ログイン", act_logout: "ログアウト", act_ended: "セッション終了", act_upload: "アップロード",
  act_download: "ダウンロード", act_failed: "（未完了）", activityNote: "サーバーログの最新の記録から。"
});

// The records of a session's start and end and of a transfer's end.
const ACTIVITY_CODES = {2000005: "login", 2000006: "logout", 2000060: "ended", 2000100: "transfer"};
const ACTIVITY_SHOWN = 20;

// An English page gets the records (logins, ended sessions, transfers) in
// English: their keys, and a transfer's direction and result, read as the
// log's own.
const ENGLISH_KEYS = {user: "ユーザ", folder: "ディレクトリ", reason: "理由", direction: "方向", result: "結果",
                      path: "パス", bytes: "バイト", seconds: "秒"};
const ENGLISH_VALUES = {"方向": {upload: "受信", download: "送信"}, "結果": {completed: "完了", failed: "失敗"}};

// The record's values: KEY=[value] pairs, as the server writes them.
function recordValues(text) {
  const values = {};
  for (const [, written, value] of String(text).matchAll(/(\S+?)=\[([^\]]*)\]/g)) {
    const key = ENGLISH_KEYS[written] || written;
    const english = Object.hasOwn(ENGLISH_VALUES, key) && Object.hasOwn(ENGLISH_VALUES[key], value);
    if (!(key in values)) values[key] = english ? ENGLISH_VALUES[key][value] : value;
  }
  return values;
}

// The account's records, newest first: those naming it as their user
// (every command's trace names it too: the most the API gives are read).
async function accountActivity(name) {
  const answer = await call("GET", "/api/log?limit=1000&q=" + encodeURIComponent(`ユーザ=[${name}]`));
  return (answer.body.records || []).filter(r => r.code in ACTIVITY_CODES && recordValues(r.text)["ユーザ"] === name)
    .slice(0, ACTIVITY_SHOWN);
}

function activityRow(record) {
  const values = recordValues(record.text);
  const kind = ACTIVITY_CODES[record.code];
  if (kind !== "transfer") return [record.time, word("act_" + kind), values["ディレクトリ"] || values["理由"] || ""];
  const upload = values["方向"] === "受信";
  const failed = values["結果"] === "失敗";
  return [record.time, word(upload ? "act_upload" : "act_download") + (failed ? " " + word("act_failed") : ""),
    el("span", {class: "transfer-detail"}, el("code", {}, values["パス"] || ""), " · ",
      sizeElement("span", {}, Number(values["バイト"] || 0)), " · ", durationElement("span", {}, Number(values["秒"] || 0)))];
}

function activityCard(records) {
  return el("div", {class: "card", id: "account-activity"}, el("h3", {}, word("recentActivity")),
    table(["time", "what", "detail"], records.map(activityRow)),
    el("p", {class: "empty"}, word("activityNote")));
}
