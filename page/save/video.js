// The loop as a video, encoded by the browser's own encoder (WebCodecs) and put in its file by
// mediabunny: MP4 with H.264 where the browser encodes it (every player takes that), else
// WebM with VP9 or VP8. Every frame is encoded, 60 a second, none dropped.
import {
  BufferTarget, Mp4OutputFormat, Output, VideoSample, VideoSampleSource, WebMOutputFormat, getFirstEncodableVideoCodec,
} from 'mediabunny';

// About 1.9 MB for the twelve seconds at 640 x 480, within 2 MiB: the cube's edges and picture
// stay sharp (tests/web/check_saved.py says how close to the program's frames).
const kBitrate = 1_300_000;

// The frames go to the encoder as BT.709 at video levels (16 to 235), the form every player
// takes as it is; RGB frames were encoded at full range, which some players show washed out.
const bt709 = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };

// RGBA, bottom row first, as I420 (top row first): Y for each pixel, U and V for each square
// of four, by BT.709's coefficients at video levels times 256 (on the sum of four for U, V),
// each rounded so that U's and V's sum to 0: a grey has no colour (white's U 128, not 127).
function i420(rgba, { width, height }) {
  const out = new Uint8Array((width * height * 3) / 2);
  const uAt = width * height;
  const vAt = uAt + uAt / 4;
  const row = width * 4;
  for (let y = 0, at = 0; y < height; y++) {
    for (let p = (height - 1 - y) * row, end = p + row; p < end; p += 4) {
      out[at++] = 16 + ((47 * rgba[p] + 157 * rgba[p + 1] + 16 * rgba[p + 2] + 128) >> 8);
    }
  }
  let c = 0;
  for (let y = 0; y < height; y += 2) {
    const upper = (height - 1 - y) * row;
    const lower = upper - row;
    for (let x = 0; x < row; x += 8, c++) {
      const p = upper + x;
      const q = lower + x;
      const r = rgba[p] + rgba[p + 4] + rgba[q] + rgba[q + 4];
      const g = rgba[p + 1] + rgba[p + 5] + rgba[q + 1] + rgba[q + 5];
      const b = rgba[p + 2] + rgba[p + 6] + rgba[q + 2] + rgba[q + 6];
      out[uAt + c] = 128 + ((-26 * r - 86 * g + 112 * b + 512) >> 10);
      out[vAt + c] = 128 + ((112 * r - 102 * g - 10 * b + 512) >> 10);
    }
  }
  return out;
}

const containers = {
  avc: { extension: 'mp4', type: 'video/mp4', label: 'MP4 (H.264)', format: () => new Mp4OutputFormat({ fastStart: 'in-memory' }) },
  vp9: { extension: 'webm', type: 'video/webm', label: 'WebM (VP9)', format: () => new WebMOutputFormat() },
  vp8: { extension: 'webm', type: 'video/webm', label: 'WebM (VP8)', format: () => new WebMOutputFormat() },
};

// How long the browser may take to say which encoders it has; one that has not said by then
// is taken to have none, and the visitor can still save the GIF and the PNG.
const kAskSeconds = 10;

// WebKitGTK up to 2.50 registers its WebCodecs encoder with GStreamer before it has started
// GStreamer, and that aborts the page's whole process (the page cannot catch it); a media
// element's type check starts GStreamer first, after which its VP8 and VP9 encoders work.
// Elsewhere the check only answers a question.
function startMediaFramework() {
  document.createElement('video').canPlayType('video/webm');
}

// The video this browser can make of the loop at SHAPE ({ width, height, rate, transparent },
// shapes.js) ({ codec, extension, type, label }), or null where it encodes none of H.264, VP9
// and VP8, or does not say so in time, or where SHAPE is transparent (these carry no alpha).
export async function videoKind(shape) {
  if (shape.transparent || typeof VideoEncoder === 'undefined' || typeof VideoFrame === 'undefined') return null;
  startMediaFramework();
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), kAskSeconds * 1000); });
  const asked = getFirstEncodableVideoCodec(Object.keys(containers),
    { width: shape.width, height: shape.height, bitrate: kBitrate, frameRate: shape.rate }).catch(() => null);
  const codec = await Promise.race([asked, late]);
  clearTimeout(timer);
  return codec ? { codec, ...containers[codec] } : null;
}

// A video of KIND at SHAPE being written: add(pixels, index) encodes a frame and resolves when
// the encoder has room for the next; finish() gives the file as a Blob.
export async function videoWriter(kind, shape) {
  const { width, height, rate } = shape;
  const output = new Output({ format: kind.format(), target: new BufferTarget() });
  const source = new VideoSampleSource({
    codec: kind.codec,
    bitrate: kBitrate,
    keyFrameInterval: 2,
    latencyMode: 'quality',
  });
  output.addVideoTrack(source, { frameRate: rate });
  await output.start();
  return {
    wants: () => true,
    // PIXELS: the frame's RGBA, bottom row first (frameReader's).
    add(pixels, index) {
      const frame = new VideoFrame(i420(pixels, shape), { format: 'I420', codedWidth: width, codedHeight: height,
        colorSpace: bt709, timestamp: Math.round((index * 1e6) / rate), duration: Math.round(1e6 / rate) });
      const sample = new VideoSample(frame, { timestamp: index / rate, duration: 1 / rate });
      return source.add(sample).finally(() => sample.close());
    },
    async finish() {
      await output.finalize();
      return new Blob([output.target.buffer], { type: kind.type });
    },
    cancel: () => output.cancel(),
  };
}
