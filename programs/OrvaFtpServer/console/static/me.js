// The console's page of the administrator's own login (#me, reached by
// the name in the bar): a new password, asked with the present one. A
// change ends the administrator's other console sessions (the server's
// doing: /session/password), and this one goes on.
// Loaded after console.js, whose helpers it uses and whose page table it
// joins; its words join the console's here.
"use strict";

Object.assign(WORDS.en, {
  me: "Your login", presentPassword: "Present password", newPassword: "New password",
  newPasswordAgain: "New password again", changePassword: "Change the password", notSame: "The two new passwords differ.",
  passwordChanged: "The password is changed; your other console sessions have ended."
});
Object.assign(WORDS.ja, {
  me: "自分のログイン", presentPassword: "現在のパスワード", newPassword: "新しいパスワード",
  newPasswordAgain: "新しいパスワード（確認）", changePassword: "パスワードの変更", notSame: "新しいパスワードが一致しません。",
  passwordChanged: "パスワードを変更しました。ほかのコンソールのセッションは終了しました。"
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

async function showMe() {
  page(el("section", {id: "me"}, el("h2", {}, `${word("me")}: ${document.getElementById("who").textContent}`),
    passwordForm()));
}

PAGES.me = showMe;
