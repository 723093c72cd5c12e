// An account's second factor (TOTP) on the console's account page: whether
// its logins ask for a code; a new key shown as a QR code and its text for
// the account holder's authenticator app (made by the server, not kept
// until saved), saved through the admin API; how many of the account
// holder's recovery codes are left; the factor removed.
// Loaded after console.js, whose helpers it uses; its words join the
// console's here.
"use strict";

Object.assign(WORDS.en, {
  accountFactor: "Second factor (TOTP)", accountFactorOn: "Required: its logins ask for a code after the password or key.",
  accountFactorOff: "None: the password or key alone logs in.", accountEnrol: "Make a key",
  accountScan: "Give the account holder this QR code or key for an authenticator app, then save it:",
  accountSaveFactor: "Save the key", accountRemoveFactor: "Remove the second factor",
  accountCodesLeft: "Recovery codes left: %s."
});
Object.assign(WORDS.ja, {
  accountFactor: "二要素認証（TOTP）", accountFactorOn: "必須：パスワードまたは鍵の後に確認コードを求めます。",
  accountFactorOff: "なし：パスワードまたは鍵だけでログインします。", accountEnrol: "鍵を作成",
  accountScan: "この QR コードまたは鍵をアカウントの利用者の認証アプリに登録してから保存してください：",
  accountSaveFactor: "鍵を保存", accountRemoveFactor: "二要素認証を解除",
  accountCodesLeft: "回復コードの残り：%s 個。"
});

function accountFactor(account, form) {
  const holder = el("div", {id: "account-totp-step"});
  const enrol = button("accountEnrol", async () => {
    const made = await call("POST", "/account-totp", {name: account.name});
    if (!made.ok) { holder.replaceChildren(el("p", {class: "refusal", role: "alert"}, made.body.error || "")); return; }
    holder.replaceChildren(el("p", {}, word("accountScan")), qrCode(made.body.qr || []),
      el("p", {}, el("code", {id: "account-totp-key"}, made.body.secret)),
      button("accountSaveFactor", () => changeAccount(form, account, {totp_secret: made.body.secret}),
        {id: "account-totp-save"}));
  }, {id: "account-totp-enrol"});
  const remove = account.totp
    ? button("accountRemoveFactor", () => changeAccount(form, account, {totp_secret: ""}),
      {id: "account-totp-remove", class: "danger"})
    : null;
  return el("fieldset", {id: "account-totp"}, el("legend", {}, word("accountFactor")),
    el("p", {id: "account-totp-state"}, word(account.totp ? "accountFactorOn" : "accountFactorOff")),
    account.totp && account.recovery_codes_left !== undefined
      ? el("p", {id: "account-totp-codes"}, word("accountCodesLeft").replace("%s", account.recovery_codes_left))
      : null,
    enrol, remove, holder);
}
