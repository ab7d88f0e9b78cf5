// The benchmark's table: medians per page, our ratios to the peers and whether each goal is met.
// Goals are printed, never enforced: a shared machine's figures are for reading.

// The middle value; the mean of the middle two for an even count (as bench/median.h).
export function median(values) {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 !== 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

// A file's name in its page's folder.
const fileName = (url) => url.replace(/^\/[^/]+\//, '') || 'index.html';

// What is compared, and the goal: `ratio` of ours to a peer, or ours alone (shown by `unit`).
const kGoals = [
  { label: 'first frame, ours / floor', figure: 'firstFrameMs', peer: 'floor', most: 1.25 },
  { label: 'first frame, ours / bare', figure: 'firstFrameMs', peer: 'bare', most: 1.0 },
  { label: 'first frame, ours / three.js', figure: 'firstFrameMs', peer: 'three.js', most: 0.85 },
  { label: 'first frame, ours / floor gl2', figure: 'firstFrameMs', peer: 'floor gl2' },
  { label: 'bytes before it, ours, plain', figure: 'bytes', most: 100 * 1024, unit: kib },
  { label: 'bytes before it, ours, gzip -9', figure: 'gzipBytes', unit: kib },
  { label: 'bytes, ours / three.js, plain', figure: 'bytes', peer: 'three.js' },
  { label: 'bytes, ours / three.js, gzip -9', figure: 'gzipBytes', peer: 'three.js' },
  { label: 'bytes, ours / bare, plain', figure: 'bytes', peer: 'bare' },
  { label: 'frames per tick, ours', figure: 'framesPerTick', least: 0.99 },
  { label: 'main thread per frame, ours / bare', figure: 'mainMsPerFrame', peer: 'bare', most: 1.0 },
  { label: 'main thread per frame, ours / three.js', figure: 'mainMsPerFrame', peer: 'three.js' },
  { label: 'main thread per frame, ours / floor', figure: 'mainMsPerFrame', peer: 'floor' },
];

const kFigures = ['firstFrameMs', 'bytes', 'gzipBytes', 'sent', 'framesPerTick', 'ticksPerSecond', 'mainMsPerFrame'];

// `loads`: Map from page name ('ours' first) to its list of measured loads.
export function printFigures(loads) {
  const medians = new Map();
  for (const [name, list] of loads) {
    medians.set(name, Object.fromEntries(kFigures.map((figure) => [figure, median(list.map((load) => load[figure]))])));
  }

  console.log('\nmedians      first frame  bytes before it: plain  gzip -9       sent  frames/tick  rAF ticks/s  main thread/frame');
  for (const [name, m] of medians) {
    console.log(`  ${name.padEnd(9)} ${`${m.firstFrameMs.toFixed(0)} ms`.padStart(12)}  ${kib(m.bytes).padStart(22)}` +
      `  ${kib(m.gzipBytes).padStart(9)}  ${kib(m.sent).padStart(9)}  ${m.framesPerTick.toFixed(3).padStart(11)}` +
      `  ${m.ticksPerSecond.toFixed(1).padStart(11)}  ${`${m.mainMsPerFrame.toFixed(3)} ms`.padStart(17)}`);
  }
  console.log('  plain: the files as they lie on the server; gzip -9: each of them compressed here; sent: what came over\n' +
    '  the wire, headers included, in whatever encoding the server chose for the browser\'s Accept-Encoding.');

  // The spread says how far a median on this machine can be trusted.
  console.log('\nfirst frame of every load, fastest first (ms)');
  for (const [name, list] of loads) {
    console.log(`  ${name.padEnd(9)} ${list.map((load) => load.firstFrameMs).sort((a, b) => a - b).map((v) => v.toFixed(0)).join(' ')}`);
  }

  console.log('\nbytes before the first frame, logo excluded, and when each file was in (first load of each page)');
  for (const [name, list] of loads) {
    const files = [...list[0].files].sort((a, b) => a.doneMs - b.doneMs).map((f) =>
      `${fileName(f.url)} ${kib(f.plain)} (gzip -9 ${kib(f.gzip)}` +
      `${f.encoding !== 'plain' && f.encoding !== undefined ? `, sent ${f.encoding} ${kib(f.sent)}` : ''})` +
      ` @${f.doneMs.toFixed(0)}`);
    const logo = list[0].logoDoneMs === null ? 'no logo' : `logo @${list[0].logoDoneMs.toFixed(0)}`;
    console.log(`  ${name.padEnd(9)} ${files.join(', ')}; ${logo}; first frame @${list[0].firstFrameMs.toFixed(0)} ms`);
  }

  console.log('\nratios                                    measured  goal      ');
  const ours = medians.get('ours');
  for (const goal of kGoals) {
    if (goal.peer !== undefined && !medians.has(goal.peer)) continue;
    const value = goal.peer === undefined ? ours[goal.figure] : ours[goal.figure] / medians.get(goal.peer)[goal.figure];
    const show = goal.unit ?? ((v) => v.toFixed(3));
    let verdict = '';
    if (goal.most !== undefined) {
      verdict = `<= ${goal.unit ? show(goal.most) : goal.most.toFixed(2)}  ${value <= goal.most ? 'met' : 'NOT met'}`;
    }
    if (goal.least !== undefined) verdict = `>= ${goal.least.toFixed(2)}  ${value >= goal.least ? 'met' : 'NOT met'}`;
    console.log(`  ${goal.label.padEnd(40)} ${show(value).padStart(9)}  ${verdict}`);
  }
}

// Medians per name of spans ({name, startMs, endMs}) gathered over rounds, in order of start.
function medianSpans(spansPerRound) {
  const byName = new Map();
  for (const spans of spansPerRound) {
    for (const { name, startMs, endMs } of spans) {
      if (!byName.has(name)) byName.set(name, { starts: [], ends: [] });
      byName.get(name).starts.push(startMs);
      byName.get(name).ends.push(endMs);
    }
  }
  return [...byName].map(([name, f]) => ({ name, start: median(f.starts), end: median(f.ends), count: f.starts.length }))
    .sort((a, b) => a.start - b.start || a.end - b.end);
}

// Where each page's first frame goes, from its own timings: each file from its request to the
// end of its response; the program's helvane:* marks; the start-up steps the benchmark saw
// (page_load.mjs, noteFirstSteps); then the first frame. Medians over the rounds, in ms after
// navigation start.
export function printBreakdown(loads) {
  console.log('\nwhere the first frame goes (the page\'s own timings, medians, ms after navigation start)');
  for (const [name, list] of loads) {
    const rounds = (count) => (count < list.length ? ` (${count} of ${list.length})` : '');
    const span = (f) => `${f.name} ${f.start.toFixed(0)}-${f.end.toFixed(0)}${rounds(f.count)}`;
    const files = medianSpans(list.map((load) => load.timings.files.map((f) => ({ ...f, name: fileName(f.url) }))));
    const marks = medianSpans(list.map((load) => load.timings.marks.map((m) => ({ name: m.name, startMs: m.atMs, endMs: m.atMs }))));
    const steps = medianSpans(list.map((load) => load.timings.steps));
    const firstFrame = median(list.map((load) => load.firstFrameMs));
    const lastIn = Math.max(0, ...files.map((f) => f.end));
    const parts = [files.map(span).join(', ')];
    if (marks.length > 0) parts.push(marks.map((m) => `${m.name} ${m.start.toFixed(0)}${rounds(m.count)}`).join(', '));
    if (steps.length > 0) parts.push(steps.map(span).join(', '));
    parts.push(`first frame ${firstFrame.toFixed(0)}, ${(firstFrame - lastIn).toFixed(0)} after the last file`);
    console.log(`  ${name.padEnd(9)} ${parts.join(' | ')}`);
  }
}
