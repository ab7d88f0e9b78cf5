// Runs in the page: its viewport's size once two frames have passed without a resize event, so
// a window still taking its size is not measured halfway. Every engine's resize ends on it.
export function settledViewport() {
  return new Promise((resolve) => {
    let quiet = 0;
    const resized = () => { quiet = 0; };
    addEventListener('resize', resized);
    const tick = () => {
      if (++quiet < 2) return requestAnimationFrame(tick);
      removeEventListener('resize', resized);
      return resolve([innerWidth, innerHeight]);
    };
    requestAnimationFrame(tick);
  });
}
