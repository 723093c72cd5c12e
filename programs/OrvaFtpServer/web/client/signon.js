// Single sign-on on the login page: where the server offers it, a "Sign in
// with ..." link to the provider (api/oidc/start) beside the password form,
// or in its place when the password login is off; a sign-on the server
// refused comes back as ?signin=WHY, said above them once.
"use strict";

Object.assign(WORDS.en, {
  signOnWith: "Sign in with {0}",
  passwordOff: "Sign in through your organisation's sign-in page.",
  signinRefused: "The sign-in was not accepted. Please try again.",
  signinUnknown: "You signed in, but there is no account of your name here. Ask the administrator for one.",
  signinDisabled: "Your account is disabled. Ask the administrator.",
  signinProtocol: "Your account may not use the web client.",
  "signinNot-admitted": "Your account may not log in now, or not from here.",
  signinLimit: "Your account has as many sessions as it may. Log out of another one first.",
  signinAway: "The sign-in service could not be reached. Please try again later.",
  signinOff: "Sign-in through the provider is not offered.",
});
Object.assign(WORDS.ja, {
  signOnWith: "{0} でサインイン",
  passwordOff: "組織のサインインページからサインインして下さい。",
  signinRefused: "サインインを受け付けませんでした。もう一度お試し下さい。",
  signinUnknown: "サインインしましたが、このサーバにはあなたの名前のアカウントがありません。管理者に依頼して下さい。",
  signinDisabled: "アカウントが無効になっています。管理者にお問い合わせ下さい。",
  signinProtocol: "このアカウントは Web クライアントを使えません。",
  "signinNot-admitted": "このアカウントは現在、またはこの場所からはログインできません。",
  signinLimit: "アカウントのセッション数が上限に達しています。ほかのセッションをログアウトして下さい。",
  signinAway: "サインインのサービスに接続できませんでした。しばらくしてからお試し下さい。",
  signinOff: "プロバイダでのサインインは提供されていません。",
});

const signOn = { offered: false, provider: "", password: true, refusal: "" };

// What the server offers; the refusal the address brought, taken out of it
// so that a reload does not say it again.
async function loadSignOn() {
  const answer = await call("GET", API + "login-options");
  if (answer.status === 200 && answer.body) {
    signOn.offered = answer.body.single_sign_on === true;
    signOn.provider = answer.body.provider || "";
    signOn.password = answer.body.password !== false;
  }
  const refusal = new URLSearchParams(location.search).get("signin") || "";
  if (/^[a-z-]{1,20}$/.test(refusal)) signOn.refusal = refusal;
  if (location.search) history.replaceState(null, "", location.pathname + location.hash);
  $("#language").addEventListener("change", () => {
    if (!$("#sign-on-box").hidden) showSignOn();
  });
}

function showSignOn() {
  const refusal = signOn.refusal ? "signin" + signOn.refusal[0].toUpperCase() + signOn.refusal.slice(1) : "";
  $("#sign-on-box").hidden = !signOn.offered && !refusal;
  $("#signin-refused").textContent = refusal ? word(WORDS.en[refusal] ? refusal : "signinRefused") : "";
  // A route of the server's, not a file of the page's: given here.
  $("#sign-on").href = API + "oidc/start";
  $("#sign-on").hidden = !signOn.offered;
  $("#sign-on").textContent = word("signOnWith", signOn.provider);
  $("#password-off").hidden = signOn.password;
  $("#password-off").textContent = word("passwordOff");
  $("#login-form").hidden = !signOn.password;
  if (!signOn.password) $("#sign-on").focus();
}
