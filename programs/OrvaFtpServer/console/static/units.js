// Sizes and times as people read them ("4.2 MiB", "4 min 42 s"), in the
// page's language, each with its exact value (bytes, seconds) in a title
// shown on hover. A figure the server has not counted reads as unknown,
// never as 0. Loaded after console.js; its words join the console's here.
"use strict";

Object.assign(WORDS.en, {
  unit_B: "B", unit_d: "d", unit_h: "h", unit_min: "min", unit_s: "s", exactBytes: "%s bytes", exactSeconds: "%s seconds",
  unknown: "unknown", notCounted: "not counted yet", columnActions: "Actions", movedNow: "Moved so far",
  movedInOut: "%s in, %s out", perSecond: "%s/s", chartMax: "max %s"
});
Object.assign(WORDS.ja, {
  unit_B: "バイト", unit_d: "日", unit_h: "時間", unit_min: "分", unit_s: "秒", exactBytes: "%s バイト", exactSeconds: "%s 秒",
  unknown: "不明", notCounted: "まだ数えていません", columnActions: "操作", movedNow: "これまでの転送量",
  movedInOut: "受信 %s、送信 %s", perSecond: "%s/秒", chartMax: "最大 %s"
});

const BYTE_UNITS = ["KiB", "MiB", "GiB", "TiB", "PiB"];

function numberText(value, digits) {
  return Number(value).toLocaleString(LANGUAGE, {maximumFractionDigits: digits || 0});
}

// 1536 -> "1.5 KiB"; below 1024 the bytes themselves.
function bytesText(bytes) {
  let value = Number(bytes);
  if (!Number.isFinite(value)) return word("unknown");
  if (Math.abs(value) < 1024) return `${numberText(value)} ${word("unit_B")}`;
  let unit = -1;
  while (Math.abs(value) >= 1024 && unit < BYTE_UNITS.length - 1) { value /= 1024; unit++; }
  return `${numberText(value, value < 10 ? 2 : value < 100 ? 1 : 0)} ${BYTE_UNITS[unit]}`;
}

function exactBytes(bytes) {
  return word("exactBytes").replace("%s", numberText(bytes));
}

// 282 -> "4 min 42 s": the two largest units that are not 0.
function secondsText(seconds) {
  let left = Math.round(Number(seconds));
  if (!Number.isFinite(left)) return word("unknown");
  // Japanese writes a count against its unit: "4分42秒".
  const gap = LANGUAGE === "ja" ? "" : " ";
  if (left < 60) return `${left}${gap}${word("unit_s")}`;
  const parts = [];
  for (const [unit, size] of [["unit_d", 86400], ["unit_h", 3600], ["unit_min", 60], ["unit_s", 1]]) {
    const count = Math.floor(left / size);
    left -= count * size;
    if (count > 0 || parts.length) parts.push(count > 0 ? `${count}${gap}${word(unit)}` : "");
    if (parts.length === 2) break;
  }
  return parts.filter(p => p).join(gap);
}

function exactSeconds(seconds) {
  return word("exactSeconds").replace("%s", numberText(seconds, 3));
}

// An element showing the size, the exact bytes on hover (data-bytes holds
// them for whoever reads the page's figures); null or absent: unknown.
function sizeElement(tag, attributes, bytes) {
  if (bytes === null || bytes === undefined)
    return el(tag, Object.assign({class: "unknown", title: word("notCounted"), "data-bytes": "unknown"}, attributes || {}), word("unknown"));
  return el(tag, Object.assign({title: exactBytes(bytes), "data-bytes": bytes}, attributes || {}), bytesText(bytes));
}

function durationElement(tag, attributes, seconds) {
  return el(tag, Object.assign({title: exactSeconds(seconds), "data-seconds": seconds}, attributes || {}), secondsText(seconds));
}
