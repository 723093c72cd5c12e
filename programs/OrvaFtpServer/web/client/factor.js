// The account's second factor on its own page: whether it has one; a key
// the server makes, shown as a QR code and as text for an authenticator
// app, stored once a code of it is typed; removed with the password and a
// present code. A directory user's is the directory's: no form.
// With the key come ten recovery codes, each a login in place of a code:
// shown once, to copy or download as text; the page then tells how many
// are left, and new ones are made with the password and a present code.
"use strict";

const FACTOR_FORMS = ["#factor-enrol", "#factor-confirm", "#factor-remove", "#factor-new-codes"];

// The QR code's modules (rows of "1" dark and "0" light) as SVG, with the
// quiet zone of four modules the readers want.
function qrImage(rows) {
  const ns = "http://www.w3.org/2000/svg";
  const size = rows.length + 8;
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", `0 0 ${size} ${size}`);
  svg.setAttribute("id", "factor-qr-image");
  svg.setAttribute("shape-rendering", "crispEdges");
  svg.setAttribute("role", "img");
  const back = document.createElementNS(ns, "rect");
  back.setAttribute("width", size);
  back.setAttribute("height", size);
  back.setAttribute("fill", "#fff");
  const dark = document.createElementNS(ns, "path");
  let drawn = "";
  rows.forEach((row, y) => [...row].forEach((module, x) => {
    if (module === "1") drawn += `M${x + 4} ${y + 4}h1v1h-1z`;
  }));
  dark.setAttribute("d", drawn);
  dark.setAttribute("fill", "#000");
  svg.append(back, dark);
  return svg;
}

function factorRefusal(answer) {
  const error = answer.body && answer.body.error;
  if (error === "code") return word("factorCodeWrong");
  if (error === "password") return word("oldPasswordWrong");
  if (error === "enrolling") return word("factorStartAgain");
  return accountRefusal(answer);
}

// The state and the one form that goes with it.
function showFactor(facts, notice) {
  for (const selector of FACTOR_FORMS) $(selector).hidden = true;
  const line = $("#factor-state");
  line.dataset.word = facts.directory ? "factorDirectory" : facts.enrolled ? "factorOn" : "factorOff";
  line.textContent = word(line.dataset.word);
  if (!facts.directory) $(facts.enrolled ? "#factor-remove" : "#factor-enrol").hidden = false;
  if (facts.enrolled && !facts.directory) $("#factor-new-codes").hidden = false;
  // The count goes with the line's word, so that a language switch words
  // it again with its number.
  const left = $("#factor-codes-left");
  left.hidden = !facts.enrolled || facts.directory;
  if (left.hidden) {
    delete left.dataset.word;
    delete left.dataset.value;
  } else {
    left.dataset.word = "recoveryLeft";
    left.dataset.value = String(facts.recovery_codes_left || 0);
  }
  left.textContent = left.hidden ? "" : word("recoveryLeft", left.dataset.value);
  const message = $("#factor-message");
  if (notice) message.dataset.word = notice;
  else delete message.dataset.word;
  message.textContent = notice ? word(notice) : "";
}

async function enrolFactor() {
  $("#factor-message").textContent = "";
  const answer = await call("POST", own("factor/new"), { json: {} });
  if (answer.status === 401) return showLogin();
  if (answer.status !== 200) {
    $("#factor-message").textContent = factorRefusal(answer);
    return;
  }
  const form = $("#factor-confirm");
  form.reset();
  form.code.removeAttribute("aria-invalid");
  $("#factor-qr").replaceChildren(qrImage(answer.body.qr || []));
  $("#factor-key").textContent = answer.body.secret;
  $("#factor-label").textContent = answer.body.issuer + " (" + answer.body.name + ")";
  $("#factor-code-message").textContent = "";
  $("#factor-enrol").hidden = true;
  form.hidden = false;
  form.code.focus();
}

// A refused code is told at its field, which keeps the focus.
function refuseAtField(field, message, answer) {
  message.textContent = factorRefusal(answer);
  field.setAttribute("aria-invalid", "true");
  field.select();
}

async function confirmFactor(event) {
  event.preventDefault();
  const form = event.target;
  const answer = await call("POST", own("factor"), { json: { code: form.code.value.trim() } });
  if (answer.status === 401) return showLogin();
  if (answer.status !== 200) return refuseAtField(form.code, $("#factor-code-message"), answer);
  form.code.removeAttribute("aria-invalid");
  $("#factor-qr").textContent = "";
  $("#factor-key").textContent = "";
  showFactor(answer.body, "factorEnrolled");
  showCodes(answer.body.recovery_codes || []);
}

// The codes made just now, the one time they are seen: as lines to copy,
// and as a text file.
function showCodes(codes) {
  const text = word("recoveryFileTitle", state.user) + "\n\n" + codes.join("\n") + "\n";
  $("#factor-codes-list").textContent = codes.join("\n");
  $("#factor-codes-download").href = "data:text/plain;charset=utf-8," + encodeURIComponent(text);
  $("#factor-codes").hidden = codes.length === 0;
}

function hideCodes() {
  $("#factor-codes-list").textContent = "";
  $("#factor-codes-download").removeAttribute("href");
  $("#factor-codes").hidden = true;
}

async function copyCodes() {
  try {
    await navigator.clipboard.writeText($("#factor-codes-list").textContent);
    $("#factor-message").textContent = word("recoveryCopied");
  } catch (error) {
    // No clipboard for the page: the codes stay selected to copy by hand.
    const range = document.createRange();
    range.selectNodeContents($("#factor-codes-list"));
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
  }
}

// A form proven by the password and a code (the app's or a recovery one),
// posted to route: the answer's body once taken, else null (the refusal
// told at the field it names, the login shown again for a lost session).
async function sendProven(form, route, passwordMessage, codeMessage) {
  const answer = await call("POST", own(route),
                            { json: { password: form.password.value, code: form.code.value.trim() } });
  if (answer.status === 401) {
    showLogin();
    return null;
  }
  const password = $(passwordMessage);
  const code = $(codeMessage);
  for (const field of [form.password, form.code]) field.removeAttribute("aria-invalid");
  password.textContent = code.textContent = "";
  if (answer.status !== 200) {
    const wrongCode = answer.body && answer.body.error === "code";
    refuseAtField(wrongCode ? form.code : form.password, wrongCode ? code : password, answer);
    return null;
  }
  return answer.body;
}

async function newCodes(event) {
  event.preventDefault();
  const form = event.target;
  const body = await sendProven(form, "factor/codes", "#factor-codes-password-message", "#factor-codes-code-message");
  if (body === null) return;
  form.reset();
  showFactor(body, "recoveryMade");
  showCodes(body.recovery_codes || []);
}

async function removeFactor(event) {
  event.preventDefault();
  const form = event.target;
  const body = await sendProven(form, "factor/remove", "#factor-password-message", "#factor-remove-code-message");
  if (body === null) return;
  form.reset();
  hideCodes();
  showFactor(body, "factorRemoved");
}

async function showFactorState() {
  $("#factor-confirm").hidden = true;
  hideCodes();
  for (const message of document.querySelectorAll("#second-factor .error")) message.textContent = "";
  const answer = await call("GET", own("factor"));
  if (answer.status === 401) return showLogin();
  if (answer.status === 200) showFactor(answer.body);
}

$("#factor-enrol").addEventListener("click", enrolFactor);
$("#factor-confirm").addEventListener("submit", confirmFactor);
$("#factor-remove").addEventListener("submit", removeFactor);
$("#factor-new-codes").addEventListener("submit", newCodes);
$("#factor-codes-copy").addEventListener("click", copyCodes);
$("#factor-codes-done").addEventListener("click", hideCodes);
