// The console's account groups: the list (#groups) with the accounts of
// each, one group (#group/NAME) with its change form and its removal, the
// page that adds one (#group-new); and, on an account's page, its groups
// as links and the values it takes from them. The forms are made from
// console.js's ACCOUNT_FIELDS, less the fields that are an account's own.
// Loaded after accounts.js, whose helpers it uses.
"use strict";

Object.assign(WORDS.en, {
  groupsNav: "Groups", addGroup: "Add a group", homePattern: "Home pattern (%u: the account's name)",
  members: "Accounts", groupOf: "Group %s", backGroups: "Groups", fromGroup: "from group %s",
  accountGroups: "Groups", missingGroup: "no such group (skipped)",
  confirmRemoveGroup: "Remove the group %s? Accounts that name it keep the name and skip it.",
  section_ldap: "Directory (LDAP)",
  plainWarning: "Passwords cross the network in the clear to an ldap:// server without StartTLS."
});
Object.assign(WORDS.ja, {
  groupsNav: "グループ", addGroup: "グループの追加", homePattern: "ホームのパターン（%u：アカウント名）",
  members: "アカウント", groupOf: "グループ %s", backGroups: "グループ", fromGroup: "グループ %s から",
  accountGroups: "グループ", missingGroup: "存在しないグループ（無視されます）",
  confirmRemoveGroup: "グループ %s を削除しますか？ このグループを指定しているアカウントは名前を残したまま無視します。",
  section_ldap: "ディレクトリ（LDAP）",
  plainWarning: "StartTLS のない ldap:// のサーバにはパスワードが暗号化されずにネットワークを流れます。"
});

// An account's own fields: a group holds none of them.
const ACCOUNT_ONLY = new Set(["group", "storage", "mounts"]);
const GROUP_FIELDS = ACCOUNT_FIELDS.filter(row => !ACCOUNT_ONLY.has(row.member)).map(row =>
  row.member === "dir" ? Object.assign({}, row, {label: "homePattern", placeholder: "/partners/%u"}) : row);

function groupLink(name) {
  return "#group/" + encodeURIComponent(name);
}

function memberLinks(names) {
  if (!names.length) return word("none_");
  return el("span", {class: "links"}, names.map(n => el("a", {href: accountLink(n), "data-account": n}, n)));
}

// The form's members that differ from before, as the API takes them.
function changedValues(form, before) {
  const body = {};
  for (const [member, value] of Object.entries(accountValues(form)))
    if (value !== before[member]) body[member] = value;
  return body;
}

function groupRefusal(answer) {
  const shown = document.getElementById("group-refusal");
  if (shown) { shown.textContent = answer.body.error || ""; shown.hidden = false; }
}

async function showGroups() {
  const answer = await call("GET", "/api/groups");
  const groups = answer.body.groups || [];
  page(el("section", {id: "groups"}, el("h2", {}, word("groupsNav")),
    el("div", {class: "bar"}, el("a", {href: "#group-new", id: "add-group", class: "button"}, word("addGroup"))),
    table(["name", "members", "homePattern", "quota", "mayDo"], groups.map(g => [
      el("a", {href: groupLink(g.name), "data-group": g.name}, g.name), memberLinks(g.members || []), g.dir || "",
      g.quota_bytes > 0 ? Number(g.quota_bytes).toLocaleString(LANGUAGE) + " B" : word("noQuota"), mayDoText(g)]))));
}

// The change sent over the version the page was made of; one that met
// another administrator's asks which stays (conflict.js).
async function saveGroup(form, group, body, version) {
  const changed = await call("PATCH", "/api/groups/" + encodeURIComponent(group.name), body, version);
  if (changed.status === 412) {
    showConflict(form, [{member: "name", label: "name"}].concat(GROUP_FIELDS), group, changed.body, body,
                 newer => saveGroup(form, group, body, newer), () => showGroup(group.name));
    return;
  }
  if (!changed.ok) { showRefusal(form, changed.body); return; }
  history.replaceState(null, "", groupLink(changed.body.name));
  await showGroup(changed.body.name);
  notice(document.getElementById("group-edit"), word("saved"));
}

async function showGroup(name) {
  const answer = await call("GET", "/api/groups/" + encodeURIComponent(name));
  const back = el("a", {href: "#groups", id: "back-to-groups"}, "← " + word("backGroups"));
  if (!answer.ok) {
    page(el("section", {id: "group"}, back, el("p", {class: "refusal", role: "alert"}, answer.body.error || "")));
    return;
  }
  const group = answer.body;
  const form = el("form", {id: "group-edit", class: "card", "data-group": group.name},
    el("h3", {}, word("groupOf").replace("%s", group.name)),
    el("label", {}, el("span", {}, word("name")), el("input", {name: "name", "data-field": "name", "data-kind": "text",
                                                                value: group.name, required: true})),
    GROUP_FIELDS.map(row => accountInput(row, group[row.member])),
    el("button", {type: "submit", id: "save-group"}, word("save")));
  const before = accountValues(form);
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const body = changedValues(form, before);
    if (Object.keys(body).length === 0) { notice(form, word("noChange")); return; }
    await saveGroup(form, group, body, group.version);
  });
  page(el("section", {id: "group", "data-group": group.name}, back,
    el("div", {class: "account-head"}, el("h2", {}, group.name),
      button("remove", () => removeGroup(group), {class: "danger", id: "group-remove"})),
    el("p", {class: "refusal", role: "alert", id: "group-refusal", hidden: true}),
    el("div", {class: "card", id: "group-members"}, el("h3", {}, word("members")), memberLinks(group.members || [])),
    form));
}

async function removeGroup(group) {
  const name = group.name;
  if (!confirm(word("confirmRemoveGroup").replace("%s", name))) return;
  const answer = await call("DELETE", "/api/groups/" + encodeURIComponent(name), undefined, group.version);
  if (answer.status === 412) { await showGroup(name); groupRefusal(answer); return; }
  if (!answer.ok) { groupRefusal(answer); return; }
  location.hash = "#groups";
}

async function showGroupNew() {
  const blank = () => GROUP_FIELDS.map(row => accountInput(row, row.kind === "choice" ? row.choices[0] : undefined));
  const form = el("form", {id: "group-form", class: "card"}, el("h2", {}, word("addGroup")),
    input("name", "name", {required: true}), blank(), el("button", {type: "submit"}, word("add")));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    // An add sends what was filled in; the rest is left to the accounts.
    const body = Object.assign({name: new FormData(form).get("name")},
                               changedValues(form, accountValues(el("form", {}, blank()))));
    const made = await call("POST", "/api/groups", body);
    if (made.ok) location.hash = groupLink(made.body.name); else showRefusal(form, made.body);
  });
  page(el("section", {id: "group-new"}, el("a", {href: "#groups"}, "← " + word("backGroups")), form));
}

// --- an account's groups ------------------------------------------------------

// The account's values with those its groups give in their place.
function effectiveAccount(account) {
  return Object.assign({}, account, account.effective || {});
}

// The account's groups, each a link (one that does not exist said so).
function accountGroupsLine(account) {
  const names = account.group || [];
  if (!names.length) return null;
  const missing = new Set(account.missing_groups || []);
  return el("p", {id: "account-groups"}, el("span", {}, word("accountGroups") + ": "),
    names.map(n => missing.has(n) ? el("span", {class: "expiring", "data-group": n}, `${n} (${word("missingGroup")})`)
                                  : el("a", {href: groupLink(n), "data-group": n}, n)));
}

// Beside each field of the change form whose value a group gives: which
// group, and the value it gives.
function markSources(form, account) {
  for (const [member, source] of Object.entries(account.sources || {})) {
    if (!source.startsWith("group ")) continue;
    const field = form.querySelector(`[data-field="${CSS.escape(member)}"]`);
    if (!field) continue;
    const name = source.slice("group ".length);
    const value = policyText((account.effective || {})[member]);
    field.closest("label, fieldset").append(el("span", {class: "source", "data-source": member},
      el("a", {href: groupLink(name)}, word("fromGroup").replace("%s", name)), value ? `: ${value}` : ""));
  }
  return form;
}

Object.assign(PAGES, {groups: showGroups, group: showGroup, "group-new": showGroupNew});
