// SPDX-License-Identifier: MIT
// The result's words and files: the line that Copy copies, text isolated
// from what surrounds it, and CSV.
import {fixed} from './verdict.js';

// Text from a link or a file, in a line of plain text, between the first
// strong isolate and its pop: a right-to-left mark or override in it then
// reorders nothing outside it. Plain ASCII, which can hold none, is left
// as it is.
export const isolated = (text) => (/^[\x20-\x7e]*$/.test(text) ? text : `\u2068${text}\u2069`);

// The result as one line of plain text.
export function resultLine(result) {
  const s = result.summary;
  const runs = s.count === 0 ? `no index from ${result.runs.length === 1 ? 'the run' :
                                                 `${result.runs.length} runs`}` :
      s.count === 1 ? '1 run' :
      `the median of ${s.count} runs, range ${fixed(s.min, 0)}-${fixed(s.max, 0)}`;
  const value = s.median === null ? 'none' : fixed(s.median, 0);
  const hidden = result.runs.some((run) => run.hidden) ?
      '; not for comparing: a run ran in a background tab' :
      s.fit ? '' : '; not for comparing';
  const fact = (text, unknown) => isolated(text || unknown);
  return `Tolvane ${result.version || 'of unknown version'} in a browser: ` +
         `CPU performance index ${value}, ${runs} ` +
         '(WebAssembly; higher is faster, 1 = 6.933 passes/s); ' +
         `${fact(result.browser, 'unknown browser')}, ${fact(result.device, 'unknown device')}, ` +
         `${fact(result.cores, 'unknown')} logical cores, ${fact(result.date, 'unknown date')}` +
         hidden;
}

// Rows of cells as CSV (RFC 4180): a cell with a comma, a quote or a line
// break is quoted, and one that a spreadsheet would take for a formula is
// kept as text.
export function csvOf(rows) {
  const cell = (value) => {
    let text = value === null || value === undefined ? '' : String(value);
    if (/^[=+\-@\t\r]/.test(text) && !/^-?[0-9.]+$/.test(text)) text = `'${text}`;
    return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
  };
  return rows.map((row) => row.map(cell).join(',')).join('\r\n') + '\r\n';
}
