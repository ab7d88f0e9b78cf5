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

// What is compared, and the goal: `ratio` of ours to a peer, or ours alone.
const kGoals = [
  { label: 'first frame, ours / bare', figure: 'firstFrameMs', peer: 'bare', most: 1.10 },
  { label: 'first frame, ours / three.js', figure: 'firstFrameMs', peer: 'three.js', most: 1.0 },
  { label: 'bytes, ours / bare', figure: 'bytes', peer: 'bare' },
  { label: 'bytes, ours / three.js', figure: 'bytes', peer: 'three.js', most: 0.5 },
  { label: 'frames per tick, ours', figure: 'framesPerTick', least: 0.99 },
  { label: 'main thread per frame, ours / bare', figure: 'mainMsPerFrame', peer: 'bare', most: 1.2 },
  { label: 'main thread per frame, ours / three.js', figure: 'mainMsPerFrame', peer: 'three.js' },
];

// `loads`: Map from page name ('ours' first) to its list of measured loads.
export function printFigures(loads) {
  const medians = new Map();
  for (const [name, list] of loads) {
    const pick = (figure) => median(list.map((load) => load[figure]));
    medians.set(name, {
      firstFrameMs: pick('firstFrameMs'),
      bytes: pick('bytes'),
      framesPerTick: pick('framesPerTick'),
      ticksPerSecond: pick('ticksPerSecond'),
      mainMsPerFrame: pick('mainMsPerFrame'),
    });
  }

  console.log('\nmedians                 first frame  bytes before it  frames/tick  rAF ticks/s  main thread/frame');
  for (const [name, m] of medians) {
    console.log(`  ${name.padEnd(20)} ${`${m.firstFrameMs.toFixed(0)} ms`.padStart(12)}  ${kib(m.bytes).padStart(15)}` +
      `  ${m.framesPerTick.toFixed(3).padStart(11)}  ${m.ticksPerSecond.toFixed(1).padStart(11)}` +
      `  ${`${m.mainMsPerFrame.toFixed(3)} ms`.padStart(17)}`);
  }

  console.log('\nbytes before the first frame, logo excluded, and when each file was in (first load of each page)');
  for (const [name, list] of loads) {
    const files = [...list[0].files].sort((a, b) => a.doneMs - b.doneMs).map((f) =>
      `${f.url.replace(/^\/[^/]+\//, '') || 'index'} ${kib(f.bytes)} @${f.doneMs.toFixed(0)}`);
    const logo = list[0].logoDoneMs === null ? 'no logo' : `logo @${list[0].logoDoneMs.toFixed(0)}`;
    console.log(`  ${name.padEnd(9)} ${files.join(', ')}; ${logo}; first frame @${list[0].firstFrameMs.toFixed(0)} ms`);
  }

  console.log('\nratios                                    measured  goal      ');
  const ours = medians.get('ours');
  for (const goal of kGoals) {
    const value = goal.peer === undefined ? ours[goal.figure] : ours[goal.figure] / medians.get(goal.peer)[goal.figure];
    let verdict = '';
    if (goal.most !== undefined) verdict = `<= ${goal.most.toFixed(2)}  ${value <= goal.most ? 'met' : 'NOT met'}`;
    if (goal.least !== undefined) verdict = `>= ${goal.least.toFixed(2)}  ${value >= goal.least ? 'met' : 'NOT met'}`;
    console.log(`  ${goal.label.padEnd(40)} ${value.toFixed(3).padStart(8)}  ${verdict}`);
  }
}
