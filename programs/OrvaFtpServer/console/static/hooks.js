// The console's hooks page: the hooks of the data folder's hooks file as
// the admin API answers them (/api/hooks), one added from a form, one
// removed, one run once on a made-up event with what came of it shown, and
// what became of their deliveries (/api/hooks/status), and dead letters
// sent again, one or all (/api/hooks/replay).
// Loaded after console.js, whose helpers it uses and whose page table it
// joins; its words join the console's here, so that the page is one file.
"use strict";

Object.assign(WORDS.en, {
  hooks: "Hooks", addHook: "Add a hook", url: "URL", events: "Events", path: "Path", pathPattern: "Path pattern",
  everyAccount: "empty: every account's", anyPathHint: "empty: any (* ? [...])", action: "Action",
  commandHint: "an absolute path, run without a shell", pre: "Pre-hook of", afterEvent: "none (runs after the event)",
  timeout: "Time-out", timeoutSeconds: "Time-out (s)", onTimeout: "Pre-hook timed out", refuse: "refuses",
  allowIt: "allows", retries: "Retries of a delivery", insecure: "Leave the URL's certificate unchecked",
  secretFile: "Secret's file", secretHint: "mode 0600; signs the POST", test: "Test", result: "Result",
  leftOut: "Left out of the file:", anyAccount: "any", anyPath: "any",
  deliveries: "Deliveries", queued: "Queued", retrying: "Retrying", delivered: "Delivered", failed: "Failed",
  lastError: "Last error", deadLetters: "Given up (the newest first)", replay: "Replay", replayAll: "Replay all",
  replayed: "Replayed: %s"
});
Object.assign(WORDS.ja, {
  hooks: "フック", addHook: "フックの追加", url: "URL", events: "イベント", path: "パス", pathPattern: "パスのパターン",
  everyAccount: "空欄：全アカウント", anyPathHint: "空欄：すべて（* ? [...]）", action: "動作",
  commandHint: "絶対パス（シェルを介さず実行）", pre: "事前フックの対象", afterEvent: "なし（イベントの後に実行）",
  timeout: "タイムアウト", timeoutSeconds: "タイムアウト（秒）", onTimeout: "事前フックのタイムアウト時", refuse: "拒否する",
  allowIt: "許可する", retries: "配送の再試行回数", insecure: "URL の証明書を検証しない",
  secretFile: "秘密のファイル", secretHint: "モード 0600、POST の署名用", test: "テスト", result: "結果",
  leftOut: "ファイルから除外：", anyAccount: "すべて", anyPath: "すべて",
  deliveries: "配送", queued: "待ち", retrying: "再試行中", delivered: "配送済み", failed: "失敗",
  lastError: "最後のエラー", deadLetters: "あきらめた配送（新しい順）", replay: "再送", replayAll: "すべて再送",
  replayed: "再送しました：%s"
});

const HOOK_EVENTS = ["login", "login-failed", "logout", "upload", "download", "delete", "rename", "mkdir", "rmdir",
                     "refused", "ban"];

function choice(label, field, options) {
  return el("label", {}, el("span", {}, word(label)),
            el("select", {name: field, "data-field": field}, options.map(([value, text]) => el("option", {value}, text))));
}

// What came of a test: its result and detail, and what the command wrote.
function hookResult(answer) {
  if (!answer.ok) return el("p", {class: "refusal", role: "alert"}, answer.body.error || word("noChange"));
  const made = answer.body;
  return el("div", {class: made.result === "ok" ? "notice" : "refusal", role: "status"},
            `${word("result")}: ${made.result}${made.detail ? ` (${made.detail})` : ""}`,
            made.output ? el("pre", {}, made.output) : null);
}

async function testHook(id) {
  const shown = document.getElementById("hook-result");
  shown.replaceChildren(el("p", {}, `${word("test")} ${id} …`));
  const answer = await call("POST", `/api/hooks/${id}/test`);
  shown.replaceChildren(el("h3", {}, `${word("test")} ${id}`), hookResult(answer));
}

// A hook's members as the conflict of a remove shows them.
const HOOK_ROWS = [["events", "events"], ["pre", "pre"], ["account", "user"], ["path", "pathPattern"],
                   ["command", "command"], ["url", "url"], ["timeout", "timeoutSeconds"], ["retries", "retries"]]
  .map(([member, label]) => ({member, label}));

// A remove over the version the list showed; one that met another
// administrator's change asks above the list whether to remove it still
// (over their version) or keep it as they left it (conflict.js).
async function removeHook(hook, version = hook.version) {
  if (version === hook.version && !confirm(word("confirmRemove").replace("%s", `${word("hooks")} ${hook.id}`))) return;
  const answer = await call("DELETE", `/api/hooks/${hook.id}`, undefined, version);
  if (answer.status === 412) {
    const list = document.getElementById("hooks");
    showConflict(list, HOOK_ROWS, hook, answer.body, {}, newer => removeHook(hook, newer), () => showHooks());
    return;
  }
  if (!answer.ok) alert(answer.body.error);
  showHooks();
}

function hookForm() {
  const form = el("form", {id: "hook-form", class: "card"},
    el("h3", {}, word("addHook")),
    el("fieldset", {}, el("legend", {}, word("events")),
      el("div", {}, el("div", {"data-field": "events", tabindex: -1},
        HOOK_EVENTS.map(e => el("label", {class: "tick"}, el("input", {type: "checkbox", name: "event_" + e}), e))))),
    choice("pre", "pre", [["", word("afterEvent")], ["upload", "upload"], ["login", "login"]]),
    input("user", "account", {placeholder: word("everyAccount"), size: 36}),
    input("pathPattern", "path", {placeholder: word("anyPathHint"), size: 36}),
    input("command", "command", {placeholder: "/usr/local/bin/on-upload", title: word("commandHint"), size: 36}),
    input("url", "url", {placeholder: "https://", size: 36}),
    input("timeoutSeconds", "timeout", {type: "number", min: 1, placeholder: "30"}),
    choice("onTimeout", "onTimeout", [["refuse", word("refuse")], ["allow", word("allowIt")]]),
    input("retries", "retries", {type: "number", min: 0, placeholder: "10"}),
    input("secretFile", "secretFile", {placeholder: word("secretHint"), size: 36}),
    el("label", {class: "tick"}, el("input", {type: "checkbox", name: "insecure", "data-field": "insecure"}), word("insecure")),
    el("div", {}, el("button", {type: "submit"}, word("add"))));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const data = new FormData(form);
    // Only what is given: the rest keeps the hook's defaults.
    const body = {};
    const events = HOOK_EVENTS.filter(e => data.get("event_" + e) === "on");
    if (events.length) body.events = events;
    for (const key of ["pre", "account", "path", "command", "url", "secretFile"]) if (data.get(key)) body[key] = data.get(key);
    for (const key of ["timeout", "retries"]) if (data.get(key) !== "") body[key] = Number(data.get(key));
    if (body.pre) body.onTimeout = data.get("onTimeout");
    if (data.get("insecure") === "on") body.insecure = true;
    const made = await call("POST", "/api/hooks", body);
    if (made.ok) showHooks(); else showRefusal(form, made.body);
  });
  return form;
}

// Dead letters sent again under their events' ids: the filter's members
// (/api/hooks/replay), then the page again with what was done.
async function replayHooks(filter) {
  const answer = await call("POST", "/api/hooks/replay", filter);
  await showHooks();
  document.getElementById("hook-result").replaceChildren(answer.ok
    ? el("p", {class: "notice", role: "status"}, word("replayed").replace("%s", String(answer.body.replayed)))
    : el("p", {class: "refusal", role: "alert"}, answer.body.error || word("noChange")));
}

// Each hook's deliveries queued, retrying, delivered and failed, its last
// error, and the newest dead letters, each of which may be replayed.
function deliveriesBlock(answer) {
  if (!answer.ok) return null;
  const state = answer.body;
  return el("div", {id: "hook-deliveries"}, el("h3", {}, word("deliveries")),
    table(["", "queued", "retrying", "delivered", "failed", "lastError"], (state.hooks || []).map(k => [String(k.id),
      String(k.queued), String(k.retrying), String(k.delivered), String(k.failed),
      k.last_error ? `${k.last_error} (${k.last_error_at})` : "-"])),
    (state.dead_letters || []).length ? el("div", {}, el("h4", {}, word("deadLetters")),
      button("replayAll", () => replayHooks({all: true}), {"data-replay-all": "1"}),
      table(["", "events", "path", "id", "lastError", ""], state.dead_letters.slice(0, 10).map(d => [String(d.hook),
        d.event, d.path, el("code", {}, d.event_id), `${d.error} (${d.failed_at})`,
        button("replay", () => replayHooks({event_id: d.event_id, hook: d.hook}), {"data-replay": d.event_id})]))) : null);
}

async function showHooks() {
  const [answer, deliveries] = await Promise.all([call("GET", "/api/hooks"), call("GET", "/api/hooks/status")]);
  const hooks = answer.body.hooks || [];
  const leftOut = answer.body.left_out || [];
  page(el("section", {id: "hooks"}, el("h2", {}, word("hooks")),
    leftOut.length ? el("div", {class: "refusal"}, word("leftOut"), el("ul", {}, leftOut.map(w => el("li", {}, w)))) : null,
    table(["", "events", "user", "path", "action", "pre", "timeout", ""], hooks.map(k => [String(k.id), k.events,
      k.account || word("anyAccount"), k.path || word("anyPath"), el("code", {}, k.command || k.url), k.pre || "-",
      `${k.timeout} s`,
      el("span", {}, button("test", () => testHook(k.id), {"data-test": k.id}),
                     button("remove", () => removeHook(k), {class: "danger", "data-hook": k.id}))])),
    deliveriesBlock(deliveries), el("div", {id: "hook-result"}), hookForm()));
}

PAGES.hooks = showHooks;
