// The picture checker: the program's own decoder, the project's refusal explainer and its BMP
// writer in a small module of their own (page/explain.cpp), fetched the first time a visitor
// gives a picture or the program refuses one. A failed fetch is tried again next time. REQUEST
// fetches its wasm (program.js's compiledWasm: the page's own request by default).
import { loadModule, scriptFailure } from './program.js';

export function createExplainer(files, request) {
  let checker = null;

  function load() {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = files.explainerScript;
      script.onload = resolve;
      script.onerror = () => scriptFailure(files.explainerScript, 'picture checker').then(reject);
      document.head.appendChild(script);
    }).then(() => loadModule(window.createExplainer, files.explainerWasm, {}, request)).then((module) => {
      function withBytes(bytes, use) {
        const data = module._malloc(Math.max(bytes.length, 1));
        try {
          module.HEAPU8.set(bytes, data);
          return use(data);
        } finally {
          module._free(data);
        }
      }
      return {
        // Whether the program's decoder takes `bytes`, and at what size; null when not.
        accepts(bytes) {
          const size = module._malloc(8);
          try {
            const taken = withBytes(bytes, (data) => module._helvane_bmp_accepts(data, bytes.length, size, size + 4));
            if (!taken) return null;
            return { width: module.HEAP32[size >> 2], height: module.HEAP32[(size >> 2) + 1] };
          } finally {
            module._free(size);
          }
        },
        // IMAGE (ImageData: RGBA, top row first) as a 24-bit BMP with the 40-byte header, by the
        // project's BMP writer: a picture the program takes.
        write(image) {
          const size = module._malloc(4);
          try {
            const at = withBytes(image.data, (data) => module._helvane_write_bmp(data, image.width, image.height, size));
            return module.HEAPU8.slice(at, at + module.HEAP32[size >> 2]);
          } finally {
            module._free(size);
          }
        },
        // Why the program refuses `bytes`, in bmpcheck's words; '' when it takes them.
        explain(bytes, name, withFix) {
          const types = ['number', 'number', 'string', 'number'];
          return withBytes(bytes, (data) => module.ccall('helvane_explain', 'string', types,
            [data, bytes.length, name, withFix ? 1 : 0]));
        },
      };
    });
  }

  // The checker, loaded once.
  return function explainer() {
    if (!checker) {
      checker = load();
      checker.catch(() => { checker = null; });
    }
    return checker;
  };
}
