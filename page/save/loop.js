// The cube's loop as the program draws it: from frame 402 on, its three angles each advance by
// half a degree a frame, so frames 402 to 1121 are one whole turn of each, and frame 1122 is
// frame 402 again. The loop is drawn by a program of its own on a canvas off the stage, at the
// program's window size, frame by frame as fast as this machine can take the frames: a slow
// machine makes the same frames, only later, and the stage goes on as the visitor left it.
import { nextTask } from '../script/next-task.js';
import * as words from '../script/sentences.js';

export const loop = { first: 402, frames: 720, rate: 60, width: 640, height: 480 };

// Draws the loop's frames and gives each to take(gl, index) as it is drawn, with the program's
// WebGL context to read it through: take copies what it needs at once and returns a promise
// the next frame waits for (the encoder's room). Between two frames the page handles its input
// and draws its stage (a task of its own). progress(share) follows the frames drawn; `signal` cancels. Resolves once all frames are
// taken and the program has ended; rejects with take's error, or an AbortError when cancelled.
export async function drawLoop(host, take, { signal, progress }) {
  const canvas = document.createElement('canvas');
  canvas.width = loop.width;
  canvas.height = loop.height;
  const last = loop.first + loop.frames - 1;
  let drawn = 0;
  let failure = null;
  let finish;
  const finished = new Promise((resolve) => { finish = resolve; });
  let complete = false;
  const stop = (why) => {
    if (failure === null && !complete) failure = why;
    finish();
  };
  const onAbort = () => stop(new DOMException('Saving was cancelled.', 'AbortError'));
  signal.addEventListener('abort', onAbort);

  // The program awaits what this returns after each frame; it never rejects, so the program
  // never stops on a failure of ours: it is closed instead.
  const takeFrame = (gl) => {
    drawn++;
    if (failure !== null || drawn > last) return nextTask();
    if (drawn < loop.first) return drawn % 64 === 0 ? (progress(drawn / last), nextTask()) : nextTask();
    let taken;
    try {
      taken = Promise.resolve(take(gl, drawn - loop.first));
    } catch (error) {
      taken = Promise.reject(error);
    }
    progress(drawn / last);
    if (drawn === last) taken.then(() => { complete = true; finish(); }, stop);
    return taken.then(nextTask, (error) => { stop(error); return nextTask(); });
  };

  const program = await host.program(canvas, takeFrame);
  program.ended.then(() => stop(new Error(words.stoppedBeforeLoop(drawn))));
  try {
    if (signal.aborted) onAbort();
    await finished;
  } finally {
    signal.removeEventListener('abort', onAbort);
    await program.end();
  }
  if (failure) throw failure;
}
