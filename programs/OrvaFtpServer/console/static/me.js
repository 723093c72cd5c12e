// The console's page of the administrator's own login (#me, reached by
// the name in the bar): a new password, asked with the present one; a
// second factor (TOTP) enrolled from a QR code and confirmed by a code of
// the app, its recovery codes shown once; the factor removed. A change
// ends the administrator's other console sessions (the server's doing:
// /session/password, /session/totp), and this one goes on.
// Loaded after console.js, whose helpers it uses and whose page table it
// joins; its words join the console's here.
"use strict";

Object.assign(WORDS.en, {
  me: "Your login", presentPassword: "Present password", newPassword: "New password",
  newPasswordAgain: "New password again", changePassword: "Change the password", notSame: "The two new passwords differ.",
  passwordChanged: "The password is changed; your other console sessions have ended.",
  secondFactor: "Second factor (TOTP)", factorOn: "On: %s recovery codes left.", factorOff: "Off: a password alone logs in.",
  enrol: "Enrol a second factor", enrolAgain: "Enrol a new key", scan: "Scan the QR code with an authenticator app, or type its key:",
  confirmCode: "The app's code", confirm: "Confirm", removeFactor: "Remove the second factor",
  recoveryCodes: "Recovery codes: each logs in once in place of a code. Write them down now: they are not shown again.",
  factorRemoved: "The second factor is removed; your other console sessions have ended."
});
Object.assign(WORDS.ja, {
  me: "自分のログイン", presentPassword: "現在のパスワード", newPassword: "新しいパスワード",
  newPasswordAgain: "新しいパスワード（確認）", changePassword: "パスワードの変更", notSame: "新しいパスワードが一致しません。",
  passwordChanged: "パスワードを変更しました。ほかのコンソールのセッションは終了しました。",
  secondFactor: "二要素認証（TOTP）", factorOn: "有効：回復コードの残り %s 個。", factorOff: "無効：パスワードだけでログインします。",
  enrol: "二要素認証を登録", enrolAgain: "新しい鍵を登録", scan: "認証アプリで QR コードを読み取るか、鍵を入力してください：",
  confirmCode: "認証アプリの確認コード", confirm: "確認", removeFactor: "二要素認証を解除",
  recoveryCodes: "回復コード：確認コードの代わりにそれぞれ1回ログインできます。今書き留めてください。再表示はできません。",
  factorRemoved: "二要素認証を解除しました。ほかのコンソールのセッションは終了しました。"
});

function passwordForm() {
  const form = el("form", {id: "password-form", class: "card"},
    el("h3", {}, word("changePassword")),
    input("presentPassword", "password", {type: "password", autocomplete: "current-password", required: true}),
    input("newPassword", "new_password", {type: "password", autocomplete: "new-password", required: true}),
    input("newPasswordAgain", "again", {type: "password", autocomplete: "new-password", required: true}),
    el("button", {type: "submit"}, word("changePassword")));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const data = Object.fromEntries(new FormData(form));
    if (data.new_password !== data.again) { showRefusal(form, {error: word("notSame"), field: "again"}); return; }
    const answer = await call("POST", "/session/password", {password: data.password, new_password: data.new_password});
    if (!answer.ok) { showRefusal(form, answer.body); return; }
    form.reset();
    form.querySelectorAll(".refused").forEach(e => e.classList.remove("refused"));
    notice(form, word("passwordChanged"));
  });
  return form;
}

// libqrencode's module matrix (a row of "0" and "1" per line, as the
// server answers it) drawn as SVG, with the four modules of quiet zone
// around it that readers need.
function qrCode(rows) {
  const ns = "http://www.w3.org/2000/svg", size = rows.length + 8;
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", `0 0 ${size} ${size}`);
  svg.setAttribute("id", "totp-qr");
  svg.setAttribute("shape-rendering", "crispEdges");
  const back = document.createElementNS(ns, "rect");
  back.setAttribute("width", size); back.setAttribute("height", size); back.setAttribute("fill", "#fff");
  const dark = document.createElementNS(ns, "path");
  let drawn = "";
  rows.forEach((row, y) => [...row].forEach((module, x) => { if (module === "1") drawn += `M${x + 4} ${y + 4}h1v1h-1z`; }));
  dark.setAttribute("d", drawn);
  dark.setAttribute("fill", "#000");
  svg.append(back, dark);
  return svg;
}

function enrolment(holder, again) {
  return button(again ? "enrolAgain" : "enrol", async () => {
    const begun = await call("POST", "/session/totp", {});
    if (!begun.ok) { holder.replaceChildren(el("p", {class: "refusal", role: "alert"}, begun.body.error || "")); return; }
    const form = el("form", {id: "totp-form"},
      el("p", {}, word("scan")), qrCode(begun.body.qr || []),
      el("p", {}, el("code", {id: "totp-key"}, begun.body.secret)),
      input("confirmCode", "code", {inputmode: "numeric", autocomplete: "one-time-code", required: true}),
      el("button", {type: "submit"}, word("confirm")));
    form.addEventListener("submit", async event => {
      event.preventDefault();
      const confirmed = await call("PUT", "/session/totp", {code: form.elements.code.value});
      if (!confirmed.ok) { showRefusal(form, confirmed.body); return; }
      document.getElementById("factor-state").textContent = word("factorOn").replace("%s", confirmed.body.recovery_codes.length);
      holder.replaceChildren(el("p", {class: "notice", role: "status"}, word("recoveryCodes")),
        el("ol", {id: "recovery-codes"}, confirmed.body.recovery_codes.map(code => el("li", {}, el("code", {}, code)))));
    });
    holder.replaceChildren(form);
  }, {id: again ? "totp-enrol-again" : "totp-enrol"});
}

function removalForm(holder) {
  const form = el("form", {id: "totp-remove"},
    input("presentPassword", "password", {type: "password", autocomplete: "current-password", required: true}),
    el("button", {type: "submit", class: "danger"}, word("removeFactor")));
  form.addEventListener("submit", async event => {
    event.preventDefault();
    const removed = await call("DELETE", "/session/totp", {password: form.elements.password.value});
    if (!removed.ok) { showRefusal(form, removed.body); return; }
    document.getElementById("factor-state").textContent = word("factorOff");
    form.remove();
    holder.replaceChildren(el("p", {class: "notice", role: "status"}, word("factorRemoved")));
  });
  return form;
}

async function factorCard() {
  const who = await call("GET", "/session");
  const holder = el("div", {id: "totp-step"});
  const on = who.body.second_factor;
  return el("div", {id: "second-factor", class: "card"}, el("h3", {}, word("secondFactor")),
    el("p", {id: "factor-state"}, on ? word("factorOn").replace("%s", who.body.recovery_codes_left) : word("factorOff")),
    enrolment(holder, on), holder, on ? removalForm(holder) : null);
}

async function showMe() {
  page(el("section", {id: "me"}, el("h2", {}, `${word("me")}: ${document.getElementById("who").textContent}`),
    passwordForm(), await factorCard()));
}

PAGES.me = showMe;
