// The web client: log in (a cookie the server keeps, a token every
// changing request carries), a folder's entries with sizes and times in
// the order asked, uploads of several files at once (picked or dropped,
// with progress, resumed where a cut left them), downloads (a folder as a
// zip), rename, move,
// delete and new folders, through the server's API below api/. Its other
// views, the account's share links (shares.js) and its own page
// (account.js), join through VIEWS.
"use strict";

const API = "api/";
const state = { token: "", user: "", chosen: new Set(), path: "/", entries: [], sortKey: "name", ascending: true, language: "en" };

const $ = (selector) => document.querySelector(selector);
// The views beside the files: each shows itself when chosen.
const VIEWS = {};

// --- texts -------------------------------------------------------------------

function showWords() {
  document.documentElement.lang = state.language;
  $("#language").value = state.language;
  document.title = word("title");
  // A line that words a number keeps it beside its word (data-value).
  for (const element of document.querySelectorAll("[data-word]"))
    element.textContent = word(element.dataset.word, element.dataset.value);
  $("#drop").dataset.dropText = word("dropHere");
  // The folder's words too: its "Home" link, its actions, the zip's link.
  if (!$("#files").hidden) {
    showCrumbs();
    showEntries();
  }
}

// --- the server's answers -----------------------------------------------------

function problem(status) {
  const key = "e" + status;
  return WORDS.en[key] ? word(key) : word("eOther", status);
}

function filesUrl(path) {
  return API + "files" + path.split("/").map(encodeURIComponent).join("/");
}

// The account's own routes, the API's (its password, keys, second factor
// and share links), named by the logged-in account.
function own(route) {
  return API + "holders/" + encodeURIComponent(state.user) + "/" + route;
}

function childOf(folder, name) {
  return (folder === "/" ? "" : folder) + "/" + name;
}

async function call(method, route, options = {}) {
  const headers = Object.assign({}, options.headers || {});
  if (method !== "GET" && method !== "HEAD") headers["X-Orva-Token"] = state.token || "-";
  if (options.json !== undefined) headers["Content-Type"] = "application/json";
  let response;
  try {
    response = await fetch(route, { method, headers, credentials: "same-origin", cache: "no-store",
                                    body: options.json !== undefined ? JSON.stringify(options.json) : undefined });
  } catch (e) {
    return { status: 0, body: null, headers: new Headers() };
  }
  let body = null;
  if ((response.headers.get("Content-Type") || "").startsWith("application/json")) body = await response.json();
  return { status: response.status, body, headers: response.headers };
}

function tell(text) {
  $("#message").textContent = text || "";
}

// --- logging in ----------------------------------------------------------------

function showLogin() {
  state.token = "";
  $("#files").hidden = true;
  for (const name of Object.keys(VIEWS)) $("#" + name).hidden = true;
  $("#views").hidden = true;
  $("#logout").hidden = true;
  $("#who").textContent = "";
  $("#login-form").hidden = false;
  $("#login-form [name='user']").focus();
  showSignOn();
}

function showFiles(user) {
  $("#login-form").hidden = true;
  $("#sign-on-box").hidden = true;
  $("#files").hidden = false;
  $("#views").hidden = false;
  $("#logout").hidden = false;
  $("#who").textContent = user;
  state.user = user;
  const asked = decodeURIComponent(location.hash.replace(/^#/, ""));
  openFolder(asked.startsWith("/") ? asked : "/");
}

async function logIn(event) {
  event.preventDefault();
  const form = event.target;
  // An account with a second factor takes its code after the password's
  // last colon, as FTP and WebDAV give it.
  const code = form.code.value.trim();
  const credentials = { user: form.user.value, password: code ? form.password.value + ":" + code : form.password.value };
  let answer = await call("POST", API + "login", { json: credentials });
  // A connection that already holds a login is closed: once more on a
  // fresh one.
  if (answer.status === 409 || answer.status === 0) answer = await call("POST", API + "login", { json: credentials });
  if (answer.status !== 200) {
    $("#login-error").textContent = answer.status === 401 ? word("loginFailed") : problem(answer.status);
    return;
  }
  $("#login-error").textContent = "";
  form.password.value = "";
  form.code.value = "";
  state.token = answer.body.token;
  showFiles(answer.body.user);
}

async function logOut() {
  await call("POST", API + "logout");
  location.hash = "";
  showLogin();
}

// --- a folder --------------------------------------------------------------------

// The message a change left stays through the listing that follows it.
async function openFolder(path, keepMessage = false) {
  const answer = await call("GET", API + "list" + path.split("/").map(encodeURIComponent).join("/"));
  if (answer.status === 401) return showLogin();
  if (answer.status !== 200) {
    tell(problem(answer.status));
    if (path !== "/" && state.entries.length === 0) return openFolder("/");
    return;
  }
  if (!keepMessage) tell("");
  if (answer.body.path !== state.path) state.chosen.clear();
  state.path = answer.body.path;
  state.entries = answer.body.entries;
  for (const name of [...state.chosen])
    if (!state.entries.some((entry) => entry.name === name)) state.chosen.delete(name);
  history.replaceState(null, "", "#" + encodeURI(state.path));
  showCrumbs();
  showEntries();
}

function showCrumbs() {
  const crumbs = $("#crumbs");
  crumbs.textContent = "";
  const names = state.path.split("/").filter((name) => name !== "");
  const link = (text, path) => {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "crumb";
    button.textContent = text;
    button.addEventListener("click", () => openFolder(path));
    crumbs.appendChild(button);
  };
  link(word("home"), "/");
  let path = "";
  for (const name of names) {
    path += "/" + name;
    crumbs.appendChild(document.createTextNode(" / "));
    link(name, path);
  }
}

function sorted(entries) {
  const key = state.sortKey;
  const order = state.ascending ? 1 : -1;
  return entries.slice().sort((a, b) => {
    if (a.folder !== b.folder) return a.folder ? -1 : 1;
    let compared = key === "name" ? a.name.localeCompare(b.name, state.language, { numeric: true })
                                  : a[key] - b[key];
    if (compared === 0) compared = a.name.localeCompare(b.name);
    return compared * order;
  });
}

function actionButton(text, action, name) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "action";
  button.dataset.action = action;
  button.textContent = text;
  button.title = text + ": " + name;
  return button;
}

// The items chosen in the folder, downloaded as one zip made as it goes
// out (their names, each escaped, '/' between, in the zip's "names": the
// server keeps an escaped '/' as it came, as it does in paths).
function showChosen() {
  const link = $("#zip-chosen");
  const names = [...state.chosen];
  link.hidden = names.length === 0;
  const folder = state.path === "/" ? "home" : state.path.slice(state.path.lastIndexOf("/") + 1);
  link.href = API + "zip" + state.path.split("/").map(encodeURIComponent).join("/") +
              "?names=" + names.map(encodeURIComponent).join("/");
  link.download = folder + ".zip";
  link.textContent = word("zipChosen", names.length);
}

function showEntries() {
  const body = $("#entries tbody");
  body.textContent = "";
  for (const header of document.querySelectorAll("th .sort")) {
    header.parentElement.setAttribute("aria-sort", header.dataset.key === state.sortKey
      ? (state.ascending ? "ascending" : "descending") : "none");
  }
  for (const entry of sorted(state.entries)) {
    const row = document.createElement("tr");
    row.dataset.name = entry.name;
    row.className = entry.folder ? "folder" : "file";
    const name = document.createElement("td");
    name.className = "name";
    const path = childOf(state.path, entry.name);
    const choose = document.createElement("input");
    choose.type = "checkbox";
    choose.className = "choose";
    choose.checked = state.chosen.has(entry.name);
    choose.setAttribute("aria-label", word("choose", entry.name));
    choose.addEventListener("change", () => {
      if (choose.checked) state.chosen.add(entry.name);
      else state.chosen.delete(entry.name);
      showChosen();
    });
    name.appendChild(choose);
    if (entry.folder) {
      const open = document.createElement("button");
      open.type = "button";
      open.className = "open";
      open.textContent = entry.name + "/";
      open.addEventListener("click", () => openFolder(path));
      name.appendChild(open);
    } else {
      const link = document.createElement("a");
      link.href = filesUrl(path);
      link.download = entry.name;
      link.textContent = entry.name;
      link.className = "download";
      name.appendChild(link);
    }
    const facts = document.createElement("div");
    facts.className = "facts";
    facts.textContent = (entry.folder ? "" : sizeText(entry.size) + " · ") + timeText(entry.modified);
    name.appendChild(facts);
    const size = document.createElement("td");
    size.className = "size";
    size.textContent = entry.folder ? "" : sizeText(entry.size);
    const time = document.createElement("td");
    time.className = "time";
    time.textContent = timeText(entry.modified);
    const actions = document.createElement("td");
    actions.className = "actions";
    if (entry.folder) {
      const zip = document.createElement("a");
      zip.href = API + "zip" + path.split("/").map(encodeURIComponent).join("/");
      zip.download = entry.name + ".zip";
      zip.className = "zip button action";
      zip.textContent = word("zip");
      zip.title = word("zip") + ": " + entry.name;
      actions.appendChild(zip);
    }
    if (typeof editable === "function" && editable(entry))
      actions.appendChild(actionButton(word("edit"), "edit", entry.name));
    actions.appendChild(actionButton(word("share"), "share", entry.name));
    actions.appendChild(actionButton(word("rename"), "rename", entry.name));
    actions.appendChild(actionButton(word("move"), "move", entry.name));
    actions.appendChild(actionButton(word("remove"), "delete", entry.name));
    row.append(name, size, time, actions);
    body.appendChild(row);
  }
  $("#empty").hidden = state.entries.length !== 0;
  showChosen();
}

// --- changes ---------------------------------------------------------------------

function ask(title, value) {
  const dialog = $("#dialog");
  $("#dialog-title").textContent = title;
  const input = $("#dialog-value");
  input.hidden = value === undefined;
  input.value = value || "";
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => {
      resolve(dialog.returnValue === "ok" ? input.value : null);
    }, { once: true });
    dialog.returnValue = "";
    dialog.showModal();
    if (!input.hidden) input.focus();
  });
}

async function changed(answer, expected) {
  if (answer.status === 401) return showLogin();
  tell(expected.includes(answer.status) ? "" : problem(answer.status));
  await openFolder(state.path, true);
}

async function moveTo(name, target) {
  const destination = location.origin + location.pathname.replace(/[^/]*$/, "") + filesUrl(target);
  const answer = await call("MOVE", filesUrl(childOf(state.path, name)),
                            { headers: { Destination: destination, Overwrite: "F" } });
  await changed(answer, [201, 204]);
}

async function act(action, name) {
  if (action === "rename") {
    const given = await ask(word("newName", name), name);
    if (given && given !== name) await moveTo(name, childOf(state.path, given));
  } else if (action === "move") {
    const folder = await ask(word("moveTo", name), state.path);
    if (folder !== null && folder.trim() !== "") {
      const target = folder.trim().replace(/\/+$/, "");
      await moveTo(name, (target.startsWith("/") ? target : childOf(state.path, target)) + "/" + name);
    }
  } else if (action === "edit") {
    await openEditor(childOf(state.path, name), name);
  } else if (action === "share") {
    const entry = state.entries.find((e) => e.name === name);
    VIEWS.shares.make(childOf(state.path, name), name, entry !== undefined && entry.folder);
  } else if (action === "delete") {
    if ((await ask(word("confirmDelete", name))) !== null)
      await changed(await call("DELETE", filesUrl(childOf(state.path, name))), [200, 204]);
  }
}

async function newFolder() {
  const name = await ask(word("folderName"), "");
  if (name) await changed(await call("MKCOL", filesUrl(childOf(state.path, name))), [201]);
}

// --- uploads ------------------------------------------------------------------------

// One file's upload: a PUT of what is left, from the offset the file on
// the server already holds when a cut is resumed.
function sendFrom(upload, offset) {
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open("PUT", filesUrl(upload.path));
    request.setRequestHeader("X-Orva-Token", state.token);
    if (offset > 0) request.setRequestHeader("Upload-Offset", String(offset));
    request.upload.addEventListener("progress", (event) => progress(upload, offset + event.loaded));
    request.addEventListener("load", () => resolve({ status: request.status,
                                                     offset: request.getResponseHeader("Upload-Offset") }));
    request.addEventListener("error", () => resolve({ status: 0 }));
    request.addEventListener("abort", () => resolve({ status: 0 }));
    request.send(offset > 0 ? upload.file.slice(offset) : upload.file);
  });
}

function progress(upload, sent) {
  const share = upload.file.size > 0 ? sent / upload.file.size : 1;
  upload.bar.value = Math.min(1, share);
  upload.text.textContent = word("uploading") + " " + Math.floor(share * 100) + "%";
}

// How much of the file the server holds: its length by HEAD, or (in a
// folder the account may upload to but not download from) by the listing.
async function heldOnServer(upload) {
  let length = NaN;
  const answer = await call("HEAD", filesUrl(upload.path));
  if (answer.status === 200) {
    length = Number(answer.headers.get("Content-Length"));
  } else {
    const folder = upload.path.replace(/\/[^/]*$/, "") || "/";
    const listed = await call("GET", API + "list" + folder.split("/").map(encodeURIComponent).join("/"));
    const entry = listed.status === 200 ? listed.body.entries.find((e) => e.name === upload.file.name) : undefined;
    if (entry && !entry.folder) length = entry.size;
  }
  return Number.isFinite(length) && length <= upload.file.size ? length : 0;
}

async function runUpload(upload, resuming) {
  upload.resume.hidden = true;
  upload.item.className = "running";
  let offset = resuming ? await heldOnServer(upload) : 0;
  for (let tries = 0; tries < 3; tries += 1) {
    progress(upload, offset);
    const answer = await sendFrom(upload, offset);
    if (answer.status === 409 && answer.offset !== null && Number(answer.offset) <= upload.file.size) {
      offset = Number(answer.offset);
      continue;
    }
    if (answer.status === 201 || answer.status === 204) {
      upload.item.className = "done";
      upload.bar.value = 1;
      upload.text.textContent = word("uploaded");
      return true;
    }
    if (answer.status === 401) {
      showLogin();
      return false;
    }
    if (answer.status !== 0) {
      upload.item.className = "failed";
      upload.text.textContent = word("failed", problem(answer.status));
      return false;
    }
    // Cut: what reached the server stays, and the rest goes from there.
    offset = await heldOnServer(upload);
  }
  upload.item.className = "cut";
  upload.text.textContent = word("cut", sizeText(offset));
  upload.resume.hidden = false;
  return false;
}

async function uploadFiles(files) {
  const folder = state.path;
  const uploads = [];
  for (const file of files) {
    const item = document.createElement("li");
    const label = document.createElement("span");
    label.className = "upload-name";
    label.textContent = file.name;
    const bar = document.createElement("progress");
    bar.max = 1;
    bar.value = 0;
    const text = document.createElement("span");
    text.className = "upload-state";
    const resume = document.createElement("button");
    resume.type = "button";
    resume.textContent = word("resume");
    resume.hidden = true;
    item.append(label, bar, text, resume);
    $("#uploads").appendChild(item);
    const upload = { file, path: childOf(folder, file.name), item, bar, text, resume };
    resume.addEventListener("click", async () => {
      await runUpload(upload, true);
      if (state.path === folder) openFolder(folder);
    });
    uploads.push(upload);
  }
  // Two at a time: the browser's connections are shared with the listing.
  const queue = uploads.slice();
  const worker = async () => {
    while (queue.length) await runUpload(queue.shift(), false);
  };
  await Promise.all([worker(), worker()]);
  if (state.path === folder) await openFolder(folder);
}

// --- views ---------------------------------------------------------------------------

function showView(name) {
  for (const button of document.querySelectorAll("#views button")) {
    if (button.dataset.view === name) button.setAttribute("aria-current", "page");
    else button.removeAttribute("aria-current");
  }
  $("#files").hidden = name !== "files";
  for (const view of Object.keys(VIEWS)) $("#" + view).hidden = view !== name;
  if (name === "files") openFolder(state.path);
  else VIEWS[name].show();
}

// --- start -------------------------------------------------------------------------

function wire() {
  $("#login-form").addEventListener("submit", logIn);
  $("#logout").addEventListener("click", logOut);
  wireLanguage(state, showWords);
  $("#refresh").addEventListener("click", () => openFolder(state.path));
  for (const button of document.querySelectorAll("#views button"))
    button.addEventListener("click", () => showView(button.dataset.view));
  $("#new-folder").addEventListener("click", newFolder);
  $("#upload-input").addEventListener("change", (event) => {
    const files = Array.from(event.target.files);
    event.target.value = "";
    if (files.length) uploadFiles(files);
  });
  for (const header of document.querySelectorAll("th .sort")) {
    header.addEventListener("click", () => {
      if (state.sortKey === header.dataset.key) state.ascending = !state.ascending;
      else {
        state.sortKey = header.dataset.key;
        state.ascending = true;
      }
      showEntries();
    });
  }
  $("#entries tbody").addEventListener("click", (event) => {
    const button = event.target.closest("button.action");
    if (button) act(button.dataset.action, button.closest("tr").dataset.name);
  });
  wireDrop($("#drop"), uploadFiles);
}

async function start() {
  state.language = chooseLanguage();
  wire();
  showWords();
  await loadSignOn();
  const me = await call("GET", API + "me");
  if (me.status === 200) {
    state.token = me.body.token;
    showFiles(me.body.user);
  } else {
    showLogin();
  }
}

start();
