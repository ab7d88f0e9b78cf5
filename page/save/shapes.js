// What a saved loop can be: its shape (the program's own 4:3 window, or a square or a vertical
// frame for posts and stories, each the program's client area off the stage, its projection
// following it), its background (black as the program shows it, or transparent: the context
// kept with its alpha) and its rate (every one of the loop's frames at the program's 60 a
// second, or the same frames at half speed, 30 a second, for a smaller file).
import { loop } from './loop.js';

export const shapes = {
  standard: { width: loop.width, height: loop.height, label: `4:3, ${loop.width} x ${loop.height}` },
  square: { width: 1080, height: 1080, label: 'Square, 1080 x 1080' },
  vertical: { width: 1080, height: 1920, label: 'Vertical, 1080 x 1920' },
};

export const rates = [loop.rate, loop.rate / 2];

// The shape a save is made at: { width, height, rate, transparent }.
export function shapeOf(name, rate, transparent) {
  const { width, height } = shapes[name];
  return { width, height, rate, transparent };
}
