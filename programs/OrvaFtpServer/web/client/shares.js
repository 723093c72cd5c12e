// The web client's share links: a file or folder shared from its row (to
// download, or a folder to send files into), with an expiry, a password,
// a most number of uses and the addresses it may be used from; the
// account's links listed with their uses, each revoked at once.
"use strict";

function shareUrl(token) {
  return location.origin + "/s/" + token;
}

function shareError(answer) {
  const error = answer.body && answer.body.error;
  if (error === "addresses") return word("badAddresses");
  return problem(answer.status);
}

async function makeShare(path) {
  const form = $("#share-form");
  const days = Number(form.days.value);
  const asked = { path, kind: form.kind.value, password: form.password.value, addresses: form.addresses.value.trim(),
                  expires: days > 0 ? Math.floor(Date.now() / 1000) + days * 86400 : 0,
                  limit: Number(form.limit.value) > 0 ? Number(form.limit.value) : 0 };
  const answer = await call("POST", own("shares"), { json: asked });
  if (answer.status === 401) return showLogin();
  $("#share-error").className = answer.status === 201 ? "notice" : "error";
  if (answer.status !== 201) {
    $("#share-error").textContent = shareError(answer);
    return;
  }
  form.password.value = "";
  $("#share-error").textContent = word("linkMade");
  $("#share-made").hidden = false;
  $("#share-make").hidden = true;
  $("#share-link").value = shareUrl(answer.body.token);
  $("#share-link").select();
}

function openShareDialog(path, name, folder) {
  const form = $("#share-form");
  form.reset();
  $("#share-title").textContent = word("shareOf", name);
  $("#share-kind-field").hidden = !folder;
  $("#share-error").textContent = "";
  $("#share-error").className = "error";
  $("#share-made").hidden = true;
  $("#share-make").hidden = false;
  $("#share-make").onclick = () => makeShare(path);
  $("#share-dialog").showModal();
}

function expiryText(seconds) {
  return seconds ? timeText(seconds) : word("never");
}

async function showShares() {
  const answer = await call("GET", own("shares"));
  if (answer.status === 401) return showLogin();
  $("#shares-message").textContent = answer.status === 200 ? "" : problem(answer.status);
  const shares = answer.status === 200 ? answer.body.shares : [];
  const body = $("#share-list tbody");
  body.textContent = "";
  for (const share of shares) {
    const row = document.createElement("tr");
    row.dataset.id = share.id;
    const path = document.createElement("td");
    path.className = "name";
    path.textContent = share.path + (share.folder && share.path !== "/" ? "/" : "");
    const kind = document.createElement("td");
    kind.textContent = word(share.kind) + (share.password ? " · " + word("withPassword") : "");
    const expires = document.createElement("td");
    expires.className = "time";
    expires.textContent = expiryText(share.expires);
    const uses = document.createElement("td");
    uses.textContent = share.uses + (share.limit ? " / " + share.limit : "");
    const link = document.createElement("td");
    const field = document.createElement("input");
    field.readOnly = true;
    field.className = "share-url";
    field.value = shareUrl(share.token);
    field.addEventListener("focus", () => field.select());
    link.appendChild(field);
    const actions = document.createElement("td");
    actions.className = "actions";
    const revoke = actionButton(word("revoke"), "revoke", share.path);
    revoke.addEventListener("click", async () => {
      const done = await call("DELETE", own("shares/" + encodeURIComponent(share.id)));
      if (done.status === 401) return showLogin();
      $("#shares-message").textContent = done.status === 200 ? "" : problem(done.status);
      await showShares();
    });
    actions.appendChild(revoke);
    row.append(path, kind, expires, uses, link, actions);
    body.appendChild(row);
  }
  $("#no-shares").hidden = shares.length !== 0;
}

VIEWS.shares = { show: showShares, make: openShareDialog };
