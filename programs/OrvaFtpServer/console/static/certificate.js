// The dashboard's line of the certificate every TLS listener presents
// (/api/status's tls.certificate): its subject and issuer, its end and the
// days left, highlighted with a warning in words from the last days before
// its end that the server warns of in its log (warning_days). Loaded after
// console.js, whose helpers it uses; its words join the console's here.
"use strict";

Object.assign(WORDS.en, {
  certificate: "Certificate", issuedBy: "issued by", validUntil: "valid until %s UTC", daysLeft: "%s days left",
  expired: "expired", noCertificate: "none loaded",
  certificateExpiring: "The certificate expires in %s days: renew it (orva-ftpd-admin tls acme).",
  certificateExpired: "The certificate has expired: renew it (orva-ftpd-admin tls acme)."
});
Object.assign(WORDS.ja, {
  certificate: "証明書", issuedBy: "発行者", validUntil: "有効期限 %s (UTC)", daysLeft: "残り %s 日",
  expired: "期限切れ", noCertificate: "読み込まれていません",
  certificateExpiring: "証明書の有効期限まで残り %s 日です。更新してください（orva-ftpd-admin tls acme）。",
  certificateExpired: "証明書の有効期限が切れています。更新してください（orva-ftpd-admin tls acme）。"
});

// The dashboard's dt and dd of the certificate.
function certificateFacts(tls) {
  const c = tls ? tls.certificate : null;
  if (!c) return [el("dt", {}, word("certificate")), el("dd", {id: "certificate"}, word("noCertificate"))];
  const left = c.days_left < 0 ? word("expired") : word("daysLeft").replace("%s", c.days_left);
  const warning = !c.expiring ? null : el("p", {id: "certificate-warning", role: "alert"},
    c.days_left < 0 ? word("certificateExpired") : word("certificateExpiring").replace("%s", c.days_left));
  return [el("dt", {}, word("certificate")),
          el("dd", {id: "certificate", class: c.expiring ? "expiring" : null},
             `${c.subject} (${word("issuedBy")} ${c.issuer}), ${word("validUntil").replace("%s", c.not_after)}, `,
             el("span", {id: "certificate-days"}, left), warning)];
}
