// The web console's pages, made in the browser from the admin API's
// answers (under /api). Every text from the server goes in as text, never
// as markup; every change sends the session's CSRF token.
"use strict";

const LANGUAGE = (navigator.languages || [navigator.language || "en"]).some(l => /^ja\b/i.test(l)) ? "ja" : "en";
const WORD = WORDS[LANGUAGE];
let csrf = "";

function word(key) {
  return WORD[key] || WORDS.en[key] || key;
}

// An element with its attributes and children (texts become text nodes).
function el(tag, attributes, ...children) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (name === "on") for (const [event, handler] of Object.entries(value)) made.addEventListener(event, handler);
    else if (value !== false && value !== null && value !== undefined) made.setAttribute(name, value === true ? "" : value);
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined) continue;
    made.append(typeof child === "object" ? child : document.createTextNode(String(child)));
  }
  return made;
}

// version: the record's version the page read, sent as If-Match so that a
// write over another administrator's since is refused (412), not made.
async function call(method, path, body, version) {
  // The API answers its refusals and the settings' texts in the page's language.
  const headers = {"Accept-Language": LANGUAGE};
  if (method !== "GET") headers["X-CSRF-Token"] = csrf;
  if (version !== undefined && version !== null) headers["If-Match"] = `"v${version}"`;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const response = await fetch(path, {method, headers, credentials: "same-origin",
                                      body: body === undefined ? undefined : JSON.stringify(body)});
  let answer = {};
  try { answer = await response.json(); } catch (e) { answer = {}; }
  if (response.status === 401 && path !== "/session") { showLogin(); throw new Error("logged out"); }
  return {status: response.status, ok: response.ok, body: answer};
}

// The page's refresh (a live list), stopped when another page is made.
let refresh = null;

function page(...children) {
  if (refresh) { clearInterval(refresh); refresh = null; }
  const main = document.getElementById("page");
  // A role that may not change everything is said above every page.
  const banner = typeof roleBanner === "function" ? roleBanner() : null;
  main.replaceChildren(...(banner ? [banner] : []), ...children);
  return main;
}

// A form's refusal shown at its field (the element named by data-field),
// or above the form when it names none.
function showRefusal(form, answer) {
  form.querySelectorAll(".refusal").forEach(e => e.remove());
  form.querySelectorAll(".refused").forEach(e => e.classList.remove("refused"));
  const message = el("p", {class: "refusal", role: "alert"}, answer.error || word("noChange"));
  const field = answer.field ? form.querySelector(`[data-field="${CSS.escape(answer.field)}"]`) : null;
  if (field) {
    field.classList.add("refused");
    field.closest("label, td, div, fieldset").append(message);
    field.focus();
  } else {
    form.prepend(message);
  }
}

function notice(form, text) {
  form.querySelectorAll(".refusal, .notice").forEach(e => e.remove());
  form.prepend(el("p", {class: "notice", role: "status"}, text));
}

function input(label, field, attributes) {
  return el("label", {}, el("span", {}, word(label)), el("input", Object.assign({"data-field": field, name: field}, attributes || {})));
}

// Rows under their columns' names; on a narrow screen each row is a card
// whose cells carry their column's name.
function table(columns, rows) {
  if (rows.length === 0) return el("p", {class: "empty"}, word("none"));
  const names = columns.map(c => c ? word(c) : "");
  // A column of buttons has no name to show, but a header all the same,
  // read by screen readers only.
  return el("table", {class: "cards"}, el("thead", {}, el("tr", {}, names.map(n => el("th", {scope: "col"},
              n || el("span", {class: "visually-hidden"}, word("columnActions")))))),
            el("tbody", {}, rows.map(cells => el("tr", {}, cells.map((c, i) => el("td", {"data-label": names[i]}, c))))));
}

// Runs again every few seconds while its page shows (sessions come and go).
function live(update, seconds) {
  refresh = setInterval(() => { update().catch(() => {}); }, seconds * 1000);
}

function button(label, handler, attributes) {
  return el("button", Object.assign({type: "button", on: {click: handler}}, attributes || {}), word(label));
}

// --- login --------------------------------------------------------------------

function showLogin() {
  document.getElementById("nav").hidden = true;
  const form = el("form", {id: "login-form", class: "card"},
    el("h2", {}, word("login")),
    input("name", "name", {autocomplete: "username", required: true}),
    input("password", "password", {type: "password", autocomplete: "current-password", required: true}),
    // Asked at once: an administrator with a second factor logs in in one
    // step; the field is left empty by one without.
    el("div", {id: "code-row"}, input("code", "code", {inputmode: "numeric", autocomplete: "one-time-code"})),
    el("button", {type: "submit", id: "login-button"}, word("login")));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const data = Object.fromEntries(new FormData(form));
    let answer;
    try {
      answer = await call("POST", "/session", data);
    } catch (error) {
      showRefusal(form, {error: word("noAnswer") + " " + error.message});
      return;
    }
    if (answer.ok) {
      csrf = answer.body.csrf;
      setRights(answer.body);
      startPages(answer.body.name);
      return;
    }
    showRefusal(form, answer.body);
  });
  page(form);
  signOnChoices(form);
}

// Single sign-on, when the server offers it: the provider's button above
// the password form (or in its place when the password login is off), and
// why the last sign-on was refused when the provider sent the browser back
// with a refusal (?signin=CODE).
async function signOnChoices(form) {
  const refusal = new URLSearchParams(location.search).get("signin");
  if (refusal) history.replaceState(null, "", "/" + location.hash);
  let options = {};
  try {
    const response = await fetch("/login-options", {credentials: "same-origin"});
    if (response.ok) options = await response.json();
  } catch (error) { options = {}; }
  if (!form.isConnected) return;
  const shown = [];
  if (refusal && WORDS.en["signin_" + refusal])
    shown.push(el("p", {class: "refusal", role: "alert", id: "signin-refused"}, word("signin_" + refusal)));
  if (options.single_sign_on) {
    shown.push(el("p", {}, el("a", {href: "/oidc/start", id: "sign-on", class: "button"},
                               word("signInWith").replace("%s", options.provider))));
    if (options.password === false) {
      form.querySelectorAll("label, #code-row, #login-button").forEach(e => { e.hidden = true; });
      shown.push(el("p", {class: "notice", id: "password-off"}, word("passwordOff")));
    } else {
      shown.push(el("p", {class: "about"}, word("orPassword")));
    }
  }
  form.querySelector("h2").after(...shown);
}

function startPages(name) {
  document.getElementById("nav").hidden = false;
  document.getElementById("who").textContent = name;
  if (!location.hash) location.hash = "#dashboard";
  else route();
}

// --- dashboard ----------------------------------------------------------------

// shown: how the scale's top reads (a size for bytes).
function chart(samples, series, title, shown) {
  const width = 560, height = 140, ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
  svg.setAttribute("class", "chart");
  svg.setAttribute("role", "img");
  svg.setAttribute("aria-label", word(title));
  const values = samples.map(series);
  const top = Math.max(1, ...values);
  const start = samples.length ? samples[0].time : 0, span = Math.max(1, (samples.length ? samples[samples.length - 1].time : 1) - start);
  const points = samples.map((s, i) => `${((s.time - start) / span * (width - 20) + 10).toFixed(1)},${(height - 20 - values[i] / top * (height - 40)).toFixed(1)}`);
  const line = document.createElementNS(ns, "polyline");
  line.setAttribute("points", points.join(" "));
  svg.append(line);
  const label = document.createElementNS(ns, "text");
  label.setAttribute("x", 10); label.setAttribute("y", 14);
  label.textContent = word("chartMax").replace("%s", shown ? shown(top) : top.toLocaleString(LANGUAGE));
  svg.append(label);
  return el("figure", {}, el("figcaption", {}, word(title)), svg);
}

// The security log's records of a client or request refused (a login, a
// connection, an operation, an admin API or console request); the rest of
// its warnings (the store, the certificate, a reload) are no refusals.
const REFUSALS = new Set([3000001, 3000002, 3000012, 3000013, 3000015, 3000016, 3000060, 3000061, 3000063,
  3000064, 3000065, 3000066, 3000071, 3000081, 3000082, 3000100]);

// A word the server answers (a state, a mode) in the page's language,
// or as it stands when the console has no word for it.
function shownWord(kind, value) {
  return WORD[kind + value] || value;
}

// The dashboard's facts and charts from the status and history answers.
function dashboardFacts(s) {
  return el("dl", {class: "facts", id: "facts"},
    el("dt", {}, word("state")), el("dd", {id: "state"}, shownWord("state_", s.state)),
    el("dt", {}, word("version")), el("dd", {}, s.version),
    el("dt", {}, word("mode")), el("dd", {}, shownWord("mode_", s.mode)),
    el("dt", {}, word("uptime")), durationElement("dd", {id: "uptime"}, s.uptime_seconds),
    el("dt", {}, word("listeners")), el("dd", {}, (s.listeners || []).map(l => `${l.name}:${l.port}`).join(", ")),
    el("dt", {}, word("store")), el("dd", {}, s.store ? s.store.kind + (s.store.node ? ` (${word("node")} ${s.store.node})` : "") : ""),
    el("dt", {}, word("sessionsNow")), el("dd", {id: "sessions-now"}, s.sessions),
    certificateFacts(s.tls));
}

function dashboardCharts(samples) {
  let moved = [];
  for (let i = 1; i < samples.length; i++)
    moved.push({time: samples[i].time, bytes: samples[i].bytes_in + samples[i].bytes_out - samples[i - 1].bytes_in - samples[i - 1].bytes_out});
  // The bytes moved so far, counted as transfers move them: rises during
  // a long transfer, not only at its end.
  const last = samples.length ? samples[samples.length - 1] : null;
  const total = last ? last.bytes_in + last.bytes_out : null;
  return el("div", {class: "charts", id: "charts"}, chart(samples, x => x.sessions, "chartSessions"),
    chart(moved, x => x.bytes, "chartBytes", bytesText),
    el("p", {class: "moved"}, word("movedNow") + ": ",
      el("span", {id: "bytes-moved", "data-bytes": total, title: total === null ? null : exactBytes(total)},
        last ? word("movedInOut").replace("%s", bytesText(last.bytes_in)).replace("%s", bytesText(last.bytes_out)) : word("unknown"))));
}

async function showDashboard() {
  const [status, history, bans, refusals, nodes] = await Promise.all([
    call("GET", "/api/status"), call("GET", "/history"), call("GET", "/api/bans"),
    call("GET", "/api/log?file=security&level=WARN&limit=500"), call("GET", "/api/nodes")]);
  const refused = (refusals.body.records || []).filter(r => REFUSALS.has(r.code)).slice(0, 10);
  page(el("section", {id: "dashboard"},
    el("h2", {}, word("dashboard")),
    dashboardFacts(status.body),
    dashboardCharts(history.body.samples || []),
    el("h3", {}, word("siteNodes")),
    nodes.body.incomplete ? el("p", {class: "notice"}, nodes.body.incomplete) : null,
    el("div", {id: "nodes"}, table(["name", "host", "addresses", "started", "lastSeen", "state"],
      (nodes.body.nodes || []).map(n => [n.name, n.host, n.addresses, n.started, n.seen,
        el("span", {class: n.state === "answering" ? null : "danger"}, word(n.state === "answering" ? "answering" : "notAnswering"))]))),
    el("h3", {}, word("recentBans")),
    table(["address", "until", "causes"], (bans.body.bans || []).map(b => [b.address, b.until, b.causes])),
    el("h3", {}, word("recentRefusals")),
    el("div", {id: "recent-refusals"}, table(["time", "text"], refused.map(r => [r.time, r.text])))));
  // The facts and charts follow the server while the page shows: what
  // changed is written in place, so that nothing else on the page moves.
  let drawn = JSON.stringify(history.body.samples || []);
  live(async () => {
    const [now, samples] = await Promise.all([call("GET", "/api/status"), call("GET", "/history")]);
    const fresh = dashboardFacts(now.body);
    for (const id of ["state", "uptime", "sessions-now"]) {
      const shown = document.getElementById(id), made = fresh.querySelector("#" + id);
      if (shown && made && shown.textContent !== made.textContent) shown.textContent = made.textContent;
      if (shown && made && made.title) shown.title = made.title;
    }
    const sampled = JSON.stringify(samples.body.samples || []);
    if (sampled !== drawn && document.getElementById("charts")) {
      document.getElementById("charts").replaceWith(dashboardCharts(samples.body.samples || []));
      drawn = sampled;
    }
  }, 5);
}

// --- accounts -----------------------------------------------------------------

const OPERATIONS = ["list", "download", "upload", "overwrite", "append", "delete", "rename", "mkdir", "rmdir"];

// An account's policy fields as GET /api/accounts/NAME names them, with
// how each is entered; the add and change forms are made from these rows,
// and the change form shows any further member the server answers too.
const ACCOUNT_FIELDS = [
  {member: "dir", kind: "text", label: "home", placeholder: "/name"},
  {member: "login_dir", kind: "text", label: "loginDir"},
  {member: "deny", kind: "operations", label: "deny"},
  {member: "folder_rules", kind: "folderRules", label: "folderRules"},
  {member: "quota_bytes", kind: "number", label: "quota"},
  {member: "quota_files", kind: "number", label: "quotaFiles"},
  {member: "download_limit", kind: "number", label: "downloadLimit"},
  {member: "upload_limit", kind: "number", label: "uploadLimit"},
  {member: "max_sessions", kind: "number", label: "maxSessions"},
  {member: "allow_from", kind: "list", label: "allowFrom", placeholder: "192.0.2.0/24, 2001:db8::/32"},
  {member: "expires", kind: "date", label: "expires"},
  {member: "require_tls", kind: "switch", label: "requireTls"},
  {member: "ssh_methods", kind: "choice", label: "sshMethods", choices: ["password,publickey", "password", "publickey"]},
  {member: "ssh_steps", kind: "choice", label: "sshSteps", blank: "sshStepsNone",
   choices: ["", "publickey,password", "publickey,keyboard-interactive", "password,keyboard-interactive"]},
  {member: "protocols", kind: "list", label: "protocols", placeholder: "sftp, ftps"},
  {member: "group", kind: "list", label: "groups", placeholder: "partners"},
  {member: "storage", kind: "text", label: "storage", placeholder: "local / object:main/partners/acme/"},
  {member: "mounts", kind: "mounts", label: "mounts"}
];
// Members a form never sends: shown only, or changed by their own controls.
const ACCOUNT_SHOWN = new Set(["name", "status", "home", "usage", "ssh_keys", "enabled", "totp", "sources", "effective",
                                "missing_groups", "version", "recovery_codes_left"]);

function rulesText(rules) {
  return (rules || []).map(r => `${r.path}=${r.allow.length ? r.allow.join(",") : "none"}`).join("\n");
}

// Mounts as the lines the server takes back: PATH=STORAGE[,quota-bytes=N][,quota-files=N].
function mountsText(mounts) {
  return (mounts || []).map(m => m.path + "=" + m.storage + (m.quota_bytes ? `,quota-bytes=${m.quota_bytes}` : "") +
                                 (m.quota_files ? `,quota-files=${m.quota_files}` : "")).join("\n");
}

function kindOf(member, value) {
  const row = ACCOUNT_FIELDS.find(f => f.member === member);
  if (row) return row;
  if (typeof value === "boolean") return {member, kind: "switch", label: member};
  if (typeof value === "number") return {member, kind: "number", label: member};
  if (Array.isArray(value)) return {member, kind: "list", label: member};
  return {member, kind: "text", label: member};
}

// The field's control holding value (undefined: empty).
function accountInput(row, value) {
  const attributes = {"data-field": row.member, name: row.member, "data-kind": row.kind, placeholder: row.placeholder};
  let control;
  if (row.kind === "switch") control = el("input", Object.assign(attributes, {type: "checkbox", checked: value === true}));
  else if (row.kind === "choice")
    control = el("select", attributes, row.choices.map(c => el("option", {value: c, selected: c === value}, c === "" && row.blank ? word(row.blank) : c)));
  else if (row.kind === "folderRules")
    control = el("textarea", Object.assign(attributes, {rows: 3, placeholder: "/in=list,upload"}), rulesText(value));
  else if (row.kind === "mounts")
    control = el("textarea", Object.assign(attributes, {rows: 2, placeholder: "/archive=object:main/archive/,quota-bytes=1073741824"}),
                 mountsText(value));
  else if (row.kind === "operations")
    return el("fieldset", {"data-field": row.member}, el("legend", {}, word(row.label)),
      OPERATIONS.map(op => el("label", {class: "tick"},
        el("input", {type: "checkbox", name: row.member, value: op, "data-kind": row.kind, checked: (value || []).includes(op)}), operationName(op))));
  else {
    const shown = Array.isArray(value) ? value.join(", ") : value;
    control = el("input", Object.assign(attributes, {type: row.kind === "number" ? "number" : "text", min: row.kind === "number" ? 0 : null,
                                                    value: shown === undefined || shown === null ? null : String(shown)}));
  }
  return el("label", {}, el("span", {}, word(row.label)), control);
}

// The members of the form as PATCH /accounts and POST /accounts take them:
// lists as their comma-separated text, folder rules as PATH=OPS lines.
function accountValues(form) {
  const values = {};
  for (const field of form.querySelectorAll("[data-kind]")) {
    const member = field.name;
    if (field.dataset.kind === "operations") {
      if (!(member in values)) values[member] = [];
      if (field.checked) values[member].push(field.value);
    } else if (field.dataset.kind === "switch") values[member] = field.checked;
    else if (field.dataset.kind === "number") values[member] = field.value === "" ? "" : Number(field.value);
    else if (field.dataset.kind === "list") values[member] = field.value.split(",").map(x => x.trim()).filter(x => x).join(",");
    else values[member] = field.value;
  }
  for (const member of Object.keys(values))
    if (Array.isArray(values[member])) values[member] = values[member].join(",");
  return values;
}

// What a policy value reads as in the list.
function policyText(value) {
  if (value === null || value === undefined || value === "") return "";
  if (Array.isArray(value) && value.length && value[0] && value[0].storage !== undefined) return mountsText(value).split("\n").join("; ");
  if (Array.isArray(value)) return value.map(v => typeof v === "object" ? (v.path ? `${v.path}=${v.allow.join(",") || "none"}` : v.fingerprint) : v).join("; ");
  if (typeof value === "boolean") return value ? "✓" : "";
  return String(value);
}

// Not counted yet (null): unknown, never 0.
function usageText(usage) {
  if (!usage) return sizeElement("span", {}, null);
  return el("span", {}, sizeElement("span", {}, usage.bytes), `, ${numberText(usage.files)} ${word("files")}`);
}

// --- failure rules ------------------------------------------------------------

const KINDS = ["connect", "login", "download", "upload", "delete", "rename", "logout", "other"];

// A rule's members as the conflict of a change shows them.
const RULE_ROWS = [["name", "name"], ["kind", "kind"], ["code", "reply"], ["message", "message"], ["user", "user"],
                   ["address", "address"], ["method", "method"], ["option", "option"], ["enabled", "enabled"]]
  .map(([member, label]) => ({member, label}));

// The rules in their order, each changed in the form above the list or
// moved a place up or down; the form adds a rule when it holds none.
async function showRules() {
  const answer = await call("GET", "/api/rules");
  const rules = answer.body.rules || [];
  const form = el("form", {id: "rule-form", class: "card"},
    el("h3", {id: "rule-form-title"}, word("addRule")), input("name", "name", {required: true}),
    el("label", {}, el("span", {}, word("kind")), el("select", {name: "kind", "data-field": "kind"}, KINDS.map(k => el("option", {value: k}, k)))),
    input("reply", "code", {type: "number"}), input("message", "message"), input("user", "user"), input("address", "address"),
    input("method", "method"), input("option", "option"),
    el("label", {class: "tick"}, el("input", {type: "checkbox", name: "enabled", "data-field": "enabled", checked: true}), word("enabled")),
    el("button", {type: "submit", id: "rule-submit"}, word("add")),
    button("cancel", () => showRules(), {id: "rule-cancel", hidden: true}));
  let editing = null;
  const TEXTS = ["message", "user", "address", "method", "option"];
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const data = new FormData(form);
    const body = {name: data.get("name"), kind: data.get("kind"), enabled: data.get("enabled") === "on"};
    if (data.get("code") !== "") body.code = Number(data.get("code"));
    else if (editing) body.no_reply = true;
    // A change sends its texts even when emptied; an add only those given.
    for (const key of TEXTS) if (editing || data.get(key)) body[key] = data.get(key);
    await save(body, editing ? editing.version : undefined);
  });
  // A change over the version the form was filled from; one that met
  // another administrator's asks which stays (conflict.js).
  const save = async (body, version) => {
    const made = editing ? await call("PATCH", "/api/rules/" + editing.id, body, version) : await call("POST", "/api/rules", body);
    if (made.status === 412) {
      showConflict(form, RULE_ROWS, editing, made.body, body, newer => save(body, newer), () => showRules());
      return;
    }
    if (made.ok) showRules(); else showRefusal(form, made.body);
  };
  const edit = rule => {
    editing = rule;
    form.querySelectorAll(".refusal, .notice").forEach(e => e.remove());
    form.querySelector("#rule-form-title").textContent = word("changeRule").replace("%s", rule.position);
    form.querySelector("#rule-submit").textContent = word("save");
    form.querySelector("#rule-cancel").hidden = false;
    form.elements.name.value = rule.name;
    form.elements.kind.value = rule.kind;
    form.elements.code.value = rule.code ?? "";
    form.elements.enabled.checked = rule.enabled;
    for (const key of TEXTS) form.elements[key].value = rule[key] ?? "";
    form.elements.name.focus();
  };
  const move = async (rule, position) => {
    const moved = await call("PATCH", "/api/rules/" + rule.id, {position}, rule.version);
    if (!moved.ok) alert(moved.body.error);
    showRules();
  };
  page(el("section", {id: "rules"}, el("h2", {}, word("rules")),
    table(["", "name", "kind", "reply", "message", "user", "address", "method", "enabled", ""], rules.map(r => [r.position, r.name, r.kind,
      r.code ?? "-", r.message ?? "", r.user ?? "", r.address ?? "", r.method ?? "", r.enabled ? "✓" : "",
      el("span", {class: "row-buttons"},
        button("up", () => move(r, r.position - 1), {"data-up": r.id, disabled: r.position === 1, title: word("moveUp")}),
        button("down", () => move(r, r.position + 1), {"data-down": r.id, disabled: r.position === rules.length, title: word("moveDown")}),
        button("change", () => edit(r), {"data-change": r.id}),
        button("remove", async () => {
          const removed = await call("DELETE", "/api/rules/" + r.id, undefined, r.version);
          if (!removed.ok) alert(removed.body.error);
          showRules();
        }, {class: "danger", "data-remove": r.id}))])),
    form));
}

// --- bans ---------------------------------------------------------------------

async function showBans() {
  const answer = await call("GET", "/api/bans");
  const form = el("form", {id: "ban-form", class: "card"}, el("h3", {}, word("addBan")),
    input("address", "address", {required: true, placeholder: "192.0.2.7"}), input("seconds", "seconds", {type: "number", min: 1}),
    el("button", {type: "submit"}, word("add")));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const data = new FormData(form);
    const body = {address: data.get("address")};
    if (data.get("seconds") !== "") body.seconds = Number(data.get("seconds"));
    const made = await call("POST", "/api/bans", body);
    if (made.ok) showBans(); else showRefusal(form, Object.assign({field: "address"}, made.body));
  });
  page(el("section", {id: "bans"}, el("h2", {}, word("bans")),
    table(["address", "since", "until", "causes", ""], (answer.body.bans || []).map(b => [b.address, b.since, b.until, b.causes,
      button("lift", () => liftBan(b), {"data-address": b.address})])), form));
}

// A ban's members as the conflict of a lift shows them.
const BAN_ROWS = [["since", "since"], ["until", "until"], ["repeat", "repeat"], ["causes", "causes"]]
  .map(([member, label]) => ({member, label}));

// A lift of the ban the list showed, over its version: when the address
// was banned again since, the page asks whether to lift the new ban still
// or keep it (conflict.js); when another administrator lifted it already,
// the page says so above the list as it is now, rather than only drawing
// the list again.
async function liftBan(ban, version = ban.version) {
  const answer = await call("DELETE", "/api/bans/" + ban.address, undefined, version);
  if (answer.status === 412) {
    const list = document.getElementById("bans");
    showConflict(list, BAN_ROWS, ban, answer.body, {}, newer => liftBan(ban, newer), () => showBans());
    return;
  }
  await showBans();
  if (answer.ok) return;
  const list = document.getElementById("bans");
  showRefusal(list, answer.status === 404 ? {error: word("banGone").replace("%s", ban.address)} : answer.body);
}

// --- settings -----------------------------------------------------------------

function settingInput(row) {
  const attributes = {"data-field": row.key, name: row.key, "data-type": row.type};
  if (row.type === "switch") return el("input", Object.assign(attributes, {type: "checkbox", checked: row.value === true}));
  if (row.type === "choice" && row.choices)
    return el("select", attributes, row.choices.map(c => el("option", {value: c, selected: c === row.value}, c)));
  if (row.type === "number") return el("input", Object.assign(attributes, {type: "number", value: row.value}));
  return el("input", Object.assign(attributes, {value: Array.isArray(row.value) ? row.value.join(", ") : row.value}));
}

function settingValue(field) {
  if (field.dataset.type === "switch") return field.checked;
  if (field.dataset.type === "number") return field.value === "" ? field.value : Number(field.value);
  return field.value;
}

// The sections of the settings page: the settings' files, in this order.
const SETTING_SECTIONS = ["config.xml", "network.xml", "tls.xml", "sftp.xml", "web.xml", "defender.xml", "log.xml",
                          "store.xml", "accounts.xml", "ldap.xml"];
// A warning under a setting while it is on.
const SETTING_WARNINGS = {"ldap-allow-plain": "plainWarning"};

// A section's heading: an object store's file is its store's.
const STORE_FILE = /^object-store-(.+)\.xml$/;
function sectionTitle(file) {
  const store = STORE_FILE.exec(file);
  return store ? `${word("section_objectStore")} ${store[1]}` : word("section_" + file.replace(/\.xml$/, ""));
}

// A new object store: any of its keys set makes its file, here the region
// at its default; its other rows are then shown to fill in.
function newStoreForm() {
  const form = el("form", {id: "new-object-store", class: "bar"},
    el("input", {name: "store", "data-field": "store", pattern: "[A-Za-z0-9_-]{1,64}", required: true,
                 placeholder: word("objectStoreName"), "aria-label": word("objectStoreName")}),
    el("button", {type: "submit"}, word("addObjectStore")));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const name = new FormData(form).get("store");
    const made = await call("PATCH", "/api/settings", {[`object-store.${name}.region`]: "us-east-1"});
    if (made.ok) showSettings(); else showRefusal(form, Object.assign({}, made.body, {field: "store"}));
  });
  return form;
}

function settingRow(row) {
  const id = "setting-" + row.key;
  return el("div", {class: "setting", "data-key": row.key,
                    "data-text": `${row.key} ${row.description || ""}`.toLowerCase()},
    el("div", {class: "key"}, el("label", {for: id}, el("code", {}, row.key)),
      row.restart ? el("div", {}, el("span", {class: "badge off"}, word("needsRestart"))) : null),
    el("div", {},
      Object.assign(settingInput(row), {id}),
      el("p", {class: "about"}, row.description || ""),
      SETTING_WARNINGS[row.key] && row.value === true ? el("p", {class: "warning", role: "note"}, word(SETTING_WARNINGS[row.key])) : null,
      el("div", {class: "traits"},
        el("span", {}, `${word("range")}: ${row.range}`),
        el("span", {}, `${word("default")}: ${row.shown_default}`),
        el("span", {}, `${word("effect")}: ${row.effect}`))));
}

async function showSettings() {
  const answer = await call("GET", "/api/settings");
  const rows = answer.body.settings || [];
  const files = [...new Set([...SETTING_SECTIONS.filter(f => rows.some(r => r.file === f)), ...rows.map(r => r.file)])];
  const search = el("input", {type: "search", id: "settings-search", placeholder: word("searchSettings"),
                              "aria-label": word("searchSettings")});
  const form = el("form", {id: "settings-form"},
    el("div", {class: "settings-tools bar"}, search, el("button", {type: "submit", id: "save-settings"}, word("save"))),
    files.map(file => el("section", {class: "card settings-group", "data-file": file},
      el("h3", {}, sectionTitle(file)),
      rows.filter(r => r.file === file).map(settingRow))));
  search.addEventListener("input", () => {
    const wanted = search.value.trim().toLowerCase();
    form.querySelectorAll(".setting").forEach(row => { row.hidden = wanted !== "" && !row.dataset.text.includes(wanted); });
    form.querySelectorAll(".settings-group").forEach(group => { group.hidden = !group.querySelector(".setting:not([hidden])"); });
  });
  const before = new Map(rows.map(row => [row.key, JSON.stringify(settingValue(settingInput(row)))]));
  // What the page read of each setting: a save sends it for the settings
  // it changes, and is refused when another administrator set one of them
  // since; the settings it leaves alone are no matter of its.
  const read = Object.fromEntries(rows.map(row => [row.key, row.value]));
  const save = async (changed, expected) => {
    const saved = await call("PATCH", "/api/settings", Object.assign({}, changed, {expected}));
    if (saved.ok) { await showSettings(); notice(document.getElementById("settings-form"), word("saved")); return; }
    if (saved.status !== 412 || !saved.body.current) { showRefusal(form, saved.body); return; }
    // Theirs beside this page's, for each setting the other set.
    const current = Object.fromEntries(Object.entries(saved.body.current).map(([key, row]) => [key, row.value]));
    const asked = Object.keys(current).map(key => ({member: key, label: key}));
    showConflict(form, asked, expected, {error: `${word("settingsConflict")} ${saved.body.error || ""}`, current},
                 changed, () => save(changed, Object.assign({}, expected, current)), () => showSettings());
  };
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const changed = {};
    form.querySelectorAll("[data-field]").forEach(field => {
      const value = settingValue(field);
      if (JSON.stringify(value) !== before.get(field.name)) changed[field.name] = value;
    });
    if (Object.keys(changed).length === 0) { notice(form, word("noChange")); return; }
    await save(changed, Object.fromEntries(Object.keys(changed).map(key => [key, read[key]])));
  });
  page(el("section", {id: "settings"}, el("h2", {}, word("settings")), form, newStoreForm()));
}

// --- sessions -----------------------------------------------------------------

// A transfer's bytes so far and its rate.
function transferText(transfer) {
  if (!transfer) return "";
  const rate = transfer.bytes_per_second ? ", " + word("perSecond").replace("%s", bytesText(transfer.bytes_per_second)) : "";
  return el("span", {title: exactBytes(transfer.bytes), "data-bytes": transfer.bytes}, bytesText(transfer.bytes) + rate);
}

// The sessions now, each with its end; the list follows the server.
function sessionsTable(sessions, ended) {
  return table(["user", "address", "since", "listener", "command", "transfer", ""], sessions.map(s => [s.account, s.address, s.since,
    s.listener, s.command, transferText(s.transfer),
    button("end", async () => { await call("DELETE", "/api/sessions/" + s.id); ended(); }, {class: "danger", "data-session": s.id})]));
}

async function showSessions() {
  const list = el("div", {id: "session-list"});
  // Made afresh only when the sessions changed: a button about to be
  // clicked stays where it is.
  let shown = null;
  const update = async () => {
    const answer = await call("GET", "/api/sessions");
    const sessions = answer.body.sessions || [];
    if (!answer.ok || JSON.stringify(sessions) === shown) return;
    shown = JSON.stringify(sessions);
    list.replaceChildren(sessionsTable(sessions, update));
  };
  await update();
  page(el("section", {id: "sessions"}, el("h2", {}, word("sessions")), el("p", {class: "empty"}, word("liveNote")), list));
  live(update, 3);
}

// --- log ----------------------------------------------------------------------

async function showLog() {
  const params = new URLSearchParams(location.hash.split("?")[1] || "");
  const form = el("form", {id: "log-form", class: "bar"},
    el("select", {name: "file", "data-field": "file", "aria-label": word("file")}, el("option", {value: "log", selected: params.get("file") !== "security"}, word("serverLog")),
      el("option", {value: "security", selected: params.get("file") === "security"}, word("securityLog"))),
    el("select", {name: "level", "aria-label": word("level")}, el("option", {value: ""}, word("anyLevel")), ["INFO", "WARN", "ERROR", "FATAL"].map(l => el("option", {value: l, selected: params.get("level") === l}, l))),
    el("input", {name: "q", type: "search", value: params.get("q") || "", placeholder: word("search"), "data-field": "q",
                 "aria-label": word("search")}),
    el("button", {type: "submit"}, word("search")));
  form.addEventListener("submit", event => {
    event.preventDefault();
    const data = new URLSearchParams(new FormData(form));
    for (const [key, value] of [...data]) if (!value) data.delete(key);
    location.hash = "#log?" + data.toString();
  });
  const query = new URLSearchParams(params);
  query.set("limit", "200");
  const answer = await call("GET", "/api/log?" + query.toString());
  page(el("section", {id: "log"}, el("h2", {}, word("log")), form,
    table(["time", "level", "", "text"], (answer.body.records || []).map(r => [r.time, r.level, String(r.code), el("pre", {}, r.text)]))));
}

// --- the pages ----------------------------------------------------------------

const PAGES = {dashboard: showDashboard, rules: showRules, bans: showBans,
               settings: showSettings, sessions: showSessions, log: showLog};

// The theme the system prefers (followed as it changes), or the one the
// switch chose (kept in the browser): the switch turns to the other of
// light and dark.
function themeSwitch(switcher) {
  const dark = matchMedia("(prefers-color-scheme: dark)");
  const label = () => {
    switcher.textContent = word(document.documentElement.dataset.theme === "dark" ? "lightTheme" : "darkTheme");
  };
  const follow = () => {
    document.documentElement.dataset.theme = localStorage.getItem("orva-theme") || (dark.matches ? "dark" : "light");
    label();
  };
  dark.addEventListener("change", follow);
  switcher.addEventListener("click", () => {
    localStorage.setItem("orva-theme", document.documentElement.dataset.theme === "dark" ? "light" : "dark");
    follow();
  });
  follow();
}

// "#account/bob": the page account, given "bob"; the bar marks the page
// it belongs to.
function route() {
  const [name, ...part] = (location.hash.replace(/^#/, "").split("?")[0] || "dashboard").split("/");
  const section = {account: "accounts", "account-new": "accounts", group: "groups", "group-new": "groups"}[name] || name;
  document.querySelectorAll("#nav a").forEach(a => a.classList.toggle("current", a.getAttribute("href") === "#" + section));
  // A page the server did not answer for says so, rather than staying
  // blank; a logged-out answer has shown the login form already.
  (PAGES[name] || showDashboard)(part.length ? decodeURIComponent(part.join("/")) : undefined).catch(error => {
    if (error.message !== "logged out")
      page(el("p", {class: "refusal", role: "alert", id: "page-unanswered"}, word("noAnswer") + " " + error.message));
  });
}

document.addEventListener("DOMContentLoaded", async () => {
  document.documentElement.lang = LANGUAGE;
  document.title = word("title");
  document.querySelectorAll("[data-word]").forEach(e => { e.textContent = word(e.dataset.word); });
  themeSwitch(document.getElementById("theme"));
  window.addEventListener("hashchange", route);
  document.getElementById("logout").addEventListener("click", async () => {
    await call("DELETE", "/session");
    csrf = "";
    showLogin();
  });
  const who = await call("GET", "/session");
  if (who.ok) { csrf = who.body.csrf; setRights(who.body); startPages(who.body.name); } else showLogin();
});
