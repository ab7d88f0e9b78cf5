// The loop as a video, encoded by the browser's own encoder (WebCodecs) and put in its file by
// mediabunny: MP4 with H.264 where the browser encodes it (every player takes that), else
// WebM with VP9 or VP8; a transparent one WebM with VP9 and its alpha. Every frame is encoded,
// none dropped. A shape is { width, height, rate, transparent } (the loop's own by default).
// The conversion to YUV and the encoding run in a worker of their own (this module, started
// again as one): on the page's thread they took most of each frame's time, and the stage,
// which draws on that thread too, fell to a quarter of its rate while a video was made.
import {
  BufferTarget, EncodedPacket, EncodedVideoPacketSource, Mp4OutputFormat, Output, VideoSample, VideoSampleSource,
  WebMOutputFormat, getFirstEncodableVideoCodec,
} from 'mediabunny';

import { loop } from './loop.js';

export const loopShape = { width: loop.width, height: loop.height, rate: loop.rate, transparent: false };

// About 1.9 MB for the twelve seconds at 640 x 480 and 60 a second, within 2 MiB: the cube's
// edges and picture stay sharp (tests/web/check_saved.py says how close to the program's
// frames). Other shapes get as many bits a pixel, up to what keeps the loop within 7 MiB.
const kBitrate = 1_300_000;
const kMostBytes = 7 * 2 ** 20;

// The bitrate asked for SHAPE, in bits a second.
export function bitrateOf({ width, height, rate }) {
  const asked = (kBitrate * width * height * rate) / (loopShape.width * loopShape.height * loopShape.rate);
  return Math.round(Math.min(asked, (8 * kMostBytes * loop.rate) / loop.frames));
}

// H.264's levels (its Table A-1): level_idc, the most macroblocks a second (MaxMBPS), the most
// in a frame (MaxFS), and the highest bitrate in kbit/s (MaxBR, Baseline and Main; High may
// have 1.25 times it). A file must declare a level its stream keeps within, or a player may
// refuse it (ffmpeg: "sps_id out of range"); a level for the frame's size alone, at 30 a
// second, is too low at 60.
const avcLevels = [
  [10, 1485, 99, 64], [11, 3000, 396, 192], [12, 6000, 396, 384], [13, 11880, 396, 768],
  [20, 11880, 396, 2000], [21, 19800, 792, 4000], [22, 20250, 1620, 4000], [30, 40500, 1620, 10000],
  [31, 108000, 3600, 14000], [32, 216000, 5120, 20000], [40, 245760, 8192, 20000], [41, 245760, 8192, 50000],
  [42, 522240, 8704, 50000], [50, 589824, 22080, 135000], [51, 983040, 36864, 240000], [52, 2073600, 36864, 240000],
];

// The lowest level_idc SHAPE at BITRATE keeps within: each side at most sqrt(8 MaxFS)
// macroblocks too.
export function avcLevel({ width, height, rate }, bitrate) {
  const across = Math.ceil(width / 16);
  const down = Math.ceil(height / 16);
  const level = avcLevels.find(([, mbps, fs, kbits]) => across * down <= fs && across * down * rate <= mbps &&
    Math.max(across, down) ** 2 <= 8 * fs && bitrate <= kbits * 1250);
  return (level || avcLevels[avcLevels.length - 1])[0];
}

// The codec string mediabunny is given: for H.264, High profile at SHAPE's level (its own
// string takes the level from the frame's size alone); mediabunny's own for the others.
function codecString(codec, shape, bitrate) {
  return codec === 'avc' ? `avc1.6400${avcLevel(shape, bitrate).toString(16).toUpperCase().padStart(2, '0')}` : undefined;
}

// The frames go to the encoder as BT.709 at video levels (16 to 235), the form every player
// takes as it is; RGB frames were encoded at full range, which some players show washed out.
const bt709 = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };

// RGBA at WIDTH x HEIGHT, bottom row first, as I420 (top row first), or I420A with ALPHA: Y
// for each pixel, U and V for each square of four, by BT.709's coefficients at video levels
// times 256 (on the sum of four for U, V), each rounded so that U's and V's sum to 0: a grey
// has no colour (white's U 128, not 127); A each pixel's alpha as it is.
function i420(rgba, width, height, alpha) {
  const size = width * height;
  const out = new Uint8Array(alpha ? size * 2.5 : size * 1.5);
  const uAt = size;
  const vAt = uAt + size / 4;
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
  if (alpha) {
    for (let y = 0, at = vAt + size / 4; y < height; y++) {
      for (let p = (height - 1 - y) * row + 3, end = p + row; p < end; p += 4) out[at++] = rgba[p];
    }
  }
  return out;
}

const containers = {
  avc: { extension: 'mp4', type: 'video/mp4', label: 'MP4 (H.264)' },
  vp9: { extension: 'webm', type: 'video/webm', label: 'WebM (VP9)' },
  vp8: { extension: 'webm', type: 'video/webm', label: 'WebM (VP8)' },
};
const formatOf = (codec) => (codec === 'avc' ? new Mp4OutputFormat({ fastStart: 'in-memory' }) : new WebMOutputFormat());

// The codecs tried for an opaque video, first first. An encoder that takes no bitrate it is
// given is passed over for the next that takes it (bitrateFollowed), or, where none does, for
// the one that spends the most bits, the least starved: WebKitGTK's GStreamer encoders take
// none of the settings WebCodecs passes (bitrate, its mode, the latency mode), and make the
// same bytes whatever is asked, its VP9 about 60 kbit/s of the loop, its VP8 about ten times
// that (README, "Saving the loop").
const opaqueCodecs = ['avc', 'vp9', 'vp8'];

// How many bits a second CODEC's encoder makes of a small moving noise at BITRATE (a quarter
// of a second at 320 x 240, 60 a second): what an encoder that keeps to it makes about.
async function trialBitrate(codec, bitrate) {
  const [width, height, rate, count] = [320, 240, 60, 15];
  let bytes = 0;
  let failure = null;
  const encoder = new VideoEncoder({ output: (chunk) => { bytes += chunk.byteLength; }, error: (error) => { failure = error; } });
  encoder.configure({ codec: codec === 'vp9' ? 'vp09.00.10.08' : codec, width, height, bitrate, framerate: rate, latencyMode: 'quality' });
  const yuv = new Uint8Array(width * height * 1.5).fill(128);
  let seed = 1;
  for (let i = 0; i < count; i++) {
    for (let p = 0; p < width * height; p++) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      yuv[p] = 16 + (seed >>> 24) % 220;
    }
    const frame = new VideoFrame(yuv, { format: 'I420', codedWidth: width, codedHeight: height,
      timestamp: Math.round((i * 1e6) / rate), duration: Math.round(1e6 / rate) });
    encoder.encode(frame, { keyFrame: i === 0 });
    frame.close();
  }
  await encoder.flush();
  encoder.close();
  if (failure) throw failure;
  return (8 * bytes * rate) / count;
}

// Whether CODEC's encoder takes the bitrate at all, and how much it makes of BITRATE: one that
// makes the very same bytes of four times it takes none (WebKitGTK's); the others' counts
// differ, if not always by much on a quarter of a second of noise (Firefox's libvpx stays
// near its own floor there).
async function bitrateFollowed(codec, bitrate) {
  const [made, more] = [await trialBitrate(codec, bitrate), await trialBitrate(codec, 4 * bitrate)];
  return { follows: more !== made, made };
}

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

// --- the worker's side ------------------------------------------------------------------------

// The frame of YUV (i420's planes) at INDEX of SHAPE, as FORMAT.
function frameOf(yuv, index, { width, height, rate }, format = 'I420') {
  return new VideoFrame(yuv, { format, codedWidth: width, codedHeight: height, colorSpace: bt709,
    timestamp: Math.round((index * 1e6) / rate), duration: Math.round(1e6 / rate) });
}

// OUTPUT's video track of CODEC at SHAPE, encoded by mediabunny: add(yuv, index) resolves when
// its encoder has room; flush() once all are in.
function opaqueTrack(output, codec, shape, bitrate, keyFrameSeconds) {
  const source = new VideoSampleSource({
    codec,
    bitrate,
    fullCodecString: codecString(codec, shape, bitrate),
    // Seconds, not frames.
    keyFrameInterval: keyFrameSeconds,
    latencyMode: 'quality',
    // H.264 as Annex B, whose parameter sets mediabunny puts in the MP4's avcC itself:
    // Firefox's own avcC has each set's first byte twice, which players cannot read.
    onEncoderConfig: (config) => { if (codec === 'avc') config.avc = { format: 'annexb' }; },
  });
  output.addVideoTrack(source, { frameRate: shape.rate });
  return {
    async add(yuv, index) {
      const sample = new VideoSample(frameOf(yuv, index, shape), { timestamp: index / shape.rate, duration: 1 / shape.rate });
      try {
        await source.add(sample);
      } finally {
        sample.close();
      }
    },
    flush: () => Promise.resolve(),
  };
}

// OUTPUT's VP9 track at SHAPE with its alpha: two encoders of our own, the colour and the
// alpha (as the luma of a grey frame), each alpha frame the side data of its colour frame, as
// WebM keeps it. mediabunny's own alpha splits each frame in a worker made from a blob: URL,
// which a page under a strict Content-Security-Policy may not start (Chromium's tab then
// died); the frames here are split already.
function transparentTrack(output, codec, shape, bitrate, keyFrameSeconds) {
  const { width, height, rate } = shape;
  const source = new EncodedVideoPacketSource('vp9');
  output.addVideoTrack(source, { frameRate: rate });
  const colours = [];
  const alphas = [];
  let failure = null;
  let written = Promise.resolve();
  const pair = () => {
    while (colours.length && alphas.length) {
      const { chunk, meta } = colours.shift();
      const alpha = alphas.shift();
      const bytes = new Uint8Array(alpha.byteLength);
      alpha.copyTo(bytes);
      const packet = EncodedPacket.fromEncodedChunk(chunk, { alpha: bytes });
      written = written.then(() => source.add(packet, meta));
    }
  };
  const fail = (error) => { failure = failure || error; };
  const colour = new VideoEncoder({ output: (chunk, meta) => { colours.push({ chunk, meta }); pair(); }, error: fail });
  const alpha = new VideoEncoder({ output: (chunk) => { alphas.push(chunk); pair(); }, error: fail });
  // VP9's level 3.1 holds 1280 x 720, 4.1 1920 x 1080 at 60 a second.
  const config = { codec: `vp09.00.${width * height <= 983040 ? 31 : 41}.08`, width, height, bitrate, framerate: rate,
    latencyMode: 'quality' };
  colour.configure(config);
  alpha.configure(config);
  const size = width * height;
  const grey = new Uint8Array(size * 1.5).fill(128);
  return {
    async add(yuva, index) {
      if (failure) throw failure;
      // Both encoders key the same frames: a player decodes the alpha beside its colour frame.
      const keyFrame = index % Math.round(keyFrameSeconds * rate) === 0;
      const frame = frameOf(yuva.subarray(0, size * 1.5), index, shape);
      grey.set(yuva.subarray(size * 1.5), 0);
      const mask = frameOf(grey, index, shape);
      colour.encode(frame, { keyFrame });
      alpha.encode(mask, { keyFrame });
      frame.close();
      mask.close();
      while (colour.encodeQueueSize + alpha.encodeQueueSize > 4) await new Promise((resolve) => setTimeout(resolve, 1));
    },
    async flush() {
      await Promise.all([colour.flush(), alpha.flush()]);
      colour.close();
      alpha.close();
      if (failure) throw failure;
      await written;
    },
  };
}

// The worker's answers to the page's messages: 'ask' (which codec, where it encodes),
// 'start', 'frame' (its buffer comes back with 'taken'), 'finish' (the file) and 'cancel'.
function serveWorker(scope) {
  let output = null;
  let track = null;
  let job = null;
  const answer = (message, transfer = []) => scope.postMessage(message, transfer);
  const jobs = {
    async ask({ shape }) {
      if (typeof VideoEncoder === 'undefined' || typeof VideoFrame === 'undefined') return { codec: null };
      const codecs = shape.transparent ? ['vp9'] : opaqueCodecs;
      const bitrate = bitrateOf(shape);
      const encodable = [];
      for (const codec of codecs) {
        const options = { width: shape.width, height: shape.height, bitrate, frameRate: shape.rate,
          fullCodecString: codecString(codec, shape, bitrate), alpha: shape.transparent ? 'keep' : 'discard' };
        if (await getFirstEncodableVideoCodec([codec], options).catch(() => null)) encodable.push(codec);
      }
      // H.264 is taken as it is: every engine that has it keeps to its bitrate. A transparent
      // video has VP9 alone, which must keep to it (else the visitor gets the next format).
      if (shape.transparent && encodable.length) {
        const trial = await bitrateFollowed('vp9', 400_000).catch(() => null);
        return { codec: trial && trial.follows ? 'vp9' : null, follows: true };
      }
      if (encodable.length < 2 || encodable[0] === 'avc') return { codec: encodable[0] || null, follows: true };
      const trials = [];
      for (const codec of encodable) {
        const trial = await bitrateFollowed(codec, 400_000).catch(() => null);
        if (trial && trial.follows) return { codec, follows: true };
        if (trial) trials.push({ codec, ...trial });
      }
      trials.sort((a, b) => b.made - a.made);
      return { codec: (trials[0] || { codec: encodable[0] }).codec, follows: false };
    },
    async start({ codec, shape, keyFrameSeconds }) {
      const bitrate = bitrateOf(shape);
      output = new Output({ format: formatOf(codec), target: new BufferTarget() });
      track = (shape.transparent ? transparentTrack : opaqueTrack)(output, codec, shape, bitrate, keyFrameSeconds);
      await output.start();
      job = { shape };
      return { started: true, bitrate };
    },
    async frame({ buffer, index }) {
      const { width, height, transparent } = job.shape;
      const yuv = i420(new Uint8Array(buffer), width, height, transparent);
      answer({ taken: index, buffer }, [buffer]);
      await track.add(yuv, index);
      return { added: index };
    },
    async finish() {
      await track.flush();
      await output.finalize();
      const file = output.target.buffer;
      return [{ file }, [file]];
    },
    async cancel() {
      if (output) await output.cancel();
      return { cancelled: true };
    },
  };
  // One message at a time, in order: the encoder takes the frames as they come.
  let chain = Promise.resolve();
  scope.addEventListener('message', ({ data }) => {
    chain = chain.then(async () => {
      try {
        const result = await jobs[data.job](data);
        const [message, transfer] = Array.isArray(result) ? result : [result, []];
        answer({ id: data.id, ...message }, transfer);
      } catch (error) {
        answer({ id: data.id, error: String((error && error.message) || error) });
      }
    });
  });
}

// This module is Save's bundle; started as a worker (below), it serves the page's encoder.
if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) serveWorker(self);

// --- the page's side --------------------------------------------------------------------------

// A worker running this module, and ask(message, transfer) for its answer to MESSAGE; the
// answers without an id ('taken') go to onTaken. The worker is the only place that encodes:
// a browser that cannot start it makes no video (videoKind says null).
function encoderWorker(onTaken = () => {}) {
  const worker = new Worker(new URL(import.meta.url), { type: 'module', name: 'helvane-video' });
  const waiting = new Map();
  let next = 0;
  let broken = null;
  const failAll = (error) => {
    broken = error;
    for (const { reject } of waiting.values()) reject(error);
    waiting.clear();
  };
  worker.addEventListener('message', ({ data }) => {
    if (data.id === undefined) return onTaken(data);
    const { resolve, reject } = waiting.get(data.id);
    waiting.delete(data.id);
    if (data.error) reject(new Error(data.error));
    else resolve(data);
  });
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    failAll(new Error(event.message || 'the video encoder\'s worker did not start'));
  });
  return {
    ask(message, transfer = []) {
      if (broken) return Promise.reject(broken);
      const id = next++;
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        worker.postMessage({ ...message, id }, transfer);
      });
    },
    end: () => worker.terminate(),
  };
}

// The video this browser can make of SHAPE ({ codec, extension, type, label, shape }), or null
// where its worker encodes none of H.264, VP9 and VP8 (a transparent one: VP9), or does not
// say so in time.
export async function videoKind(shape = loopShape) {
  if (typeof Worker === 'undefined' || typeof VideoEncoder === 'undefined') return null;
  startMediaFramework();
  let worker;
  try {
    worker = encoderWorker();
  } catch {
    return null;
  }
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve({ codec: null }), kAskSeconds * 1000); });
  const { codec, follows } = await Promise.race([worker.ask({ job: 'ask', shape }), late]).catch(() => ({ codec: null }));
  clearTimeout(timer);
  worker.end();
  // A key frame every two seconds, for seeking; an encoder that keeps to no bitrate starts
  // each key frame afresh at a quality its frames between build up again, which shows as a
  // jump every two seconds: it gets only the first.
  const keyFrameSeconds = follows ? 2 : loop.frames / loop.rate;
  return codec ? { codec, shape, keyFrameSeconds, ...containers[codec] } : null;
}

// How many frames may wait in the worker, being converted or encoded.
const kQueued = 3;
// How long the page's thread goes on with the loop before the stage draws a frame.
const kStageMs = 20;

// A video of KIND being written at SHAPE (KIND's by default): add(pixels, index) hands a frame
// (RGBA at SHAPE's size, bottom row first, valid until add returns) to the worker and resolves
// when it has room for the next; finish() gives the file as a Blob; cancel() stops.
export async function videoWriter(kind, shape = kind.shape || loopShape) {
  const frameBytes = shape.width * shape.height * 4;
  const free = [];
  let queued = 0;
  let room = null;
  const worker = encoderWorker(({ buffer }) => {
    if (buffer.byteLength === frameBytes) free.push(buffer);
  });
  const encoded = [];
  let painted = performance.now();
  const settled = () => {
    queued--;
    if (room) room();
  };
  try {
    await worker.ask({ job: 'start', codec: kind.codec, shape, keyFrameSeconds: kind.keyFrameSeconds });
  } catch (error) {
    worker.end();
    throw error;
  }
  return {
    wants: () => true,
    async add(pixels, index) {
      const buffer = free.pop() || new ArrayBuffer(frameBytes);
      new Uint8Array(buffer).set(pixels.subarray(0, frameBytes));
      queued++;
      encoded.push(worker.ask({ job: 'frame', buffer, index }, [buffer]).finally(settled));
      while (queued >= kQueued) {
        await new Promise((resolve) => { room = resolve; });
        room = null;
      }
      // A frame the worker could not encode fails the save at the next frame, not at the end.
      if (encoded.length > kQueued) await encoded.shift();
      // The stage's own frame at least every kStageMs: the loop is drawn on the page's thread
      // as fast as it goes, and Firefox, whose WebGL reads wait on its GPU process, otherwise
      // drew the stage at 20 frames a second meanwhile.
      if (typeof requestAnimationFrame === 'function' && performance.now() - painted > kStageMs) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
        painted = performance.now();
      }
    },
    async finish() {
      try {
        await Promise.all(encoded);
        const { file } = await worker.ask({ job: 'finish' });
        return new Blob([file], { type: kind.type });
      } finally {
        worker.end();
      }
    },
    async cancel() {
      await worker.ask({ job: 'cancel' }).catch(() => {});
      worker.end();
    },
  };
}
