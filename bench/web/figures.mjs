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
const ms = (value) => `${value.toFixed(0)} ms`;

// A file's name in its page's folder.
const fileName = (url) => url.replace(/^\/[^/]+\//, '') || 'index.html';

// What is compared, and the goal: `ratio` of ours to a peer, or ours alone (shown by `unit`);
// `slowed`: in the loads with the CPU slowed down.
const kGoals = [
  { label: 'first frame, ours / floor', figure: 'firstFrameMs', peer: 'floor', most: 1.25 },
  { label: 'first frame, ours / bare', figure: 'firstFrameMs', peer: 'bare', most: 0.6 },
  { label: 'first frame, ours / three.js', figure: 'firstFrameMs', peer: 'three.js', most: 0.6 },
  { label: 'first frame, ours / floor gl2', figure: 'firstFrameMs', peer: 'floor gl2' },
  { label: 'first frame slowed, ours / floor', figure: 'firstFrameMs', peer: 'floor', slowed: true },
  { label: 'blocking time slowed, ours / floor', figure: 'blockingMs', peer: 'floor', slowed: true, most: 1.0 },
  { label: 'blocking time slowed, ours', figure: 'blockingMs', slowed: true, unit: ms },
  { label: 'blocking time slowed, floor', figure: 'blockingMs', page: 'floor', slowed: true, unit: ms },
  { label: 'longest task slowed, ours', figure: 'longestTaskMs', slowed: true, most: 100, unit: ms },
  { label: 'first frame, ours / baseline', figure: 'firstFrameMs', peer: 'baseline' },
  { label: 'blocking time slowed, ours / baseline', figure: 'blockingMs', peer: 'baseline', slowed: true },
  { label: 'longest task slowed, baseline', figure: 'longestTaskMs', page: 'baseline', slowed: true, unit: ms },
  { label: 'bytes before it, ours, plain', figure: 'bytes', most: 100 * 1024, unit: kib },
  { label: 'bytes before it, ours, gzip -9', figure: 'gzipBytes', unit: kib },
  { label: 'bytes, ours / three.js, plain', figure: 'bytes', peer: 'three.js' },
  { label: 'bytes, ours / three.js, gzip -9', figure: 'gzipBytes', peer: 'three.js' },
  { label: 'bytes, ours / bare, plain', figure: 'bytes', peer: 'bare' },
  { label: 'frames per tick, ours', figure: 'framesPerTick', least: 0.99 },
  { label: 'first frame, element / ours', figure: 'firstFrameMs', page: 'element', peer: 'ours' },
  { label: 'first frame, element', figure: 'firstFrameMs', page: 'element', unit: ms },
  { label: 'bytes before it, element / ours, plain', figure: 'bytes', page: 'element', peer: 'ours', most: 1.2 },
  { label: 'bytes before it, element / ours, gzip -9', figure: 'gzipBytes', page: 'element', peer: 'ours', most: 1.2 },
  { label: 'bytes before it, element, plain', figure: 'bytes', page: 'element', unit: kib },
  { label: 'longest task slowed, 3 elements', figure: 'longestTaskMs', page: 'element x3', slowed: true, most: 50, unit: ms },
  { label: 'longest longtask entry slowed, 3 elements', figure: 'longTaskEntryMs', page: 'element x3', slowed: true, most: 50, unit: ms },
  { label: 'main thread per frame, ours / bare', figure: 'mainMsPerFrame', peer: 'bare', most: 1.0 },
  { label: 'main thread per frame, ours / three.js', figure: 'mainMsPerFrame', peer: 'three.js' },
  { label: 'main thread per frame, ours / floor', figure: 'mainMsPerFrame', peer: 'floor' },
];

const kFigures = ['firstFrameMs', 'bytes', 'gzipBytes', 'sent', 'framesPerTick', 'ticksPerSecond', 'mainMsPerFrame'];
// From each load's long tasks (page_load.mjs): what it blocked and its longest task.
// longTaskEntryMs: the longest the page's own PerformanceObserver saw ('longtask' entries, from
// its first script on), beside the trace's.
const blockingFigures = (load) => ({ blockingMs: load.blocking.totalMs, longestTaskMs: load.blocking.longestMs,
  longTaskEntryMs: load.longTaskEntryMs });
const kSlowedFigures = ['firstFrameMs', 'blockingMs', 'longestTaskMs', 'longTaskEntryMs'];

function mediansOf(loads, figures) {
  const medians = new Map();
  for (const [name, list] of loads) {
    const all = list.map((load) => ({ ...load, ...(load.blocking ? blockingFigures(load) : {}) }));
    medians.set(name, Object.fromEntries(figures.map((figure) => [figure, median(all.map((load) => load[figure]))])));
  }
  return medians;
}

// `loads`: Map from page name ('ours' first) to its list of measured loads; `slowed`: the same
// for the loads with the CPU slowed down (empty when there were none).
export function printFigures(loads, slowed) {
  const medians = mediansOf(loads, kFigures);
  const slowedMedians = mediansOf(slowed, kSlowedFigures);

  console.log('\nmedians      first frame  bytes before it: plain  gzip -9       sent  frames/tick  rAF ticks/s  main thread/frame');
  for (const [name, m] of medians) {
    console.log(`  ${name.padEnd(9)} ${`${m.firstFrameMs.toFixed(0)} ms`.padStart(12)}  ${kib(m.bytes).padStart(22)}` +
      `  ${kib(m.gzipBytes).padStart(9)}  ${kib(m.sent).padStart(9)}  ${m.framesPerTick.toFixed(3).padStart(11)}` +
      `  ${m.ticksPerSecond.toFixed(1).padStart(11)}  ${`${m.mainMsPerFrame.toFixed(3)} ms`.padStart(17)}`);
  }
  console.log('  plain: the files as they lie on the server; gzip -9: each of them compressed here; sent: what came over\n' +
    '  the wire, headers included, in whatever encoding the server chose for the browser\'s Accept-Encoding.');

  // Blocking time: the sum over main-thread tasks of their time past 50 ms, from navigation to
  // 2 s after the first frame; what a tap or a scroll waits for meanwhile.
  if (slowedMedians.size > 0) {
    console.log('\nslowed, medians  first frame  blocking time  longest task  longtask entry   (traced: slower than untraced)');
    for (const [name, m] of slowedMedians) {
      console.log(`  ${name.padEnd(13)} ${ms(m.firstFrameMs).padStart(12)}  ${ms(m.blockingMs).padStart(13)}  ${ms(m.longestTaskMs).padStart(12)}` +
        `  ${ms(m.longTaskEntryMs).padStart(14)}`);
    }
  }

  // The spread says how far a median on this machine can be trusted.
  const spread = (list, figure) => list.map(figure).sort((a, b) => a - b).map((v) => v.toFixed(0)).join(' ');
  console.log('\nfirst frame of every load, fastest first (ms)');
  for (const [name, list] of loads) console.log(`  ${name.padEnd(9)} ${spread(list, (load) => load.firstFrameMs)}`);
  if (slowed.size > 0) {
    console.log('\nslowed: blocking time of every load, least first (ms)');
    for (const [name, list] of slowed) console.log(`  ${name.padEnd(9)} ${spread(list, (load) => load.blocking.totalMs)}`);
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
  for (const goal of kGoals) {
    const from = goal.slowed ? slowedMedians : medians;
    const ours = from.get(goal.page ?? 'ours');
    if (ours === undefined || (goal.peer !== undefined && !from.has(goal.peer))) continue;
    const figure = ours[goal.figure];
    const peer = goal.peer === undefined ? null : from.get(goal.peer)[goal.figure];
    const value = peer === null ? figure : figure / peer;
    // A goal against a peer compares the two figures, so a peer's 0 (no blocking at all) still
    // gives a verdict: ours must be 0 too; the ratio itself is then no number to print.
    const bound = (goalValue) => (peer === null ? goalValue : goalValue * peer);
    const show = goal.unit ?? ((v) => v.toFixed(3));
    const shown = peer === 0 ? `${figure.toFixed(0)} / 0` : show(value);
    let verdict = '';
    if (goal.most !== undefined) {
      verdict = `<= ${goal.unit ? show(goal.most) : goal.most.toFixed(2)}  ${figure <= bound(goal.most) ? 'met' : 'NOT met'}`;
    }
    if (goal.least !== undefined) verdict = `>= ${goal.least.toFixed(2)}  ${figure >= bound(goal.least) ? 'met' : 'NOT met'}`;
    console.log(`  ${goal.label.padEnd(40)} ${shown.padStart(9)}  ${verdict}`);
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
// end of its response; the start-up steps the benchmark saw (page_load.mjs, noteFirstSteps);
// then the first frame. Medians over the rounds, in ms after navigation start.
export function printBreakdown(loads, title) {
  console.log(`\n${title} (the page's own timings, medians, ms after navigation start)`);
  for (const [name, list] of loads) {
    const rounds = (count) => (count < list.length ? ` (${count} of ${list.length})` : '');
    const span = (f) => `${f.name} ${f.start.toFixed(0)}-${f.end.toFixed(0)}${rounds(f.count)}`;
    const files = medianSpans(list.map((load) => load.timings.files.map((f) => ({ ...f, name: fileName(f.url) }))));
    const steps = medianSpans(list.map((load) => load.timings.steps));
    const firstFrame = median(list.map((load) => load.firstFrameMs));
    const lastIn = Math.max(0, ...files.map((f) => f.end));
    const parts = [files.map(span).join(', ')];
    if (steps.length > 0) parts.push(steps.map(span).join(', '));
    parts.push(`first frame ${firstFrame.toFixed(0)}, ${(firstFrame - lastIn).toFixed(0)} after the last file`);
    console.log(`  ${name.padEnd(9)} ${parts.join(' | ')}`);
  }
}

// What blocks each page's main thread: the long tasks of its load with the median blocking time,
// each as start-end (its length) in ms after navigation start, with the start-up steps that
// began in it and the parts of it the trace names that took a fifth of it or more.
export function printBlocking(loads, label) {
  console.log(`\nlong tasks, ${label} (the load with the median blocking time; 50 ms or more; ms after navigation start)`);
  for (const [name, list] of loads) {
    const middle = median(list.map((load) => load.blocking.totalMs));
    const load = list.reduce((best, l) =>
      (Math.abs(l.blocking.totalMs - middle) < Math.abs(best.blocking.totalMs - middle) ? l : best));
    const tasks = load.blocking.tasks.map((t) => {
      const what = [...t.steps, ...t.parts];
      return `${t.startMs.toFixed(0)}-${(t.startMs + t.durationMs).toFixed(0)} (${t.durationMs.toFixed(0)}` +
        `${what.length > 0 ? `: ${what.join(', ')}` : ''})`;
    });
    console.log(`  ${name.padEnd(9)} blocking ${ms(load.blocking.totalMs)}, first frame @${load.firstFrameMs.toFixed(0)}: ` +
      `${tasks.length > 0 ? tasks.join(', ') : 'no long task'}`);
  }
}
