// An account's new password at its page (#account/NAME): one the console
// makes (from the browser's cryptographic random numbers) and shows once,
// or one typed twice. Either is set through PUT /api/accounts/NAME/password
// over the version the page read; the server keeps its hash alone. Shown
// to an administrator whose role may change accounts.
// Loaded after console.js and accounts.js; its words join the console's.
"use strict";

Object.assign(WORDS.en, {
  resetPassword: "New password", generatePassword: "Make a password", setPassword: "Set the password",
  passwordShownOnce: "The account's new password, shown this once: give it to the account's holder.",
  passwordSet: "The account's password is set."
});
Object.assign(WORDS.ja, {
  resetPassword: "新しいパスワード", generatePassword: "パスワードを生成", setPassword: "パスワードを設定",
  passwordShownOnce: "アカウントの新しいパスワードです（この1回だけ表示します）。利用者に伝えてください。",
  passwordSet: "アカウントのパスワードを設定しました。"
});

// 20 letters of base32's alphabet: 100 random bits, no look-alike digits.
function madePassword() {
  const alphabet = "abcdefghijklmnopqrstuvwxyz234567";
  const bytes = crypto.getRandomValues(new Uint8Array(20));
  return Array.from(bytes, b => alphabet[b % alphabet.length]).join("");
}

function accountPasswordCard(account) {
  if (!may("accounts")) return null;
  const card = el("div", {class: "card", id: "account-password"}, el("h3", {}, word("resetPassword")));
  const form = el("form", {id: "account-password-form"},
    input("password", "password", {type: "password", autocomplete: "new-password"}),
    input("passwordAgain", "password_again", {type: "password", autocomplete: "new-password"}),
    el("button", {type: "submit", id: "set-password"}, word("setPassword")),
    " ", button("generatePassword", () => send(madePassword(), true), {class: "quiet", id: "generate-password"}));
  const set = async (password, shown) => {
    const answer = await call("PUT", "/api/accounts/" + encodeURIComponent(account.name) + "/password", {password}, account.version);
    if (!answer.ok) { showRefusal(form, answer.body); return; }
    card.querySelectorAll(".generated").forEach(e => e.remove());
    form.reset();
    if (shown)
      card.append(el("div", {class: "generated"}, el("p", {}, word("passwordShownOnce")),
                     el("code", {id: "generated-password"}, password)));
    notice(form, word("passwordSet"));
    // The page's later writes go over the version this one made.
    const now = await call("GET", "/api/accounts/" + encodeURIComponent(account.name));
    if (now.ok) account.version = now.body.version;
  };
  const send = (password, shown) => {
    form.querySelectorAll(".notice").forEach(e => e.remove());
    set(password, shown).catch(() => {});
  };
  form.addEventListener("submit", event => {
    event.preventDefault();
    form.querySelectorAll(".notice").forEach(e => e.remove());
    const data = new FormData(form);
    if (!data.get("password") || data.get("password") !== data.get("password_again")) {
      showRefusal(form, {error: word("passwordsDiffer"), field: "password_again"});
      return;
    }
    send(data.get("password"), false);
  });
  card.append(form);
  return card;
}
