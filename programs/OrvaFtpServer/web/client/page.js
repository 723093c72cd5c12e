// What the web client's pages wire alike: the language picker, kept for
// the next visit, and a drop zone that hands the files dropped on it over.
"use strict";

function wireLanguage(state, showWords) {
  document.querySelector("#language").addEventListener("change", (event) => {
    state.language = event.target.value;
    localStorage.setItem("orva-language", state.language);
    showWords();
  });
}

function wireDrop(drop, takeFiles) {
  drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    const files = Array.from(event.dataTransfer.files || []);
    if (files.length) takeFiles(files);
  });
}
