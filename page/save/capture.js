// The loop's frames read back through the WebGL context the program hands over with each
// (takeFrame, docs/platform-layer.md) without waiting on each: a frame's read starts as it is
// drawn, into a buffer of the GPU's own, and its pixels are taken a few frames later, when the
// GPU has long finished it. Reading each frame at once (readPixels, drawImage, a VideoFrame of
// the canvas) waits for the GPU every frame and takes several times as long. Of the context's
// state only the pixel-pack buffer is bound, and always let go again.
// How many frames may be in flight between the GPU and the encoder.
const kDepth = 4;

// A while for the GPU to get on: a timer, not the next task (script/next-task.js). A fence's
// status is updated only as the browser gets on with its own work, which a loop of tasks
// that ask it again would keep from it.
function gpuWait() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Gives use(pixels, index) the RGBA pixels of each of the FRAMES frames wants(index) asks for,
// in order, at SHAPE's size (shapes.js), in WebGL's order of rows (the bottom row first), valid
// until use returns. take(gl, index) is drawLoop's: it starts a frame's read and returns
// use's promise for an older frame (the encoder's room), and after the last frame, for all
// still in flight.
export function frameReader(shape, frames, wants, use) {
  const { width, height } = shape;
  const frameBytes = width * height * 4;
  let gl = null;
  const inFlight = [];
  const free = [];
  // One frame's pixels at a time: use has taken what it needs of them when its promise is made.
  const pixels = new Uint8Array(frameBytes);

  async function oldest() {
    const { buffer, fence, index } = inFlight.shift();
    // A buffer read before its fence has passed stalls the GPU, and the browser says so.
    while (gl.getSyncParameter(fence, gl.SYNC_STATUS) !== gl.SIGNALED) await gpuWait();
    gl.deleteSync(fence);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
    gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, pixels);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    free.push(buffer);
    await use(pixels, index);
  }

  async function drain(left) {
    while (inFlight.length > left) await oldest();
  }

  return {
    take(context, index) {
      if (wants(index)) {
        gl = context;
        // Fresh storage for each frame: storage written again after its fence loses the
        // browser's copy for reading it back (and the browser says so on the console).
        const buffer = free.pop() || gl.createBuffer();
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
        gl.bufferData(gl.PIXEL_PACK_BUFFER, frameBytes, gl.STREAM_READ);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, 0);
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
        inFlight.push({ buffer, fence: gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0), index });
        gl.flush();
      }
      if (index === frames - 1) return drain(0);
      return inFlight.length > kDepth ? drain(kDepth) : undefined;
    },
  };
}
