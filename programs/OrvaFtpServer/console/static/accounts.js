// The console's account pages: the list (#accounts) searched, filtered
// and paged in the browser from GET /api/accounts; one account whole
// (#account/NAME): what it may do at a glance, its usage against its
// quota, its sessions and recent records, its change form (made from
// console.js's ACCOUNT_FIELDS, the one table of the form's fields) with its
// keys, and its actions; and the page that adds one (#account-new).
// Loaded after console.js, whose helpers it uses and whose page table it
// joins; its words join the console's here.
"use strict";

Object.assign(WORDS.en, {
  searchAccounts: "Search by name or home", anyState: "Every account", enabledOnly: "Enabled", disabledOnly: "Disabled",
  expiredOnly: "Expired", overQuota: "Over quota", anyMethod: "Any login", passwordLogin: "SFTP by password",
  keyLogin: "SFTP by public key", tlsOnly: "TLS required", shownOf: "%s of %s", previous: "Previous", next: "Next",
  mayDo: "May do", everything: "everything", allBut: "all but %s", logins: "Logins", atGlance: "At a glance",
  operations: "Operations", loginsProtocols: "Logins and protocols",
  allProtocols: "FTP, FTPS, SFTP and HTTPS", onlyProtocols: "only %s", protocolFtp: "May use FTP",
  protocolSftp: "May use SFTP", protocolWeb: "May use HTTPS (web, WebDAV)",
  tlsRequired: "TLS required", anyAddress: "any address", noExpiry: "never", limits: "Limits", none_: "none",
  recentRecords: "Recent records", back: "Accounts", disabled: "disabled", enabled_: "enabled",
  noQuota: "no quota", bytes: "bytes", filesOf: "files", folderRulesShort: "Folder rules", expiresShort: "Expires",
  op_list: "list", op_download: "download", op_upload: "upload", op_overwrite: "overwrite", op_append: "append",
  op_delete: "delete", op_rename: "rename", op_mkdir: "make folders", op_rmdir: "remove folders"
});
Object.assign(WORDS.ja, {
  searchAccounts: "名前またはホームで検索", anyState: "すべてのアカウント", enabledOnly: "有効", disabledOnly: "無効",
  expiredOnly: "期限切れ", overQuota: "容量超過", anyMethod: "すべてのログイン", passwordLogin: "SFTP（パスワード）",
  keyLogin: "SFTP（公開鍵）", tlsOnly: "TLS 必須", shownOf: "%s 件中 %s", previous: "前へ", next: "次へ",
  mayDo: "できること", everything: "すべての操作", allBut: "%s 以外のすべて", logins: "ログイン", atGlance: "概要",
  operations: "操作", loginsProtocols: "ログインとプロトコル",
  allProtocols: "FTP・FTPS・SFTP・HTTPS", onlyProtocols: "%s のみ", protocolFtp: "FTP を使える",
  protocolSftp: "SFTP を使える", protocolWeb: "HTTPS（Web・WebDAV）を使える",
  tlsRequired: "TLS 必須", anyAddress: "すべてのアドレス", noExpiry: "なし", limits: "制限", none_: "なし",
  recentRecords: "最近の記録", back: "アカウント", disabled: "無効", enabled_: "有効",
  noQuota: "容量制限なし", bytes: "バイト", filesOf: "ファイル", folderRulesShort: "フォルダルール", expiresShort: "有効期限",
  op_list: "一覧", op_download: "ダウンロード", op_upload: "アップロード", op_overwrite: "上書き", op_append: "追記",
  op_delete: "削除", op_rename: "名前の変更", op_mkdir: "フォルダの作成", op_rmdir: "フォルダの削除"
});

const ACCOUNTS_A_PAGE = 20;
// The list's search, filters and page, kept while an account is open.
const accountView = {q: "", state: "", login: "", page: 0};

function operationName(op) {
  return WORD["op_" + op] || op;
}

function accountLink(name) {
  return "#account/" + encodeURIComponent(name);
}

function today() {
  return new Date().toISOString().slice(0, 10);
}

function isExpired(a) {
  return Boolean(a.expires) && a.expires < today();
}

function isOverQuota(a) {
  return Boolean(a.usage) && ((a.quota_bytes > 0 && a.usage.bytes >= a.quota_bytes) ||
                              (a.quota_files > 0 && a.usage.files >= a.quota_files));
}

const ACCOUNT_STATES = {"": () => true, enabled: a => a.status !== "disabled", disabled: a => a.status === "disabled",
                        expired: isExpired, over: isOverQuota};
// Whether the account may log in over the protocol: none named is every one;
// ftps is FTP too, with TLS.
function mayUse(a, protocol) {
  const named = a.protocols || [];
  return !named.length || named.includes(protocol) || (protocol === "ftp" && named.includes("ftps"));
}

const ACCOUNT_LOGINS = {"": () => true, password: a => String(a.ssh_methods || "").includes("password"),
                        publickey: a => String(a.ssh_methods || "").includes("publickey"), tls: a => a.require_tls === true,
                        ftp: a => mayUse(a, "ftp"), sftp: a => mayUse(a, "sftp"), web: a => mayUse(a, "web")};

function protocolsText(a) {
  const named = a.protocols || [];
  return named.length ? word("onlyProtocols").replace("%s", named.map(p => p.toUpperCase()).join(", ")) : word("allProtocols");
}

function stateBadge(a) {
  const on = a.status !== "disabled";
  return el("span", {class: "badge " + (on ? "on" : "off"), "data-status": a.status}, word(on ? "enabled_" : "disabled"));
}

// What the account may do, in a few words: every operation, or all but those denied.
function mayDoText(a) {
  const denied = a.deny || [];
  return denied.length ? word("allBut").replace("%s", denied.map(operationName).join(", ")) : word("everything");
}

function loginsText(a) {
  return [(a.protocols || []).length ? protocolsText(a) : "", a.ssh_methods ? `SFTP: ${a.ssh_methods}` : "",
          a.require_tls ? word("tlsRequired") : ""].filter(x => x).join(", ");
}

// Used against the quota: the text and a meter (none without a quota).
function usageMeter(used, quota, unit) {
  const shown = `${Number(used || 0).toLocaleString(LANGUAGE)}${quota > 0 ? " / " + Number(quota).toLocaleString(LANGUAGE) : ""} ${unit}`;
  if (!(quota > 0)) return el("span", {}, shown);
  return el("span", {}, shown, el("meter", {min: 0, max: quota, value: Math.min(used || 0, quota), high: quota * 0.9,
                                            optimum: 0, "aria-label": shown}));
}

function choiceOf(id, label, value, options) {
  return el("select", {id, "aria-label": word(label)}, options.map(([key, text]) => el("option", {value: key, selected: key === value}, word(text))));
}

async function showAccounts() {
  const answer = await call("GET", "/api/accounts");
  const accounts = answer.body.accounts || [];
  const list = el("div", {id: "account-list"});
  const search = el("input", {type: "search", id: "account-search", value: accountView.q, placeholder: word("searchAccounts"),
                              "aria-label": word("searchAccounts")});
  const state = choiceOf("account-state", "status", accountView.state,
    [["", "anyState"], ["enabled", "enabledOnly"], ["disabled", "disabledOnly"], ["expired", "expiredOnly"], ["over", "overQuota"]]);
  const login = choiceOf("account-login", "logins", accountView.login,
    [["", "anyMethod"], ["ftp", "protocolFtp"], ["sftp", "protocolSftp"], ["web", "protocolWeb"],
     ["password", "passwordLogin"], ["publickey", "keyLogin"], ["tls", "tlsOnly"]]);
  const show = () => {
    const wanted = accountView.q.trim().toLowerCase();
    const found = accounts.filter(a => (!wanted || a.name.toLowerCase().includes(wanted) || String(a.home || "").toLowerCase().includes(wanted))
      && ACCOUNT_STATES[accountView.state](a) && ACCOUNT_LOGINS[accountView.login](a));
    const pages = Math.max(1, Math.ceil(found.length / ACCOUNTS_A_PAGE));
    accountView.page = Math.min(accountView.page, pages - 1);
    const first = accountView.page * ACCOUNTS_A_PAGE;
    const shown = found.slice(first, first + ACCOUNTS_A_PAGE);
    const turn = by => () => { accountView.page += by; show(); };
    list.replaceChildren(
      table(["name", "status", "home", "usage", "mayDo", "logins", "expiresShort"], shown.map(a => [
        el("a", {href: accountLink(a.name), "data-account": a.name}, a.name), stateBadge(a), a.home,
        usageMeter(a.usage ? a.usage.bytes : 0, a.quota_bytes, "B"), mayDoText(a), loginsText(a), a.expires || ""])),
      el("div", {class: "pages", id: "account-pages"},
        button("previous", turn(-1), {id: "accounts-previous", disabled: accountView.page === 0}),
        el("span", {id: "accounts-shown"}, word("shownOf").replace("%s", found.length)
          .replace("%s", found.length ? `${first + 1}–${first + shown.length}` : "0")),
        button("next", turn(1), {id: "accounts-next", disabled: accountView.page >= pages - 1})));
  };
  search.addEventListener("input", () => { accountView.q = search.value; accountView.page = 0; show(); });
  state.addEventListener("change", () => { accountView.state = state.value; accountView.page = 0; show(); });
  login.addEventListener("change", () => { accountView.login = login.value; accountView.page = 0; show(); });
  show();
  page(el("section", {id: "accounts"}, el("h2", {}, word("accounts")),
    el("div", {class: "bar"}, search, state, login, el("a", {href: "#account-new", id: "add-account", class: "button"}, word("addAccount"))),
    list));
}

// --- one account ----------------------------------------------------------------

function glanceCard(a) {
  const denied = new Set(a.deny || []);
  const speeds = [a.download_limit ? `↓ ${a.download_limit} KiB/s` : "", a.upload_limit ? `↑ ${a.upload_limit} KiB/s` : "",
                  a.max_sessions ? `${word("maxSessions")}: ${a.max_sessions}` : ""].filter(x => x);
  return el("div", {class: "card", id: "account-glance"}, el("h3", {}, word("atGlance")),
    el("h4", {}, word("operations")),
    el("ul", {class: "chips", id: "account-operations"}, OPERATIONS.map(op => el("li", {class: denied.has(op) ? "no" : "yes",
      "data-operation": op}, operationName(op)))),
    el("dl", {class: "facts"},
      el("dt", {}, word("folderRulesShort")), el("dd", {}, (a.folder_rules || []).length ? el("pre", {}, rulesText(a.folder_rules)) : word("none_")),
      el("dt", {}, word("loginsProtocols")), el("dd", {id: "account-protocols"},
        [protocolsText(a), a.ssh_methods ? `SFTP: ${a.ssh_methods}` : ""].filter(x => x).join(", "),
        a.require_tls ? el("span", {class: "badge on"}, word("tlsRequired")) : null),
      el("dt", {}, word("allowFrom")), el("dd", {}, policyText(a.allow_from) || word("anyAddress")),
      el("dt", {}, word("expiresShort")), el("dd", {class: isExpired(a) ? "expiring" : null}, a.expires || word("noExpiry")),
      el("dt", {}, word("limits")), el("dd", {}, speeds.join(", ") || word("none_"))));
}

function usageCard(a) {
  const usage = a.usage || {bytes: 0, files: 0};
  return el("div", {class: "card", id: "account-usage-card"}, el("h3", {}, word("usage")),
    el("p", {id: "account-usage"}, usageText(a.usage)),
    el("dl", {class: "facts"},
      el("dt", {}, word("quota")), el("dd", {}, a.quota_bytes > 0 ? usageMeter(usage.bytes, a.quota_bytes, "B") : word("noQuota")),
      el("dt", {}, word("quotaFiles")), el("dd", {}, a.quota_files > 0 ? usageMeter(usage.files, a.quota_files, word("filesOf")) : word("noQuota"))));
}

function accountSessionsCard(name, sessions) {
  const own = sessions.filter(s => s.account === name);
  return el("div", {class: "card", id: "account-sessions"}, el("h3", {}, word("sessions")),
    sessionsTable(own, () => showAccount(name)));
}

function recordsCard(records) {
  return el("div", {class: "card", id: "account-records"}, el("h3", {}, word("recentRecords")),
    table(["time", "text"], records.map(r => [r.time, el("pre", {}, r.text)])));
}

// The change form: every policy field, sending only what was changed, its
// SSH keys added and removed.
function accountEditForm(account) {
  const rows = ACCOUNT_FIELDS.filter(row => row.member in account || row.kind === "operations");
  for (const [member, value] of Object.entries(account))
    if (!ACCOUNT_SHOWN.has(member) && !rows.some(row => row.member === member)) rows.push(kindOf(member, value));
  const form = el("form", {id: "account-edit", class: "card", "data-account": account.name},
    el("h3", {}, word("changeAccount").replace("%s", account.name)),
    rows.map(row => accountInput(row, account[row.member])),
    // A rule governs its own folder: one the rule lets nobody make is made here.
    el("label", {class: "tick"}, el("input", {type: "checkbox", name: "make_dir", "data-field": "make_dir"}), word("makeRuleDirs")),
    el("fieldset", {id: "ssh-keys"}, el("legend", {}, word("sshKeys")),
      table(["type", "fingerprint", "comment", ""], (account.ssh_keys || []).map(k => [k.type, el("code", {}, k.fingerprint), k.comment,
        button("remove", () => changeAccount(form, account, {remove_key: k.fingerprint}), {class: "danger", "data-key": k.fingerprint})])),
      el("label", {}, el("span", {}, word("addKey")),
        el("textarea", {name: "add_key", "data-field": "add_key", rows: 2, placeholder: "ssh-ed25519 AAAA... name"}))),
    el("button", {type: "submit", id: "save-account"}, word("save")));
  form.insertBefore(accountFactor(account, form), form.querySelector("#save-account"));
  const before = accountValues(form);
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const body = {};
    for (const [member, value] of Object.entries(accountValues(form)))
      if (value !== before[member]) body[member] = value;
    const key = form.querySelector("[name='add_key']").value.trim();
    if (key) body.add_key = key;
    if (form.elements.make_dir.checked) body.make_dir = true;
    if (Object.keys(body).length === 0) { notice(form, word("noChange")); return; }
    await changeAccount(form, account, body);
  });
  return form;
}

async function showAccount(name) {
  const [answer, sessions, records] = await Promise.all([call("GET", "/api/accounts/" + encodeURIComponent(name)),
    call("GET", "/api/sessions"), call("GET", "/api/log?limit=10&q=" + encodeURIComponent(name))]);
  const back = el("a", {href: "#accounts", id: "back-to-accounts"}, "← " + word("back"));
  if (!answer.ok) {
    page(el("section", {id: "account"}, back, el("p", {class: "refusal", role: "alert"}, answer.body.error || "")));
    return;
  }
  const account = answer.body;
  const on = account.status !== "disabled";
  page(el("section", {id: "account", "data-account": account.name}, back,
    el("div", {class: "account-head"}, el("h2", {}, account.name), stateBadge(account),
      button(on ? "disable" : "enable", () => switchAccount(account, !on), {id: "account-switch", class: "quiet"}),
      button("remove", () => removeAccount(account), {class: "danger", id: "account-remove"})),
    accountGroupsLine(account),
    el("p", {class: "refusal", role: "alert", id: "account-refusal", hidden: true}),
    el("div", {class: "panels"}, glanceCard(effectiveAccount(account)), usageCard(effectiveAccount(account))),
    markSources(accountEditForm(account), account), accountPasswordCard(account),
    el("div", {class: "panels"}, accountSessionsCard(account.name, sessions.body.sessions || []),
      recordsCard(records.body.records || []))));
}

// The change sent over the version the page was made of (account.version,
// or the other's where the administrator chose to keep the page's values).
async function changeAccount(form, account, body, version) {
  const name = account.name;
  const answer = await call("PATCH", "/api/accounts/" + encodeURIComponent(name), body,
                            version === undefined ? account.version : version);
  if (answer.status === 412) {
    const rows = ACCOUNT_FIELDS.concat([{member: "name", label: "name"}, {member: "status", label: "status"}]);
    showConflict(form, rows, account, answer.body, body, newer => changeAccount(form, account, body, newer),
                 () => showAccount(name));
    return;
  }
  if (!answer.ok) { showRefusal(form, answer.body); return; }
  // A renamed account's page is its new name's.
  history.replaceState(null, "", accountLink(answer.body.name));
  await showAccount(answer.body.name);
  notice(document.getElementById("account-edit"), word("saved"));
}

function accountRefusal(answer) {
  const shown = document.getElementById("account-refusal");
  if (shown) { shown.textContent = answer.body.error || ""; shown.hidden = false; }
}

// A switch or a remove over another's change since is not made: the page
// shows the account as it now is, and why.
async function switchAccount(account, enabled) {
  const answer = await call("PATCH", "/api/accounts/" + encodeURIComponent(account.name), {enabled}, account.version);
  if (answer.status === 412) { await showAccount(account.name); accountRefusal(answer); return; }
  if (!answer.ok) { accountRefusal(answer); return; }
  await showAccount(account.name);
}

async function removeAccount(account) {
  const name = account.name;
  if (!confirm(word("confirmRemove").replace("%s", name))) return;
  const answer = await call("DELETE", "/api/accounts/" + encodeURIComponent(name), undefined, account.version);
  if (answer.status === 412) { await showAccount(name); accountRefusal(answer); return; }
  if (!answer.ok) { accountRefusal(answer); return; }
  location.hash = "#accounts";
}

// --- a new account --------------------------------------------------------------

async function showAccountNew() {
  const blank = () => ACCOUNT_FIELDS.map(row => accountInput(row, row.kind === "choice" ? row.choices[0] : undefined));
  const form = el("form", {id: "account-form", class: "card"},
    el("h2", {}, word("addAccount")),
    input("name", "name", {required: true}), input("password", "password", {type: "password", autocomplete: "new-password"}),
    el("label", {class: "tick"}, el("input", {type: "checkbox", name: "make_dir", "data-field": "make_dir", checked: true}), word("makeDir")),
    blank(),
    el("button", {type: "submit"}, word("add")));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const data = new FormData(form);
    const body = {name: data.get("name"), password: data.get("password"), make_dir: data.get("make_dir") === "on"};
    // An add sends what was filled in; the rest keeps the server's defaults.
    const defaults = accountValues(el("form", {}, blank()));
    for (const [member, value] of Object.entries(accountValues(form)))
      if (value !== defaults[member]) body[member] = value;
    const made = await call("POST", "/api/accounts", body);
    if (made.ok) location.hash = accountLink(made.body.name); else showRefusal(form, made.body);
  });
  page(el("section", {id: "account-new"}, el("a", {href: "#accounts"}, "← " + word("back")), form));
}

Object.assign(PAGES, {accounts: showAccounts, account: showAccount, "account-new": showAccountNew});
