// The console's administrators page (#admins): each administrator with its
// role, state and second factor; added, given another role, disabled,
// enabled, its factor taken away and removed through /api/admins, each
// write over the version the page was made of (a stale one is refused and
// the page made again from what now stands). What the logged-in
// administrator's role permits (rights, from the login) decides which
// buttons a page shows; the server refuses the rest all the same.
// Loaded after console.js, whose helpers it uses and whose page table it
// joins; its words join the console's here.
"use strict";

Object.assign(WORDS.en, {
  admins: "Administrators", addAdmin: "Add an administrator", role: "Role", permissions: "Permissions",
  role_full: "Full", "role_accounts-and-shares": "Accounts and shares", "role_read-only": "Read-only",
  role_custom: "Chosen permissions", state: "State", stateEnabled: "Enabled", stateDisabled: "Disabled",
  passwordAgain: "Password again", passwordsDiffer: "The two passwords differ.", saveRole: "Save the role",
  disable: "Disable", enable: "Enable", dropFactor: "Remove the second factor", factorNone: "none",
  factorTotp: "TOTP", youMayRead: "Your role (%s) lets you see every page; changes it does not permit are refused.",
  perm_accounts: "accounts", perm_groups: "groups", perm_shares: "share links", perm_sessions: "sessions",
  perm_rules: "failure rules", perm_bans: "bans", perm_hooks: "hooks", perm_settings: "settings",
  perm_reload: "reload", perm_admins: "administrators"
});
Object.assign(WORDS.ja, {
  admins: "管理者", addAdmin: "管理者の追加", role: "ロール", permissions: "権限",
  role_full: "すべて", "role_accounts-and-shares": "アカウントと共有", "role_read-only": "閲覧のみ",
  role_custom: "権限を選択", state: "状態", stateEnabled: "有効", stateDisabled: "無効",
  passwordAgain: "パスワード（確認）", passwordsDiffer: "2つのパスワードが一致しません。", saveRole: "ロールを保存",
  disable: "無効にする", enable: "有効にする", dropFactor: "二要素認証を解除", factorNone: "なし",
  factorTotp: "TOTP", youMayRead: "あなたのロール（%s）ではすべてのページを閲覧できます。許可されていない変更は拒否されます。",
  perm_accounts: "アカウント", perm_groups: "グループ", perm_shares: "共有リンク", perm_sessions: "セッション",
  perm_rules: "障害発生ルール", perm_bans: "禁止", perm_hooks: "フック", perm_settings: "設定",
  perm_reload: "再読み込み", perm_admins: "管理者"
});

// The logged-in administrator's role and the route groups it may change.
let rights = {role: "full", permissions: []};

function may(permission) {
  return rights.role === "full" || (rights.permissions || []).includes(permission);
}

// From the login's answer or /session's; the bar names the role beside
// the administrator's name, and a
// role that cannot change everything says so above each page.
function setRights(who) {
  rights = {role: who.role || "full", permissions: who.permissions || []};
  const name = document.getElementById("who");
  name.textContent = who.name;
  let badge = document.getElementById("who-role");
  if (!badge) {
    badge = el("span", {id: "who-role", class: "badge"});
    name.after(badge);
  }
  badge.textContent = word("role_" + rights.role);
  document.body.dataset.role = rights.role;
}

function roleBanner() {
  return rights.role === "full" || document.getElementById("nav").hidden ? null
    : el("p", {class: "notice", id: "role-banner"}, word("youMayRead").replace("%s", word("role_" + rights.role)));
}

const ALL_PERMISSIONS = ["accounts", "groups", "shares", "sessions", "rules", "bans", "hooks", "settings", "reload", "admins"];

// A role's choice and, for a custom role, its permissions' boxes.
function roleFields(role, permissions, prefix) {
  const boxes = el("fieldset", {class: "permissions", hidden: role !== "custom"}, el("legend", {}, word("permissions")),
    ALL_PERMISSIONS.map(p => el("label", {class: "tick"},
      el("input", {type: "checkbox", name: "permission", value: p, "data-field": "permissions", checked: role === "custom" && permissions.includes(p)}),
      word("perm_" + p))));
  const select = el("select", {name: "role", "data-field": "role", id: prefix + "-role"},
    ["full", "accounts-and-shares", "read-only", "custom"].map(r => el("option", {value: r, selected: r === role}, word("role_" + r))));
  select.addEventListener("change", () => { boxes.hidden = select.value !== "custom"; });
  return [el("label", {}, el("span", {}, word("role")), select), boxes];
}

function roleOfForm(form) {
  const role = form.elements.role.value;
  const body = {role};
  if (role === "custom") body.permissions = [...form.querySelectorAll("input[name='permission']:checked")].map(b => b.value);
  return body;
}

// A write over the version the page read; a refusal is shown on the card
// (a stale one after the page is made again from what now stands).
async function adminWrite(card, method, name, body, version) {
  const answer = await call(method, "/api/admins/" + encodeURIComponent(name), body, version);
  if (answer.ok) { await showAdmins(); return; }
  if (answer.status === 412) {
    await showAdmins();
    card = document.querySelector(`[data-admin="${CSS.escape(name)}"]`) || document.getElementById("admins");
  }
  showRefusal(card.querySelector("form") || card, answer.body);
}

function adminCard(admin) {
  const card = el("div", {class: "card admin", "data-admin": admin.name});
  const roleText = admin.role === "custom" ? admin.permissions.map(p => word("perm_" + p)).join(", ") : word("role_" + admin.role);
  card.append(el("h3", {}, admin.name),
    el("dl", {class: "facts"},
      el("dt", {}, word("role")), el("dd", {class: "admin-role"}, roleText),
      el("dt", {}, word("state")), el("dd", {class: "admin-state"}, word(admin.enabled ? "stateEnabled" : "stateDisabled")),
      el("dt", {}, word("secondFactor")), el("dd", {}, word(admin.second_factor ? "factorTotp" : "factorNone"))));
  if (!may("admins")) return card;
  const form = el("form", {class: "admin-role-form"}, roleFields(admin.role, admin.permissions, "role-" + admin.name),
    el("button", {type: "submit", class: "save-role"}, word("saveRole")));
  form.addEventListener("submit", event => {
    event.preventDefault();
    adminWrite(card, "PATCH", admin.name, roleOfForm(form), admin.version);
  });
  card.append(...[form,
    button(admin.enabled ? "disable" : "enable", () => adminWrite(card, "PATCH", admin.name, {enabled: !admin.enabled}, admin.version),
           {class: "quiet admin-switch"}),
    admin.second_factor ? button("dropFactor", () => adminWrite(card, "PATCH", admin.name, {second_factor: false}, admin.version),
                                 {class: "quiet admin-factor"}) : null,
    button("remove", () => {
      if (confirm(word("confirmRemove").replace("%s", admin.name))) adminWrite(card, "DELETE", admin.name, undefined, admin.version);
    }, {class: "danger admin-remove"})].filter(Boolean));
  return card;
}

function newAdminForm() {
  const form = el("form", {id: "admin-form", class: "card"}, el("h3", {}, word("addAdmin")),
    input("name", "name", {required: true, autocomplete: "off"}),
    input("password", "password", {type: "password", autocomplete: "new-password", required: true}),
    input("passwordAgain", "password_again", {type: "password", autocomplete: "new-password", required: true}),
    roleFields("read-only", [], "new"),
    el("button", {type: "submit"}, word("add")));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const data = new FormData(form);
    if (data.get("password") !== data.get("password_again")) {
      showRefusal(form, {error: word("passwordsDiffer"), field: "password_again"});
      return;
    }
    const body = Object.assign({name: data.get("name"), password: data.get("password")}, roleOfForm(form));
    const answer = await call("POST", "/api/admins", body);
    if (!answer.ok) { showRefusal(form, answer.body); return; }
    await showAdmins();
    notice(document.getElementById("admins"), word("done"));
  });
  return form;
}

async function showAdmins() {
  const answer = await call("GET", "/api/admins");
  page(el("section", {id: "admins"}, el("h2", {}, word("admins")),
    (answer.body.admins || []).map(adminCard),
    may("admins") ? newAdminForm() : null));
}

PAGES.admins = showAdmins;
