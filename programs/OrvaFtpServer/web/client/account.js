// The account's own page in the web client: its password (the current one
// asked; its other web sessions end) and its SSH public keys (listed, added
// from an authorized_keys line, removed); its second factor (factor.js).
"use strict";

// directoryWord: what a directory user is told, whose password and keys
// are the directory's.
function accountRefusal(answer, directoryWord) {
  if (answer.body && answer.body.error === "old") return word("oldPasswordWrong");
  if (answer.body && answer.body.error === "directory") return word(directoryWord);
  if (answer.body && answer.body.reason) return answer.body.reason;
  return problem(answer.status);
}

async function changePassword(event) {
  event.preventDefault();
  const form = event.target;
  const message = $("#password-message");
  message.className = "error";
  if (form.new.value !== form.repeat.value) {
    message.textContent = word("passwordsDiffer");
    return;
  }
  const answer = await call("POST", own("password"), { json: { old: form.old.value, new: form.new.value } });
  if (answer.status === 401) return showLogin();
  // A refused change keeps what was typed, for the person to mend.
  if (answer.status !== 200) {
    message.textContent = accountRefusal(answer, "passwordDirectory");
    return;
  }
  form.reset();
  message.className = "notice";
  message.textContent = word("passwordChanged");
}

function showKeys(keys) {
  const list = $("#key-list");
  list.textContent = "";
  for (const key of keys) {
    const item = document.createElement("li");
    item.dataset.fingerprint = key.fingerprint;
    const text = document.createElement("code");
    text.textContent = key.type + " " + key.fingerprint + (key.comment ? " " + key.comment : "");
    const remove = actionButton(word("remove"), "remove-key", key.fingerprint);
    remove.addEventListener("click", async () => {
      const answer = await call("POST", own("keys/remove"), { json: { fingerprint: key.fingerprint } });
      if (answer.status === 401) return showLogin();
      $("#key-message").textContent = answer.status === 200 ? "" : accountRefusal(answer, "keysDirectory");
      if (answer.status === 200) showKeys(answer.body.keys);
    });
    item.append(text, remove);
    list.appendChild(item);
  }
  $("#no-keys").hidden = keys.length !== 0;
}

async function addKey(event) {
  event.preventDefault();
  const form = event.target;
  const answer = await call("POST", own("keys"), { json: { key: form.key.value.trim() } });
  if (answer.status === 401) return showLogin();
  $("#key-message").textContent = answer.status === 200 ? "" : accountRefusal(answer, "keysDirectory");
  if (answer.status !== 200) return;
  form.reset();
  showKeys(answer.body.keys);
}

async function showAccount() {
  $("#password-message").textContent = "";
  $("#key-message").textContent = "";
  const answer = await call("GET", own("keys"));
  if (answer.status === 401) return showLogin();
  showKeys(answer.status === 200 ? answer.body.keys : []);
  await showFactorState();
}

$("#password-form").addEventListener("submit", changePassword);
$("#key-form").addEventListener("submit", addKey);
VIEWS.account = { show: showAccount };
