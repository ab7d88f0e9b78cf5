// The page's state in one place. Every change goes through set(), which tells every listener
// and settles every wait whose condition now holds, so no part of the page misses one; the
// view is what the page shows of it to the world (window.helvane): read-only, field by field.

export function createStore(initial) {
  const state = { ...initial };
  const listeners = [];
  const waiters = [];

  // CHANGES: fields and their new values; a field the state lacks is a fault of the page.
  function set(changes) {
    const changed = {};
    for (const [field, value] of Object.entries(changes)) {
      if (!(field in state)) throw new Error('the page has no state "' + field + '"');
      const frozen = value !== null && typeof value === 'object' ? Object.freeze({ ...value }) : value;
      if (state[field] === frozen) continue;
      state[field] = frozen;
      changed[field] = true;
    }
    if (Object.keys(changed).length === 0) return;
    for (const listener of listeners) listener(view, changed);
    for (let i = waiters.length - 1; i >= 0; i--) {
      if (waiters[i].test(view)) waiters.splice(i, 1)[0].resolve();
    }
  }

  // LISTENER(state, changed) after every change, the state as the view shows it; `changed`
  // has a true field for each field that changed.
  function subscribe(listener) {
    listeners.push(listener);
  }

  // Resolves once TEST(state) holds: now, or after the change that makes it hold.
  function until(test) {
    return new Promise((resolve) => {
      if (test(view)) resolve();
      else waiters.push({ test, resolve });
    });
  }

  const view = {};
  for (const field of Object.keys(initial)) {
    Object.defineProperty(view, field, { get: () => state[field], enumerable: true });
  }
  Object.freeze(view);

  return { get: () => view, set, subscribe, until, view };
}
