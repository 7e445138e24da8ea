// SPDX-License-Identifier: MIT
// The chart of several series as SVG text of its own: a row for each
// series, fastest first, each run a dot, the median a bar across the row,
// the mean's 95 % interval a band. Its colours follow the page's scheme
// where it is shown and keep a light scheme's where it is saved alone.
import {isolated} from './format.js';
import {shown} from './series.js';

const ROW = 48;
const LABEL = 16;
const AXIS = 44;
const SIDE = 12;

const escaped = (text) => String(text).replace(/[&<>"']/g,
    (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'})[c]);

// Round steps for the axis: 1, 2 or 5 times a power of ten, about `count`
// of them over the span.
function ticksOf(low, high, count) {
  const raw = (high - low) / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
  const ticks = [];
  for (let t = Math.ceil(low / step) * step; t <= high; t += step) ticks.push(t);
  return ticks;
}

// Each entry: {label, values (every run's index), median, low, high (the
// interval, or null)}. Returns the SVG's text, `width` pixels wide.
export function chartOf(entries, width) {
  const rows = [...entries].sort((a, b) => (b.median ?? -1) - (a.median ?? -1));
  const all = rows.flatMap((e) => [...e.values, e.low, e.high]).filter(Number.isFinite);
  let low = Math.min(...all);
  let high = Math.max(...all);
  if (!(high > low)) {
    low = (low || 1) * 0.95;
    high = (high || 1) * 1.05;
  }
  const pad = (high - low) * 0.05;
  low = Math.max(0, low - pad);
  high += pad;
  const x = (v) => SIDE + (width - 2 * SIDE) * (v - low) / (high - low);
  const height = rows.length * ROW + AXIS;
  // A label longer than its row is cut short, as SVG text does not wrap.
  const longest = Math.max(8, Math.floor((width - 2 * SIDE) / 7) - 16);
  const parts = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}" role="img" aria-labelledby="chart-title">`,
    '<title id="chart-title">Every run of each series, fastest series first</title>',
    '<style>text{font:13px system-ui,sans-serif;fill:var(--text,#1d1d1f)}' +
    '.axis{stroke:var(--muted,#555);stroke-width:1}' +
    '.dot{fill:var(--accent,#1d4f91);fill-opacity:.75}' +
    '.median{stroke:var(--text,#1d1d1f);stroke-width:3}' +
    '.interval{fill:var(--accent,#1d4f91);fill-opacity:.2}</style>',
  ];
  rows.forEach((entry, i) => {
    const top = i * ROW;
    const middle = top + LABEL + (ROW - LABEL) / 2;
    const median = entry.median === null ? 'none' : shown(entry.median);
    const label = entry.label.length > longest ? `${entry.label.slice(0, longest - 1)}…` :
        entry.label;
    parts.push(`<text x="${SIDE}" y="${top + 13}"><tspan>${escaped(isolated(label))}</tspan>` +
               `<tspan dx="8">median ${median}</tspan></text>`);
    if (entry.low !== null && entry.high !== null &&
        Number.isFinite(entry.low) && Number.isFinite(entry.high)) {
      parts.push(`<rect class="interval" x="${x(entry.low).toFixed(1)}" y="${middle - 10}" ` +
                 `width="${Math.max(1, x(entry.high) - x(entry.low)).toFixed(1)}" height="20"/>`);
    }
    for (const value of entry.values) {
      parts.push(`<circle class="dot" cx="${x(value).toFixed(1)}" cy="${middle}" r="5"/>`);
    }
    if (entry.median !== null) {
      const at = x(entry.median).toFixed(1);
      parts.push(`<line class="median" x1="${at}" x2="${at}" y1="${middle - 13}" ` +
                 `y2="${middle + 13}"/>`);
    }
  });
  const base = rows.length * ROW + 4;
  parts.push(`<line class="axis" x1="${SIDE}" x2="${width - SIDE}" y1="${base}" y2="${base}"/>`);
  for (const tick of ticksOf(low, high, Math.max(2, Math.floor(width / 90)))) {
    const at = x(tick).toFixed(1);
    parts.push(`<line class="axis" x1="${at}" x2="${at}" y1="${base}" y2="${base + 5}"/>`,
               `<text x="${at}" y="${base + 19}" text-anchor="middle">${shown(tick)}</text>`);
  }
  parts.push(`<text x="${width - SIDE}" y="${base + 32}" text-anchor="end">` +
             'CPU performance index, higher is faster</text>', '</svg>');
  return parts.join('');
}
