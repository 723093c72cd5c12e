// A text file edited in the page: read with its entity tag (ETag), saved
// with that tag as If-Match, so that a save over a version written by
// someone else meanwhile is refused by the server (412) and told, never
// applied; the text typed stays in the editor. Text files (UTF-8) up to
// EDIT_LIMIT bytes, a fixed bound: a page holds the whole file in memory.
"use strict";

const EDIT_LIMIT = 1024 * 1024;
const TEXT_NAMES = /\.(txt|text|md|csv|tsv|json|xml|log|ini|conf|cfg|yml|yaml|toml|html|htm|css|js|sh|py|sql)$/i;
const editing = { path: "", tag: "" };

function editable(entry) {
  return !entry.folder && entry.size <= EDIT_LIMIT && TEXT_NAMES.test(entry.name);
}

function editorSays(text, kind = "error") {
  const message = $("#editor-message");
  message.className = kind;
  message.textContent = text;
}

async function openEditor(path, name) {
  let response;
  try {
    response = await fetch(filesUrl(path), { credentials: "same-origin", cache: "no-store" });
  } catch (e) {
    return tell(problem(0));
  }
  if (response.status === 401) return showLogin();
  if (response.status !== 200) return tell(problem(response.status));
  const bytes = await response.arrayBuffer();
  if (bytes.byteLength > EDIT_LIMIT) return tell(word("editTooLarge"));
  let text;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch (e) {
    return tell(word("editNotText"));
  }
  editing.path = path;
  editing.tag = response.headers.get("ETag") || "";
  $("#editor-title").textContent = word("editing", name);
  $("#editor-text").value = text;
  editorSays("");
  $("#editor").showModal();
  $("#editor-text").focus();
}

async function saveEditor() {
  const body = new TextEncoder().encode($("#editor-text").value);
  if (body.byteLength > EDIT_LIMIT) return editorSays(word("editTooLarge"));
  const headers = { "X-Orva-Token": state.token || "-", "Content-Type": "text/plain; charset=utf-8" };
  if (editing.tag) headers["If-Match"] = editing.tag;
  let response;
  try {
    response = await fetch(filesUrl(editing.path), { method: "PUT", headers, body, credentials: "same-origin",
                                                      cache: "no-store" });
  } catch (e) {
    return editorSays(problem(0));
  }
  if (response.status === 401) {
    $("#editor").close();
    return showLogin();
  }
  // Someone wrote the file since it was opened: nothing was saved.
  if (response.status === 412) return editorSays(word("editStale"));
  if (![200, 201, 204].includes(response.status)) return editorSays(problem(response.status));
  editing.tag = response.headers.get("ETag") || "";
  editorSays(word("saved"), "notice");
}

$("#editor-save").addEventListener("click", saveEditor);
$("#editor-close").addEventListener("click", () => {
  $("#editor").close();
  openFolder(state.path, true);
});
