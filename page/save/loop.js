// The cube's loop as the program draws it: from frame `first` on, its three angles each turn a
// step a frame, so `frames` frames are one whole turn of each, and the frame after them is the
// first again. The facts are the program's scene's (scene/logo_cube.h), written by the build.
// The loop is drawn by a program of its own on a canvas off the stage, whose size is the
// program's client area (a save's shape), from the loop's first frame (the program starts there, as its steps would have left
// it), frame by frame as fast as this machine can take the frames: a slow machine makes the
// same frames, only later, and the stage goes on as the visitor left it.
import { loop } from 'helvane-loop-facts';
import { nextTask } from '../script/next-task.js';
import * as words from '../script/sentences.js';

export { loop };

// Draws the loop's frames and gives each to take(gl, index) as it is drawn, with the program's
// WebGL context to read it through: take copies what it needs at once and returns a promise
// the next frame waits for (the encoder's room). Between two frames the page handles its input
// and draws its stage (a task of its own). progress(share) follows the frames drawn; `signal`
// cancels; SHAPE (shapes.js) is the canvas's size and whether its context keeps its alpha;
// FIRST and FRAMES which frames (default the loop's; a picture is one). Resolves once all
// frames are taken and the program has ended; rejects with take's error, or an AbortError
// when cancelled.
export async function drawLoop(host, take, { signal, progress, shape, first = loop.first, frames = loop.frames }) {
  const canvas = document.createElement('canvas');
  canvas.width = shape.width;
  canvas.height = shape.height;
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
    if (failure !== null || drawn > frames) return nextTask();
    let taken;
    try {
      taken = Promise.resolve(take(gl, drawn - 1));
    } catch (error) {
      taken = Promise.reject(error);
    }
    progress(drawn / frames);
    if (drawn === frames) taken.then(() => { complete = true; finish(); }, stop);
    return taken.then(nextTask, (error) => { stop(error); return nextTask(); });
  };

  const program = await host.program(canvas, takeFrame, first, shape.transparent);
  program.ended.then(() => stop(new Error(words.stoppedBeforeLoop(first - 1 + drawn))));
  try {
    if (signal.aborted) onAbort();
    await finished;
  } finally {
    signal.removeEventListener('abort', onAbort);
    await program.end();
  }
  if (failure) throw failure;
}
