// What the page keeps alive: the WebAssembly memories and canvases it made, watched from the
// page's start by weak references, its DOM, and where the engine can collect garbage its heap.

// The WebAssembly memories and canvases still alive of those the page made since it was
// watched (watchMemoryAndCanvases), and the DOM's nodes; in Chromium, after two garbage
// collections, also its JS heap and the bytes array buffers hold (null elsewhere: neither
// Firefox's BiDi nor WebKit's WebDriver can collect garbage, so what is alive there is what
// the engine has not yet collected).
export async function memory(page) {
  const heap = await page.memory();
  const alive = await page.evaluate(() => {
    const watched = window.helvaneTestWatch;
    const memories = watched.memories.map((ref) => ref.deref()).filter(Boolean);
    return {
      wasmMemories: memories.length,
      wasmBytes: memories.reduce((sum, memory) => sum + memory.buffer.byteLength, 0),
      canvases: watched.canvases.filter((ref) => ref.deref()).length,
      canvasesMade: watched.canvases.length,
      canvasesInPage: document.getElementsByTagName('canvas').length,
      domNodes: document.getElementsByTagName('*').length,
    };
  });
  return { jsHeap: null, arrayBuffers: null, ...alive, ...(heap || {}) };
}

// Runs in the page before its own scripts: weak references to every WebAssembly memory an
// instantiation makes or is given and to every canvas put in the document, so memory() can
// tell which are still alive without keeping any of them alive itself.
export function watchMemoryAndCanvases() {
  if (window.helvaneTestWatch) return;
  const watched = { memories: [], canvases: [] };
  window.helvaneTestWatch = watched;
  const watchMemories = (values) => {
    for (const value of values) {
      if (value instanceof WebAssembly.Memory) watched.memories.push(new WeakRef(value));
    }
  };
  for (const name of ['instantiate', 'instantiateStreaming']) {
    const original = WebAssembly[name];
    WebAssembly[name] = function (source, imports) {
      for (const space of Object.values(imports || {})) watchMemories(Object.values(space || {}));
      return original.apply(this, arguments).then((result) => {
        const instance = result instanceof WebAssembly.Instance ? result : result.instance;
        watchMemories(Object.values(instance.exports));
        return result;
      });
    };
  }
  for (const canvas of document.getElementsByTagName('canvas')) watched.canvases.push(new WeakRef(canvas));
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node instanceof HTMLCanvasElement) watched.canvases.push(new WeakRef(node));
      }
    }
  }).observe(document, { childList: true, subtree: true });
}
