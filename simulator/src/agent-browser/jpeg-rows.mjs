// Baseline JPEG frames built from independently encoded rows of 8x8 blocks,
// joined by restart markers. Between two frames of the test pattern most rows
// are the same, and a row's entropy-coded bytes depend only on its pixels
// (the restart resets the DC predictors), so unchanged rows are reused and
// only the rest go through the pure-JS encoder. The result decodes to the
// same pixels as one whole-frame encode.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { runInThisContext } from 'node:vm';
import jpeg from 'jpeg-js';

// The package's encoder object builds ~27 ms of tables on every `encode`
// call, which would dwarf a row; it is not exported, so it is taken from the
// package's own file once and kept.
const JPEGEncoder = runInThisContext(
  `(function (module) {\n${readFileSync(createRequire(import.meta.url).resolve('jpeg-js/lib/encoder.js'), 'utf8')}\nreturn JPEGEncoder;\n})`,
  { filename: 'jpeg-js/lib/encoder.js' },
)({});

const ROW = 8;
const MAX_CACHED_ROWS = 4096;

// Offsets of the marker segments of a jpeg-js output, by marker byte.
function segments(bytes) {
  const found = new Map();
  let at = 2;
  while (at + 4 <= bytes.length && bytes[at] === 0xff) {
    const marker = bytes[at + 1];
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    found.set(marker, { at, end: at + 2 + length });
    if (marker === 0xda) break;
    at += 2 + length;
  }
  return found;
}

// The entropy-coded bytes of a whole encode: after the scan header, before EOI.
// jpeg-js pads a scan that ends on a byte boundary with a whole byte of ones
// (stuffed as FF 00). At the end of an image decoders skip it, but before a
// restart marker it reads as data, so it is dropped when the row decodes the
// same without it; a final FF that still holds bits of the row stays.
function scanData(bytes) {
  const sos = segments(bytes).get(0xda);
  const scan = bytes.subarray(sos.end, bytes.length - 2);
  if (scan.length < 2 || scan.at(-2) !== 0xff || scan.at(-1) !== 0x00) return scan;
  const trimmed = Buffer.concat([bytes.subarray(0, bytes.length - 4), bytes.subarray(bytes.length - 2)]);
  try {
    const same = Buffer.from(jpeg.decode(trimmed).data).equals(Buffer.from(jpeg.decode(bytes).data));
    return same ? scan.subarray(0, scan.length - 2) : scan;
  } catch {
    return scan;
  }
}

export class RowJpegEncoder {
  #encoders = new Map(); // quality -> encoder
  #rows = new Map(); // `${quality}/${width}/${height}/${digest}` -> scan bytes of one row
  #headers = new Map(); // `${quality}/${width}/${height}` -> bytes from SOI to the end of SOS

  #header(width, height, quality) {
    const key = `${quality}/${width}/${height}`;
    let header = this.#headers.get(key);
    if (header) return header;
    const sample = this.#encode({ data: Buffer.alloc(ROW * ROW * 4, 255), width: ROW, height: ROW }, quality);
    const marks = segments(sample);
    const sof = marks.get(0xc0);
    const sos = marks.get(0xda);
    const head = Buffer.from(sample.subarray(0, sos.at));
    head.writeUInt16BE(height, sof.at + 5);
    head.writeUInt16BE(width, sof.at + 7);
    const interval = Math.ceil(width / ROW);
    const dri = Buffer.from([0xff, 0xdd, 0x00, 0x04, interval >> 8, interval & 0xff]);
    header = Buffer.concat([head, dri, sample.subarray(sos.at, sos.end)]);
    this.#headers.set(key, header);
    return header;
  }

  #encode(image, quality) {
    let encoder = this.#encoders.get(quality);
    if (!encoder) this.#encoders.set(quality, (encoder = new JPEGEncoder(quality)));
    return encoder.encode(image, quality);
  }

  #row(data, width, y, rows, quality) {
    const strip = data.subarray(y * width * 4, (y + rows) * width * 4);
    const key = `${quality}/${width}/${rows}/${createHash('sha1').update(strip).digest('base64')}`;
    let bytes = this.#rows.get(key);
    if (bytes) return bytes;
    bytes = Buffer.from(scanData(this.#encode({ data: strip, width, height: rows }, quality)));
    if (this.#rows.size >= MAX_CACHED_ROWS) this.#rows.clear();
    this.#rows.set(key, bytes);
    return bytes;
  }

  /** One baseline JPEG of RGBA `data`, as `jpeg-js` would give for the same quality. */
  encode({ data, width, height }, quality) {
    const parts = [this.#header(width, height, quality)];
    const count = Math.ceil(height / ROW);
    for (let i = 0; i < count; i++) {
      if (i > 0) parts.push(Buffer.from([0xff, 0xd0 + ((i - 1) % 8)]));
      parts.push(this.#row(data, width, i * ROW, Math.min(ROW, height - i * ROW), quality));
    }
    parts.push(Buffer.from([0xff, 0xd9]));
    return Buffer.concat(parts);
  }
}
