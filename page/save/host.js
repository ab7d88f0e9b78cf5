// What Save uses of the page (page/script/, handed over by its Save button): the stage's
// picture, a program of its own off the stage that draws the loop, and the stage's next frame.
export function pageHost({ store, runs, files, loadModule, letOneFrameGo }) {
  return {
    // The stage's picture's name (null: the white cube), and whether its cube is drawn now.
    picture: () => store.get().picture,
    drawing: () => store.get().state === 'running' && runs.current() !== null && !runs.current().done,
    // A program of its own on CANVAS, off the stage, with the stage's picture: takeFrame gets
    // its frames as they are drawn, no box of it is shown (the stage showed any); `ended`
    // settles when its main returns, and end() closes it as a user closes its window and gives
    // back its WebGL context. Its first frame is frame `first`.
    async program(canvas, takeFrame, first) {
      const run = runs.current();
      const picture = run && run.picture;
      const instance = await loadModule(window.createHelvane, files.programWasm, {
        canvas,
        print: (line) => console.log(line),
        printErr: (line) => console.warn(line),
        showBox: () => Promise.resolve(),
        takeFrame,
      });
      if (picture) {
        const at = instance.ccall('helvane_web_put_file', 'number', ['string', 'number'], ['logo.bmp', picture.bytes.length]);
        if (at) instance.HEAPU8.set(picture.bytes, at);
      }
      instance.ccall('helvane_web_start_at', null, ['number'], [first]);
      const ended = instance.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }).catch(() => 1);
      return {
        ended,
        async end() {
          instance.requestClose();
          await ended;
          instance.stopListening();
          const lose = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
          if (lose) lose.loseContext();
        },
      };
    },
    // The stage's next frame, given to take(canvas) as it is drawn; a paused stage lets that
    // one frame through and stays paused.
    stageFrame(take) {
      const run = runs.current();
      return new Promise((resolve, reject) => {
        run.instance.takeFrame = () => {
          run.instance.takeFrame = null;
          try {
            resolve(take(run.canvas));
          } catch (error) {
            reject(error);
          }
          return null;
        };
        if (store.get().paused) letOneFrameGo();
      });
    },
  };
}
