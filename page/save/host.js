// What Save uses of the page (page/script/, handed over by its Save button): the stage's
// picture and the frame it shows, and a program of its own off the stage that draws the loop.
export function pageHost({ store, runs }) {
  return {
    // The stage's picture's name (null: the white cube), the frame it shows (counted from 1,
    // as the program counts them), and whether its cube is drawn now.
    picture: () => store.get().picture,
    frame: () => store.get().frames,
    drawing: () => store.get().state === 'running' && runs.current() !== null && !runs.current().done,
    // A program of its own on CANVAS, off the stage, with the stage's picture: takeFrame(gl)
    // gets its frames as they are drawn, with the WebGL context to read them through, and no
    // box of it is shown (the stage showed any); `ended` settles when its main returns, and
    // end() closes it as a user closes its window and has its WebGL context given back. Its
    // first frame is frame `first`; a TRANSPARENT one keeps its context's alpha.
    async program(canvas, takeFrame, first, transparent) {
      const run = runs.current();
      const program = await runs.newProgram(canvas, run && run.picture, {
        showBox: () => Promise.resolve(),
        takeFrame,
        transparent: Boolean(transparent),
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
  };
}
