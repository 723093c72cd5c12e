// The console's share links page: every account's shares as the admin API
// answers them (/api/shares, by id: the console never sees a token), each
// revoked at once. Loaded after console.js, whose helpers it uses and whose
// page table it joins; its words join the console's here.
"use strict";

Object.assign(WORDS.en, {
  shares: "Share links", shareKind: "Kind", shareExpires: "Expires", uses: "Uses", never: "never", revoke: "Revoke",
  passwordAsked: "Password", anyAddress: "any", read: "read", drop: "drop box", yes: "yes", no: "no", madeBy: "Made by"
});
Object.assign(WORDS.ja, {
  shares: "共有リンク", shareKind: "種類", shareExpires: "有効期限", uses: "利用回数", never: "なし", revoke: "取り消す",
  passwordAsked: "パスワード", anyAddress: "すべて", read: "閲覧", drop: "受け取り", yes: "あり", no: "なし", madeBy: "作成者"
});

function shareTime(seconds) {
  return seconds ? new Date(seconds * 1000).toLocaleString(LANGUAGE === "ja" ? "ja-JP" : "en-GB") : word("never");
}

async function showShares() {
  const answer = await call("GET", "/api/shares");
  const shares = answer.body.shares || [];
  page(el("section", {id: "shares"}, el("h2", {}, word("shares")),
    table(["", "user", "path", "shareKind", "shareExpires", "uses", "passwordAsked", "address", "madeBy", ""],
      shares.map(s => [el("code", {}, s.id), s.account, s.path + (s.folder ? "/" : ""), word(s.kind),
        shareTime(s.expires), `${s.uses} / ${s.limit || "-"}`, word(s.password ? "yes" : "no"),
        s.addresses || word("anyAddress"), s.madeBy,
        button("revoke", () => revokeShare(s), {class: "danger", "data-share": s.id})]))));
}

// A revoke another administrator made first (404) or one the API refused
// is said above the list as it is now, not only drawn over.
async function revokeShare(share) {
  const answer = await call("DELETE", "/api/shares/" + share.id);
  await showShares();
  if (answer.ok) return;
  showRefusal(document.getElementById("shares"),
              answer.status === 404 ? {error: word("shareGone").replace("%s", share.id)} : answer.body);
}

PAGES.shares = showShares;
