// What Save uses of the page (page/script/, handed over by its Save button): the stage's
// picture, a program of its own off the stage that draws the loop, and the stage's next frame.
export function pageHost({ store, runs, letOneFrameGo }) {
  return {
    // The stage's picture's name (null: the white cube), and whether its cube is drawn now.
    picture: () => store.get().picture,
    drawing: () => store.get().state === 'running' && runs.current() !== null && !runs.current().done,
    // A program of its own on CANVAS, off the stage, with the stage's picture: takeFrame(gl)
    // gets its frames as they are drawn, with the WebGL context to read them through, and no
    // box of it is shown (the stage showed any); `ended` settles when its main returns, and
    // end() closes it as a user closes its window and has its WebGL context given back. Its
    // first frame is frame `first`.
    async program(canvas, takeFrame, first) {
      const run = runs.current();
      const program = await runs.newProgram(canvas, run && run.picture, {
        showBox: () => Promise.resolve(),
        takeFrame,
      });
      const { instance } = program;
      instance.ccall('helvane_web_start_at', null, ['number'], [first]);
      const ended = program.main().catch(() => 1);
      return {
        ended,
        async end() {
          instance.requestClose();
          await ended;
          instance.stopListening();
          if (instance.releaseGraphics) instance.releaseGraphics();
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
