// Reads the PNGs vespera-render writes: 8-bit indexed with a palette (graphics screens)
// or 8-bit RGB (text screens), not interlaced.
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';

export function read_png(path) {
  const file = readFileSync(path);
  let width = 0, height = 0, bit_depth = 0, color_type = 0, interlace = 0;
  let palette = null;
  const data = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      [bit_depth, color_type] = [body[8], body[9]];
      interlace = body[12];
    } else if (type === 'PLTE') {
      palette = Uint8Array.from(body);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  if (bit_depth !== 8 || interlace !== 0 || (color_type !== 3 && color_type !== 2)) {
    throw new Error(`${path}: not an 8-bit indexed or RGB PNG`);
  }
  const channels = color_type === 3 ? 1 : 3;
  const stride = width * channels;
  const raw = inflateSync(Buffer.concat(data));
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, indexed: color_type === 3, palette, pixels };
}

// The picture as RGBA bytes, as a canvas holds it.
export function png_rgba(png) {
  const out = new Uint8Array(png.width * png.height * 4);
  for (let i = 0; i < png.width * png.height; ++i) {
    const [r, g, b] = png.indexed
      ? png.palette.subarray(png.pixels[i] * 3, png.pixels[i] * 3 + 3)
      : png.pixels.subarray(i * 3, i * 3 + 3);
    out.set([r, g, b, 255], i * 4);
  }
  return out;
}

// Nearest-neighbour scaling to an integer multiple in each direction.
export function scale_nearest(rgba, width, height, to_width, to_height) {
  const fx = to_width / width, fy = to_height / height;
  const out = new Uint8Array(to_width * to_height * 4);
  for (let y = 0; y < to_height; ++y) {
    for (let x = 0; x < to_width; ++x) {
      const from = (Math.floor(y / fy) * width + Math.floor(x / fx)) * 4;
      out.set(rgba.subarray(from, from + 4), (y * to_width + x) * 4);
    }
  }
  return out;
}
