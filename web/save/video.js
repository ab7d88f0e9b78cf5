// The loop as a video, encoded by the browser's own encoder (WebCodecs) and put in its file by
// mediabunny: MP4 with H.264 where the browser encodes it (every player takes that), else
// WebM with VP9 or VP8. Every frame is encoded, 60 a second, none dropped.
import {
  BufferTarget, Mp4OutputFormat, Output, VideoSample, VideoSampleSource, WebMOutputFormat, getFirstEncodableVideoCodec,
} from 'mediabunny';

import { loop } from './loop.js';

// About 1.2 MB for the twelve seconds at 640 x 480: the cube's edges and picture stay sharp.
const kBitrate = 800_000;

const containers = {
  avc: { extension: 'mp4', type: 'video/mp4', label: 'MP4 (H.264)', format: () => new Mp4OutputFormat({ fastStart: 'in-memory' }) },
  vp9: { extension: 'webm', type: 'video/webm', label: 'WebM (VP9)', format: () => new WebMOutputFormat() },
  vp8: { extension: 'webm', type: 'video/webm', label: 'WebM (VP8)', format: () => new WebMOutputFormat() },
};

// The video this browser can make of the loop ({ codec, extension, type, label }), or null
// where it encodes none of H.264, VP9 and VP8.
export async function videoKind() {
  if (typeof VideoEncoder === 'undefined') return null;
  let codec = null;
  try {
    codec = await getFirstEncodableVideoCodec(Object.keys(containers),
      { width: loop.width, height: loop.height, bitrate: kBitrate, frameRate: loop.rate });
  } catch (error) {
    codec = null;
  }
  return codec ? { codec, ...containers[codec] } : null;
}

// A video of KIND being written: add(pixels, index) encodes a frame and resolves when the
// encoder has room for the next; finish() gives the file as a Blob.
export async function videoWriter(kind) {
  const output = new Output({ format: kind.format(), target: new BufferTarget() });
  const source = new VideoSampleSource({
    codec: kind.codec,
    bitrate: kBitrate,
    keyFrameInterval: 2,
    latencyMode: 'quality',
  });
  output.addVideoTrack(source, { frameRate: loop.rate });
  await output.start();
  return {
    wants: () => true,
    // PIXELS: the frame's RGBA, top row first.
    add(pixels, index) {
      const frame = new VideoFrame(pixels, { format: 'RGBX', codedWidth: loop.width, codedHeight: loop.height,
        timestamp: Math.round((index * 1e6) / loop.rate), duration: Math.round(1e6 / loop.rate) });
      const sample = new VideoSample(frame, { timestamp: index / loop.rate, duration: 1 / loop.rate });
      return source.add(sample).finally(() => sample.close());
    },
    async finish() {
      await output.finalize();
      return new Blob([output.target.buffer], { type: kind.type });
    },
    cancel: () => output.cancel(),
  };
}
