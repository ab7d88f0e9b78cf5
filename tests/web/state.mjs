// The page's state as the cases read it: window.helvane's fields, and the page's test hooks
// (window.helvaneTest: build/web/test-hooks/test-hooks.js beside build/web/site), which the
// page loads itself when its address asks for them.
export const hooksQuery = 'helvane-test-hooks';

// One copy of window.helvane's fields as they are now (null before the page has made it).
export function snapshot(page) {
  return page.evaluate(() => (window.helvane ? JSON.parse(JSON.stringify(window.helvane)) : null));
}

// The page's test hook NAME called with ARGS, and what it gives; a promise it gives is not
// waited for (the cases wait on the page's state). Every hook the cases use goes through here.
export function hook(page, name, ...args) {
  return page.evaluate((name, args) => {
    const value = window.helvaneTest[name](...args);
    return value instanceof Promise ? null : value;
  }, name, args);
}

// The page's own account of the run, for reasons.
export async function status(page) {
  try {
    const h = await snapshot(page);
    if (!h) return 'no window.helvane';
    return `state=${h.state} runs=${h.runs} frames=${h.frames} logo=${h.logo} box=${JSON.stringify(h.box)} ` +
      `exitCode=${h.exitCode} failure=${h.failure}`;
  } catch (error) {
    return `no page status (${error.message})`;
  }
}
