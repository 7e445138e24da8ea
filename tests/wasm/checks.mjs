// SPDX-License-Identifier: MIT
// What the Node.js and the page tests check alike: failures counted and
// said one a line, and a whole run's console stream.

export let failures = 0;

// The version the build was made for, from CTest's environment, as a
// pattern.
export const version = (process.env.TOLVANE_VERSION ?? '').replace(/\./g, '\\.');

// The console stream of a whole run up to its index, from CTest's
// environment (tests/console_stream.cmake writes it, in C's escapes).
export const streamBeforeIndex =
    JSON.parse(`"${process.env.TOLVANE_STREAM_BEFORE_INDEX ?? ''}"`);


export function check(ok, what) {
  if (!ok) {
    console.log(`FAILED: ${what}`);
    ++failures;
  }
}

// Standard output of a whole run, received in chunks {text, at} (`at` in
// seconds after the start): byte for byte but for the index, each status
// text there before its phase, and a calibration of 91 to 92 ticks (4.998
// to 5.053 s, plus a little for a shared machine); the banner within
// `startSeconds`. Returns the index, or null.
export function checkWholeStream(chunks, startSeconds = 1.0) {
  const text = chunks.map((chunk) => chunk.text).join('');
  const index = text.startsWith(streamBeforeIndex) &&
      /^[0-9]+$/.exec(text.slice(streamBeforeIndex.length));
  check(streamBeforeIndex !== '' && index,
        `unexpected output: ${JSON.stringify(text)}`);
  if (!index) return null;
  // When the text up to and including `marker` had arrived.
  const arrival = (marker) => {
    let seen = '';
    for (const chunk of chunks) {
      seen += chunk.text;
      if (seen.includes(marker)) return chunk.at;
    }
    return -1;
  };
  const initializing = arrival('Initializing...\r');
  const testing = arrival('Testing... please wait.\r');
  const report = arrival('CPU performance index: ');
  check(initializing < startSeconds, `banner after ${initializing} s`);
  check(testing - initializing > 4.99 && testing - initializing < 5.10,
        `calibration took ${testing - initializing} s`);
  check(report - testing > 1.0, `timed phase took ${report - testing} s`);
  check(Number(index[0]) > 0, `index ${index[0]}`);
  console.log(`calibration ${(testing - initializing).toFixed(3)} s, ` +
              `timed phase ${(report - testing).toFixed(2)} s, index ${index[0]}`);
  return index[0];
}
