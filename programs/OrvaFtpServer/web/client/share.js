// A share link's page: what the link shares (a file to download, a folder
// to browse and download, or a folder to send files into), after its
// password when it asks one. Every request goes below this link's api/.
"use strict";

const API = location.pathname.replace(/\/+$/, "") + "/api/";
const state = { language: "en", path: "/", kind: "", entries: [] };

const $ = (selector) => document.querySelector(selector);

function showWords() {
  document.documentElement.lang = state.language;
  $("#language").value = state.language;
  document.title = word("sharedTitle");
  for (const element of document.querySelectorAll("[data-word]")) element.textContent = word(element.dataset.word);
  $("#drop").dataset.dropText = word("dropHere");
  if (state.kind === "folder") showEntries();
}

function tell(text) {
  $("#message").textContent = text || "";
}

function problem(status, error) {
  if (error === "gone") return word("shareGone");
  if (error === "limit") return word("shareUsedUp");
  if (error === "expired") return word("shareExpired");
  if (error === "refused") return word("shareRefused");
  if (error === "password") return word("wrongPassword");
  const key = "e" + status;
  return WORDS.en[key] ? word(key) : word("eOther", status);
}

async function call(method, route, options = {}) {
  const headers = { "X-Orva-Token": "share" };
  if (options.json !== undefined) headers["Content-Type"] = "application/json";
  try {
    const response = await fetch(API + route, { method, headers, credentials: "same-origin", cache: "no-store",
                                                body: options.json !== undefined ? JSON.stringify(options.json)
                                                                                  : undefined });
    let body = null;
    if ((response.headers.get("Content-Type") || "").startsWith("application/json")) body = await response.json();
    return { status: response.status, body };
  } catch (e) {
    return { status: 0, body: null };
  }
}

function encoded(path) {
  return path.split("/").map(encodeURIComponent).join("/");
}

// --- what the link shares -------------------------------------------------------

async function open() {
  const info = await call("GET", "info");
  if (info.status !== 200) return tell(problem(info.status, info.body && info.body.error));
  if (info.body.locked) {
    $("#unlock-form").hidden = false;
    $("#unlock-form [name='password']").focus();
    return;
  }
  $("#unlock-form").hidden = true;
  state.kind = info.body.kind;
  if (state.kind === "file") {
    $("#shared-file").hidden = false;
    $("#file-name").textContent = info.body.name;
    $("#file-link").href = API + "files/" + encodeURIComponent(info.body.name);
    $("#file-link").download = info.body.name;
  } else if (state.kind === "folder") {
    $("#shared-folder").hidden = false;
    await openFolder("/");
  } else {
    $("#shared-drop").hidden = false;
    $("#drop-name").textContent = info.body.name;
  }
}

async function unlock(event) {
  event.preventDefault();
  const field = event.target.password;
  const answer = await call("POST", "unlock", { json: { password: field.value } });
  // A refused password stays in its field, chosen, to be typed over.
  if (answer.status !== 200) {
    field.select();
    return tell(problem(answer.status, answer.body && answer.body.error));
  }
  field.value = "";
  tell("");
  await open();
}

async function openFolder(path) {
  const answer = await call("GET", "list" + encoded(path));
  if (answer.status !== 200) return tell(problem(answer.status, answer.body && answer.body.error));
  tell("");
  state.path = answer.body.path;
  state.entries = answer.body.entries;
  showEntries();
}

function showEntries() {
  const crumbs = $("#crumbs");
  crumbs.textContent = "";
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
  for (const name of state.path.split("/").filter((n) => n !== "")) {
    path += "/" + name;
    crumbs.appendChild(document.createTextNode(" / "));
    link(name, path);
  }
  $("#zip-link").href = API + "zip" + encoded(state.path);
  $("#zip-link").download = (state.path === "/" ? "shared" : state.path.split("/").pop()) + ".zip";
  const body = $("#entries tbody");
  body.textContent = "";
  const entries = state.entries.slice().sort((a, b) => (a.folder !== b.folder ? (a.folder ? -1 : 1)
                                                        : a.name.localeCompare(b.name, state.language)));
  for (const entry of entries) {
    const row = document.createElement("tr");
    row.dataset.name = entry.name;
    const name = document.createElement("td");
    name.className = "name";
    const path = (state.path === "/" ? "" : state.path) + "/" + entry.name;
    if (entry.folder) {
      const open = document.createElement("button");
      open.type = "button";
      open.className = "open";
      open.textContent = entry.name + "/";
      open.addEventListener("click", () => openFolder(path));
      name.appendChild(open);
    } else {
      const anchor = document.createElement("a");
      anchor.href = API + "files" + encoded(path);
      anchor.download = entry.name;
      anchor.className = "download";
      anchor.textContent = entry.name;
      name.appendChild(anchor);
    }
    const size = document.createElement("td");
    size.className = "size";
    size.textContent = entry.folder ? "" : sizeText(entry.size);
    const time = document.createElement("td");
    time.className = "time";
    time.textContent = timeText(entry.modified);
    row.append(name, size, time);
    body.appendChild(row);
  }
  $("#empty").hidden = state.entries.length !== 0;
}

// --- a drop box --------------------------------------------------------------------

function send(file) {
  const item = document.createElement("li");
  const label = document.createElement("span");
  label.className = "upload-name";
  label.textContent = file.name;
  const bar = document.createElement("progress");
  bar.max = 1;
  bar.value = 0;
  const text = document.createElement("span");
  text.className = "upload-state";
  text.textContent = word("uploading");
  item.append(label, bar, text);
  $("#uploads").appendChild(item);
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open("PUT", API + "files/" + encodeURIComponent(file.name));
    request.setRequestHeader("X-Orva-Token", "share");
    request.upload.addEventListener("progress", (event) => {
      bar.value = file.size > 0 ? event.loaded / file.size : 1;
    });
    const ended = (status) => {
      let error = null;
      try {
        error = JSON.parse(request.responseText).error;
      } catch (e) {
        error = null;
      }
      item.className = status === 201 ? "done" : "failed";
      if (status === 201) bar.value = 1;
      text.textContent = status === 201 ? word("uploaded")
                                        : word("failed", status === 409 ? word("nameTaken") : problem(status, error));
      resolve();
    };
    request.addEventListener("load", () => ended(request.status));
    request.addEventListener("error", () => ended(0));
    request.send(file);
  });
}

async function sendFiles(files) {
  for (const file of files) await send(file);
}

function wire() {
  wireLanguage(state, showWords);
  $("#unlock-form").addEventListener("submit", unlock);
  $("#upload-input").addEventListener("change", (event) => {
    const files = Array.from(event.target.files);
    event.target.value = "";
    if (files.length) sendFiles(files);
  });
  wireDrop($("#drop"), sendFiles);
}

state.language = chooseLanguage();
wire();
showWords();
open();
