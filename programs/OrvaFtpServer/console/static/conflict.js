// A save that met another administrator's: the API refuses a write whose
// If-Match names a version the record is no longer at (412) and answers
// the record as it now is. The form shows, above itself, each field the
// other changed or this page changes, their value beside this page's, and
// asks which stays: this page's (sent again over their version) or theirs
// (the page made again from the record as it is).
// Loaded after console.js, before the pages that edit records.
"use strict";

Object.assign(WORDS.en, {
  conflictTitle: "Another administrator changed this since you opened it.",
  conflictField: "Field", conflictTheirs: "Their value", conflictYours: "Your value",
  keepMine: "Keep mine (overwrite theirs)", takeTheirs: "Take theirs", conflictGone: "Another administrator removed it."
});
Object.assign(WORDS.ja, {
  conflictTitle: "開いた後に、他の管理者がこれを変更しました。",
  conflictField: "項目", conflictTheirs: "他の管理者の値", conflictYours: "あなたの値",
  keepMine: "自分の値で上書きする", takeTheirs: "他の管理者の値を採用する", conflictGone: "他の管理者が削除しました。"
});

// The fields to show: those this page sends, and those whose value the
// other changed from what the page was made of.
function conflictRows(rows, opened, current, mine) {
  const same = (a, b) => JSON.stringify(a === undefined ? null : a) === JSON.stringify(b === undefined ? null : b);
  const shown = [];
  for (const row of rows) {
    const sent = row.member in mine;
    if (!sent && same(opened[row.member], current[row.member])) continue;
    shown.push([word(row.label), el("span", {class: "theirs", "data-member": row.member}, policyText(current[row.member])),
                el("span", {class: "yours", "data-member": row.member}, policyText(sent ? mine[row.member] : opened[row.member]))]);
  }
  return shown;
}

// The question above the form. rows: the form's fields ({member, label});
// opened: the record the page was made of; answer: the 412's body; mine:
// the members the save sent. keep(version) sends them again over the
// other's version; take() makes the page again from the record as it is.
function showConflict(form, rows, opened, answer, mine, keep, take) {
  form.querySelectorAll(".refusal, .notice, .conflict").forEach(e => e.remove());
  const current = answer.current;
  if (!current) { showRefusal(form, {error: word("conflictGone")}); return; }
  const box = el("div", {class: "conflict card", id: "edit-conflict", role: "alert"},
    el("p", {}, word("conflictTitle")),
    el("p", {class: "detail"}, answer.error || ""),
    table(["conflictField", "conflictTheirs", "conflictYours"], conflictRows(rows, opened, current, mine)),
    el("div", {class: "bar"},
      button("keepMine", () => keep(current.version), {id: "conflict-keep-mine"}),
      button("takeTheirs", () => take(), {id: "conflict-take-theirs", class: "quiet"})));
  form.prepend(box);
  box.scrollIntoView({block: "nearest"});
}
